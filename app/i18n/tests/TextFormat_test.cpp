#include "TextFormat.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(TextFormat, FillsThePlaceholders)
{
    EXPECT_EQ(FormatText("You put the wrong PIN code. %d/%d times remained.", {2, 3}),
              "You put the wrong PIN code. 2/3 times remained.");
    EXPECT_EQ(FormatText("word1 0x%02x, word2 0x%02x", {0x6A, 0x8}), "word1 0x6a, word2 0x08");
    EXPECT_EQ(FormatText("Sending message to %s...", {"Anna"}), "Sending message to Anna...");
    EXPECT_EQ(FormatText("%5d|%-4s|%.2s|%X|%i|%u|%c", {42, "ab", "xyz", 255, -1, 7, 65}),
              "   42|ab  |xy|FF|-1|7|A");
    EXPECT_EQ(FormatText("100%% done, %ld left", {3}), "100% done, 3 left");
    EXPECT_EQ(FormatText("no placeholders", {1, "x"}), "no placeholders");
    EXPECT_EQ(FormatText("%d %u %d", {size_t{11}, uint8_t{0x91}, int64_t{-5}}), "11 145 -5");
}

TEST(TextFormat, HostileFormatsAreHarmless)
{
    struct Case {
        const char* format;
        std::string expected;
    };
    const Case cases[] = {
        // More placeholders than arguments: the rest stay as written.
        {"%s %s %s %s", "one %s %s %s"},
        // Conversions that could write memory or read the wrong type are not done.
        {"%n%p%f", "%n%p%f"},
        // A text where a number is expected, and the reverse.
        {"%d", "one"},
        // Absurd width or precision.
        {"%999999999d", "%999999999d"},
        {"%.99999s", "%.99999s"},
        {"%*d", "%*d"},
        {"%", "%"},
        {"end %", "end %"},
        {"%-#+ 0lld", "one"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, {"one"}), c.expected) << c.format;
    EXPECT_EQ(FormatText("%s and %x", {12, "text"}), "12 and text");
    EXPECT_EQ(FormatText("%#d", {5}), "5");
}

TEST(TextFormat, CutsTextsOnCharacterBoundaries)
{
    EXPECT_EQ(FormatText("%.3s", {"żółw"}), "ż");  // "ż" is two bytes, "ó" would not fit
}

TEST(TextFormat, ListsPlaceholders)
{
    EXPECT_EQ(Placeholders("0x%02x, 0x%02x"), (std::vector<std::string>{"%02x", "%02x"}));
    EXPECT_EQ(Placeholders("%d/%d, 100%%"), (std::vector<std::string>{"%d", "%d"}));
    EXPECT_EQ(Placeholders("to %s..."), (std::vector<std::string>{"%s"}));
    EXPECT_EQ(Placeholders("none"), std::vector<std::string>{});
    EXPECT_EQ(Placeholders("%f %"), (std::vector<std::string>{"%f", "%"}));
}

}  // namespace
}  // namespace tessaro
