// Processors on Windows: the processors in the process's affinity mask, which a process inherits
// from its parent (as `start /affinity` sets it).

#include "runtime/processor_count.hpp"

#include <bit>
#include <windows.h>

namespace runtime {

std::size_t available_processors() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
        process_mask != 0)
        return static_cast<std::size_t>(std::popcount(process_mask));
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active == 0 ? 1 : active;
}

} // namespace runtime
