// Child processes on Windows: CreateProcessW with the program's path as the application name, so
// that the system adds no extension and runs a program file whatever its name; the child's
// standard input and output are two new pipes, its standard error is this process's own, and
// those three handles are all that it inherits. The exit wait watches the process handle on the
// event loop.
//
// The pipes, their names and their security are child_pipe_win32.hpp's.

#include "runtime/child_pipe_win32.hpp"
#include "runtime/child_state.hpp"
#include "runtime/owned_handle_win32.hpp"
#include "runtime/process.hpp"
#include "runtime/task_executor.hpp"

#include <asio/windows/object_handle.hpp>
#include <cstddef>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>
#include <windows.h>

namespace runtime {
namespace {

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

// The child's end is watched through its process handle.
struct ChildProcess final : Child::State {
    ChildProcess(const asio::any_io_executor& executor, OwnedHandle stdin_pipe,
                 OwnedHandle stdout_pipe)
        : State(std::move(stdin_pipe), std::move(stdout_pipe)), process(executor) {}

    Async<IoResult<ExitStatus>> wait_for_exit() override {
        const std::tuple<std::error_code> waited = co_await wait_in_task<void(std::error_code)>(
            [this](auto handler) { process.async_wait(std::move(handler)); },
            [this] {
                std::error_code ignored;
                process.cancel(ignored);
            });
        if (const std::error_code& failure = std::get<0>(waited))
            co_return std::unexpected(IoError::from_error_code(failure));
        DWORD code = 0;
        if (!::GetExitCodeProcess(process.native_handle(), &code))
            co_return std::unexpected(IoError::last_os_error());
        co_return ExitStatus::exited(static_cast<int>(code));
    }

    // Signalled when the child has ended. Closing it leaves the child running.
    asio::windows::object_handle process;
};

} // namespace

IoResult<Child> spawn_process(const asio::any_io_executor& executor,
                              const std::filesystem::path& program) {
    IoResult<ChildPipe> input = make_child_pipe(ChildPipeDirection::ToChild);
    if (!input)
        return std::unexpected(std::move(input.error()));
    IoResult<ChildPipe> output = make_child_pipe(ChildPipeDirection::FromChild);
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
    auto state = std::make_unique<ChildProcess>(event_loop_executor(executor),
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
