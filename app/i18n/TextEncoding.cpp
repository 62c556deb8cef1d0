/*
 * Turns language-file bytes into UTF-8. ToUtf8 keeps input that passes the strict IsValidUtf8
 * check as it is and otherwise hands the whole input to Windows1250ToUtf8, so a file is decoded
 * one way as a whole and never mixed. The conversion uses iconv; when the converter cannot be
 * opened, ASCII bytes are kept and every other byte is marked.
 */
#include "TextEncoding.h"

#include <iconv.h>

#include <cerrno>

namespace tessaro {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length;
        // Only the second byte has a range that depends on the lead; the third and fourth bytes
        // only need to be continuation bytes.
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // For example, E0 9F BF is refused because 0x9F is below the 0xA0 floor set here.
            if (lead == 0xE0)
                low = 0xA0;  // overlong
            if (lead == 0xED)
                high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;  // overlong
            if (lead == 0xF4)
                high = 0x8F;  // above U+10FFFF
        } else {
            // Leads 0x80 to 0xC1 and 0xF5 to 0xFF end up here; 0xC0 and 0xC1 could only start
            // overlong two-byte forms.
            return false;
        }
        // This is checked before bytes[i + 1] is read, so a multi-byte lead in the last position
        // returns false instead of reading past the end.
        if (bytes.size() - i < length)
            return false;
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if (!IsContinuation(static_cast<unsigned char>(bytes[i + k])))
                return false;
        }
        i += length;
    }
    return true;
}

std::string Windows1250ToUtf8(std::string_view bytes)
{
    iconv_t converter = ::iconv_open("UTF-8", "WINDOWS-1250");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter keep the ASCII and mark the rest.
        std::string text;
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80)
                text += c;
            else
                text += kReplacementCharacter;
        }
        return text;
    }
    std::string text;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    // When the buffer fills, iconv stops with E2BIG; the output so far is appended and the loop
    // goes on from where `in` now points. Any other failure skips one input byte and marks it.
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        text.append(buffer, static_cast<size_t>(out - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte with no character: mark it and go on.
            text += kReplacementCharacter;
            ++in;
            --inLeft;
        }
    }
    ::iconv_close(converter);
    return text;
}

std::string ToUtf8(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1250ToUtf8(bytes);
}

}  // namespace tessaro
