#include "veldrake/resource_path.hpp"

#include "runtime/current_exe.hpp"
#include "runtime/final_path.hpp"

#include <utility>

namespace veldrake {

std::expected<std::filesystem::path, WorkerError> resource_path() {
    auto executable = runtime::current_exe();
    if (!executable)
        return std::unexpected(WorkerError{WorkerError::IO{std::move(executable.error())}});

    // The executable's file name is dropped as text, before anything is looked up, so the folder
    // found is always beside the executable.
    const std::filesystem::path folder = executable->remove_filename() / "GLSL";
    auto resolved = runtime::final_path(folder);
    if (!resolved)
        return std::unexpected(WorkerError{WorkerError::IO{std::move(resolved.error())}});
    return std::move(*resolved);
}

} // namespace veldrake
