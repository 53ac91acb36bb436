#include "runtime/signal_wake_ups_linux.hpp"

#include <cstdint>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace runtime {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void SignalWakeUps::wake_all() noexcept {
    const std::uint64_t one = 1;
    for (const std::atomic<int>& entry : descriptors_)
        if (const int descriptor = entry.load() - 1; descriptor >= 0)
            (void)!::write(descriptor, &one, sizeof one);
}

IoResult<SignalWakeUps::WakeUp> SignalWakeUps::take() {
    for (std::size_t slot = 0; slot < capacity; ++slot) {
        bool free = false;
        if (!taken_[slot].compare_exchange_strong(free, true))
            continue;
        // Only the holder of a slot makes its eventfd, so it is made once.
        int descriptor = descriptors_[slot].load() - 1;
        if (descriptor < 0) {
            descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (descriptor < 0) {
                IoError error = IoError::last_os_error();
                taken_[slot].store(false);
                return std::unexpected(std::move(error));
            }
            descriptors_[slot].store(descriptor + 1);
        }
        WakeUp wake_up(taken_[slot], descriptor);
        // What the handler wrote while the slot was free, or for its last holder.
        wake_up.drain();
        return wake_up;
    }
    return std::unexpected(
        IoError::with_message(ErrorKind::Other, "too many waiters for one signal"));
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
