/*
 * Writes the text to standard error with as many system writes as it takes, going on from where
 * each partial write stopped.
 */
#include "runtime/eintr_posix.hpp"
#include "runtime/standard_error.hpp"

#include <unistd.h>

namespace runtime {

void write_standard_error(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written =
            retry_on_eintr([text] { return ::write(STDERR_FILENO, text.data(), text.size()); });
        // A failure, or a write that takes nothing, drops the rest of the text, so the loop never
        // spins without progress.
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace runtime
