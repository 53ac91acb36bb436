#pragma once

#include <cstdint>
#include <utility>

namespace runtime {

// An operating-system handle that this process owns (a file descriptor on POSIX, a HANDLE on
// Windows, where -1 is INVALID_HANDLE_VALUE). Releasing it closes the handle.
class OwnedHandle {
public:
    using Native = std::intptr_t;

    OwnedHandle() = default;
    explicit OwnedHandle(Native native) noexcept : native_(native) {}
    OwnedHandle(OwnedHandle&& other) noexcept : native_(std::exchange(other.native_, invalid)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            close();
            native_ = std::exchange(other.native_, invalid);
        }
        return *this;
    }
    ~OwnedHandle() { close(); }

    bool valid() const { return native_ != invalid; }
    Native native() const { return native_; }

    // Closes the handle now; a handle already closed stays so.
    void close() noexcept;

    // Gives up the handle without closing it, for a new owner.
    Native release() noexcept { return std::exchange(native_, invalid); }

private:
    static constexpr Native invalid = -1;
    Native native_ = invalid;
};

} // namespace runtime
