#pragma once

#include "veldrake/worker_error.hpp"

#include <expected>
#include <filesystem>

namespace veldrake {

// The folder of resources from which the renderer is created: the entry "GLSL" in the folder of
// the worker's executable, resolved to its canonical absolute path (links followed). The entry
// may be any kind of file. The current directory plays no part. Fails with IO.
[[nodiscard]] std::expected<std::filesystem::path, WorkerError> resource_path();

} // namespace veldrake
