#include "runtime/io_driver.hpp"

#include <asio/windows/object_handle.hpp>
#include <asio/windows/stream_handle.hpp>
#include <system_error>

namespace runtime {

IoResult<void> start_io_driver(asio::io_context& loop) {
    // The completion port is made with the loop. The services of the two kinds of handle object
    // that the runtime uses, overlapped streams (pipes) and waitable objects (processes), are made
    // by the first object of each kind, and stay with the loop once it is gone.
    try {
        const asio::windows::stream_handle stream_starter(loop);
        const asio::windows::object_handle object_starter(loop);
    } catch (const std::system_error& error) {
        return std::unexpected(IoError::from_error_code(error.code()));
    }
    return {};
}

} // namespace runtime
