// Checks the printed form of every float bit pattern (or of a range of them) against the exact
// check of the unit tests, on all processors, and reports how often the tie rule made the form
// differ from std::to_chars's shortest digits.

#include "support/float_form_check.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// All workers share this. Each block adds to the atomic counters once, and the mutex keeps printed
// fault lines from interleaving.
struct Totals {
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> faults{0};
    std::atomic<std::uint64_t> ties_taken_larger{0};
    std::mutex report_mutex;
};

// Checks the inclusive range first..last. It counts in locals and merges them into totals only at
// the end, so no pattern costs an atomic operation. The loop variable is 64-bit so that a last of
// 0xffffffff ends the loop instead of wrapping.
void check_block(std::uint64_t first, std::uint64_t last, Totals& totals) {
    std::uint64_t faults = 0;
    std::uint64_t ties = 0;
    for (std::uint64_t bits = first; bits <= last; ++bits) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        if (const auto fault = float_form_check::find_fault(pattern)) {
            // The limit of 20 counts only faults merged from finished blocks plus this block's
            // own.
            if (totals.faults.load() + faults < 20) {
                const std::lock_guard lock(totals.report_mutex);
                std::printf("fault at 0x%08x: %s\n", pattern, fault->c_str());
            }
            ++faults;
            continue;
        }
        const float value = std::bit_cast<float>(pattern);
        // Zeros, infinities and NaNs are skipped. Any other value whose printed form differs from
        // the std::to_chars form is counted.
        if (std::isfinite(value) && value != 0.0f &&
            float_form_check::printed(value) != float_form_check::to_chars_form(value))
            ++ties;
    }
    totals.checked += last - first + 1;
    totals.faults += faults;
    totals.ties_taken_larger += ties;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t first = 0;
    std::uint64_t last = 0xffffffff;
    if (argc == 3) {
        // Both bounds are read as hex bit patterns; text that does not parse yields 0.
        first = std::strtoull(argv[1], nullptr, 16);
        last = std::strtoull(argv[2], nullptr, 16);
    }
    if ((argc != 1 && argc != 3) || first > last || last > 0xffffffff) {
        std::fprintf(stderr, "usage: %s [first_bits last_bits]\n", argv[0]);
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    constexpr std::uint64_t block = 1 << 16;
    std::atomic<std::uint64_t> next{first};
    // hardware_concurrency may report 0, so at least one worker runs.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            for (;;) {
                // Each worker claims the next 65536 patterns. With first 0 and last 0x1ffff, two
                // claims do work and the third, at 0x20000, ends the worker. Because the counter
                // is 64-bit, claims past 0xffffffff do not wrap back into the range.
                const std::uint64_t begin = next.fetch_add(block);
                if (begin > last)
                    return;
                check_block(begin, std::min(last, begin + block - 1), totals);
            }
        });
    }
    // Destroying the jthreads joins them, so the totals are final before they are read.
    workers.clear();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("checked %llu bit patterns (0x%08llx to 0x%08llx) in %.0f s on %u threads\n",
                static_cast<unsigned long long>(totals.checked.load()),
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                seconds, threads);
    std::printf("exact ties printed with the larger candidate, unlike std::to_chars: %llu\n",
                static_cast<unsigned long long>(totals.ties_taken_larger.load()));
    std::printf("faults: %llu\n", static_cast<unsigned long long>(totals.faults.load()));
    // The exit status is 0 with no faults, 1 with faults, and 2 for bad arguments.
    return totals.faults == 0 ? 0 : 1;
}
