#pragma once

// An OwnedHandle as a Windows HANDLE, and back.

#include "runtime/owned_handle.hpp"

#include <windows.h>

namespace runtime {

// Takes `handle` into an owner; INVALID_HANDLE_VALUE gives one that holds nothing.
inline OwnedHandle owned(HANDLE handle) {
    return OwnedHandle(reinterpret_cast<OwnedHandle::Native>(handle));
}

// The HANDLE that `handle` holds, still owned by it.
inline HANDLE native(const OwnedHandle& handle) {
    return reinterpret_cast<HANDLE>(handle.native());
}

} // namespace runtime
