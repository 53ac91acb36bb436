#include "runtime/signal_wake_ups_linux.hpp"

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace runtime {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void SignalWakeUps::wake_all() noexcept {
    const std::uint64_t one = 1;
    for (const Block* block = &first_; block != nullptr; block = block->next.load())
        for (const std::atomic<int>& entry : block->descriptors)
            if (const int descriptor = entry.load() - 1; descriptor >= 0)
                (void)!::write(descriptor, &one, sizeof one);
}

SignalWakeUps::Block& SignalWakeUps::following(Block& block) {
    static_assert(std::atomic<Block*>::is_always_lock_free);
    if (Block* next = block.next.load())
        return *next;
    // Linked in whole, its entries empty, so the handler never sees a block half made. Of two
    // takers that add one at once, the second drops its own and goes on in the first one's.
    auto added = std::make_unique<Block>();
    Block* expected = nullptr;
    if (block.next.compare_exchange_strong(expected, added.get()))
        return *added.release();
    return *expected;
}

IoResult<SignalWakeUps::WakeUp> SignalWakeUps::take() {
    for (Block* block = &first_;; block = &following(*block)) {
        for (std::size_t slot = 0; slot < block_size; ++slot) {
            bool free = false;
            if (!block->taken[slot].compare_exchange_strong(free, true))
                continue;
            // Only the holder of a slot makes its eventfd, so it is made once.
            int descriptor = block->descriptors[slot].load() - 1;
            if (descriptor < 0) {
                descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
                if (descriptor < 0) {
                    IoError error = IoError::last_os_error();
                    block->taken[slot].store(false);
                    return std::unexpected(std::move(error));
                }
                block->descriptors[slot].store(descriptor + 1);
            }
            WakeUp wake_up(block->taken[slot], descriptor);
            // What the handler wrote while the slot was free, or for its last holder.
            wake_up.drain();
            return wake_up;
        }
    }
}

SignalWakeUps::WakeUp::WakeUp(WakeUp&& other) noexcept
    : taken_(std::exchange(other.taken_, nullptr)), descriptor_(other.descriptor_) {}

SignalWakeUps::WakeUp::~WakeUp() {
    if (taken_ != nullptr)
        taken_->store(false);
}

IoResult<OwnedHandle> SignalWakeUps::WakeUp::watched() const {
    OwnedHandle copy(::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        return std::unexpected(IoError::last_os_error());
    return copy;
}

void SignalWakeUps::WakeUp::drain() const {
    // The eventfd does not block: with nothing to read, the read fails with EAGAIN.
    std::uint64_t count = 0;
    (void)!::read(descriptor_, &count, sizeof count);
}

} // namespace runtime
