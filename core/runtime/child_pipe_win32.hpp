#pragma once

// The pipes of a child's standard input and output on Windows (process_win32.cpp starts the
// child). Each is a named pipe of its own, since an anonymous pipe cannot be overlapped: this
// process's end is the pipe's one server instance, overlapped, for the event loop; the child's
// end is a client that this process connects at once, a plain synchronous handle, which is what
// a program expects of its standard streams.
//
// No other program can take such a pipe between its making and that connection, which would
// make the start fail ("Pipe busy"):
// - its name cannot be predicted: \\.\pipe\child_stdio_<process id>_<32 hexadecimal digits>,
//   the digits 128 bits from the system's random source (BCryptGenRandom with the system's
//   preferred generator), new for each pipe;
// - its security descriptor grants access to the current user alone: the user of this process's
//   token is its owner, and its access list (protected from inherited entries) has one entry,
//   which allows that user all access; the default one would let every local user, even the
//   anonymous account, open it for reading;
// - it has one instance, created with FILE_FLAG_FIRST_PIPE_INSTANCE (a pipe of that name made
//   by someone else first fails the making, never joins it), and PIPE_REJECT_REMOTE_CLIENTS;
// - the client end is opened with the anonymous impersonation level, so that no server could
//   act as this process with it.
// Wine enforces none of the security descriptor, but keeps it and gives it back.
//
// A failure to get the random bits, to build the descriptor or to make or connect the pipe is
// an I/O error of the child's start.

#include "runtime/io_error.hpp"
#include "runtime/owned_handle.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace runtime {

// A name for a new child pipe, as above.
[[nodiscard]] IoResult<std::wstring> unpredictable_child_pipe_name();

// A security descriptor that grants access to the current user alone, as above; what it points
// to is owned with it, and all is released with it.
class UserOnlySecurity {
public:
    [[nodiscard]] static IoResult<UserOnlySecurity> of_current_user();

    // Not inheritable: for the server end, which the child never gets.
    SECURITY_ATTRIBUTES attributes() const {
        return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_.get(), FALSE};
    }

private:
    UserOnlySecurity() = default;

    // The token's TOKEN_USER, which holds the user's SID.
    std::vector<std::byte> token_user_;
    std::vector<std::byte> access_list_;
    std::unique_ptr<SECURITY_DESCRIPTOR> descriptor_;
};

enum class ChildPipeDirection { ToChild, FromChild };

struct ChildPipe {
    // This process's end: overlapped, not inheritable.
    OwnedHandle own;
    // The child's end: synchronous, inheritable.
    OwnedHandle child;
};

// A new pipe between this process and a child, carrying bytes in `direction`.
[[nodiscard]] IoResult<ChildPipe> make_child_pipe(ChildPipeDirection direction);

} // namespace runtime
