/*
 * Formats printf-style texts without handing the text itself to printf. FormatText scans for '%',
 * ParsePlaceholder reads flags, width, precision, length modifiers and conversion, and
 * FormatArgument renders one argument for each recognised placeholder. A number for a numeric
 * conversion goes through snprintf, but only with a format rebuilt from the parsed, checked parts
 * and a fixed "ll" modifier. Texts, and anything under %s, are cut and padded here. Placeholders
 * uses the same parser, so a check lists placeholders exactly as FormatText sees them.
 */
#include "TextFormat.h"

#include <algorithm>
#include <cstdio>

namespace tessaro {
namespace {

constexpr int kMaxWidth = 64;
constexpr std::string_view kFlags = "-+ #0";
constexpr std::string_view kLengthModifiers = "hlLqjzt";
constexpr std::string_view kConversions = "diuxXocs";

struct Placeholder {
    size_t length = 0;    // characters of the format it takes, "%" included
    std::string flags;
    int width = -1;       // -1: none
    int precision = -1;   // -1: none
    char conversion = 0;  // 0: not a placeholder this code formats
};

int ReadNumber(std::string_view format, size_t& i)
{
    int value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // The cap at 1000000 keeps the int from overflowing on a long run of digits; any value
        // over 64 is turned away later anyway.
        value = std::min(value * 10 + (format[i] - '0'), 1000000);
        ++i;
    }
    return value;
}

// Parses the placeholder that starts at format[start] == '%'.
Placeholder ParsePlaceholder(std::string_view format, size_t start)
{
    Placeholder p;
    size_t i = start + 1;
    while (i < format.size() && kFlags.find(format[i]) != std::string_view::npos)
        p.flags += format[i++];
    if (i < format.size() && format[i] >= '0' && format[i] <= '9')
        p.width = ReadNumber(format, i);
    if (i < format.size() && format[i] == '.') {
        ++i;
        p.precision = ReadNumber(format, i);
    }
    // Length modifiers are skipped, not kept: the argument is always int64_t and FormatNumber adds
    // its own "ll", so "%ld" and "%lld" both become "%lld".
    while (i < format.size() && kLengthModifiers.find(format[i]) != std::string_view::npos)
        ++i;
    // The character after the modifiers is consumed even when it is not a conversion. So "%f"
    // spans two characters and, with conversion 0, stays in the result as written.
    if (i < format.size()) {
        if (kConversions.find(format[i]) != std::string_view::npos)
            p.conversion = format[i];
        ++i;
    }
    p.length = i - start;
    // For example, "%100d" has width 100, which is over 64, so FormatText copies "%100d" unchanged
    // and uses no argument.
    if (p.width > kMaxWidth || p.precision > kMaxWidth)
        p.conversion = 0;
    return p;
}

std::string Pad(std::string text, const Placeholder& p)
{
    if (p.width > static_cast<int>(text.size())) {
        std::string padding(static_cast<size_t>(p.width) - text.size(), ' ');
        text = p.flags.find('-') != std::string::npos ? text + padding : padding + text;
    }
    return text;
}

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutText(const std::string& text, int limit)
{
    // A precision of -1 (none) returns the text uncut.
    if (limit < 0 || static_cast<size_t>(limit) >= text.size())
        return text;
    size_t end = static_cast<size_t>(limit);
    // Backs up over continuation bytes. For two 2-byte characters with limit 3, byte 3 is a
    // continuation byte, so end moves back to 2 and only the first character is kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string FormatNumber(int64_t number, const Placeholder& p)
{
    if (p.conversion == 'c')
        return Pad(number > 0 && number < 0x80 ? std::string(1, static_cast<char>(number)) : "", p);
    // Only flags, width and precision already checked reach snprintf, with a
    // conversion that matches the argument's type.
    std::string spec = "%";
    for (char flag : p.flags) {
        // "#" means something only for the octal and hexadecimal forms.
        if (flag != '#' || p.conversion == 'x' || p.conversion == 'X' || p.conversion == 'o')
            spec += flag;
    }
    if (p.width >= 0)
        spec += std::to_string(p.width);
    if (p.precision >= 0)
        spec += "." + std::to_string(p.precision);
    spec += "ll";
    // For example, flags "0", width 2 and 'x' give "%02llx"; 'i' is written as 'd', giving "%lld".
    spec += p.conversion == 'i' ? 'd' : p.conversion;
    char buffer[160];
    int written = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<long long>(number));
    // The min keeps the copy inside the buffer even if snprintf reports a longer result.
    return written < 0 ? std::string() : std::string(buffer, std::min<size_t>(written, sizeof buffer - 1));
}

std::string FormatArgument(const TextArg& arg, const Placeholder& p)
{
    if (const auto* number = std::get_if<int64_t>(&arg.value())) {
        // A number under %s is written in decimal and then cut by the precision, so "%.2s" with
        // 12345 gives "12".
        if (p.conversion == 's')
            return Pad(CutText(std::to_string(*number), p.precision), p);
        return FormatNumber(*number, p);
    }
    const std::string& text = std::get<std::string>(arg.value());
    // A text under a numeric conversion is used as it is: padded to the width, with no precision
    // cut.
    return Pad(p.conversion == 's' ? CutText(text, p.precision) : text, p);
}

}  // namespace

std::string FormatText(std::string_view format, std::initializer_list<TextArg> args)
{
    std::string result;
    auto next = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        size_t percent = format.find('%', i);
        // Once no '%' is left, percent is npos; substr clamps the count, so the rest of the format
        // is appended before the break.
        result.append(format.substr(i, percent - i));
        if (percent == std::string_view::npos)
            break;
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            result += '%';
            i = percent + 2;
            continue;
        }
        Placeholder p = ParsePlaceholder(format, percent);
        // An unknown placeholder, or one left over when the arguments run out, is copied literally
        // and consumes no argument. So "%f %d" with {5} gives "%f 5".
        if (p.conversion != 0 && next != args.end())
            result += FormatArgument(*next++, p);
        else
            result.append(format.substr(percent, p.length));
        i = percent + p.length;
    }
    return result;
}

std::vector<std::string> Placeholders(std::string_view format)
{
    std::vector<std::string> found;
    size_t i = 0;
    while ((i = format.find('%', i)) != std::string_view::npos) {
        if (i + 1 < format.size() && format[i + 1] == '%') {
            i += 2;
            continue;
        }
        Placeholder p = ParsePlaceholder(format, i);
        // Unknown and over-wide placeholders are listed too, as written, so a translation that
        // changes one shows up in a comparison.
        found.emplace_back(format.substr(i, p.length));
        i += p.length;
    }
    return found;
}

}  // namespace tessaro
