/*
 * Checks that the processor count follows the calling thread's CPU affinity and sizes the
 * runtime's worker threads unless RUNTIME_WORKER_THREADS is set. It also checks that the cgroup
 * CPU quota is read from a made-up mount table and membership file. The Cgroups fixture writes
 * each Setup into a per-process temporary folder, then hands the paths of both files to
 * cpu_quota_processors. Each case states the processor count it expects, or none when no limit
 * applies.
 */
#include "runtime/cpu_quota_linux.hpp"
#include "runtime/processor_count.hpp"
#include "runtime/runtime.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Restricts the calling thread to the first processor it may run on, until released.
class OnOneProcessor {
public:
    // Saves the current mask so the destructor can put it back, then pins the thread to the
    // lowest-numbered allowed processor; pid 0 makes both calls act on the calling thread.
    OnOneProcessor() {
        EXPECT_EQ(::sched_getaffinity(0, sizeof previous_, &previous_), 0);
        int first = 0;
        while (!CPU_ISSET(first, &previous_))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    // Copying is deleted so that just one object restores the saved mask.
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;
    ~OnOneProcessor() { ::sched_setaffinity(0, sizeof previous_, &previous_); }

private:
    cpu_set_t previous_;
};

TEST(AvailableProcessors, CountsOnlyTheProcessorsThisProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_GE(runtime::available_processors(), 1u);
    // The count may be below what the affinity mask allows, so only an upper bound is checked
    // here.
    EXPECT_LE(runtime::available_processors(), static_cast<std::size_t>(CPU_COUNT(&allowed)));

    OnOneProcessor one;
    // With a single processor in the mask, the count must be exactly one.
    EXPECT_EQ(runtime::available_processors(), 1u);
}

TEST(AvailableProcessors, SizeTheRuntimeUnlessTheEnvironmentSetsTheWorkerThreads) {
    OnOneProcessor one;
    ::unsetenv("RUNTIME_WORKER_THREADS");
    // With the variable unset, the worker count falls back to the processor count, which the
    // pinning makes 1.
    const auto counted = runtime::RuntimeSettings::from_environment();
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->worker_threads, 1u);

    ::setenv("RUNTIME_WORKER_THREADS", "3", 1);
    // The variable overrides the count even though only one processor is allowed; it is unset
    // right after, so later tests see no variable.
    const auto set = runtime::RuntimeSettings::from_environment();
    ::unsetenv("RUNTIME_WORKER_THREADS");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->worker_threads, 3u);
}

// A made-up /proc/self/mountinfo and /proc/self/cgroup with their groups in a temporary folder.
class Cgroups : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at once out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("cpu_quota_test_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    struct Setup {
        std::string name;
        // Mount table lines; @ stands for the temporary folder.
        std::vector<std::string> mounts;
        std::string membership;
        // File below the temporary folder, and its content.
        std::map<std::string, std::string> files;
        // The expected result; nullopt means no quota was found.
        std::optional<std::size_t> processors;
    };

    // Rebuilds the folder on each call so that no file from an earlier setup is seen by the next.
    std::optional<std::size_t> quota(const Setup& setup) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream mountinfo(folder_ / "mountinfo");
        for (std::string line : setup.mounts) {
            // Replaces each @ with the folder's path, so mount points land inside the temporary
            // folder.
            for (std::size_t at; (at = line.find('@')) != std::string::npos;)
                line.replace(at, 1, folder_.string());
            mountinfo << line << "\n";
        }
        mountinfo.close();
        std::ofstream(folder_ / "cgroup") << setup.membership;
        for (const auto& [path, content] : setup.files) {
            // Group paths such as v2/a/b need their parent folders made before the file can be
            // written.
            fs::create_directories((folder_ / path).parent_path());
            std::ofstream(folder_ / path) << content;
        }
        return runtime::cgroup::cpu_quota_processors({folder_ / "mountinfo", folder_ / "cgroup"});
    }

    fs::path folder_;
};

// Fields are mount id, parent id, device, root within the filesystem, mount point, options, the
// separator, filesystem type, source and superblock options.
const std::string v2_mount = "30 23 0:26 / @/v2 rw,nosuid - cgroup2 cgroup2 rw,nsdelegate";
const std::string v1_mounts[] = {
    "33 32 0:30 / @/v1/memory rw,relatime - cgroup cgroup rw,memory",
    "34 32 0:31 / @/v1/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct",
};

TEST_F(Cgroups, TheQuotaInProcessorsRoundedUpAndTheSmallestOnTheWayToTheRoot) {
    // Quota over period, rounded up: 150000/100000 gives 2 and 50000/100000 gives 1. A parent's
    // 200000 beats its child's 400000, and a parent's max is skipped. The mount root /pods/p1 is
    // cut from /pods/p1/c1, leaving v2/c1. With v1 and v2 both present, 2 wins over 5. \040 reads
    // as a space.
    const Setup setups[] = {
        {"no control groups", {}, "", {}, std::nullopt},
        {"v2 without a quota",
         {v2_mount},
         "0::/app\n",
         {{"v2/app/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2, one and a half", {v2_mount}, "0::/app\n", {{"v2/app/cpu.max", "150000 100000\n"}}, 2},
        {"v2, a half", {v2_mount}, "0::/app\n", {{"v2/app/cpu.max", "50000 100000\n"}}, 1},
        {"v2, a parent's smaller quota",
         {v2_mount},
         "0::/a/b\n",
         {{"v2/a/b/cpu.max", "400000 100000\n"}, {"v2/a/cpu.max", "200000 100000\n"}},
         2},
        {"v2, a parent without a quota",
         {v2_mount},
         "0::/a/b\n",
         {{"v2/a/b/cpu.max", "300000 100000\n"}, {"v2/a/cpu.max", "max 100000\n"}},
         3},
        {"v2 mounted from a container's own root",
         {"30 23 0:26 /pods/p1 @/v2 rw - cgroup2 cgroup2 rw"},
         "0::/pods/p1/c1\n",
         {{"v2/c1/cpu.max", "100000 100000\n"}},
         1},
        {"v1, the hierarchy with the cpu controller",
         {v1_mounts[0], v1_mounts[1]},
         "5:memory:/other\n4:cpu,cpuacct:/app\n",
         {{"v1/cpu,cpuacct/app/cpu.cfs_quota_us", "250000\n"},
          {"v1/cpu,cpuacct/app/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 without a quota",
         {v1_mounts[1]},
         "4:cpu,cpuacct:/\n",
         {{"v1/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"v1/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v1 and v2 both, the smaller",
         {v2_mount, v1_mounts[1]},
         "4:cpu,cpuacct:/app\n0::/app\n",
         {{"v2/app/cpu.max", "500000 100000\n"},
          {"v1/cpu,cpuacct/app/cpu.cfs_quota_us", "200000\n"},
          {"v1/cpu,cpuacct/app/cpu.cfs_period_us", "100000\n"}},
         2},
        {"a mount point with an escaped space",
         {"30 23 0:26 / @/with\\040space rw - cgroup2 cgroup2 rw"},
         "0::/\n",
         {{"with space/cpu.max", "100000 100000\n"}},
         1},
    };
    // Streaming the name labels which case failed.
    for (const Setup& setup : setups)
        EXPECT_EQ(quota(setup), setup.processors) << setup.name;
}

} // namespace
