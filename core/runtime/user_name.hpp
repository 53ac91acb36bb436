#pragma once

#include "runtime/io_error.hpp"

#include <string>

namespace runtime {

// The login name of the account under which the process runs. A name that is not valid UTF-8
// counts as a failure.
[[nodiscard]] IoResult<std::string> current_user_name();

} // namespace runtime
