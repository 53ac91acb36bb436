#pragma once

// The text of a file-system path, in the system's own encoding of names.

#include "text/text_sink.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace runtime {

// The path's text in UTF-8, or nothing when the path is not valid Unicode: on Linux a name that
// is not valid UTF-8, on Windows one that holds an unpaired surrogate.
std::optional<std::string> path_utf8(const std::filesystem::path& path);

// The printed form of a path: its text in double quotes with the escapes of a path; a byte of a
// Linux name that is not valid UTF-8 prints as \xNN, an unpaired surrogate of a Windows name as
// \u{d800}.
[[nodiscard]] text::FormatResult write_path(text::TextSink& sink,
                                            const std::filesystem::path& path);

} // namespace runtime
