// Parking on Linux: a private futex on the word.

#include "runtime/thread_parking.hpp"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace runtime {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

long futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value) {
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, nullptr,
                     nullptr, 0);
}

} // namespace

void park_while_equal(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    // EAGAIN (the word has changed already) and EINTR both send the caller to look again.
    (void)futex(word, FUTEX_WAIT_PRIVATE, seen);
}

void unpark_one(std::atomic<std::uint32_t>& word) {
    (void)futex(word, FUTEX_WAKE_PRIVATE, 1);
}

void unpark_all(std::atomic<std::uint32_t>& word) {
    (void)futex(word, FUTEX_WAKE_PRIVATE, INT_MAX);
}

} // namespace runtime
