/*
 * Converts between SMS records, text encodings and time stamps. Records are copied to and from raw
 * modem bytes, and their accessors and setters keep each length inside its fixed array. Text moves
 * between the GSM default alphabet with escape extensions, UCS-2 big-endian, hexadecimal strings,
 * UTF-16 and UTF-8; a stored part's text is read by turning its data into hex and decoding that by
 * the part's encoding. Time stamps are seconds since 1980-01-06, computed with std::chrono
 * calendar types. BuildOutgoingParts encodes text in GSM when every character allows it, otherwise
 * in UCS-2, then splits it without cutting a character and numbers the parts with a caller-kept
 * reference counter.
 */
#include "uSMSMsgUtil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tessaro {

namespace {

// ---- Alphabet ---------------------------------------------------------------

// The GSM 7-bit default alphabet, indexed by septet value. Position 27 is the
// escape code; it holds a no-break space, the character a receiver shows for it.
constexpr char16_t kGsmDefaultTable[128] = {
    u'@',    u'\u00A3', u'$',    u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',  u'\u00D8', u'\u00F8', u'\r',   u'\u00C5', u'\u00E5',
    u'\u0394', u'_',    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\u00A0', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',    u'!',    u'"',    u'#',    u'\u00A4', u'%',    u'&',    u'\'',
    u'(',    u')',    u'*',    u'+',    u',',    u'-',    u'.',    u'/',
    u'0',    u'1',    u'2',    u'3',    u'4',    u'5',    u'6',    u'7',
    u'8',    u'9',    u':',    u';',    u'<',    u'=',    u'>',    u'?',
    u'\u00A1', u'A',    u'B',    u'C',    u'D',    u'E',    u'F',    u'G',
    u'H',    u'I',    u'J',    u'K',    u'L',    u'M',    u'N',    u'O',
    u'P',    u'Q',    u'R',    u'S',    u'T',    u'U',    u'V',    u'W',
    u'X',    u'Y',    u'Z',    u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',    u'b',    u'c',    u'd',    u'e',    u'f',    u'g',
    u'h',    u'i',    u'j',    u'k',    u'l',    u'm',    u'n',    u'o',
    u'p',    u'q',    u'r',    u's',    u't',    u'u',    u'v',    u'w',
    u'x',    u'y',    u'z',    u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

// In a septet stream, 27 announces that the next septet is an extension code, so decoding never
// reads table slot 27 directly.
constexpr std::uint8_t kEscape = 27;

struct ExtensionChar {
    char16_t character;
    std::uint8_t code;  // follows the escape septet
};

// The only extension characters known here, in search order. Neither the
// form feed nor the euro sign is among them: a text with a euro sign goes
// out as UCS-2.
constexpr ExtensionChar kExtensionTable[] = {
    {u'[', 60}, {u'\\', 47}, {u']', 62}, {u'^', 20},
    {u'{', 40}, {u'|', 64},  {u'}', 41}, {u'~', 61},
};

// Linear search over the eight entries; it returns a pointer into the static table, or null when
// the character has no escape form.
const ExtensionChar* FindExtension(char16_t c) {
    for (const auto& e : kExtensionTable) {
        if (e.character == c) return &e;
    }
    return nullptr;
}

// The reverse lookup for decoding; it returns no value for a code that is not in the table.
std::optional<char16_t> ExtensionForCode(std::uint8_t code) {
    for (const auto& e : kExtensionTable) {
        if (e.code == code) return e.character;
    }
    return std::nullopt;
}

// Linear search that returns the first matching slot; U+00A0 matches slot 27, which is why the
// encoder handles it before it gets here.
std::optional<std::uint8_t> DefaultIndex(char16_t c) {
    for (std::uint8_t i = 0; i < 128; ++i) {
        if (kGsmDefaultTable[i] == c) return i;
    }
    return std::nullopt;
}

// ---- Hexadecimal ------------------------------------------------------------

int HexDigitValue(char c) {
    // Accepts both letter cases and returns -1 for anything else, which includes signs and spaces.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of a group of hexadecimal digits, or -1 when one is not a digit.
long HexGroupValue(std::string_view digits) {
    // Called only with 2- or 4-digit groups, so the result fits in 0..0xFFFF; an empty group would
    // give 0.
    long value = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// ---- Record fields ----------------------------------------------------------

template <std::size_t N>
std::string_view BoundedText(const char (&field)[N], std::size_t length) {
    // Clamps a stored length to the array size N, so a corrupt length byte never reads past the
    // field; for example, an address length of 255 reads only the whole address array.
    return {field, std::min(length, N)};
}

template <std::size_t N>
std::span<const std::uint8_t> BoundedBytes(const std::uint8_t (&field)[N], std::size_t length) {
    return {field, std::min(length, N)};
}

// Copies what fits, zero-fills the rest and returns the length copied.
template <std::size_t N, typename T>
std::size_t FillField(T (&field)[N], std::span<const T> value) {
    // The field is zeroed before copying, so a shorter value leaves none of the old bytes behind;
    // the returned count never exceeds N, which the setters' narrowing casts rely on.
    const std::size_t n = std::min(value.size(), N);
    std::fill(std::begin(field), std::end(field), T{});
    std::copy_n(value.begin(), n, field);
    return n;
}

template <std::size_t N>
std::size_t FillText(char (&field)[N], std::string_view value) {
    // No terminator is added, so a value that fills the field leaves no NUL at its end; readers
    // must go by the length field.
    return FillField(field, std::span<const char>(value.data(), value.size()));
}

template <typename Record>
std::optional<Record> ReadRecord(std::span<const std::uint8_t> bytes, std::size_t size) {
    // Input shorter than size gives no record. Longer input is allowed, and only the first size
    // bytes are used. The record is value-initialised, so any bytes of Record beyond size stay
    // zero.
    if (bytes.size() < size) return std::nullopt;
    Record r{};
    std::memcpy(&r, bytes.data(), size);
    return r;
}

// ---- Time stamps ------------------------------------------------------------

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;

constexpr sys_days kSmsEpoch = sys_days{std::chrono::year{1980} / 1 / 6};

}  // namespace

// ---- Records ----------------------------------------------------------------

std::optional<TSMSPart> ReadSMSPart(std::span<const std::uint8_t> bytes) {
    return ReadRecord<TSMSPart>(bytes, sizeof(TSMSPart));
}

// A raw image of the record, copied as stored with no clamping, which is why reading and then
// writing reproduces the input bytes.
std::array<std::uint8_t, kSmsPartRecordSize> WriteSMSPart(const TSMSPart& part) {
    std::array<std::uint8_t, kSmsPartRecordSize> out{};
    std::memcpy(out.data(), &part, out.size());
    return out;
}

// Only the first kSendSmsModemSize bytes are copied, so fields placed after them, such as
// displayNameSlot, never reach the modem.
std::array<std::uint8_t, kSendSmsModemSize> SendSMSModemBytes(const tSendSMS& part) {
    std::array<std::uint8_t, kSendSmsModemSize> out{};
    std::memcpy(out.data(), &part, out.size());
    return out;
}

// Reads only the modem bytes; the fields after them come back zeroed.
std::optional<tSendSMS> ReadSendSMS(std::span<const std::uint8_t> bytes) {
    return ReadRecord<tSendSMS>(bytes, kSendSmsModemSize);
}

std::string_view AddressOf(const TSMSPart& p) { return BoundedText(p.address, p.addressLength); }
std::string_view CallbackOf(const TSMSPart& p) { return BoundedText(p.callback, p.callbackLength); }
std::span<const std::uint8_t> DataOf(const TSMSPart& p) { return BoundedBytes(p.data, p.dataLength); }
std::string_view AddressOf(const tSendSMS& p) { return BoundedText(p.address, p.addressLength); }
std::string_view CallbackOf(const tSendSMS& p) { return BoundedText(p.callback, p.callbackLength); }
std::span<const std::uint8_t> DataOf(const tSendSMS& p) { return BoundedBytes(p.data, p.dataLength); }

void SetAddress(TSMSPart& p, std::string_view number) {
    // A number longer than the field is cut to fit, and the length stores what was actually kept.
    p.addressLength = static_cast<std::uint8_t>(FillText(p.address, number));
}
void SetCallback(TSMSPart& p, std::string_view number) {
    p.callbackLength = static_cast<std::uint8_t>(FillText(p.callback, number));
}
void SetData(TSMSPart& p, std::span<const std::uint8_t> bytes) {
    // Data longer than the field is cut to it, 255 bytes in the tests.
    p.dataLength = static_cast<std::uint16_t>(FillField(p.data, bytes));
}
void SetAddress(tSendSMS& p, std::string_view number) {
    p.addressLength = static_cast<std::uint8_t>(FillText(p.address, number));
}
void SetCallback(tSendSMS& p, std::string_view number) {
    p.callbackLength = static_cast<std::uint8_t>(FillText(p.callback, number));
}
void SetData(tSendSMS& p, std::span<const std::uint8_t> bytes) {
    p.dataLength = static_cast<std::uint16_t>(FillField(p.data, bytes));
}

// ---- UTF-8 / UTF-16 ---------------------------------------------------------

std::u16string Utf8ToWide(std::string_view text) {
    // Decodes one sequence per loop: the lead byte gives the number of continuation bytes and the
    // smallest code point that length may encode. The reserve is enough, because a four-byte
    // sequence yields only two units.
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Stops at the end of the input or at the first byte that is not 10xxxxxx.
        std::size_t j = 1;
        for (; j <= static_cast<std::size_t>(extra); ++j) {
            if (i + j >= text.size()) break;
            const auto c = static_cast<unsigned char>(text[i + j]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // A truncated sequence yields one U+FFFD, and i skips only the bytes read; the byte that
        // stopped the loop is read again as a new lead. For example, "\xC3" alone gives one U+FFFD
        // with i = 1.
        if (j <= static_cast<std::size_t>(extra)) {  // sequence cut short
            out.push_back(u'\uFFFD');
            i += j;
            continue;
        }
        i += j;
        // Overlong forms (for example C0 AF gives 0x2F, below the minimum 0x80), values above
        // U+10FFFF from F5-F7 leads, and encoded surrogates are all replaced.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
        } else if (cp >= 0x10000) {
            // Supplementary characters become a surrogate pair; for example, U+1F600 minus 0x10000
            // is 0xF600, giving D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Joins valid surrogate pairs into one code point and turns a lone surrogate into U+FFFD, so the
// output is always well-formed UTF-8.
std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- GSM default alphabet ---------------------------------------------------

bool IsGsmDefaultText(std::u16string_view text) {
    // Empty text counts as GSM text. U+00A0 passes through its table slot even though it is sent
    // as a space.
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return FindExtension(c) != nullptr || DefaultIndex(c).has_value();
    });
}

int CountGsmSeptets(std::u16string_view text) {
    int count = 0;
    // Extension characters count 2 and every other character counts 1, the same rule
    // EncodeGsmDefault applies, so the count always equals the encoded size.
    for (char16_t c : text) count += FindExtension(c) ? 2 : 1;
    return count;
}

std::vector<std::uint8_t> EncodeGsmDefault(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (const auto* ext = FindExtension(c)) {
            out.push_back(kEscape);
            out.push_back(ext->code);
        } else if (c == u'\u00A0') {
            // A bare escape septet would swallow the next character at the
            // receiver (and in our own decoding); a space is what it shows.
            out.push_back(u' ');
        } else {
            // A character missing from both tables becomes septet 0 ('@'); BuildOutgoingParts only
            // encodes text that passed IsGsmDefaultText.
            out.push_back(DefaultIndex(c).value_or(0));
        }
    }
    return out;
}

// Decoding never produces more characters than the input has bytes: an escape pair yields one
// character, and any other byte yields one.
std::u16string DecodeGsmDefault(std::span<const std::uint8_t> septets) {
    std::u16string out;
    out.reserve(septets.size());
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const std::uint8_t b = septets[i];
        if (b == kEscape) {
            const bool hasNext = i + 1 < septets.size();
            // An unknown code, or an escape at the very end, decodes as NUL; in both cases ++i
            // steps past the byte after the escape.
            out.push_back(hasNext ? ExtensionForCode(septets[i + 1]).value_or(u'\0') : u'\0');
            ++i;
        } else if (b < 128) {
            out.push_back(kGsmDefaultTable[b]);
        } else {
            out.push_back(u'\uFFFD');
        }
    }
    return out;
}

// ---- UCS-2 and hexadecimal --------------------------------------------------

std::vector<std::uint8_t> ToUcs2BigEndian(std::u16string_view text) {
    // Stops at the first zero unit, so any text after it is never sent; surrogate units pass
    // through unchanged as two units.
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        if (unit == 0) break;
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> HexToBytes(std::string_view hex) {
    std::vector<std::uint8_t> out;
    out.reserve(hex.size() / 2);
    // Reads whole pairs only, so an odd final digit is ignored; empty input gives an empty vector,
    // while any invalid pair gives no value.
    for (std::size_t i = 0; i + 2 <= hex.size(); i += 2) {
        const long v = HexGroupValue(hex.substr(i, 2));
        if (v < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

std::optional<std::u16string> HexToWideText(std::string_view hex) {
    std::u16string out;
    out.reserve(hex.size() / 4);
    // Any final group of 1-3 digits is ignored; for example, "00" gives empty text.
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const long v = HexGroupValue(hex.substr(i, 4));
        if (v < 0) return std::nullopt;
        out.push_back(static_cast<char16_t>(v));
    }
    return out;
}

std::string ByteToHex(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) out += ByteToHex(b);
    return out;
}

// GSM data turns the hex pairs into septets, and UCS-2 data turns groups of four digits into
// units. An unknown encoding gives an empty string, while no value means the hex itself was bad.
std::optional<std::string> StoredPartText(std::uint8_t encoding, std::string_view hexData) {
    if (encoding == kSmsEncodingGsm7) {
        const auto bytes = HexToBytes(hexData);
        if (!bytes) return std::nullopt;
        return WideToUtf8(DecodeGsmDefault(*bytes));
    }
    if (encoding == kSmsEncodingUcs2) {
        const auto wide = HexToWideText(hexData);
        if (!wide) return std::nullopt;
        return WideToUtf8(*wide);
    }
    return std::string();
}

std::string PartText(const TSMSPart& part) {
    // Goes through hex so live records and stored columns share one decoder. BytesToHex always
    // gives valid digits. A UCS-2 part with an odd data length loses its last byte, since two
    // leftover digits do not make a group.
    return StoredPartText(part.encoding, BytesToHex(DataOf(part))).value_or(std::string());
}

// ---- Time stamps ------------------------------------------------------------

std::uint32_t DateToSmsSeconds(int year, int month, int day, int hour, int minute, int second) {
    // Month and day outside their range carry over, as in mktime.
    const auto firstOfYear = std::chrono::year{year} / std::chrono::January / 1;
    // Works from the first of the year plus month - 1 months, then adds day - 1 days, so values
    // out of range carry over; for example, 2008, 3, 5 gives 2008-03-01 + 4 days.
    const auto firstOfMonth = sys_days{firstOfYear + std::chrono::months{month - 1}};
    const auto date = firstOfMonth + days{day - 1};
    // A date before the epoch gives a negative count, which the cast to uint32_t takes modulo
    // 2^32.
    const auto stamp = (date - kSmsEpoch) + std::chrono::hours{hour} +
                       std::chrono::minutes{minute} + seconds{second};
    return static_cast<std::uint32_t>(std::chrono::duration_cast<seconds>(stamp).count());
}

SmsDate SmsSecondsToDate(std::uint32_t stamp) {
    // The stamp is split into a whole day and the remaining time of day, converted separately into
    // the date and the clock fields.
    const auto time = kSmsEpoch + seconds{stamp};
    const auto day = std::chrono::floor<days>(time);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{time - day};
    return SmsDate{static_cast<int>(ymd.year()),
                   static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())),
                   static_cast<int>(hms.hours().count()),
                   static_cast<int>(hms.minutes().count()),
                   static_cast<int>(hms.seconds().count())};
}

std::uint32_t NowAsSmsSeconds() {
    // Uses local wall-clock time, not UTC, so the stamp holds the local date and time; localtime_r
    // is the POSIX call.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateToSmsSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec);
}

std::string FormatSmsTime(std::uint32_t stamp, std::int64_t offsetSeconds) {
    // The offset is added in 64 bits and the sum is truncated to 32 bits. The fields are printed
    // without padding; for example, a stamp for 2008-03-05 09:07:02 with offset 3600 gives
    // "2008/3/5 10:7:2".
    const auto d = SmsSecondsToDate(static_cast<std::uint32_t>(stamp + offsetSeconds));
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%d:%d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return text;
}

// ---- Outgoing parts ---------------------------------------------------------

namespace {

// The largest data size that still goes as one part, and the size of each part once the text is
// split: septets for GSM, bytes for UCS-2.
struct PartLimits {
    std::size_t single;
    std::size_t perPart;
};

constexpr PartLimits kGsmLimits{160, 153};
constexpr PartLimits kUcs2Limits{140, 132};

// True when the data must not be cut between byte `at - 1` and byte `at`:
// an escape septet and its code, or the two halves of a surrogate pair.
bool CutsCharacter(std::span<const std::uint8_t> data, std::size_t at, std::uint8_t encoding) {
    if (encoding == kSmsEncodingGsm7) {
        // No escape code is 27, so a 27 before the cut always opens a pair.
        return at >= 1 && data[at - 1] == kEscape;
    }
    // A UCS-2 cut needs a whole unit before it; the two bytes before the cut are read as one
    // big-endian unit.
    if (at < 2) return false;
    const unsigned unit = (data[at - 2] << 8) | data[at - 1];
    return unit >= 0xD800 && unit <= 0xDBFF;  // a high surrogate ends the part
}

// Byte ranges of the parts of `data`.
std::vector<std::span<const std::uint8_t>> SliceParts(std::span<const std::uint8_t> data,
                                                      std::uint8_t encoding) {
    // Any encoding other than GSM uses the UCS-2 limits.
    const PartLimits limits = encoding == kSmsEncodingGsm7 ? kGsmLimits : kUcs2Limits;
    // Data that fits the single limit, including empty data, goes back as one part, so the caller
    // always gets at least one part.
    if (data.size() <= limits.single) return {data};
    std::vector<std::span<const std::uint8_t>> parts;
    std::size_t start = 0;
    while (start < data.size()) {
        // The boundary is checked only when more data follows, and stepping back 1 or 2 bytes
        // still leaves each part non-empty. For example, 161 septets give parts of 153 and 8.
        std::size_t end = std::min(start + limits.perPart, data.size());
        if (end < data.size() && CutsCharacter(data, end, encoding)) {
            end -= encoding == kSmsEncodingGsm7 ? 1 : 2;
        }
        parts.push_back(data.subspan(start, end - start));
        start = end;
    }
    return parts;
}

// Removes every '+', not just a leading one; for example, "+48+602" gives "48602".
std::string WithoutPlus(std::string_view number) {
    std::string out;
    std::copy_if(number.begin(), number.end(), std::back_inserter(out),
                 [](char c) { return c != '+'; });
    return out;
}

// The counter keeps all 32 bits, but only its low 16 bits become the reference, and values whose
// low bits are zero are skipped.
std::uint16_t NextReference(std::uint32_t& counter) {
    do {
        ++counter;
    } while ((counter & 0xFFFF) == 0);  // 0 marks a single-part message
    return static_cast<std::uint16_t>(counter & 0xFFFF);
}

}  // namespace

std::vector<tSendSMS> BuildOutgoingParts(std::u16string_view text, std::string_view destination,
                                         const OutgoingSmsSettings& settings,
                                         std::uint32_t& referenceCounter) {
    // The whole text takes one encoding: a single character outside the GSM tables sends
    // everything as UCS-2.
    const bool gsm = IsGsmDefaultText(text);
    const std::uint8_t encoding = gsm ? kSmsEncodingGsm7 : kSmsEncodingUcs2;
    const std::vector<std::uint8_t> data = gsm ? EncodeGsmDefault(text) : ToUcs2BigEndian(text);

    const auto slices = SliceParts(data, encoding);
    // A reference is taken from the counter only when there is more than one part, so single
    // messages leave the counter unchanged.
    const std::uint16_t reference = slices.size() > 1 ? NextReference(referenceCounter) : 0;

    std::vector<tSendSMS> parts;
    parts.reserve(slices.size());
    for (std::size_t k = 0; k < slices.size(); ++k) {
        // Value-initialised, so the fields not set below, such as the delivery report, go out as
        // zero.
        tSendSMS p{};
        p.encoding = encoding;
        SetAddress(p, destination);
        SetData(p, slices[k]);
        p.validityChoice = settings.validityChoice;
        // A destination that starts with '+' gets number type 145 and any other gets 129; the
        // address itself keeps its '+'.
        p.numberType = destination.starts_with('+') ? 145 : 129;
        p.reference = reference;
        p.partTotal = static_cast<std::uint16_t>(slices.size());
        p.partNumber = static_cast<std::uint16_t>(k + 1);
        SetCallback(p, WithoutPlus(settings.callbackNumber));
        parts.push_back(p);
    }
    return parts;
}

}  // namespace tessaro
