#pragma once

#include "text/text_sink.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace runtime {

// The identifier of a task of a JoinSet: non-zero, counted from 1 in the order of spawning.
struct TaskId {
    std::uint64_t value = 0;

    // Id(7)
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

    friend bool operator==(TaskId, TaskId) = default;
};

// What a JoinSet hands out in place of a task's result when the task panicked: it let an
// exception escape. Carries the task's id and, when the exception carried one, its text.
class JoinError {
public:
    static JoinError panic(TaskId id, std::optional<std::string> text);

    TaskId id() const { return id_; }
    const std::optional<std::string>& panic_text() const { return text_; }

    // JoinError::Panic(Id(7), "boom", ..), or JoinError::Panic(Id(7), ..) without a text.
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

private:
    JoinError(TaskId id, std::optional<std::string> text) : id_(id), text_(std::move(text)) {}

    TaskId id_;
    std::optional<std::string> text_;
};

} // namespace runtime
