/*
 * Resolves a path to its absolute, link-free form with realpath, which allocates the result; the
 * unique_ptr frees it with free once the path is copied out.
 */
#include "runtime/final_path.hpp"

#include <cstdlib>
#include <memory>

namespace runtime {

IoResult<std::filesystem::path> final_path(const std::filesystem::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::unexpected(IoError::last_os_error());
    return std::filesystem::path(resolved.get());
}

} // namespace runtime
