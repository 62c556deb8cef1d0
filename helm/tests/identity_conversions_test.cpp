// Mobile identity conversions: digit coding, packing of MIN1, the text forms and
// round trips over the digit groups.

#include "helm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// A text buffer pre-filled with a marker, to see what an export wrote and
// whether it ended its text with a NUL.
struct TextBuffer {
    // 32 bytes exceeds every text written here; the longest, "(858) 555-1234", takes 14 characters
    // plus the NUL.
    char bytes[32];
    TextBuffer() { std::memset(bytes, '#', sizeof bytes); }
    // Assumes every export writes from byte 0, so an unchanged first byte means nothing was
    // written.
    bool untouched() const { return bytes[0] == '#'; }
    // strnlen bounds the read to the buffer. A missing NUL yields all 32 bytes, markers included,
    // instead of reading past the end.
    std::string text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
    // True only when a NUL lies within the 32 bytes.
    bool terminated() const { return strnlen(bytes, sizeof bytes) < sizeof bytes; }
};

// Zero-padded, so every number from 0 to 999 becomes a full three-digit group such as "007".
std::string threeDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

std::string twoDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The fields are shifted and ORed without masking: the last group in bits 0 to 9, the digit in
// bits 10 to 13, the first group from bit 14 up. For 555-1234, 444 << 14 is 7274496, 1 << 10 is
// 1024, and adding 123 gives 7275643. A last group above 1023 would spill into the digit bits.
uint32_t packedMin1(uint32_t firstGroup, uint32_t digit, uint32_t lastGroup)
{
    return firstGroup << 14 | digit << 10 | lastGroup;
}

// 555-1234: "555" codes to 444, '1' to 1, "234" to 123.
const uint32_t kMin1Of5551234 = packedMin1(444, 1, 123);
// "858" codes to 747.
const uint16_t kMin2Of858 = 747;

// Starts at 0xFFFF, so a call that returned OK without writing shows up as a wrong value. A failed
// parse is reported with the text that caused it.
uint16_t min2Of(const std::string &text)
{
    uint16_t min2 = 0xFFFF;
    EXPECT_EQ(HELM_StrToMin2(text.c_str(), &min2), HELM_OK) << text;
    return min2;
}

uint32_t min1Of(const std::string &text)
{
    uint32_t min1 = 0xFFFFFFFF;
    EXPECT_EQ(HELM_StrToMin1(text.c_str(), &min1), HELM_OK) << text;
    return min1;
}

// Each digit counts as its value, with '0' counting as ten, and the three combine as 100a + 10b +
// c - 111. So "123" gives 123 - 111 = 12, "000" gives 1000 + 100 + 10 - 111 = 999, and "100" gives
// 100 + 100 + 10 - 111 = 99. Each code is also turned back into text.
TEST(ThreeDigitCode, KnownGroupsCodeAsTheAirInterfaceCountsThem)
{
    const struct {
        const char *digits;
        uint16_t code;
    } cases[] = {{"111", 0}, {"123", 12}, {"555", 444}, {"858", kMin2Of858}, {"000", 999},
                 {"100", 99}, {"909", 898}, {"999", 888}};
    for (const auto &c : cases) {
        EXPECT_EQ(min2Of(c.digits), c.code) << c.digits;
        TextBuffer text;
        ASSERT_EQ(HELM_MCCToStr(c.code, text.bytes), HELM_OK);
        EXPECT_EQ(text.text(), c.digits) << c.code;
    }
}

