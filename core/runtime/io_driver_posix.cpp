#include "runtime/io_driver.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <system_error>

namespace runtime {

IoResult<void> start_io_driver(asio::io_context& loop) {
    // A descriptor object of the loop, even without a descriptor, makes the service of such
    // objects, and the service makes the reactor that it registers them with. Both stay with the
    // loop once the object is gone.
    try {
        const asio::posix::stream_descriptor starter(loop);
    } catch (const std::system_error& error) {
        return std::unexpected(IoError::from_error_code(error.code()));
    }
    return {};
}

} // namespace runtime
