#pragma once

// System calls that a signal can interrupt before they have done anything: they fail with EINTR,
// and the call is simply made again.

#include <cerrno>
#include <concepts>

namespace runtime {

// Makes `call` (a system call that reports a failure as -1 with errno set) until it ends
// otherwise than by an interruption, and gives what it returned then; errno is the last call's.
template <std::invocable Call>
auto retry_on_eintr(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace runtime
