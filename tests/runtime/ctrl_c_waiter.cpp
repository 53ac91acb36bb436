// The Windows program of the Ctrl-C test under Wine (ctrl_c_under_wine.py), where a console
// control event comes only from outside: a SIGINT, which Wine delivers as CTRL_C_EVENT. It
// registers a waiter and says "waiting"; says "taken" when the wait completes; releases the
// waiter and says "released"; and then waits without end, so that only the default handling of
// the next Ctrl-C, which no waiter takes, ends it.

#include "runtime/ctrl_c.hpp"
#include "text/text_sink.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <cstdio>
#include <windows.h>

namespace {

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

runtime::Async<bool> take_one_ctrl_c() {
    {
        auto notification = runtime::CtrlCNotification::set_up(co_await asio::this_coro::executor);
        if (!notification) {
            say(("set-up failed: " + text::debug_string(notification.error())).c_str());
            co_return false;
        }
        say("waiting");
        if (const auto waited = co_await notification->wait(); !waited) {
            say(("wait failed: " + text::debug_string(waited.error())).c_str());
            co_return false;
        }
        say("taken");
    }
    say("released");
    co_return true;
}

} // namespace

int main() {
    asio::io_context context;
    bool taken = false;
    asio::co_spawn(context, take_one_ctrl_c(),
                   [&taken](std::exception_ptr, bool result) { taken = result; });
    context.run();
    if (!taken)
        return 1;
    ::Sleep(INFINITE);
    return 2;
}
