// Mobile identity conversions: MIN1, MIN2, MCC and MNC between the binary
// fields of the CDMA air interface (IMSI_S1, IMSI_S2, MCC, IMSI_11_12) and
// dialable digit strings.
//
// The air interface counts every decimal digit 1 to 10, with ten standing for
// '0', and packs a group of digits as a decimal number less 111 (three digits)
// or less 11 (two digits). So "111" packs to 0, "123" to 12 and "000" to 999;
// unpacking turns each decimal digit d of the code into the digit (d + 1) mod 10.
//
// MIN1 (24 bits): bits 23..14 the first three digits, bits 13..10 the fourth
// digit alone (1..10), bits 9..0 the last three digits.
//
// The 16-bit fields (MIN2, MCC, MNC) arrive in 32-bit arguments; only their low
// 16 bits are used. Every text export writes a terminating NUL. A null pointer
// gives HELM_INVALID_PARAMETER and nothing is read or written.

#include "helm.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMin1GroupMask = 0x3FF;  // a three-digit group of MIN1 (10 bits)
constexpr int kMin1DigitMask = 0xF;    // the fourth digit of MIN1 (4 bits)
constexpr int kMin1FirstGroupShift = 14;
constexpr int kMin1DigitShift = 10;
constexpr int kLargestThreeDigitCode = 999;
constexpr std::size_t kMin1Digits = 7;
constexpr std::size_t kMin2Digits = 3;
constexpr std::size_t kMinDigits = 10;

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Digit value of a character: '0' counts as ten. Other characters are not
// checked (MCC and MNC conversions take their text unchecked).
int digitValue(char c) { return c == '0' ? 10 : c - '0'; }

uint16_t threeDigitCode(const char *digits)
{
    const int sum = 100 * digitValue(digits[0]) + 10 * digitValue(digits[1]) + digitValue(digits[2]);
    return static_cast<uint16_t>(sum - 111);
}

uint16_t twoDigitCode(const char *digits)
{
    const int sum = 10 * digitValue(digits[0]) + digitValue(digits[1]);
    return static_cast<uint8_t>(sum - 11);
}

uint32_t digitCode(char digit) { return static_cast<uint32_t>(digitValue(digit)); }

char decodeDigitCode(uint32_t code)
{
    if (code >= 1 && code <= 9) return static_cast<char>('0' + code);
    if (code == 10) return '0';
    return '/';  // 0 and 11..15 stand for no digit
}

// Undoes the "less 111": adds one to every decimal digit, where a 9 becomes 0
// without a carry. Codes above 999 (possible in a 10-bit or 16-bit field) give
// more than three characters; only the first three are digits of the result.
std::array<char, 3> decodeThreeDigitCode(uint32_t code)
{
    int s = static_cast<int>(code) + 111;
    if (code % 10 == 9) s -= 10;
    if ((code / 10) % 10 == 9) s -= 100;
    if (code / 100 == 9) s -= 1000;
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%03d", s);
    return {formatted[0], formatted[1], formatted[2]};
}

std::string decodeTwoDigitCode(uint32_t code)
{
    int s = static_cast<int>(code) + 11;
    if (code % 10 == 9) s -= 10;
    if ((code / 10) % 10 == 9) s -= 100;
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%02d", s);
    return formatted;
}

uint32_t low16(uint32_t value) { return value & 0xFFFFu; }

// Seven digits D1..D7 as MIN1.
uint32_t packMin1(const char *digits)
{
    return static_cast<uint32_t>(threeDigitCode(digits)) << kMin1FirstGroupShift |
           digitCode(digits[3]) << kMin1DigitShift | threeDigitCode(digits + 4);
}

bool min1LastGroupInRange(uint32_t min1)
{
    return static_cast<int>(min1 & kMin1GroupMask) <= kLargestThreeDigitCode;
}

// "555-1234": three digits, a dash, the fourth digit and three digits.
std::string formatMin1(uint32_t min1)
{
    const auto first = decodeThreeDigitCode((min1 >> kMin1FirstGroupShift) & kMin1GroupMask);
    const char fourth = decodeDigitCode((min1 >> kMin1DigitShift) & kMin1DigitMask);
    const auto last = decodeThreeDigitCode(min1 & kMin1GroupMask);
    return std::string(first.data(), 3) + '-' + fourth + std::string(last.data(), 3);
}

std::string formatThreeDigits(uint32_t code)
{
    const auto digits = decodeThreeDigitCode(code);
    return std::string(digits.data(), 3);
}

