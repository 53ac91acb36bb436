#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace text {

// The failure of a text sink that refused a piece. It carries nothing: what went wrong belongs
// to the sink.
struct FormatError {
    friend bool operator==(FormatError, FormatError) = default;
};

using FormatResult = std::expected<void, FormatError>;

// Where printed forms are written, piece by piece. A sink may refuse a piece; the writer then
// stops and hands the failure to its caller.
class TextSink {
public:
    virtual ~TextSink() = default;
    [[nodiscard]] virtual FormatResult write(std::string_view piece) = 0;
};

// A sink that appends to a string and never refuses.
class StringSink final : public TextSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    [[nodiscard]] FormatResult write(std::string_view piece) override {
        out_.append(piece);
        return {};
    }

private:
    std::string& out_;
};

// A sink that only counts what it is given, for measuring a printed form before writing it.
class CountingSink final : public TextSink {
public:
    [[nodiscard]] FormatResult write(std::string_view piece) override {
        length_ += piece.size();
        return {};
    }
    std::size_t length() const { return length_; }

private:
    std::size_t length_ = 0;
};

// Writes the printed form of a value: of anything with a member `debug_form(TextSink&)` or a
// free `debug_form(value, TextSink&)`.
template <class T>
[[nodiscard]] FormatResult write_debug_form(TextSink& sink, const T& value) {
    if constexpr (requires { value.debug_form(sink); })
        return value.debug_form(sink);
    else
        return debug_form(value, sink);
}

// The printed form of a value, as a string.
template <class T>
std::string debug_string(const T& value) {
    std::string out;
    StringSink sink(out);
    (void)write_debug_form(sink, value);
    return out;
}

} // namespace text
