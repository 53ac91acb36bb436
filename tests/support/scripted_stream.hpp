#pragma once

// In-memory byte streams that follow a script, for tests of code that reads or writes
// packets: how much each write accepts, in which pieces the bytes arrive, where an error comes.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace test_support {

// A writer whose writes accept what the script says, one step per write; once the script is
// used up, every write accepts everything it is offered.
class ScriptedWriter {
public:
    struct Accept {
        std::size_t at_most;
    };
    using Step = std::variant<Accept, runtime::IoError>;

    explicit ScriptedWriter(std::vector<Step> script = {})
        : script_(script.begin(), script.end()) {}

    runtime::Async<runtime::IoResult<std::size_t>> write(std::span<const std::uint8_t> bytes) {
        offered.push_back(bytes.size());
        std::size_t accepted = bytes.size();
        if (!script_.empty()) {
            Step step = std::move(script_.front());
            script_.pop_front();
            if (auto* error = std::get_if<runtime::IoError>(&step))
                co_return std::unexpected(std::move(*error));
            accepted = std::min(accepted, std::get<Accept>(step).at_most);
        }
        written.insert(written.end(), bytes.begin(), bytes.begin() + accepted);
        co_return accepted;
    }

    runtime::Async<runtime::IoResult<>> flush() {
        ++flushes;
        if (flush_error)
            co_return std::unexpected(*flush_error);
        co_return runtime::IoResult<>{};
    }

    std::vector<std::uint8_t> written; // every byte accepted, in order
    std::vector<std::size_t> offered;  // how many bytes each write was offered
    int flushes = 0;
    std::optional<runtime::IoError> flush_error;

private:
    std::deque<Step> script_;
};

// A reader that delivers its script's chunks in order, never more than the room it is given
// and never across two chunks in one read; an error step fails one read. After the last step
// every read reports the end of the stream.
class ScriptedReader {
public:
    using Chunk = std::vector<std::uint8_t>;
    using Step = std::variant<Chunk, runtime::IoError>;

    explicit ScriptedReader(std::vector<Step> script) : script_(script.begin(), script.end()) {}

    runtime::Async<runtime::IoResult<std::size_t>> read(std::span<std::uint8_t> room) {
        requested.push_back(room.size());
        while (!script_.empty()) {
            if (auto* error = std::get_if<runtime::IoError>(&script_.front())) {
                runtime::IoError failure = std::move(*error);
                script_.pop_front();
                co_return std::unexpected(std::move(failure));
            }
            Chunk& chunk = std::get<Chunk>(script_.front());
            if (offset_ == chunk.size()) {
                script_.pop_front();
                offset_ = 0;
                continue;
            }
            const std::size_t count = std::min(room.size(), chunk.size() - offset_);
            std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(offset_), count, room.begin());
            offset_ += count;
            co_return count;
        }
        co_return 0;
    }

    // The bytes not delivered yet.
    std::vector<std::uint8_t> rest() const {
        std::vector<std::uint8_t> bytes;
        std::size_t skip = offset_;
        for (const Step& step : script_) {
            if (const auto* chunk = std::get_if<Chunk>(&step)) {
                bytes.insert(bytes.end(), chunk->begin() + static_cast<std::ptrdiff_t>(skip),
                             chunk->end());
                skip = 0;
            }
        }
        return bytes;
    }

    std::vector<std::size_t> requested; // the room given to each read

private:
    std::deque<Step> script_;
    std::size_t offset_ = 0;
};

} // namespace test_support
