#include "runtime/current_exe.hpp"
#include "runtime/io_error.hpp"
#include "runtime/path_text.hpp"
#include "text/text_sink.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

namespace {

std::string path_form(const std::filesystem::path& path) {
    std::string out;
    text::StringSink sink(out);
    EXPECT_TRUE(runtime::write_path(sink, path));
    return out;
}

TEST(CurrentExe, IsTheAbsolutePathOfThisProgram) {
    const auto path = runtime::current_exe();
    ASSERT_TRUE(path) << text::debug_string(path.error());
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "runtime_path_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

TEST(PathText, IsTheTextOfAPathOnlyWhenItIsUtf8) {
    EXPECT_EQ(runtime::path_utf8("/srv/caf\xc3\xa9/GLSL"), "/srv/caf\xc3\xa9/GLSL");
    for (const char* bytes : {"/srv/\xff/GLSL", "/srv/\xc3", "/srv/\xed\xa0\x80", "/srv/\xc0\xaf"})
        EXPECT_EQ(runtime::path_utf8(bytes), std::nullopt) << bytes;
}

TEST(PathText, PrintsInDoubleQuotesWithTheEscapesOfAPath) {
    EXPECT_EQ(path_form("/srv/GLSL"), "\"/srv/GLSL\"");
    EXPECT_EQ(path_form("/srv/it's \"x\"\\y"), "\"/srv/it\\'s \\\"x\\\"\\\\y\"");
    EXPECT_EQ(path_form("/srv/\xff\xfe/GLSL"), "\"/srv/\\xFF\\xFE/GLSL\"");
}

TEST(PathText, AMissingEntryGivesTheSystemsNotFoundError) {
    std::error_code error;
    (void)std::filesystem::canonical("/nonexistent-folder-of-this-test/GLSL", error);
    ASSERT_TRUE(error);
    EXPECT_EQ(text::debug_string(runtime::IoError::from_error_code(error)),
              "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
}

} // namespace