TEST(ThreeDigitCode, EveryGroupRoundTripsAndCodesAreDistinct)
{
    // seen marks every code met, so two groups landing on one code fail. With the range check,
    // this shows the 1000 groups map one to one onto 0 to 999.
    bool seen[1000] = {};
    for (int n = 0; n <= 999; ++n) {
        const std::string digits = threeDigits(n);
        uint16_t mcc = 0xFFFF;
        ASSERT_EQ(HELM_StrToMCC(digits.c_str(), &mcc), HELM_OK);
        ASSERT_LE(mcc, 999) << digits;
        EXPECT_FALSE(seen[mcc]) << digits;
        seen[mcc] = true;
        // MCC and MIN2 text use the same three-digit coding, so both parses must agree for every
        // group.
        EXPECT_EQ(min2Of(digits), mcc) << digits;

        TextBuffer mccText;
        ASSERT_EQ(HELM_MCCToStr(mcc, mccText.bytes), HELM_OK);
        EXPECT_EQ(mccText.text(), digits);
        if (mcc != 0) {  // MIN2 0 means "no area code" and writes nothing
            TextBuffer min2Text;
            ASSERT_EQ(HELM_Min2ToStr(mcc, min2Text.bytes), HELM_OK);
            EXPECT_EQ(min2Text.text(), digits);
        }
    }
}

TEST(ThreeDigitCode, OutOfRangeCodesStillGiveThreeCharacters)
{
    TextBuffer text;
    // Even a code above 999 yields three characters; only the length is checked.
    ASSERT_EQ(HELM_MCCToStr(1023, text.bytes), HELM_OK);  // largest 10-bit field
    EXPECT_EQ(text.text().size(), 3u);
}

TEST(TwoDigitCode, MncEdgesAndRoundTrip)
{
    TextBuffer zero, ninetyNine;
    // Two digits code as 10a + b - 11 with '0' as ten: "11" gives 0 and "00" gives 100 + 10 - 11 =
    // 99.
    ASSERT_EQ(HELM_MNCToStr(0, zero.bytes), HELM_OK);
    EXPECT_EQ(zero.text(), "11");
    ASSERT_EQ(HELM_MNCToStr(99, ninetyNine.bytes), HELM_OK);
    EXPECT_EQ(ninetyNine.text(), "00");

    bool seen[100] = {};
    for (int n = 0; n <= 99; ++n) {
        const std::string digits = twoDigits(n);
        uint16_t mnc = 0xFFFF;
        ASSERT_EQ(HELM_StrToMNC(digits.c_str(), &mnc), HELM_OK);
        ASSERT_LE(mnc, 99) << digits;
        EXPECT_FALSE(seen[mnc]) << digits;
        seen[mnc] = true;
        TextBuffer text;
        ASSERT_EQ(HELM_MNCToStr(mnc, text.bytes), HELM_OK);
        EXPECT_EQ(text.text(), digits);
    }
}

TEST(Min1, PacksTheThreeFieldsAndSkipsNonDigits)
{
    // Non-digits are skipped, so the plain, hyphenated and spaced forms all give the same packed
    // value.
    EXPECT_EQ(min1Of("5551234"), kMin1Of5551234);
    EXPECT_EQ(min1Of("555-1234"), kMin1Of5551234);
    EXPECT_EQ(min1Of(" 555 12 34 "), kMin1Of5551234);
    // Both groups "111" code to 0, leaving only the fourth digit's field set.
    EXPECT_EQ(min1Of("1110111"), packedMin1(0, 10, 0));  // '0' alone codes as ten

    TextBuffer text;
    ASSERT_EQ(HELM_Min1ToStr(kMin1Of5551234, text.bytes), HELM_OK);
    EXPECT_EQ(text.text(), "555-1234");
}

TEST(Min1, TextWithoutExactlySevenDigitsIsRefused)
{
    // After non-digits are dropped, each text has fewer or more than seven digits. The preset
    // 0xABCDEF must survive, so a refusal writes nothing.
    for (const char *text : {"", "555-123", "555-12345", "abcdefg", "----"}) {
        uint32_t min1 = 0xABCDEF;
        EXPECT_EQ(HELM_StrToMin1(text, &min1), HELM_INVALID_PARAMETER) << text;
        EXPECT_EQ(min1, 0xABCDEFu) << "written on failure: " << text;
    }
}

TEST(Min1, FourthDigitCodesOutsideOneToTenShowAsSlash)
{
    // Only 1 to 10 are taken as digits in that field; 0 and the 4-bit values 11 and 15 print as
    // '/'.
    for (uint32_t code : {0u, 11u, 15u}) {
        TextBuffer text;
        ASSERT_EQ(HELM_Min1ToStr(packedMin1(444, code, 123), text.bytes), HELM_OK);
        EXPECT_EQ(text.text(), "555-/234") << code;
    }
}

