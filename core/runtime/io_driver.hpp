#pragma once

// The I/O driver of an event loop: what tells the loop that a descriptor is ready (on Linux the
// reactor, an epoll instance with its wake-up descriptors) or that an overlapped operation has
// completed (on Windows the completion port, with the services of the handles registered there).
// The I/O library makes it lazily, at the first I/O object of a loop, and throws when it cannot.
// The runtime starts it when it is built instead, so that a driver that cannot start is a build
// that fails, and no I/O object made later has anything left to start.

#include "runtime/io_error.hpp"

#include <asio/io_context.hpp>

namespace runtime {

// Starts the I/O driver of `loop`, or says why it cannot start. Starting it again does nothing.
[[nodiscard]] IoResult<void> start_io_driver(asio::io_context& loop);

} // namespace runtime
