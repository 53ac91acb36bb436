#pragma once

#include <cstdint>
#include <thread>

namespace runtime {

// Tells the processor that the thread is waiting on a value another thread writes, so that it
// spends less power and leaves the core's other hardware thread room.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The pause after round `round` of a spin. From the 256th round on, every 64th round gives the
// processor to another runnable thread, if there is one: the thread spun for may be waiting for
// this very processor (woken onto it, or preempted by the spinner) and would otherwise wait for
// the spin to end. Short spins, the usual ones, make no system call.
inline void spin_round(std::uint32_t round) {
    if (round >= 256 && round % 64 == 63)
        std::this_thread::yield();
    else
        spin_pause();
}

// How many rounds a waiter spins for a value before it parks, learnt from how its earlier waits
// ended. A round is one look at the value and one spin_round; nothing here reads a clock. One
// waiter uses a budget at a time.
//
// The rule: a wait that ends while spinning, after r rounds, raises the limit to at least 2r, so
// a waiter whose partner answers quickly keeps spinning as long as that takes, with room to
// spare. A wait that has to park takes an eighth off the limit, so a waiter whose partner takes
// long (a request that comes 1 ms later, or none at all) spins only the floor after a few dozen
// waits, and one that is never answered spins once; an eighth rather than a half, so that a rare
// late answer among quick ones does not throw away what the quick ones taught. A limit lowered
// below what a partner needs cannot grow again from waits that all park, so now and then a wait
// probes with the full ceiling: a probe that ends spinning after more rounds than the limit
// raises the limit at once, and each probe that has to park doubles the number of parks before
// the next one, up to 64, so that probing costs little where waits are long.
class SpinBudget {
public:
    // About 1.5 us and 100 us of spinning on the processors this was tuned on (a pause is about
    // 11 ns there); the figures are rounds, and another processor spins them at its own pace.
    // The floor is about what a system call that wakes another thread takes there.
    static constexpr std::uint32_t floor = 128;
    static constexpr std::uint32_t ceiling = 8192;

    // The number of rounds to spin for the next wait.
    std::uint32_t rounds() const { return probe_due() ? ceiling : limit_; }

    // The wait ended while spinning, after `rounds` rounds.
    void ended_spinning(std::uint32_t rounds);
    // The wait did not end within its rounds, and the waiter parks.
    void parked();

    std::uint32_t limit() const { return limit_; }

private:
    static constexpr std::uint32_t longest_probe_interval = 64;

    bool probe_due() const { return parks_until_probe_ == 0 && limit_ < ceiling; }

    std::uint32_t limit_ = ceiling;
    std::uint32_t probe_interval_ = 1;
    std::uint32_t parks_until_probe_ = 1;
};

} // namespace runtime
