/*
 * Turns each password byte into two characters from a 16-character alphabet and back again. The
 * encoder adds 7 to each hexadecimal digit and the decoder adds 9; since 7 + 9 = 16, the two
 * shifts cancel mod 16.
 */
#include "PasswordCodec.h"

namespace tessaro {
namespace {

constexpr std::string_view kCodes = "0123456789KRMEWQ";

char EncodeDigit(unsigned digit)
{
    // For 'a' (0x61), the low digit 1 gives index 8, which is '8', and the high digit 6 gives
    // index 13, which is 'E'.
    return kCodes[(digit + 7) % 16];
}

// The digit a code stands for, or -1 for a character that is not a code.
int DecodeDigit(char code)
{
    size_t value = kCodes.find(code);
    if (value == std::string_view::npos)
        return -1;
    // Adding 9 undoes the 7 added by EncodeDigit: code '8' sits at index 8, and (8 + 9) % 16 = 1.
    return static_cast<int>((value + 9) % 16);
}

}  // namespace

std::string EncodePassword(std::string_view clear)
{
    std::string encoded;
    encoded.reserve(clear.size() * 2);
    for (char c : clear) {
        auto byte = static_cast<unsigned char>(c);
        encoded += EncodeDigit(byte & 0x0F);
        encoded += EncodeDigit(byte >> 4);
    }
    return encoded;
}

std::string DecodePassword(std::string_view encoded)
{
    if (encoded.size() % 2 != 0)
        return {};
    std::string clear;
    clear.reserve(encoded.size() / 2);
    for (size_t i = 0; i < encoded.size(); i += 2) {
        int low = DecodeDigit(encoded[i]);
        int high = DecodeDigit(encoded[i + 1]);
        // One bad pair throws away whatever was decoded before it, so a partly valid text never
        // yields part of a password.
        if (low < 0 || high < 0)
            return {};
        clear += static_cast<char>((high << 4) | low);
    }
    return clear;
}

}  // namespace tessaro
