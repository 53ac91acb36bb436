// The named-pipe server on Windows. Every instance of the pipe is duplex, a byte stream that local
// clients alone can open, overlapped and registered with the event loop's completion port, so that
// an accept is an overlapped ConnectNamedPipe. The listener's first instance is created
// exclusively; each accept creates the next instance before it hands out the connected one. A
// released connection is flushed, disconnected and closed on the blocking pool, in the
// background.

#include "runtime/blocking_pool.hpp"
#include "runtime/named_pipe.hpp"
#include "runtime/owned_handle_win32.hpp"
#include "runtime/task_executor.hpp"
#include "runtime/wide_text_win32.hpp"

#include <asio/post.hpp>
#include <asio/windows/overlapped_ptr.hpp>
#include <asio/windows/stream_handle.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <windows.h>

namespace runtime {
namespace {

constexpr DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
constexpr DWORD pipe_mode =
    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

// A new instance of the pipe `path`, registered with `executor`'s event loop. Only the first
// instance of a name is created exclusively: it fails when any instance of the name exists.
IoResult<asio::windows::stream_handle> create_instance(const asio::any_io_executor& executor,
                                                       const std::wstring& path, bool first) {
    const HANDLE pipe =
        ::CreateNamedPipeW(path.c_str(), open_mode | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                           pipe_mode, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return std::unexpected(IoError::last_os_error());
    asio::windows::stream_handle instance(executor);
    std::error_code error;
    instance.assign(pipe, error);
    if (error) {
        (void)::CloseHandle(pipe);
        return std::unexpected(IoError::from_error_code(error));
    }
    return instance;
}

} // namespace

// An accepted connection: the pipe instance that its client opened.
struct NamedPipeConnection::State {
    explicit State(asio::windows::stream_handle instance) : pipe(std::move(instance)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // FlushFileBuffers waits until the client has taken what was written, so the release runs
    // on the blocking pool, where a slow client holds up nobody. The job gets a second handle of
    // the instance, which keeps it connected while the first closes here, with the event loop
    // that it is registered with: the job needs nothing of the loop, whenever it runs. Without a
    // second handle, the connection closes here at once, unflushed.
    ~State() {
        const HANDLE process = ::GetCurrentProcess();
        HANDLE copy = nullptr;
        if (!::DuplicateHandle(process, pipe.native_handle(), process, &copy, 0, FALSE,
                               DUPLICATE_SAME_ACCESS))
            return;
        asio::execution_context& context =
            asio::query(pipe.get_executor(), asio::execution::context);
        asio::use_service<BlockingPool>(context).detach([instance = owned(copy)] {
            const HANDLE handle = native(instance);
            (void)::FlushFileBuffers(handle);
            (void)::DisconnectNamedPipe(handle);
        });
    }

    asio::windows::stream_handle pipe;
};

// A pipe instance cannot end one direction alone: what the client receives ends when the
// connection closes, with its last half.
ConnectionWriteHalf::~ConnectionWriteHalf() = default;

struct NamedPipeListener::State {
    State(std::wstring wide_path, const asio::any_io_executor& loop,
          asio::windows::stream_handle first_instance)
        : path(std::move(wide_path)), executor(loop), waiting(std::move(first_instance)) {}

    // The name as the system takes it.
    std::wstring path;
    asio::any_io_executor executor;
    // The instance that waits for the next client.
    asio::windows::stream_handle waiting;
    // Whether an accept is using the waiting instance; the accepts that came meanwhile wait for
    // its end, each with the handler that resumes it.
    bool accepting = false;
    std::vector<std::move_only_function<void()>> waiting_for_turn;
};

namespace {

// One accept's exclusive use of the waiting instance. Its end, whether the accept completes or
// its task is released, lets the accepts that wait for their turn look again.
class AcceptTurn {
public:
    explicit AcceptTurn(NamedPipeListener::State& state) : state_(state) {
        state_.accepting = true;
    }
    AcceptTurn(const AcceptTurn&) = delete;
    AcceptTurn& operator=(const AcceptTurn&) = delete;
    ~AcceptTurn() {
        state_.accepting = false;
        for (std::move_only_function<void()>& resume : std::exchange(state_.waiting_for_turn, {}))
            asio::post(state_.executor, std::move(resume));
    }

private:
    NamedPipeListener::State& state_;
};

// Waits until the accept that uses the waiting instance has ended.
Async<void> wait_for_turn(NamedPipeListener::State& state) {
    // A waiter released meanwhile leaves its handler behind, which then does nothing.
    co_await wait_in_task<void()>(
        [&state](auto handler) { state.waiting_for_turn.emplace_back(std::move(handler)); }, [] {});
}

// Waits until a client has connected to the waiting instance. A client that came and went
// before the wait began still counts as connected.
Async<IoResult<>> connect_client(NamedPipeListener::State& state) {
    const auto [failure, ignored] = co_await wait_in_task<void(std::error_code, std::size_t)>(
        [&state](auto handler) {
            asio::windows::overlapped_ptr operation(state.waiting.get_executor(),
                                                    std::move(handler));
            const BOOL connected =
                ::ConnectNamedPipe(state.waiting.native_handle(), operation.get());
            const DWORD error = connected ? ERROR_SUCCESS : ::GetLastError();
            if (connected || error == ERROR_IO_PENDING) {
                // The completion port reports the end.
                operation.release();
            } else if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) {
                operation.complete(std::error_code(), 0);
            } else {
                operation.complete(std::error_code(static_cast<int>(error), std::system_category()),
                                   0);
            }
        },
        [&state] {
            std::error_code not_cancelled;
            state.waiting.cancel(not_cancelled);
        });
    if (failure)
        co_return std::unexpected(IoError::from_error_code(failure));
    co_return IoResult<>{};
}

} // namespace

IoResult<NamedPipeListener> NamedPipeListener::create(const asio::any_io_executor& executor,
                                                      PipeName name) {
    const asio::any_io_executor loop = event_loop_executor(executor);
    std::wstring path = wide_from_utf8(name.path());
    IoResult<asio::windows::stream_handle> first = create_instance(loop, path, true);
    if (!first)
        return std::unexpected(std::move(first.error()));
    return NamedPipeListener(std::move(name), std::unique_ptr<State, StateDeleter>(new State(
                                                  std::move(path), loop, std::move(*first))));
}

void NamedPipeListener::StateDeleter::operator()(State* state) const noexcept {
    delete state;
}

Async<IoResult<NamedPipeConnection>> NamedPipeListener::accept() const {
    State& state = *state_;
    while (state.accepting)
        co_await wait_for_turn(state);
    const AcceptTurn turn(state);

    if (IoResult<> connected = co_await connect_client(state); !connected)
        co_return std::unexpected(std::move(connected.error()));
    // The next client finds an instance before this one is handed out. Without one, the
    // connected client stays in the waiting instance, and the next accept hands it out.
    IoResult<asio::windows::stream_handle> next =
        create_instance(state.executor, state.path, false);
    if (!next)
        co_return std::unexpected(std::move(next.error()));
    asio::windows::stream_handle connected = std::exchange(state.waiting, std::move(*next));
    co_return NamedPipeConnection(
        std::make_shared<NamedPipeConnection::State>(std::move(connected)));
}

} // namespace runtime
