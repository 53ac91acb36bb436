#pragma once

#include <asio/awaitable.hpp>

namespace runtime {

// An asynchronous operation of the runtime: a coroutine that yields a T when awaited.
template <class T = void>
using Async = asio::awaitable<T>;

} // namespace runtime
