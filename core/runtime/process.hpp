#pragma once

// Child processes: starting a program with its standard input and output as pipes held by this
// process, and waiting for its exit. Releasing a child never stops it.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "runtime/owned_handle.hpp"

#include <asio/any_io_executor.hpp>
#include <filesystem>
#include <memory>
#include <optional>

namespace runtime {

// This process's end of the pipe that is a child's standard input. Releasing it closes the
// pipe, and the child reads the end of its input.
class ChildStdin {
public:
    explicit ChildStdin(OwnedHandle handle) : handle_(std::move(handle)) {}

private:
    OwnedHandle handle_;
};

// This process's end of the pipe that is a child's standard output.
class ChildStdout {
public:
    explicit ChildStdout(OwnedHandle handle) : handle_(std::move(handle)) {}

private:
    OwnedHandle handle_;
};

// How a child ended: with an exit code, or without one (ended by a signal, on POSIX systems).
// A Windows exit code is 32 bits without a sign: 0xC0000005 is kept as the int of those bits.
class ExitStatus {
public:
    static ExitStatus exited(int code) { return ExitStatus(code); }
    static ExitStatus without_code() { return ExitStatus(std::nullopt); }

    std::optional<int> code() const { return code_; }
    // Only the exit code 0 is a success.
    bool success() const { return code_ == 0; }

private:
    explicit ExitStatus(std::optional<int> code) : code_(code) {}

    std::optional<int> code_;
};

// A started child process. Releasing it closes its process handle and leaves the process
// running; on Linux a child released before its exit was collected is reaped when it ends, so
// that it leaves no zombie behind.
class Child {
public:
    struct State;
    explicit Child(std::unique_ptr<State> state);
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    ~Child();

    // The pipe ends, each handed out once; absent after that.
    std::optional<ChildStdin> take_stdin();
    std::optional<ChildStdout> take_stdout();

    // Waits for the child to end, and collects its exit; once collected, gives it again.
    Async<IoResult<ExitStatus>> wait();

private:
    std::unique_ptr<State> state_;
};

// Starts `program`, handed to the system unchanged (a relative path counts from the current
// directory, and no extension is added), with no arguments, this process's environment, current
// directory, console, process group and standard error, new pipes as its standard input and
// output (on Windows named pipes that no other program can take, child_pipe_win32.hpp), and no
// other descriptor or handle of this process. On Linux it starts with the default action for
// Ctrl-C, not blocked; on Windows it inherits this process's handling of Ctrl-C, which the
// start-up of a program puts in place (prepare_process). Its exit is watched on `executor`'s
// loop.
//
// There is no limit on the children that can be waited for at once. On Linux the wait watches a
// pidfd of the child, or where the system gives none a SIGCHLD wake-up of the child's own, from a
// set that grows as children need them (signal_wake_ups_linux.hpp). Either is made just after the
// start, once this process has closed its copies of the child's ends of the two pipes, which
// frees as many descriptors as it needs; should the system still give none, the start has
// succeeded and the child's wait gives that error.
[[nodiscard]] IoResult<Child> spawn_process(const asio::any_io_executor& executor,
                                            const std::filesystem::path& program);

} // namespace runtime
