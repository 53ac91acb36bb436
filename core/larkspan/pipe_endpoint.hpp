#pragma once

// The supervisor's named-pipe endpoint: its per-user pipe name and its listener.

#include "larkspan/errors.hpp"
#include "runtime/named_pipe.hpp"

#include <asio/any_io_executor.hpp>
#include <expected>
#include <string_view>

namespace larkspan {

// The endpoint for the whole run, shared by the runner and its listener tasks and never
// changed after it is built.
struct PipeEndpoint {
    // The listener with the pipe instance that waits for the next client.
    runtime::NamedPipeListener listener;
    // The base name from which the pipe name was formed; it lives for the whole run.
    std::string_view base_name;
};

// The pipe name of the current user: \\.\pipe\<base_name>_<user>.sock, with "unknown" for a
// login name that cannot be read or is not valid Unicode.
[[nodiscard]] std::expected<runtime::PipeName, PipeError> socket_name(std::string_view base_name);

// Creates the endpoint's listener, whose accepts complete on `executor`'s loop, and announces it
// with the line "Server running at " and the pipe name's printed form.
[[nodiscard]] std::expected<runtime::NamedPipeListener, ListenerError>
create_listener(const asio::any_io_executor& executor, std::string_view base_name);

} // namespace larkspan
