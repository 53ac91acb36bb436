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
    virtual FormatResult write(std::string_view piece) = 0;
};

// A sink that appends to a string and never refuses.
class StringSink final : public TextSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    FormatResult write(std::string_view piece) override {
        out_.append(piece);
        return {};
    }

private:
    std::string& out_;
};

// The printed form of a value, as a string: of anything with a member `debug_form(TextSink&)`
// or a free `debug_form(value, TextSink&)`.
template <class T>
std::string debug_string(const T& value) {
    std::string out;
    StringSink sink(out);
    if constexpr (requires { value.debug_form(sink); })
        (void)value.debug_form(sink);
    else
        (void)debug_form(value, sink);
    return out;
}

} // namespace text
