#include "TextEncoding.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(TextEncoding, StrictUtf8)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"zażółć gęślą jaźń", true},
        {"\xF0\x9F\x98\x80", true},        // U+1F600
        {"\xEF\xBB\xBF[Polish]", true},    // byte order mark
        {"\xB3\xB9", false},               // Windows-1250 "łą"
        {"\xC0\xAF", false},               // overlong "/"
        {"\xE0\x80\xAF", false},           // overlong
        {"\xED\xA0\x80", false},           // surrogate
        {"\xF4\x90\x80\x80", false},       // above U+10FFFF
        {"\xC3", false},                   // cut short
        {"\xE2\x82", false},
        {"\xC3\x28", false},               // bad continuation
        {"\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextEncoding, Windows1250Letters)
{
    // The Polish letters, lower and upper case, in Windows-1250.
    EXPECT_EQ(Windows1250ToUtf8("\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF"), "ąćęłńóśźż");
    EXPECT_EQ(Windows1250ToUtf8("\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"), "ĄĆĘŁŃÓŚŹŻ");
    // Bytes without a character become U+FFFD; the rest goes on.
    EXPECT_EQ(Windows1250ToUtf8("a\x81" "b\x98"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(Windows1250ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextEncoding, ToUtf8KeepsUtf8AndConvertsTheRest)
{
    EXPECT_EQ(ToUtf8("Usuń"), "Usuń");
    EXPECT_EQ(ToUtf8("Usu\xF1"), "Usuń");
}

}  // namespace
}  // namespace tessaro
