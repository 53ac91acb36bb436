#pragma once

// The worker's log lines on standard error. Each is written whole before the worker goes on; a
// line that cannot be written is dropped.

#include "text/text_sink.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace veldrake {

// A log line written to standard error as it is produced, in pieces of at most `piece_size`
// bytes, so that a line costs this fixed buffer however long it is. It never refuses a piece.
class StreamedLine final : public text::TextSink {
public:
    static constexpr std::size_t piece_size = 16 * 1024;

    StreamedLine() = default;
    StreamedLine(const StreamedLine&) = delete;
    StreamedLine& operator=(const StreamedLine&) = delete;

    [[nodiscard]] text::FormatResult write(std::string_view piece) override;

    // Ends the line with a line feed and writes what is still held.
    void finish();

private:
    void write_held();

    std::array<char, piece_size> held_;
    std::size_t used_ = 0;
};

// Logs `line`, followed by a line feed.
void log_line(std::string_view line);

// Logs `prefix` followed by the printed form of `value`. The form is written as it is
// produced, so that logging a large request costs no copy of its printed form.
template <class Value>
void log_form(std::string_view prefix, const Value& value) {
    StreamedLine line;
    (void)line.write(prefix);
    (void)text::write_debug_form(line, value);
    line.finish();
}

} // namespace veldrake
