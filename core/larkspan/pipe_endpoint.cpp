/*
 * Forms the endpoint's per-user pipe name and opens its listener on it, wrapping each failure in
 * the error type of its step: a name the pipe layer refuses becomes a PipeError, which
 * create_listener wraps again as ListenerError::Pipe.
 */
#include "larkspan/pipe_endpoint.hpp"

#include "runtime/standard_error.hpp"
#include "runtime/user_name.hpp"
#include "text/text_sink.hpp"

#include <string>

namespace larkspan {

std::expected<runtime::PipeName, PipeError> socket_name(std::string_view base_name) {
    const std::string user = runtime::current_user_name().value_or("unknown");
    // For base name "larkspan" and user "u1" this gives "larkspan_u1.sock".
    const std::string name = std::string(base_name) + "_" + user + ".sock";
    auto pipe_name = runtime::PipeName::from_name(name);
    if (!pipe_name)
        return std::unexpected(PipeError{PipeError::IOError{std::move(pipe_name.error())}});
    return std::move(*pipe_name);
}

std::expected<runtime::NamedPipeListener, ListenerError>
create_listener(const asio::any_io_executor& executor, std::string_view base_name) {
    auto pipe_name = socket_name(base_name);
    if (!pipe_name)
        return std::unexpected(ListenerError{ListenerError::Pipe{std::move(pipe_name.error())}});
    auto listener = runtime::NamedPipeListener::create(executor, *pipe_name);
    if (!listener)
        return std::unexpected(ListenerError{ListenerError::IO{std::move(listener.error())}});
    // Written only once the listener exists, so a failed creation announces nothing.
    runtime::write_standard_error("Server running at " + text::debug_string(*pipe_name) + "\n");
    return std::move(*listener);
}

} // namespace larkspan
