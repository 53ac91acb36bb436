#pragma once

#include <string>

namespace runtime {

// The operating system's own text for an error code.
std::string os_error_message(int code);

} // namespace runtime
