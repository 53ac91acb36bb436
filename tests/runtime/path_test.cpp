/*
 * Tests current_exe, path_utf8, write_path and final_path. path_utf8 gives a path's text only when
 * its native form converts without loss: valid UTF-8 bytes on POSIX, no unpaired surrogate on
 * Windows. write_path prints a quoted, escaped form that shows such bytes or surrogates as
 * escapes. final_path resolves an existing entry through links to an absolute path and reports a
 * missing entry as the system's not-found error. EntryFolder gives each of its tests a temporary
 * folder holding a subfolder and a file, and removes it afterwards.
 */
#include "runtime/current_exe.hpp"
#include "runtime/final_path.hpp"
#include "runtime/io_error.hpp"
#include "runtime/path_text.hpp"
#include "support/platform.hpp"
#include "text/text_sink.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <cwctype>
#endif

namespace {

namespace fs = std::filesystem;

// Renders the path into a string through a StringSink and expects write_path to report success.
std::string path_form(const fs::path& path) {
    std::string out;
    text::StringSink sink(out);
    EXPECT_TRUE(runtime::write_path(sink, path));
    return out;
}

TEST(CurrentExe, IsTheAbsolutePathOfThisProgram) {
    const auto path = runtime::current_exe();
    ASSERT_TRUE(path) << text::debug_string(path.error());
    EXPECT_TRUE(path->is_absolute());
#if defined(_WIN32)
    EXPECT_EQ(path->filename(), "runtime_path_tests.exe");
#else
    EXPECT_EQ(path->filename(), "runtime_path_tests");
#endif
    EXPECT_TRUE(fs::is_regular_file(*path));
}

#if !defined(_WIN32)

TEST(PathText, IsTheTextOfAPathOnlyWhenItIsUtf8) {
    EXPECT_EQ(runtime::path_utf8("/srv/caf\xc3\xa9/GLSL"), "/srv/caf\xc3\xa9/GLSL");
    // Each of these byte strings is refused; "/srv/\xc3", for example, ends on a lead byte with no
    // continuation byte.
    for (const char* bytes : {"/srv/\xff/GLSL", "/srv/\xc3", "/srv/\xed\xa0\x80", "/srv/\xc0\xaf"})
        EXPECT_EQ(runtime::path_utf8(bytes), std::nullopt) << bytes;
}

TEST(PathText, PrintsInDoubleQuotesWithTheEscapesOfAPath) {
    EXPECT_EQ(path_form("/srv/GLSL"), "\"/srv/GLSL\"");
    EXPECT_EQ(path_form("/srv/it's \"x\"\\y"), "\"/srv/it\\'s \\\"x\\\"\\\\y\"");
    // Bytes that are not UTF-8 print as \x escapes in upper-case hexadecimal, while the valid text
    // around them is kept.
    EXPECT_EQ(path_form("/srv/\xff\xfe/GLSL"), "\"/srv/\\xFF\\xFE/GLSL\"");
}

#else

// A Windows name with the UTF-16 units `units` after "C:\".
std::wstring name_with(std::initializer_list<wchar_t> units) {
    return std::wstring(L"C:\\") + std::wstring(units);
}

TEST(PathText, IsTheTextOfAPathOnlyWhenItHoldsNoUnpairedSurrogate) {
    EXPECT_EQ(runtime::path_utf8(name_with({L'\u00e9', 0xD83D, 0xDE00})),
              "C:\\\xc3\xa9\xf0\x9f\x98\x80");
    // A lone high surrogate, a lone low surrogate followed by 'x', and a low surrogate placed
    // before its high one are all refused.
    for (const std::wstring& name :
         {name_with({0xD800}), name_with({0xDC00, L'x'}), name_with({0xDE00, 0xD83D})})
        EXPECT_EQ(runtime::path_utf8(name), std::nullopt);
}

TEST(PathText, PrintsInDoubleQuotesWithTheEscapesOfAPathAndUnpairedSurrogatesAsCodePoints) {
    EXPECT_EQ(path_form(L"\\\\?\\C:\\srv\\GLSL"), R"("\\\\?\\C:\\srv\\GLSL")");
    EXPECT_EQ(path_form(L"C:\\it's \"x\""), R"("C:\\it\'s \"x\"")");
    // A pair stands as its character; a surrogate alone, or a pair in the wrong order, as code
    // points, and the text around keeps its own escapes (a combining mark among them).
    EXPECT_EQ(path_form(name_with({0xD83D, 0xDE00})), "\"C:\\\\\xf0\x9f\x98\x80\"");
    EXPECT_EQ(path_form(name_with({L'a', 0xD800, L'b', 0x0301, L'\t'})),
              R"("C:\\a\u{d800}b\u{301}\t")");
    EXPECT_EQ(path_form(name_with({0xDE00, 0xD83D})), R"("C:\\\u{de00}\u{d83d}")");
}

#endif

// A folder of this test's own, with a folder GLSL and a regular file in it.
class EntryFolder : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time in separate folders.
        folder_ = fs::temp_directory_path() / ("path_test_" + test_support::process_id());
        fs::create_directories(folder_ / "GLSL");
        // The temporary stream writes one byte and closes at the end of the statement.
        std::ofstream(folder_ / "file") << "x";
    }
    // remove_all also removes the link that a test may have made in the folder.
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(EntryFolder, TheFinalPathOfAFolderOrAFileIsAbsolute) {
    for (const char* name : {"GLSL", "file"}) {
        const auto resolved = runtime::final_path(folder_ / name);
        ASSERT_TRUE(resolved) << text::debug_string(resolved.error());
        EXPECT_EQ(resolved->filename(), name);
#if defined(_WIN32)
        // The extended-length form with the drive letter, \\?\C:\..., which std::filesystem of
        // mingw-w64 does not take apart: the path behind the prefix is the entry's.
        const std::wstring& text = resolved->native();
        // At least 7 units: the 4-unit prefix, then a drive letter, a colon and a backslash.
        ASSERT_GE(text.size(), 7u);
        EXPECT_EQ(text.substr(0, 4), L"\\\\?\\");
        EXPECT_TRUE(std::iswalpha(text[4]));
        EXPECT_EQ(text.substr(5, 2), L":\\");
        const fs::path behind_prefix = text.substr(4);
#else
        const fs::path behind_prefix = *resolved;
#endif
        EXPECT_TRUE(behind_prefix.is_absolute());
        // equivalent compares the entries the two paths reach, not their text.
        EXPECT_TRUE(fs::equivalent(behind_prefix, folder_ / name));
    }
}

TEST_F(EntryFolder, ALinkIsFollowedToTheEntryItReaches) {
#if defined(_WIN32)
    GTEST_SKIP() << "no symbolic link to test with: std::filesystem of mingw-w64 makes none, and "
                    "Wine's CreateSymbolicLinkW reports success but makes none either";
#endif
    std::error_code error;
    fs::create_directory_symlink(folder_ / "GLSL", folder_ / "link", error);
    if (error)
        GTEST_SKIP() << "this process may not make a symbolic link here: " << error.message();
    const auto via_link = runtime::final_path(folder_ / "link");
    const auto direct = runtime::final_path(folder_ / "GLSL");
    ASSERT_TRUE(via_link) << text::debug_string(via_link.error());
    ASSERT_TRUE(direct);
    // The link resolves to the same final path as the folder it points to.
    EXPECT_EQ(*via_link, *direct);
}

TEST_F(EntryFolder, AMissingEntryGivesTheSystemsNotFoundError) {
    const auto missing = runtime::final_path(folder_ / "missing");
    ASSERT_FALSE(missing);
    // The raw code must be the system's own not-found code, which the kind maps to NotFound.
    EXPECT_EQ(missing.error().raw_os_error(), 2);
    EXPECT_EQ(missing.error().kind(), runtime::ErrorKind::NotFound);
}

} // namespace
