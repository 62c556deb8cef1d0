/*
 * Checks the SMS helpers against fixed byte layouts and known values. The record tests write
 * fields at set offsets and read them back through the accessors. The alphabet tests cover escape
 * pairs and malformed septets. The conversion tests cover UCS-2, hexadecimal and UTF-8. The time
 * tests walk every calendar day up to 2099 against an independent day count. The part-splitting
 * tests check encodings, part lengths, references and the boundaries where a character would be
 * cut.
 */
#include "uSMSMsgUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tessaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Records ----------------------------------------------------------------

void PutLe(Bytes& b, std::size_t at, std::uint32_t value, int size) {
    // Writes the low byte first; for example, 4098 in four bytes becomes 02 10 00 00.
    for (int i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The offsets form the expected record map: header fields in bytes 0-13, the address at 14, the
// callback at 50, the data at 86, and the part fields from 341 to 357.
TEST(SmsRecords, PartFieldsSitAtTheirOffsetsLittleEndian) {
    Bytes raw(kSmsPartRecordSize, 0);
    PutLe(raw, 0, 4098, 4);
    PutLe(raw, 4, 0x01020304, 4);
    raw[8] = kSmsEncodingGsm7;
    raw[9] = 2;
    raw[10] = 3;
    raw[11] = 4;
    PutLe(raw, 12, 5, 2);
    std::memcpy(&raw[14], "123", 3);
    std::memcpy(&raw[50], "+4860", 4);
    std::memcpy(&raw[86], "hello", 5);
    PutLe(raw, 341, 0xBEEF, 2);
    PutLe(raw, 343, 3, 2);
    PutLe(raw, 345, 2, 2);
    PutLe(raw, 350, 0xA1B2C3D4, 4);
    PutLe(raw, 354, 17, 4);

    const auto part = ReadSMSPart(raw);
    ASSERT_TRUE(part);
    // Unary plus makes each field a plain prvalue before comparison, and narrow fields are printed
    // as numbers rather than as characters.
    EXPECT_EQ(+part->teleserviceType, 4098u);
    EXPECT_EQ(+part->timeStamp, 0x01020304u);
    EXPECT_EQ(part->voiceMailCount, 2);
    EXPECT_EQ(AddressOf(*part), "123");
    // The callback length is 4, so only "+486" of the five bytes written is read.
    EXPECT_EQ(CallbackOf(*part), "+486");
    EXPECT_EQ(PartText(*part), "hello");
    EXPECT_EQ(+part->reference, 0xBEEF);
    EXPECT_EQ(+part->partTotal, 3);
    EXPECT_EQ(+part->partNumber, 2);
    EXPECT_EQ(+part->simTag, 0xA1B2C3D4u);
    EXPECT_EQ(+part->storeIndex, 17u);

    // Writing the parsed record back must give the input bytes unchanged, with no field
    // normalised.
    const auto back = WriteSMSPart(*part);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), raw.begin()));
}

// Each length byte is set larger than its field, and the accessors must clamp it to the array size
// instead of reading into the next field.
TEST(SmsRecords, ShortInputIsNoRecordAndLengthsNeverReachPastTheirField) {
    EXPECT_FALSE(ReadSMSPart(Bytes(kSmsPartRecordSize - 1, 0)));
    EXPECT_FALSE(ReadSendSMS(Bytes(kSendSmsModemSize - 1, 0)));

    Bytes raw(kSmsPartRecordSize, 'x');
    raw[10] = 255;                   // address length
    raw[11] = 200;                   // callback length
    PutLe(raw, 12, 0xFFFF, 2);       // data length
    const auto part = ReadSMSPart(raw);
    ASSERT_TRUE(part);
    EXPECT_EQ(AddressOf(*part).size(), kSmsNumberSize);
    EXPECT_EQ(CallbackOf(*part).size(), kSmsNumberSize);
    EXPECT_EQ(DataOf(*part).size(), kSmsDataSize);
    EXPECT_NO_THROW(PartText(*part));

    Bytes send(kSendSmsModemSize, 0xFF);
    const auto staged = ReadSendSMS(send);
    ASSERT_TRUE(staged);
    EXPECT_EQ(AddressOf(*staged).size(), kSmsNumberSize);
    EXPECT_EQ(CallbackOf(*staged).size(), kSmsNumberSize);
    EXPECT_EQ(DataOf(*staged).size(), kSmsDataSize);
}

