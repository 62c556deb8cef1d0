/*
 * Checks the password codec against hand-worked codes, a round trip of every byte value, and the
 * texts that must decode to an empty password.
 */
#include "PasswordCodec.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(PasswordCodec, EncodesLowDigitFirstWithShiftedCodes)
{
    EXPECT_EQ(EncodePassword("abc"), "8E9EKE");
    EXPECT_EQ(EncodePassword(""), "");
    // 0x00 -> digits 0,0 -> codes 7,7; 0xFF -> 15+7=22 mod 16 = 6.
    EXPECT_EQ(EncodePassword(std::string("\x00\xFF", 2)), "7766");
    // 0x9A: low digit 10 -> 17 mod 16 = 1, high 9 -> 16 mod 16 = 0.
    EXPECT_EQ(EncodePassword("\x9A"), "10");
}

TEST(PasswordCodec, DecodesBack)
{
    EXPECT_EQ(DecodePassword("8E9EKE"), "abc");
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // All 256 byte values come back unchanged, so no two bytes share a code pair.
    EXPECT_EQ(DecodePassword(EncodePassword(everyByte)), everyByte);
    // The UTF-8 "ö" gives bytes above 0x7F, which go through the unsigned char cast in the
    // encoder.
    EXPECT_EQ(DecodePassword(EncodePassword("pa ss wörd")), "pa ss wörd");
}

TEST(PasswordCodec, InvalidTextDecodesToEmpty)
{
    // Lowercase codes, odd length, and characters outside the alphabet (A, space, Z, newline,
    // minus) each make the whole text decode to empty.
    for (const char* invalid : {"8e9eke", "8E9EK", "8E9EKA", "8E 9E", "Z0", "8E9EKE\n", "-1"})
        EXPECT_EQ(DecodePassword(invalid), "") << invalid;
}

}  // namespace
}  // namespace tessaro