void writeText(char *buffer, const std::string &text)
{
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// The decimal digits of text in order, every other character skipped.
std::string decimalDigitsOf(const char *text)
{
    std::string digits;
    for (const char *p = text; *p != '\0'; ++p)
        if (isDecimalDigit(*p)) digits += *p;
    return digits;
}

// True when text holds at least count characters before its NUL; never reads
// past the NUL.
bool hasAtLeast(const char *text, std::size_t count) { return strnlen(text, count) == count; }

}  // namespace

extern "C" {

HELM_API int32_t HELM_Min1ToStr(uint32_t min1, char *text)
{
    if (text == nullptr) return HELM_INVALID_PARAMETER;
    if (min1 == 0) return HELM_OK;
    writeText(text, formatMin1(min1));
    return min1LastGroupInRange(min1) ? HELM_OK : HELM_INVALID_PARAMETER;
}

HELM_API int32_t HELM_Min2ToStr(uint32_t min2, char *text)
{
    if (text == nullptr) return HELM_INVALID_PARAMETER;
    min2 = low16(min2);
    if (min2 == 0) return HELM_OK;
    writeText(text, formatThreeDigits(min2));
    return HELM_OK;
}

HELM_API int32_t HELM_MinToStr(uint32_t min1, uint32_t min2, char *text)
{
    if (text == nullptr) return HELM_INVALID_PARAMETER;
    min2 = low16(min2);
    if (min2 > kLargestThreeDigitCode || !min1LastGroupInRange(min1)) return HELM_INVALID_PARAMETER;
    std::string result;
    if (min2 != 0) result += "(" + formatThreeDigits(min2) + ") ";
    if (min1 != 0) result += formatMin1(min1);
    writeText(text, result);
    return HELM_OK;
}

HELM_API int32_t HELM_MCCToStr(uint32_t mcc, char *text)
{
    if (text == nullptr) return HELM_INVALID_PARAMETER;
    writeText(text, formatThreeDigits(low16(mcc)));
    return HELM_OK;
}

HELM_API int32_t HELM_MNCToStr(uint32_t mnc, char *text)
{
    if (text == nullptr) return HELM_INVALID_PARAMETER;
    writeText(text, decodeTwoDigitCode(low16(mnc)));
    return HELM_OK;
}

HELM_API int32_t HELM_StrToMin1(const char *text, uint32_t *min1)
{
    if (text == nullptr || min1 == nullptr || *text == '\0') return HELM_INVALID_PARAMETER;
    const std::string digits = decimalDigitsOf(text);
    if (digits.size() != kMin1Digits) return HELM_INVALID_PARAMETER;
    *min1 = packMin1(digits.c_str());
    return HELM_OK;
}

HELM_API int32_t HELM_StrToMin2(const char *text, uint16_t *min2)
{
    if (text == nullptr || min2 == nullptr || *text == '\0') return HELM_INVALID_PARAMETER;
    const std::string digits = decimalDigitsOf(text);
    if (digits.size() != kMin2Digits) return HELM_INVALID_PARAMETER;
    *min2 = threeDigitCode(digits.c_str());
    return HELM_OK;
}

// Ten digits in a row: the area code (MIN2) and then the seven digits of MIN1.
// Characters after the tenth are ignored.
HELM_API int32_t HELM_StrToMin(const char *text, uint32_t *min1, uint16_t *min2)
{
    if (text == nullptr || min1 == nullptr || min2 == nullptr) return HELM_INVALID_PARAMETER;
    for (std::size_t i = 0; i < kMinDigits; ++i)
        if (!isDecimalDigit(text[i])) return HELM_INVALID_PARAMETER;  // also stops at the NUL
    *min2 = threeDigitCode(text);
    *min1 = packMin1(text + kMin2Digits);
    return HELM_OK;
}

// MCC and MNC take their first characters without checking that they are
// digits; a text too short to hold them is refused instead of read past its end.
HELM_API int32_t HELM_StrToMCC(const char *text, uint16_t *mcc)
{
    if (text == nullptr || mcc == nullptr || !hasAtLeast(text, 3)) return HELM_INVALID_PARAMETER;
    *mcc = threeDigitCode(text);
    return HELM_OK;
}

HELM_API int32_t HELM_StrToMNC(const char *text, uint16_t *mnc)
{
    if (text == nullptr || mnc == nullptr || !hasAtLeast(text, 2)) return HELM_INVALID_PARAMETER;
    *mnc = twoDigitCode(text);
    return HELM_OK;
}

}  // extern "C"
