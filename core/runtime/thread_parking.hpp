#pragma once

// Parking a thread until a word of memory changes, and waking parked threads: the blocking pool's
// way to sleep when it has nothing to do. On Linux a futex; on Windows WaitOnAddress.

#include <atomic>
#include <cstdint>

namespace runtime {

// Blocks the calling thread while `word` holds `seen`. It can also return without a change, so
// the caller looks at its condition again.
void park_while_equal(std::atomic<std::uint32_t>& word, std::uint32_t seen);

// Wakes one thread, or every thread, parked on `word`.
void unpark_one(std::atomic<std::uint32_t>& word);
void unpark_all(std::atomic<std::uint32_t>& word);

} // namespace runtime