// The expected send layout: encoding at 0, the two length bytes at 1-3, the address at 4, the data
// at 40, part and addressing fields from 295, the callback length at 303, the callback at 304, and
// the delivery report at 343, for 344 bytes in all.
TEST(SmsRecords, SendRecordModemBytesKeepTheLayout) {
    tSendSMS s{};
    s.encoding = kSmsEncodingUcs2;
    SetAddress(s, "+48601");
    const Bytes data{0x00, 0x41};
    SetData(s, data);
    s.validityChoice = 3;
    s.numberType = 145;
    s.reference = 0x1234;
    s.partTotal = 2;
    s.partNumber = 1;
    SetCallback(s, "48602");
    s.deliveryReport = 1;
    // Lies past the 344 modem bytes, so reading them back must leave it at zero.
    s.displayNameSlot[0] = 0xEE;  // never goes to the modem

    const auto raw = SendSMSModemBytes(s);
    ASSERT_EQ(raw.size(), 344u);
    EXPECT_EQ(raw[0], 4);
    EXPECT_EQ(raw[1], 6);
    EXPECT_EQ(raw[2], 2);
    EXPECT_EQ(raw[3], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[4]), 6), "+48601");
    EXPECT_EQ(raw[40], 0x00);
    EXPECT_EQ(raw[41], 0x41);
    EXPECT_EQ(raw[295], 3);
    EXPECT_EQ(raw[296], 145);
    EXPECT_EQ(raw[297], 0x34);
    EXPECT_EQ(raw[298], 0x12);
    EXPECT_EQ(raw[299], 2);
    EXPECT_EQ(raw[301], 1);
    EXPECT_EQ(raw[303], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[304]), 5), "48602");
    EXPECT_EQ(raw[343], 1);

    const auto back = ReadSendSMS(raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->displayNameSlot[0], 0);
    EXPECT_EQ(AddressOf(*back), "+48601");
}

// A later, shorter value must zero the rest of the field, so nothing from the 50-character address
// is left behind the "12".
TEST(SmsRecords, SettersCutToTheField) {
    TSMSPart p{};
    SetAddress(p, std::string(50, '1'));
    EXPECT_EQ(p.addressLength, kSmsNumberSize);
    SetData(p, Bytes(300, 7));
    EXPECT_EQ(+p.dataLength, 255);
    SetAddress(p, "12");
    EXPECT_EQ(AddressOf(p), "12");
    EXPECT_EQ(p.address[2], '\0');
}

// ---- GSM default alphabet ---------------------------------------------------

TEST(GsmAlphabet, ExtensionCharacterTakesAnEscapePair) {
    // 'a' is septet 97, '[' is the escape 27 followed by code 60, and 'b' is 98, so three
    // characters take four septets.
    const Bytes encoded = EncodeGsmDefault(u"a[b");
    EXPECT_EQ(encoded, (Bytes{97, 27, 60, 98}));
    EXPECT_EQ(CountGsmSeptets(u"a[b"), 4);
    EXPECT_EQ(DecodeGsmDefault(encoded), u"a[b");
    EXPECT_EQ(EncodeGsmDefault(u"[\\]^{|}~"),
              (Bytes{27, 60, 27, 47, 27, 62, 27, 20, 27, 40, 27, 64, 27, 41, 27, 61}));
}

// An escape always consumes the byte after it, even another escape; an unknown or missing code
// decodes as NUL, and bytes of 128 or more decode as U+FFFD.
TEST(GsmAlphabet, DecodingOddInput) {
    struct Case {
        Bytes septets;
        std::u16string text;
    };
    const Case cases[] = {
        {{27, 100}, std::u16string(1, u'\0')},          // unknown escape code
        {{97, 27}, std::u16string(u"a") + u'\0'},        // escape last
        {{27, 27, 60}, std::u16string(1, u'\0') + u"<"}, // escape consumes escape
        {{128, 65, 255}, u"\uFFFDA\uFFFD"},              // not septet values
        {{}, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeGsmDefault(c.septets), c.text);
}

// Each pair is checked in both directions, so the table and the reverse lookup must agree.
TEST(GsmAlphabet, SpotChecksOfTheDefaultTable) {
    struct Case {
        std::uint8_t septet;
        char16_t character;
    };
    const Case cases[] = {{0, u'@'},       {1, u'\u00A3'}, {9, u'\u00C7'},  {10, u'\n'},
                          {16, u'\u0394'}, {17, u'_'},     {36, u'\u00A4'}, {64, u'\u00A1'},
                          {91, u'\u00C4'}, {95, u'\u00A7'}, {96, u'\u00BF'}, {127, u'\u00E0'}};
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeGsmDefault(Bytes{c.septet}), std::u16string(1, c.character));
        EXPECT_EQ(EncodeGsmDefault(std::u16string(1, c.character)), Bytes{c.septet});
    }
}

