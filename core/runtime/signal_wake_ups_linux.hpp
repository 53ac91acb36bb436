#pragma once

// Eventfds that a signal handler writes, to wake the event loops that wait for the signal. Each
// waiter has an eventfd of its own while it waits, and reads (drains) it whenever it wakes: the
// reactor then sees it readable again only at the next signal, and no waiter takes a wake-up
// that was meant for another. Used by the Ctrl-C watch and the exit wait without pidfds.
//
// The eventfds are made as waiters first need them and stay open for the rest of the process,
// kept for the next waiter when one goes: a handler that runs while a waiter goes still writes
// to an eventfd of the set, never to a descriptor that was closed and opened again as something
// else. The set has no limit on its waiters: when every eventfd is taken it grows by a block,
// linked behind the last one and never taken away. The handler reads the blocks without a lock,
// on whichever thread the signal arrives. A set lives in static storage, for the whole process.

#include "runtime/io_error.hpp"
#include "runtime/owned_handle.hpp"

#include <array>
#include <atomic>
#include <cstddef>

namespace runtime {

class SignalWakeUps {
public:
    // A set in static storage is made empty, before any code runs.
    constexpr SignalWakeUps() = default;
    SignalWakeUps(const SignalWakeUps&) = delete;
    SignalWakeUps& operator=(const SignalWakeUps&) = delete;

    // Writes to every eventfd of the set. Safe inside a signal handler.
    void wake_all() noexcept;

    class WakeUp;

    // An eventfd of the set for one waiter, with nothing to read: it becomes readable at the
    // next `wake_all`. Fails only when the system gives no eventfd.
    [[nodiscard]] IoResult<WakeUp> take();

private:
    // The eventfds of one block; the first block is the set's own.
    static constexpr std::size_t block_size = 64;

    struct Block {
        // Each eventfd's descriptor plus one; 0 where none has been made yet.
        std::array<std::atomic<int>, block_size> descriptors{};
        std::array<std::atomic<bool>, block_size> taken{};
        // The block added when every eventfd of this one was taken.
        std::atomic<Block*> next{nullptr};
    };

    // The block after `block`, added now if there is none.
    static Block& following(Block& block);

    Block first_;
};

// One waiter's eventfd, given back to its set when this is released.
class SignalWakeUps::WakeUp {
public:
    WakeUp(WakeUp&& other) noexcept;
    WakeUp& operator=(WakeUp&&) = delete;
    ~WakeUp();

    // A new descriptor of the eventfd, for the reactor to watch; closing it leaves the eventfd.
    [[nodiscard]] IoResult<OwnedHandle> watched() const;

    // Reads what the signal handler wrote, so that the eventfd is not readable until it writes
    // again. The waiter does this whenever it wakes, before it looks at its condition.
    void drain() const;

private:
    friend class SignalWakeUps;
    WakeUp(std::atomic<bool>& taken, int descriptor) : taken_(&taken), descriptor_(descriptor) {}

    std::atomic<bool>* taken_;
    int descriptor_;
};

} // namespace runtime
