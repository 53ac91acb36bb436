#pragma once

// The system calls under the buffers of the standard streams, one file per system. Each call
// blocks, so the buffers make it on the blocking pool.

#include "runtime/io_error.hpp"
#include "runtime/stdio.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime {

// One read of `source` into `room`: the count of bytes placed, at least one, or 0 at the end of
// the stream.
[[nodiscard]] IoResult<std::size_t> read_some(NativeHandle source, std::span<std::uint8_t> room);

// One write of `bytes` to `target`: the count of bytes that it took, which can be fewer than
// offered. To a Windows console the bytes go as UTF-16 text (console_win32.hpp).
[[nodiscard]] IoResult<std::size_t> write_some(NativeHandle target,
                                               std::span<const std::uint8_t> bytes);

// The process's standard input and output as it inherited them.
NativeHandle standard_input_handle();
NativeHandle standard_output_handle();

} // namespace runtime
