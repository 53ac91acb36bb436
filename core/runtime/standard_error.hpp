#pragma once

#include <string_view>

namespace runtime {

// Writes `text` to the process's standard error at once, unbuffered, in as few writes as the
// system allows. A text that cannot be written is dropped: diagnostics never stop a program. On
// a Windows console the UTF-8 text goes out as UTF-16 (console_win32.hpp); everywhere else the
// bytes go out as they are.
void write_standard_error(std::string_view text);

} // namespace runtime
