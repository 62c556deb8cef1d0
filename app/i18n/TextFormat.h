#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaro {

// Some language texts are printf-style formats ("%d/%d times remained",
// "0x%02x"). Those texts come from files anyone can edit, so they are never
// handed to printf itself: FormatText understands the usual conversions
// (d i u x X o c s with flags, width and precision, and %%), takes its
// arguments from a checked list, and cannot read past that list or
// misinterpret an argument, whatever the text says.

class TextArg {
public:
    template <std::integral Number>
    TextArg(Number number) : value_(static_cast<int64_t>(number))
    {
    }
    TextArg(std::string_view text) : value_(std::string(text)) {}
    TextArg(const char* text) : value_(std::string(text)) {}
    TextArg(std::string text) : value_(std::move(text)) {}

    const std::variant<int64_t, std::string>& value() const { return value_; }

private:
    std::variant<int64_t, std::string> value_;
};

// Fills the placeholders from `args` in order. A number for %s is written in
// decimal, a text for a numeric conversion is written as it is; a
// placeholder without an argument, or one this function does not know, stays
// in the result as written. Width and precision are limited to 64.
std::string FormatText(std::string_view format, std::initializer_list<TextArg> args);

// The placeholders of a format as written ("%d", "%02x", ...), in order,
// without "%%". Used to check that a translation asks for the same arguments
// as the English text.
std::vector<std::string> Placeholders(std::string_view format);

}  // namespace tessaro