TEST(Min1, ZeroWritesNothingAndAnOutOfRangeLastGroupGivesTwoAfterWriting)
{
    TextBuffer zero;
    // A MIN1 of 0 returns OK but writes not even a NUL, leaving the marker in place.
    EXPECT_EQ(HELM_Min1ToStr(0, zero.bytes), HELM_OK);
    EXPECT_TRUE(zero.untouched());

    TextBuffer outOfRange;
    // A last group of 1000 is refused only after writing: the first five characters are right and
    // the text is eight characters long.
    EXPECT_EQ(HELM_Min1ToStr(packedMin1(444, 1, 1000), outOfRange.bytes), HELM_INVALID_PARAMETER);
    EXPECT_EQ(outOfRange.text().substr(0, 5), "555-1");
    EXPECT_EQ(outOfRange.text().size(), 8u);
}

TEST(Min1, EveryDigitOfEveryPositionRoundTrips)
{
    // Each field exhaustively with the others fixed, then a random sample of
    // whole numbers.
    auto roundTrip = [](const std::string &digits) {
        TextBuffer text;
        ASSERT_EQ(HELM_Min1ToStr(min1Of(digits), text.bytes), HELM_OK) << digits;
        EXPECT_EQ(text.text(), digits.substr(0, 3) + "-" + digits.substr(3)) << digits;
    };
    // For each n, the first call covers every first group with "1234" fixed. The second covers
    // every last group while the fourth digit, n % 10, cycles through all ten digits.
    for (int n = 0; n <= 999; ++n) {
        roundTrip(threeDigits(n) + "1234");
        roundTrip("555" + std::to_string(n % 10) + threeDigits(n));
    }
    // A fixed seed keeps the 20000 sampled numbers the same on every run, so a failure can be
    // repeated; %07d pads each number to seven digits.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> anyNumber(0, 9'999'999);
    for (int i = 0; i < 20'000; ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%07d", anyNumber(random));
        roundTrip(digits);
    }
}

TEST(Min2, TextWithoutExactlyThreeDigitsIsRefusedAndZeroWritesNothing)
{
    // Too few or too many digits are refused and the preset 0x1234 stays. The later "(858)" check
    // shows that parentheses around exactly three digits are accepted.
    for (const char *text : {"", "85", "8585", "(85)"}) {
        uint16_t min2 = 0x1234;
        EXPECT_EQ(HELM_StrToMin2(text, &min2), HELM_INVALID_PARAMETER) << text;
        EXPECT_EQ(min2, 0x1234) << text;
    }
    EXPECT_EQ(min2Of("(858)"), kMin2Of858);

    TextBuffer text;
    EXPECT_EQ(HELM_Min2ToStr(0, text.bytes), HELM_OK);
    EXPECT_TRUE(text.untouched());
}

TEST(WholeMin, FormatsAreaCodeAndNumber)
{
    const struct {
        uint32_t min1;
        uint32_t min2;
        const char *text;
    } cases[] = {
        {kMin1Of5551234, kMin2Of858, "(858) 555-1234"},
        {kMin1Of5551234, 0, "555-1234"},
        {0, kMin2Of858, "(858) "},
        {0, 0, ""},
    };
    // Each half is optional: a MIN1 of 0 leaves out the number and a MIN2 of 0 the area code.
    // Every case ends in a NUL, down to the empty text when both are 0.
    for (const auto &c : cases) {
        TextBuffer text;
        ASSERT_EQ(HELM_MinToStr(c.min1, c.min2, text.bytes), HELM_OK) << c.text;
        EXPECT_TRUE(text.terminated()) << c.text;
        EXPECT_EQ(text.text(), c.text);
    }
}

