#pragma once

// Waiting for a descriptor to become readable, inside a task of a join set.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "runtime/task_executor.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <system_error>
#include <tuple>

namespace runtime {

// Waits until `descriptor` is readable. The reactor reports only a change of readiness, so the
// caller looks at its condition before each wait. Released with its task, the wait is cancelled.
inline Async<IoResult<>> wait_readable(asio::posix::stream_descriptor& descriptor) {
    const std::tuple<std::error_code> waited = co_await wait_in_task<void(std::error_code)>(
        [&descriptor](auto handler) {
            descriptor.async_wait(asio::posix::descriptor_base::wait_read, std::move(handler));
        },
        [&descriptor] {
            std::error_code ignored;
            descriptor.cancel(ignored);
        });
    if (const std::error_code& failure = std::get<0>(waited))
        co_return std::unexpected(IoError::from_error_code(failure));
    co_return IoResult<>{};
}

} // namespace runtime
