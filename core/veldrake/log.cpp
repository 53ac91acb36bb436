/*
 * Buffers a log line in a fixed array and writes it to standard error whenever the array fills.
 * finish adds the line feed and writes what is left, so a line is complete only after finish.
 */
#include "veldrake/log.hpp"

#include "runtime/standard_error.hpp"

#include <algorithm>

namespace veldrake {

text::FormatResult StreamedLine::write(std::string_view piece) {
    while (!piece.empty()) {
        // A piece too large for the buffer goes out straight from the caller's bytes.
        if (used_ == 0 && piece.size() >= held_.size()) {
            runtime::write_standard_error(piece.substr(0, held_.size()));
            piece.remove_prefix(held_.size());
            continue;
        }
        const std::size_t taken = std::min(piece.size(), held_.size() - used_);
        std::copy_n(piece.data(), taken, held_.data() + used_);
        used_ += taken;
        piece.remove_prefix(taken);
        if (used_ == held_.size())
            write_held();
    }
    return {};
}

void StreamedLine::finish() {
    (void)write("\n");
    write_held();
}

void StreamedLine::write_held() {
    runtime::write_standard_error(std::string_view(held_.data(), used_));
    used_ = 0;
}

void log_line(std::string_view line) {
    StreamedLine out;
    (void)out.write(line);
    out.finish();
}

} // namespace veldrake