TEST(WholeMin, OutOfRangeFieldsAreRefusedWithoutWriting)
{
    TextBuffer areaTooLarge, lastGroupTooLarge;
    // Both refusals leave the buffer untouched. This differs from HELM_Min1ToStr, which writes
    // before refusing a last group of 1000.
    EXPECT_EQ(HELM_MinToStr(kMin1Of5551234, 1000, areaTooLarge.bytes), HELM_INVALID_PARAMETER);
    EXPECT_TRUE(areaTooLarge.untouched());
    EXPECT_EQ(HELM_MinToStr(packedMin1(444, 1, 1000), kMin2Of858, lastGroupTooLarge.bytes),
              HELM_INVALID_PARAMETER);
    EXPECT_TRUE(lastGroupTooLarge.untouched());
}

TEST(WholeMin, ParsesTenDigitsInARow)
{
    uint32_t min1 = 0;
    uint16_t min2 = 0;
    // "858" gives MIN2 747 and "5551234" the packed MIN1 above; text after the tenth digit is
    // ignored.
    ASSERT_EQ(HELM_StrToMin("8585551234", &min1, &min2), HELM_OK);
    EXPECT_EQ(min1, kMin1Of5551234);
    EXPECT_EQ(min2, kMin2Of858);
    ASSERT_EQ(HELM_StrToMin("8585551234 and more", &min1, &min2), HELM_OK);
    EXPECT_EQ(min1, kMin1Of5551234);

    // Unlike HELM_StrToMin1, no separators are skipped here. Hyphens, a parenthesised area code or
    // fewer than ten digits are refused, and both outputs keep their preset 7.
    for (const char *text : {"85855512", "", "858-555-1234", "(858) 5551234"}) {
        uint32_t untouchedMin1 = 7;
        uint16_t untouchedMin2 = 7;
        EXPECT_EQ(HELM_StrToMin(text, &untouchedMin1, &untouchedMin2), HELM_INVALID_PARAMETER) << text;
        EXPECT_EQ(untouchedMin1, 7u);
        EXPECT_EQ(untouchedMin2, 7);
    }
}

TEST(TextExports, MccTextIsTerminated)
{
    TextBuffer text;
    // MCC 0 prints as "111" with a NUL, whereas MIN2 0 writes nothing.
    ASSERT_EQ(HELM_MCCToStr(0, text.bytes), HELM_OK);
    EXPECT_TRUE(text.terminated());
    EXPECT_EQ(text.text(), "111");
}

TEST(TextExports, MccAndMncTakeTheirTextUncheckedInTheFieldsWidth)
{
    uint16_t mcc = 0, mnc = 0;
    ASSERT_EQ(HELM_StrToMCC("1/1", &mcc), HELM_OK);  // '/' counts as -1: 100 - 10 + 1 - 111
    // Kept to 16 bits, -20 is 65516.
    EXPECT_EQ(mcc, static_cast<uint16_t>(-20));
    ASSERT_EQ(HELM_StrToMNC("/0", &mnc), HELM_OK);  // -10 + 10 - 11, kept to 8 bits
    EXPECT_EQ(mnc, 245);
}

TEST(TextExports, MccAndMncTextsTooShortAreRefusedInsteadOfOverread)
{
    uint16_t value = 5;
    // Texts shorter than the three or two characters needed are refused without writing, so value
    // stays 5.
    EXPECT_EQ(HELM_StrToMCC("12", &value), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMNC("1", &value), HELM_INVALID_PARAMETER);
    EXPECT_EQ(value, 5);
}

TEST(TextExports, NullPointersGiveInvalidParameter)
{
    uint32_t min1 = 0;
    uint16_t field = 0;
    // Every conversion checks each pointer it takes, input text and output alike, and refuses a
    // null one with HELM_INVALID_PARAMETER.
    EXPECT_EQ(HELM_Min1ToStr(kMin1Of5551234, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_Min2ToStr(kMin2Of858, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_MinToStr(kMin1Of5551234, kMin2Of858, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_MCCToStr(0, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_MNCToStr(0, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMin1(nullptr, &min1), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMin1("5551234", nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMin2(nullptr, &field), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMin2("858", nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMin(nullptr, &min1, &field), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMin("8585551234", nullptr, &field), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMin("8585551234", &min1, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMCC(nullptr, &field), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMCC("310", nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMNC(nullptr, &field), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_StrToMNC("00", nullptr), HELM_INVALID_PARAMETER);
}

}  // namespace
