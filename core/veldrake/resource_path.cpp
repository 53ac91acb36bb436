#include "veldrake/resource_path.hpp"

#include "runtime/current_exe.hpp"

#include <system_error>
#include <utility>

namespace veldrake {

std::expected<std::filesystem::path, WorkerError> resource_path() {
    auto executable = runtime::current_exe();
    if (!executable)
        return std::unexpected(WorkerError{WorkerError::IO{std::move(executable.error())}});

    // The executable's file name is dropped as text, before anything is looked up, so the folder
    // found is always beside the executable.
    const std::filesystem::path folder = executable->remove_filename() / "GLSL";
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    if (error)
        return std::unexpected(
            WorkerError{WorkerError::IO{runtime::IoError::from_error_code(error)}});
    return resolved;
}

} // namespace veldrake
