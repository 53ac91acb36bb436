/*
 * Closes the owned Windows HANDLE once, resetting the stored value to invalid first.
 */
#include "runtime/owned_handle.hpp"

#include <windows.h>

namespace runtime {

void OwnedHandle::close() noexcept {
    if (!valid())
        return;
    (void)::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, invalid)));
}

} // namespace runtime