// 127 single septets (27 left out, since it is the escape) plus 8 escape pairs make 143 septets
// and 135 characters; the round trip must reproduce every byte.
TEST(GsmAlphabet, WholeAlphabetRoundTrips) {
    Bytes all;
    for (int b = 0; b < 128; ++b) {
        if (b != 27) all.push_back(static_cast<std::uint8_t>(b));
    }
    for (std::uint8_t code : {60, 47, 62, 20, 40, 64, 41, 61}) {
        all.push_back(27);
        all.push_back(code);
    }
    const std::u16string text = DecodeGsmDefault(all);
    ASSERT_EQ(text.size(), 127u + 8u);
    EXPECT_TRUE(IsGsmDefaultText(text));
    EXPECT_EQ(CountGsmSeptets(text), static_cast<int>(all.size()));
    EXPECT_EQ(EncodeGsmDefault(text), all);
}

TEST(GsmAlphabet, NoBreakSpaceIsDefaultTextButGoesOutAsSpace) {
    // Sent as a bare escape it would swallow the following character.
    const std::u16string text = u"a\u00A0b";
    EXPECT_TRUE(IsGsmDefaultText(text));
    EXPECT_EQ(CountGsmSeptets(text), 3);
    EXPECT_EQ(EncodeGsmDefault(text), (Bytes{97, 32, 98}));
}

// A character that is in neither table is encoded as septet 0, the '@' slot, as the euro sign
// shows here.
TEST(GsmAlphabet, CharactersOutsideBothTables) {
    EXPECT_TRUE(IsGsmDefaultText(u""));
    EXPECT_FALSE(IsGsmDefaultText(u"price 5\u20AC"));  // euro sign
    EXPECT_FALSE(IsGsmDefaultText(u"\f"));             // form feed
    EXPECT_FALSE(IsGsmDefaultText(u"`"));
    EXPECT_EQ(EncodeGsmDefault(u"x\u20ACy"), (Bytes{120, 0, 121}));
}

// ---- UCS-2, hexadecimal, UTF-8 ----------------------------------------------

TEST(Ucs2, BigEndianUpToTheFirstZeroUnit) {
    // Units are written high byte first and the output stops at the first zero unit; a character
    // outside the BMP goes out as its two surrogate units.
    EXPECT_EQ(ToUcs2BigEndian(u"A\u20AC"), (Bytes{0x00, 0x41, 0x20, 0xAC}));
    EXPECT_EQ(ToUcs2BigEndian(std::u16string(u"ab\0cd", 5)), (Bytes{0, 'a', 0, 'b'}));
    EXPECT_EQ(ToUcs2BigEndian(u"\U0001F600"), (Bytes{0xD8, 0x3D, 0xDE, 0x00}));
}

// Digits are read in pairs, and one bad pair anywhere refuses the whole input; '-' is not a digit,
// so "-1" is refused.
TEST(Hex, BytesFromDigitPairs) {
    struct Case {
        std::string hex;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"41420", Bytes{0x41, 0x42}},  // final single digit ignored
        {"", Bytes{}},
        {"0aFf", Bytes{0x0A, 0xFF}},
        {"4G", std::nullopt},
        {"41 2", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HexToBytes(c.hex), c.bytes) << c.hex;
}

// Groups of four digits become one UTF-16 unit each; the trailing "004" and the lone "00" are too
// short for a group and are dropped.
TEST(Hex, WideTextFromDigitGroups) {
    EXPECT_EQ(HexToWideText("004120AC004"), std::u16string(u"A\u20AC"));
    EXPECT_EQ(HexToWideText("00"), std::u16string());
    EXPECT_EQ(HexToWideText("00X1"), std::nullopt);
}

TEST(Hex, ByteToHexIsTwoUpperCaseDigits) {
    EXPECT_EQ(ByteToHex(0), "00");
    EXPECT_EQ(ByteToHex(10), "0A");
    EXPECT_EQ(ByteToHex(255), "FF");
    EXPECT_EQ(BytesToHex(Bytes{1, 0xAB}), "01AB");
}

// An unknown encoding gives an empty string, while bad hexadecimal gives no value, so callers can
// tell the two apart.
TEST(StoredPart, TextByEncoding) {
    EXPECT_EQ(StoredPartText(kSmsEncodingGsm7, "611B3C62"), "a[b");
    EXPECT_EQ(StoredPartText(kSmsEncodingUcs2, "004120AC"), "A\u20AC");
    EXPECT_EQ(StoredPartText(kSmsEncodingUcs2, "D83DDE00"), "\U0001F600");
    EXPECT_EQ(StoredPartText(kSmsEncodingUcs2, "D83D0041"), "\uFFFDA");  // lone surrogate
    EXPECT_EQ(StoredPartText(0, "6162"), "");
    EXPECT_EQ(StoredPartText(kSmsEncodingGsm7, "6Z"), std::nullopt);
}

