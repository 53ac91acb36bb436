#pragma once

#include "runtime/io_error.hpp"

#include <filesystem>

namespace runtime {

// The final path of the entry at `path`: absolute, with every link on the way and at its end
// followed, as the system names the entry that it reaches. On Windows this is the form with the
// extended-length prefix and the drive letter (\\?\C:\...); ".." is taken lexically there, before
// anything is looked up. Fails with the system's error when there is no such entry.
[[nodiscard]] IoResult<std::filesystem::path> final_path(const std::filesystem::path& path);

} // namespace runtime
