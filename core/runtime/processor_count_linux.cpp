// Processors on Linux: the CPU affinity from sched_getaffinity, and the CPU bandwidth quota of
// the control groups (cpu_quota_linux.hpp).

#include "runtime/cpu_quota_linux.hpp"
#include "runtime/processor_count.hpp"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <thread>

namespace runtime {
namespace {

// The processors of the calling thread's CPU affinity; the set grows until the system's fits.
std::size_t affinity_processors() {
    for (int size = 1024;; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const bool read = ::sched_getaffinity(0, bytes, set) == 0;
        const std::size_t count = read ? static_cast<std::size_t>(CPU_COUNT_S(bytes, set)) : 0;
        const bool too_small = !read && errno == EINVAL && size < (1 << 20);
        CPU_FREE(set);
        if (read)
            return count;
        if (!too_small)
            break;
    }
    return std::thread::hardware_concurrency();
}

} // namespace

std::size_t available_processors() {
    std::size_t processors = affinity_processors();
    if (const std::optional<std::size_t> quota = cgroup::cpu_quota_processors())
        processors = std::min(processors, *quota);
    return std::max<std::size_t>(1, processors);
}

} // namespace runtime
