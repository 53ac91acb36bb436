// Parking on Windows: WaitOnAddress on the word. (The standard library's atomic wait of this
// toolchain can miss a notification on Windows, so the pool does not use it.)

#include "runtime/thread_parking.hpp"

#include <windows.h>

namespace runtime {

void park_while_equal(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    (void)::WaitOnAddress(&word, &seen, sizeof seen, INFINITE);
}

void unpark_one(std::atomic<std::uint32_t>& word) {
    ::WakeByAddressSingle(&word);
}

void unpark_all(std::atomic<std::uint32_t>& word) {
    ::WakeByAddressAll(&word);
}

} // namespace runtime