// Each malformed sequence becomes a single U+FFFD, whether it is cut short, overlong or an encoded
// surrogate.
TEST(Utf8, ConvertsBothWaysAndReplacesMalformedInput) {
    const std::string text = "Za\u017C\u00F3\u0142\u0107 \u20AC \U0001F600";
    EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToWide("\xC3"), u"\uFFFD");           // cut short
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD");       // overlong
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\uFFFD");   // encoded surrogate
}

// ---- Time stamps ------------------------------------------------------------

TEST(SmsTime, FixedPoints) {
    // Stamps count seconds from 1980-01-06; 1980 is a leap year, so 365 days later is 1981-01-05.
    // Fields are printed without zero padding, and the offset shifts the result by whole seconds.
    EXPECT_EQ(DateToSmsSeconds(1980, 1, 6, 0, 0, 0), 0u);
    EXPECT_EQ(FormatSmsTime(0, 0), "1980/1/6 0:0:0");
    EXPECT_EQ(FormatSmsTime(365u * 86400u, 0), "1981/1/5 0:0:0");
    const auto stamp = DateToSmsSeconds(2008, 3, 5, 9, 7, 2);
    EXPECT_EQ(FormatSmsTime(stamp), "2008/3/5 9:7:2");
    EXPECT_EQ(FormatSmsTime(stamp, 3600), "2008/3/5 10:7:2");
    EXPECT_EQ(SmsSecondsToDate(stamp), (SmsDate{2008, 3, 5, 9, 7, 2}));
}

