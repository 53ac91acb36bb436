#include "runtime/process.hpp"

#include "runtime/child_state.hpp"

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

namespace runtime {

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
    IoResult<ExitStatus> ended = co_await state.wait_for_exit();
    if (!ended)
        co_return std::unexpected(std::move(ended.error()));
    state.status = *ended;
    // A Ctrl-C to the console or process group ends the child and reaches this process at about
    // the same moment, but its notification can come to the event loop a little after the
    // child's end: a poll later on Linux; on Windows the console handler posts it to the event
    // loop at once, while the end comes through a wait of the system's thread pool. The end is
    // handed out once the event loop has taken in what had come by then, so
    // that the two keep the order in which they came: the first turn runs after what was ready
    // or queued before the end, the second after what that turn brought in. A Ctrl-C still on its
    // way after that comes after the end.
    for (int turn = 0; turn < 2; ++turn)
        co_await asio::post(asio::use_awaitable);
    co_return *state.status;
}

} // namespace runtime
