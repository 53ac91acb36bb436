#include "runtime/owned_handle.hpp"

#include <unistd.h>

namespace runtime {

void OwnedHandle::close() noexcept {
    if (!valid())
        return;
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    (void)::close(static_cast<int>(std::exchange(native_, invalid)));
}

} // namespace runtime