// Days since 1980-01-01 by four-year cycles, every fourth year a leap year:
// an independent count to hold the calendar conversions against.
int CycleDays(int year, int month, int day) {
    static constexpr int kBeforeMonth[2][12] = {
        {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
        {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
    static constexpr int kBeforeYear[4] = {0, 366, 731, 1096};
    const int inCycle = (year - 1980) % 4;
    return (year - 1980) / 4 * 1461 + kBeforeYear[inCycle] +
           kBeforeMonth[inCycle == 0 ? 1 : 0][month - 1] + day - 1;
}

// Checks every day from the epoch to the end of 2099 at 23:59:58, in both directions; even the
// last stamp stays below 2^32.
TEST(SmsTime, EveryDayFrom1980To2099RoundTrips) {
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int y = 1980; y <= 2099; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const int last = kMonthDays[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
            // 1980-01-01 to 01-05 come before the epoch, so they have no stamp.
            const int first = (y == 1980 && m == 1) ? 6 : 1;  // stamps start on the 6th
            for (int d = first; d <= last; ++d) {
                const std::int64_t seconds =
                    (CycleDays(y, m, d) - 5) * std::int64_t{86400} + 23 * 3600 + 59 * 60 + 58;
                const auto expected = static_cast<std::uint32_t>(seconds);
                const std::uint32_t stamp = DateToSmsSeconds(y, m, d, 23, 59, 58);
                ASSERT_EQ(stamp, expected) << y << '-' << m << '-' << d;
                ASSERT_EQ(SmsSecondsToDate(stamp), (SmsDate{y, m, d, 23, 59, 58}));
            }
        }
    }
}

// Reads the real clock, so this only checks that the local time is converted into the right range.
TEST(SmsTime, NowIsAfter2020) {
    EXPECT_GT(NowAsSmsSeconds(), DateToSmsSeconds(2020, 1, 1, 0, 0, 0));
}

// ---- Outgoing parts ---------------------------------------------------------

struct SplitCase {
    std::u16string text;
    std::uint8_t encoding;
    std::vector<int> partLengths;
};

std::vector<int> LengthsOf(const std::vector<tSendSMS>& parts) {
    std::vector<int> lengths;
    for (const auto& p : parts) lengths.push_back(p.dataLength);
    return lengths;
}

// GSM allows 160 septets in one part and 153 per part once split, so 161 becomes 153 + 8. 80 '['
// characters take 160 septets and still fit in one part. With one non-GSM letter the whole text
// goes as UCS-2: 66 units give 132 bytes, 70 give 140 (one part), and 71 give 132 + 10. Empty text
// still yields one empty part.
TEST(OutgoingParts, EncodingAndPartLengths) {
    const std::u16string polish(1, u'\u0105');
    auto repeat = [](const std::u16string& s, int n) {
        std::u16string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const SplitCase cases[] = {
        {repeat(u"a", 153), kSmsEncodingGsm7, {153}},
        {repeat(u"a", 160), kSmsEncodingGsm7, {160}},
        {repeat(u"a", 161), kSmsEncodingGsm7, {153, 8}},
        {repeat(u"a", 306), kSmsEncodingGsm7, {153, 153}},
        {repeat(u"[", 80), kSmsEncodingGsm7, {160}},
        {repeat(u"a", 65) + polish, kSmsEncodingUcs2, {132}},
        {repeat(u"a", 69) + polish, kSmsEncodingUcs2, {140}},
        {repeat(u"a", 70) + polish, kSmsEncodingUcs2, {132, 10}},
        {u"5\u20AC", kSmsEncodingUcs2, {4}},
        {u"", kSmsEncodingGsm7, {0}},
    };
    for (const auto& c : cases) {
        std::uint32_t counter = 7;
        const auto parts = BuildOutgoingParts(c.text, "123", {}, counter);
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts[0].encoding, c.encoding);
        EXPECT_EQ(LengthsOf(parts), c.partLengths) << WideToUtf8(c.text);
    }
}

// The 'y' at index 153 must start the second part. The counter moves from 41 to 42, and both parts
// carry 42 as their reference. The '+' destination gives number type 145, and every '+' is removed
// from the callback.
TEST(OutgoingParts, MultiPartSlicesReferenceAndAddressing) {
    std::u16string text(161, u'x');
    text[153] = u'y';
    std::uint32_t counter = 41;
    const auto parts =
        BuildOutgoingParts(text, "+48601234567", {"+48+602", 2}, counter);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(counter, 42u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(+parts[k].reference, 42);
        EXPECT_EQ(+parts[k].partTotal, 2);
        EXPECT_EQ(+parts[k].partNumber, k + 1);
        EXPECT_EQ(parts[k].numberType, 145);
        EXPECT_EQ(parts[k].validityChoice, 2);
        EXPECT_EQ(parts[k].deliveryReport, 0);
        EXPECT_EQ(AddressOf(parts[k]), "+48601234567");
        EXPECT_EQ(CallbackOf(parts[k]), "48602");
    }
    EXPECT_EQ(parts[1].data[0], 'y');
    EXPECT_EQ(DecodeGsmDefault(DataOf(parts[0])) + DecodeGsmDefault(DataOf(parts[1])), text);

    // One part gets reference 0, and without a '+' the number type is 129.
    const auto single = BuildOutgoingParts(u"hi", "600", {}, counter);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(+single[0].reference, 0);
    EXPECT_EQ(+single[0].partTotal, 1);
    EXPECT_EQ(+single[0].partNumber, 1);
    EXPECT_EQ(single[0].numberType, 129);
    EXPECT_EQ(counter, 42u);  // a single part takes no reference
}

// 0x1FFFF + 1 has zero in its low 16 bits, so that value is skipped and the counter ends at
// 0x20001, giving reference 1.
TEST(OutgoingParts, ReferenceWrapsInSixteenBitsAndSkipsZero) {
    std::uint32_t counter = 0x1FFFF;
    const auto parts = BuildOutgoingParts(std::u16string(200, u'a'), "1", {}, counter);
    EXPECT_EQ(counter, 0x20001u);
    EXPECT_EQ(+parts[0].reference, 1);
}

// The escape falls at byte 152, so the first part ends at 152 and the second holds the 13
// remaining septets. The emoji's high surrogate sits at bytes 130-131, so the first part ends at
// 130 and the second holds 4 + 20 bytes, starting with 0xD8.
TEST(OutgoingParts, APartNeverEndsInsideACharacter) {
    // An escape pair across the 153 boundary moves whole into the next part.
    std::u16string gsm(152, u'a');
    gsm += u"[b";
    gsm += std::u16string(10, u'c');
    std::uint32_t counter = 0;
    auto parts = BuildOutgoingParts(gsm, "1", {}, counter);
    ASSERT_EQ(LengthsOf(parts), (std::vector<int>{152, 13}));
    EXPECT_EQ(DecodeGsmDefault(DataOf(parts[1])), u"[b" + std::u16string(10, u'c'));

    // A surrogate pair across the 132-byte boundary likewise.
    std::u16string ucs(65, u'\u0105');
    ucs += u"\U0001F600zzzzzzzzzz";
    parts = BuildOutgoingParts(ucs, "1", {}, counter);
    ASSERT_EQ(LengthsOf(parts), (std::vector<int>{130, 24}));
    EXPECT_EQ(parts[1].data[0], 0xD8);
}

}  // namespace
}  // namespace tessaro
