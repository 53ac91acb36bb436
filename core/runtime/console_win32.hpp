#pragma once

// Text on a Windows console. A console is no byte stream: the bytes that WriteFile hands it are
// read in the console's code page (the OEM code page, 437 or 850 in Western Europe, not UTF-8),
// so the UTF-8 of a line shows there as mojibake ("J├╢rg" for "Jörg"). Where a standard stream's
// handle is a console (GetConsoleMode succeeds on it), its text goes out as UTF-16 through
// WriteConsoleW instead, converted from the UTF-8 that the program writes: a character whose
// bytes are split between two writes is carried over to the next write of the stream and comes
// out whole, and bytes that are not UTF-8 show as U+FFFD. The console's code page is never
// changed: it belongs to the console, which other programs share and which outlives this one.
// Where the handle is no console (a pipe, a file) the bytes go out unchanged through WriteFile.
//
// Used by standard error (standard_error_win32.cpp) and by the writes of standard output
// (stdio_win32.cpp), each with the carried part of a character of its own.

#include "runtime/io_error.hpp"
#include "runtime/utf16.hpp"

#include <cstddef>
#include <string_view>
#include <windows.h>

namespace runtime {

// Whether `handle` is a console's: GetConsoleMode succeeds on it.
bool is_console(HANDLE handle);

// The console text of one stream: the start of a character that a write left unfinished, for
// the next write. Used by one thread at a time.
class ConsoleText {
public:
    // Writes `text` (UTF-8) to `console` as UTF-16, after what was carried, with as many calls
    // of WriteConsoleW as it takes. Gives the count of bytes taken, which is all of them (an
    // unfinished character at the end, now carried, included), or the error of WriteConsoleW,
    // after which nothing of `text` counts as taken and what was carried before is carried
    // still; what the console had shown before the failure stays there. 0 when the console
    // took nothing without an error.
    [[nodiscard]] IoResult<std::size_t> write(HANDLE console, std::string_view text);

    // Drops the carried start of a character: for a write to the stream once its handle is no
    // console, whose bytes go out unchanged.
    void drop_carried() { pieces_ = Utf16FromUtf8Pieces(); }

private:
    Utf16FromUtf8Pieces pieces_;
};

} // namespace runtime
