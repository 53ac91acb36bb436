#include "veldrake/log.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A value whose printed form is written in the given pieces.
struct Pieces {
    std::vector<std::string> pieces;

    text::FormatResult debug_form(text::TextSink& sink) const {
        for (const std::string& piece : pieces)
            if (auto written = sink.write(piece); !written)
                return written;
        return {};
    }
};

// Each write to standard error while `log` runs, as one record of a sequenced-packet socket that
// stands in for standard error.
std::vector<std::string> writes_to_standard_error(void (*log)(const Pieces&), const Pieces& value) {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    std::vector<std::string> writes;
    std::thread reader([&] {
        std::string record(veldrake::StreamedLine::piece_size + 1, '\0');
        for (ssize_t size; (size = ::recv(ends[0], record.data(), record.size(), 0)) > 0;)
            writes.emplace_back(record.data(), static_cast<std::size_t>(size));
    });
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    log(value);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    reader.join();
    ::close(ends[0]);
    return writes;
}

void log_value(const Pieces& value) {
    veldrake::log_form("[veldrake] Handling request: ", value);
}

TEST(LogForm, AShortLineIsOneWrite) {
    const auto writes = writes_to_standard_error(log_value, {{"Request", " { ", "url: \"\" }"}});
    EXPECT_EQ(writes,
              std::vector<std::string>{"[veldrake] Handling request: Request { url: \"\" }\n"});
}

TEST(LogForm, ALongLineIsWrittenWholeInPiecesOfBoundedSize) {
    constexpr std::size_t bound = veldrake::StreamedLine::piece_size;
    Pieces value;
    std::string expected = "[veldrake] Handling request: ";
    // Small pieces across the buffer's edge, then pieces larger than the buffer, held part of
    // the buffer before them or not.
    for (int i = 0; i < 5000; ++i)
        value.pieces.push_back(std::to_string(i).append(", "));
    value.pieces.push_back(std::string(3 * bound + 5, 'x'));
    value.pieces.push_back(std::string(2 * bound, 'y'));
    value.pieces.push_back("end");
    for (const std::string& piece : value.pieces)
        expected += piece;
    expected += "\n";

    const auto writes = writes_to_standard_error(log_value, value);
    std::string joined;
    for (const std::string& write : writes) {
        EXPECT_LE(write.size(), bound);
        joined += write;
    }
    EXPECT_EQ(joined, expected);
    EXPECT_GT(writes.size(), expected.size() / bound);
}

} // namespace
