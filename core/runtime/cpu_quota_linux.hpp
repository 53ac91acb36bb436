#pragma once

// The CPU quota of a Linux control group, in processors.

#include <cstddef>
#include <filesystem>
#include <optional>

namespace runtime::cgroup {

// Where a process's control groups are described: the mount table and the process's membership.
struct ProcessFiles {
    std::filesystem::path mountinfo = "/proc/self/mountinfo";
    std::filesystem::path membership = "/proc/self/cgroup";
};

// How many processors the CPU quota of the process's control groups allows, rounded up: the
// smallest quota on the way from the process's group up to the root of its hierarchy, from
// cgroup v2's cpu.max or cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us. Nothing when no
// quota is set or none can be read.
std::optional<std::size_t> cpu_quota_processors(const ProcessFiles& files = {});

} // namespace runtime::cgroup
