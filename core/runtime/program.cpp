/*
 * Both failure paths write one line with the error's debug form to standard error, then end the
 * process with exit code 101.
 */
#include "runtime/program.hpp"

#include <cstdlib>

namespace runtime {

void fail_runtime_build(const IoError& error) {
    write_standard_error("Failed building the Runtime: " + text::debug_string(error) + "\n");
    // std::exit does not unwind the stack, so a runtime held by a caller's local variable is never
    // shut down.
    std::exit(101);
}

void fail_runtime_run(const IoError& error) {
    write_standard_error("Failed running the Runtime: " + text::debug_string(error) + "\n");
    std::exit(101);
}

} // namespace runtime
