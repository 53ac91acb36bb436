#pragma once

#include "runtime/io_error.hpp"

#include <filesystem>

namespace runtime {

// The full path of the running program's executable file, as the operating system records it.
[[nodiscard]] IoResult<std::filesystem::path> current_exe();

} // namespace runtime
