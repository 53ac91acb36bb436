// The named-pipe server on Linux: a Unix stream socket in the abstract namespace whose address
// is the pipe path in UTF-8, without its terminating NUL. Binding an abstract address is
// exclusive, and the address vanishes with its last descriptor, so no file is left behind; such
// a socket is reachable from this machine only.

#include "runtime/eintr_posix.hpp"
#include "runtime/named_pipe.hpp"
#include "runtime/owned_handle.hpp"
#include "runtime/readable_posix.hpp"
#include "runtime/task_executor.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>

namespace runtime {

// An accepted connection: its socket, closed with the last half.
struct NamedPipeConnection::State {
    OwnedHandle socket;
};

ConnectionWriteHalf::~ConnectionWriteHalf() {
    if (connection_ && connection_->socket.valid())
        (void)::shutdown(static_cast<int>(connection_->socket.native()), SHUT_WR);
}

struct NamedPipeListener::State {
    explicit State(const asio::any_io_executor& executor) : socket(executor) {}

    // The listening socket, non-blocking, watched by the event loop's reactor.
    asio::posix::stream_descriptor socket;
};

IoResult<NamedPipeListener> NamedPipeListener::create(const asio::any_io_executor& executor,
                                                      PipeName name) {
    const std::string_view path = name.path();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The first byte of the address stays NUL: that places it in the abstract namespace.
    if (path.size() + 1 > sizeof address.sun_path)
        return std::unexpected(IoError::from_os(ENAMETOOLONG));
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());

    OwnedHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return std::unexpected(IoError::last_os_error());
    const int fd = static_cast<int>(socket.native());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0)
        return std::unexpected(IoError::last_os_error());

    std::unique_ptr<State, StateDeleter> state(new State(event_loop_executor(executor)));
    std::error_code error;
    state->socket.assign(fd, error);
    if (error)
        return std::unexpected(IoError::from_error_code(error));
    (void)socket.release();
    return NamedPipeListener(std::move(name), std::move(state));
}

void NamedPipeListener::StateDeleter::operator()(State* state) const noexcept {
    delete state;
}

Async<IoResult<NamedPipeConnection>> NamedPipeListener::accept() const {
    State& state = *state_;
    for (;;) {
        const int fd = retry_on_eintr([&state] {
            return ::accept4(state.socket.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        });
        if (fd >= 0)
            co_return NamedPipeConnection(
                std::make_shared<NamedPipeConnection::State>(OwnedHandle(fd)));
        const int error = errno;
        if (error != EAGAIN && error != EWOULDBLOCK)
            co_return std::unexpected(IoError::from_os(error));
        if (IoResult<> readable = co_await wait_readable(state.socket); !readable)
            co_return std::unexpected(std::move(readable.error()));
    }
}

} // namespace runtime
