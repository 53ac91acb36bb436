/*
 * Helpers for JoinSet that read the text of a task's panic and report that panic on standard
 * error.
 */
#include "runtime/join_set.hpp"

#include "runtime/standard_error.hpp"

#include <stdexcept>

namespace runtime::detail {

std::optional<std::string> panic_text(const std::exception_ptr& panic) {
    try {
        // Rethrowing is the only way to look inside an exception_ptr; an exception that is not a
        // std::exception gives no text.
        std::rethrow_exception(panic);
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::nullopt;
    }
}

void report_panic(const JoinError& error) {
    std::string line = "task " + std::to_string(error.id().value) + " panicked";
    if (error.panic_text())
        line += ": " + *error.panic_text();
    write_standard_error(line + "\n");
}

} // namespace runtime::detail
