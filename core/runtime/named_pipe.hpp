#pragma once

// The named-pipe server: a per-machine endpoint that local clients open by name. A listener
// keeps one instance waiting for the next client; each accept hands out the client that came
// and leaves a fresh instance waiting.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "text/text_sink.hpp"

#include <asio/any_io_executor.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace runtime {

// The path of a pipe in the local pipe namespace, \\.\pipe\NAME, kept as the system keeps it:
// with its terminating NUL.
class PipeName {
public:
    // The pipe path of `name`. Fails with InvalidInput when the name holds a NUL.
    [[nodiscard]] static IoResult<PipeName> from_name(std::string_view name);

    // The path without its terminating NUL, in UTF-8.
    std::string_view path() const;

    // Name(NamedPipe("\\\\.\\pipe\\NAME\0")): every character of the stored text, the
    // terminating NUL included, in the escapes of a path.
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

private:
    explicit PipeName(std::string text) : text_(std::move(text)) {}

    // The path with its terminating NUL.
    std::string text_;
};

struct ConnectionHalves;

// A client connected to a pipe instance: a duplex byte stream. Releasing it, or the last of its
// halves, closes it.
class NamedPipeConnection {
public:
    // What the connection is made of on this system.
    struct State;
    explicit NamedPipeConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

    ConnectionHalves split() &&;

private:
    std::shared_ptr<State> state_;
};

// The receiving half of a connection. The connection closes when both halves are released.
class ConnectionReadHalf {
public:
    explicit ConnectionReadHalf(std::shared_ptr<NamedPipeConnection::State> connection)
        : connection_(std::move(connection)) {}

private:
    std::shared_ptr<NamedPipeConnection::State> connection_;
};

// The sending half of a connection. Releasing it ends what the client receives where the system
// can end one direction alone; the connection closes when both halves are released.
class ConnectionWriteHalf {
public:
    explicit ConnectionWriteHalf(std::shared_ptr<NamedPipeConnection::State> connection)
        : connection_(std::move(connection)) {}
    ConnectionWriteHalf(ConnectionWriteHalf&&) noexcept = default;
    ConnectionWriteHalf& operator=(ConnectionWriteHalf&&) = delete;
    ~ConnectionWriteHalf();

private:
    std::shared_ptr<NamedPipeConnection::State> connection_;
};

struct ConnectionHalves {
    ConnectionReadHalf receiving;
    ConnectionWriteHalf sending;
};

inline ConnectionHalves NamedPipeConnection::split() && {
    std::shared_ptr<State> state = std::move(state_);
    return ConnectionHalves{ConnectionReadHalf(state), ConnectionWriteHalf(std::move(state))};
}

// The server end of a pipe name: the instance that waits for the next client. Only local
// clients reach it.
class NamedPipeListener {
public:
    // What the listener is made of on this system.
    struct State;

    // Creates the first instance of `name`, exclusively: it fails when an instance of that name
    // already exists on the machine, whoever made it. Accepts complete on `executor`'s loop.
    [[nodiscard]] static IoResult<NamedPipeListener> create(const asio::any_io_executor& executor,
                                                            PipeName name);

    NamedPipeListener(NamedPipeListener&&) noexcept = default;
    NamedPipeListener& operator=(NamedPipeListener&&) noexcept = default;
    ~NamedPipeListener() = default;

    const PipeName& name() const { return name_; }

    // Waits for the next client and hands out its connection, a fresh instance waiting for the
    // client after it. Works through a shared reference; accepts take their turns. A client that
    // connected and closed again still gives a connection.
    Async<IoResult<NamedPipeConnection>> accept() const;

private:
    // The release of a State, beside its definition.
    struct StateDeleter {
        void operator()(State* state) const noexcept;
    };
    NamedPipeListener(PipeName name, std::unique_ptr<State, StateDeleter> state)
        : name_(std::move(name)), state_(std::move(state)) {}

    PipeName name_;
    std::unique_ptr<State, StateDeleter> state_;
};

} // namespace runtime
