#pragma once

#include <string_view>

namespace runtime {

// Writes `text` to the process's standard error at once, unbuffered, in as few writes as the
// system allows. A text that cannot be written is dropped: diagnostics never stop a program.
void write_standard_error(std::string_view text);

} // namespace runtime
