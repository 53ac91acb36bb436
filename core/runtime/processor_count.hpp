#pragma once

// How many processors this process can use, for sizing its thread pools.

#include <cstddef>

namespace runtime {

// The processors that the calling thread may run on (its CPU affinity, which a process inherits
// from its parent, as `taskset` sets it), no more than a CPU quota of the process's control group
// allows, rounded up; at least 1.
std::size_t available_processors();

} // namespace runtime
