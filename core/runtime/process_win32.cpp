// Child processes on Windows: CreateProcessW with the program's path as the application name, so
// that the system adds no extension and runs a program file whatever its name; the child's
// standard input and output are two new pipes, its standard error is this process's own, and
// those three handles are all that it inherits. The exit wait watches the process handle on the
// event loop.
//
// Each pipe is a named pipe with a name of its own, since an anonymous pipe cannot be
// overlapped: this process's end is overlapped, for the event loop; the child's end is a plain
// synchronous handle, which is what a program expects of its standard streams.

#include "runtime/process.hpp"
#include "runtime/task_executor.hpp"

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/windows/object_handle.hpp>
#include <atomic>
#include <cstddef>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>
#include <windows.h>

namespace runtime {
namespace {

HANDLE native(const OwnedHandle& handle) {
    return reinterpret_cast<HANDLE>(handle.native());
}

OwnedHandle owned(HANDLE handle) {
    return OwnedHandle(reinterpret_cast<OwnedHandle::Native>(handle));
}

// What a pipe holds before its writer waits for the reader, as much as a pipe on Linux holds.
constexpr DWORD pipe_buffer_size = 64 * 1024;

enum class Direction { ToChild, FromChild };

struct PipeEnds {
    // Overlapped, not inheritable.
    OwnedHandle own;
    // Synchronous, inheritable.
    OwnedHandle child;
};

// A name that no other pipe has: this process's id and a count of the pipes that it made.
std::wstring unique_pipe_name() {
    static std::atomic<unsigned long long> made{0};
    return L"\\\\.\\pipe\\child_stdio_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
           std::to_wstring(made.fetch_add(1));
}

// A new pipe between this process and a child, carrying bytes in `direction`. The pipe has one
// instance, created exclusively, and the child's end is the client that connects to it at once.
IoResult<PipeEnds> make_pipe(Direction direction) {
    const std::wstring name = unique_pipe_name();
    const bool to_child = direction == Direction::ToChild;
    const HANDLE server = ::CreateNamedPipeW(
        name.c_str(),
        (to_child ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
            FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        pipe_buffer_size, pipe_buffer_size, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        return std::unexpected(IoError::last_os_error());
    PipeEnds ends{owned(server), {}};
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE client = ::CreateFileW(name.c_str(), to_child ? GENERIC_READ : GENERIC_WRITE, 0,
                                        &inheritable, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE)
        return std::unexpected(IoError::last_os_error());
    ends.child = owned(client);
    return ends;
}

// An inheritable handle of this process's standard error for a child, or none when this process
// has no standard error. A copy, so that this process's own handle stays as it is.
IoResult<OwnedHandle> standard_error_for_child() {
    const HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
    if (own == nullptr || own == INVALID_HANDLE_VALUE)
        return OwnedHandle();
    const HANDLE process = ::GetCurrentProcess();
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(process, own, process, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return std::unexpected(IoError::last_os_error());
    return owned(copy);
}

// The handles that a child inherits, as the one attribute of a process start: no handle of this
// process but these, however many others are inheritable. It holds on to the handles' list,
// which the system reads when the process starts.
class InheritedHandles {
public:
    InheritedHandles() = default;
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles() {
        if (initialized_)
            ::DeleteProcThreadAttributeList(list());
    }

    IoResult<void> set(std::vector<HANDLE> handles) {
        handles_ = std::move(handles);
        SIZE_T size = 0;
        // The first call gives the size that the list needs.
        (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size))
            return std::unexpected(IoError::last_os_error());
        initialized_ = true;
        if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                         nullptr))
            return std::unexpected(IoError::last_os_error());
        return {};
    }

    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

private:
    std::vector<std::byte> storage_;
    std::vector<HANDLE> handles_;
    bool initialized_ = false;
};

// The command line of a program started without arguments: its path alone, in double quotes, so
// that a space in it does not split it into arguments. A Windows path holds no double quote.
std::wstring command_line_of(const std::filesystem::path& program) {
    return L"\"" + program.native() + L"\"";
}

} // namespace

struct Child::State {
    State(const asio::any_io_executor& executor, OwnedHandle input, OwnedHandle output)
        : stdin_end(std::move(input)), stdout_end(std::move(output)), process(executor) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::optional<ChildStdin> stdin_end;
    std::optional<ChildStdout> stdout_end;
    // Signalled when the child has ended. Closing it leaves the child running.
    asio::windows::object_handle process;
    // Why the exit cannot be watched, when the handle could not be registered with the loop.
    std::optional<IoError> exit_unwatchable;
    // The child's status, once collected.
    std::optional<ExitStatus> status;
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

std::optional<ChildStdin> Child::take_stdin() {
    return std::exchange(state_->stdin_end, std::nullopt);
}

std::optional<ChildStdout> Child::take_stdout() {
    return std::exchange(state_->stdout_end, std::nullopt);
}

Async<IoResult<ExitStatus>> Child::wait() {
    State& state = *state_;
    if (state.status)
        co_return *state.status;
    if (state.exit_unwatchable)
        co_return std::unexpected(*state.exit_unwatchable);
    const std::tuple<std::error_code> waited = co_await wait_in_task<void(std::error_code)>(
        [&state](auto handler) { state.process.async_wait(std::move(handler)); },
        [&state] { state.process.cancel(); });
    if (const std::error_code& failure = std::get<0>(waited))
        co_return std::unexpected(IoError::from_error_code(failure));
    DWORD code = 0;
    if (!::GetExitCodeProcess(state.process.native_handle(), &code))
        co_return std::unexpected(IoError::last_os_error());
    state.status = ExitStatus::exited(static_cast<int>(code));
    // A Ctrl-C in the shared console ends the child and reaches this process's console handler
    // at about the same time: the handler posts it to the event loop at once, the end comes
    // through a wait of the system's thread pool. The end is handed out once the event loop has
    // taken in what was queued by then, so that a Ctrl-C queued first is seen first: the first
    // turn runs after what was queued before the end, the second after what that turn queued. A
    // Ctrl-C still on its way after that comes after the end.
    for (int turn = 0; turn < 2; ++turn)
        co_await asio::post(asio::use_awaitable);
    co_return *state.status;
}

IoResult<Child> spawn_process(const asio::any_io_executor& executor,
                              const std::filesystem::path& program) {
    IoResult<PipeEnds> input = make_pipe(Direction::ToChild);
    if (!input)
        return std::unexpected(std::move(input.error()));
    IoResult<PipeEnds> output = make_pipe(Direction::FromChild);
    if (!output)
        return std::unexpected(std::move(output.error()));
    IoResult<OwnedHandle> error_output = standard_error_for_child();
    if (!error_output)
        return std::unexpected(std::move(error_output.error()));

    std::vector<HANDLE> inherited{native(input->child), native(output->child)};
    if (error_output->valid())
        inherited.push_back(native(*error_output));
    InheritedHandles attributes;
    if (IoResult<void> set = attributes.set(std::move(inherited)); !set)
        return std::unexpected(std::move(set.error()));

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = native(input->child);
    startup.StartupInfo.hStdOutput = native(output->child);
    startup.StartupInfo.hStdError = error_output->valid() ? native(*error_output) : nullptr;
    startup.lpAttributeList = attributes.list();

    // No flag that gives the child a console or a process group of its own: it shares this
    // process's console, and a Ctrl-C there reaches both.
    std::wstring command_line = command_line_of(program);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                          &started))
        return std::unexpected(IoError::last_os_error());
    (void)::CloseHandle(started.hThread);

    // The child's ends close here, with the copy of standard error: the child holds its own.
    auto state = std::make_unique<Child::State>(event_loop_executor(executor),
                                                std::move(input->own), std::move(output->own));
    std::error_code failure;
    state->process.assign(started.hProcess, failure);
    if (failure) {
        (void)::CloseHandle(started.hProcess);
        state->exit_unwatchable = IoError::from_error_code(failure);
    }
    return Child(std::move(state));
}

} // namespace runtime
