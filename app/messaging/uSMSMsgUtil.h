#pragma once

// Text-message records and the text codec.
//
// Three records carry messages through the program:
//   TSMSPart     one part as the UMTS controller reads it from the modem and as
//                the store keeps it (358 bytes, the modem's layout);
//   tSendSMS     one outgoing part as the message window stages it; the first
//                344 bytes are what the controller hands to the modem;
//   TSMSDataSet  one whole message of up to 11 parts as a box load returns it.
//
// The two byte records are packed and little-endian. They arrive from the
// modem, so their length fields are never trusted: read them through
// AddressOf / CallbackOf / DataOf, which clamp each length to its field.
// Their multi-byte fields are unaligned: copy them (`+part.reference`), never
// bind a reference or pointer to one (GoogleTest's EXPECT_EQ binds one).
//
// Text inside the program is UTF-8 (std::string). The codec works on wide
// text, UTF-16 code units in a std::u16string; Utf8ToWide / WideToUtf8
// convert at the edges.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

static_assert(std::endian::native == std::endian::little,
              "the message records are copied byte for byte from little-endian modem data");

// Values of the encoding byte.
inline constexpr std::uint8_t kSmsEncodingUcs2 = 4;  // two bytes a character, high byte first
inline constexpr std::uint8_t kSmsEncodingGsm7 = 9;  // one septet value a byte

inline constexpr std::size_t kSmsNumberSize = 36;  // address and callback fields
inline constexpr std::size_t kSmsDataSize = 255;   // data field
inline constexpr int kSmsMaxParts = 11;            // parts kept in one TSMSDataSet

#pragma pack(push, 1)

struct TSMSPart {
    std::uint32_t teleserviceType;
    std::uint32_t timeStamp;  // seconds since 1980-01-06 00:00:00 local time
    std::uint8_t encoding;
    std::uint8_t voiceMailCount;
    std::uint8_t addressLength;
    std::uint8_t callbackLength;
    std::uint16_t dataLength;
    char address[kSmsNumberSize];   // destination (sent parts)
    char callback[kSmsNumberSize];  // sender (received parts) or callback number
    std::uint8_t data[kSmsDataSize];
    std::uint16_t reference;   // 0 for a single-part message
    std::uint16_t partTotal;   // 0 or 1 for a single-part message
    std::uint16_t partNumber;  // 1-based
    std::uint8_t unused[3];
    std::uint32_t simTag;
    std::uint32_t storeIndex;
};

struct tSendSMS {
    std::uint8_t encoding;
    std::uint8_t addressLength;
    std::uint16_t dataLength;
    char address[kSmsNumberSize];  // as typed, a leading "+" included
    std::uint8_t data[kSmsDataSize];
    std::uint8_t validityChoice;
    std::uint8_t numberType;  // 145 international ("+"), otherwise 129
    std::uint16_t reference;
    std::uint16_t partTotal;
    std::uint16_t partNumber;
    std::uint8_t callbackLength;
    char callback[kSmsNumberSize];  // every "+" removed
    std::uint8_t unused[3];
    std::uint8_t deliveryReport;  // 1 asks for a delivery report
    // Bytes 344 to 351 never leave the program. The display name that the
    // original layout kept here as a text handle travels beside the record,
    // in OutgoingSms, so the record stays plain bytes.
    std::uint8_t displayNameSlot[4];
    std::uint8_t unused2[4];
};

#pragma pack(pop)

static_assert(sizeof(TSMSPart) == 358);
static_assert(offsetof(TSMSPart, data) == 86);
static_assert(offsetof(TSMSPart, reference) == 341);
static_assert(offsetof(TSMSPart, simTag) == 350);
static_assert(offsetof(TSMSPart, storeIndex) == 354);
static_assert(sizeof(tSendSMS) == 352);
static_assert(offsetof(tSendSMS, data) == 40);
static_assert(offsetof(tSendSMS, validityChoice) == 295);
static_assert(offsetof(tSendSMS, callbackLength) == 303);
static_assert(offsetof(tSendSMS, deliveryReport) == 343);
static_assert(offsetof(tSendSMS, displayNameSlot) == 344);

inline constexpr std::size_t kSmsPartRecordSize = sizeof(TSMSPart);
inline constexpr std::size_t kSendSmsModemSize = 344;  // what the modem receives of a tSendSMS

// One outgoing part with the text the progress dialog shows for it: the
// phonebook name of the destination, or the number itself.
struct OutgoingSms {
    tSendSMS record{};
    std::string displayName;
};

// One loaded message. Texts are UTF-8.
struct TSMSDataSet {
    std::int32_t position = 0;   // place in the list when it was built
    std::int32_t reference = 0;  // 0 for a single-part message
    std::string number;          // sender (inbox) or destination (outbox)
    std::string text;            // the whole message
    std::uint32_t timeStamp = 0; // of the last part read
    std::int32_t readFlag = 0;   // 0 unread, 1 read
    std::array<std::int32_t, kSmsMaxParts> partRows{};  // Idx of part k in slot k-1
    std::array<TSMSPart, kSmsMaxParts> parts{};         // part k in slot k-1
};

// ---- Records from and to raw bytes -----------------------------------------

// A part record from the modem or elsewhere. Fewer than 358 bytes is no
// record (nullopt); bytes beyond 358 are ignored.
std::optional<TSMSPart> ReadSMSPart(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, kSmsPartRecordSize> WriteSMSPart(const TSMSPart& part);

// The first 344 bytes of an outgoing part, as the modem receives them, and
// back (the emulator's side). Fewer than 344 bytes is no record.
std::array<std::uint8_t, kSendSmsModemSize> SendSMSModemBytes(const tSendSMS& part);
std::optional<tSendSMS> ReadSendSMS(std::span<const std::uint8_t> bytes);

// Fields of a record bounded by their own size whatever the length bytes say.
std::string_view AddressOf(const TSMSPart& part);
std::string_view CallbackOf(const TSMSPart& part);
std::span<const std::uint8_t> DataOf(const TSMSPart& part);
std::string_view AddressOf(const tSendSMS& part);
std::string_view CallbackOf(const tSendSMS& part);
std::span<const std::uint8_t> DataOf(const tSendSMS& part);

// Setters that cut the value to the field and set its length byte.
void SetAddress(TSMSPart& part, std::string_view number);
void SetCallback(TSMSPart& part, std::string_view number);
void SetData(TSMSPart& part, std::span<const std::uint8_t> bytes);
void SetAddress(tSendSMS& part, std::string_view number);
void SetCallback(tSendSMS& part, std::string_view number);
void SetData(tSendSMS& part, std::span<const std::uint8_t> bytes);

// ---- Text codec -------------------------------------------------------------

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD; nothing throws.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

// True when every character is in the GSM default table or among the eight
// extension characters; true for the empty text.
bool IsGsmDefaultText(std::u16string_view text);

// One septet a character, two for an extension character.
int CountGsmSeptets(std::u16string_view text);

// Septet values, one a byte. A character in neither table becomes 0 ("@").
std::vector<std::uint8_t> EncodeGsmDefault(std::u16string_view text);

// One character a step: 27 plus an escape code is the extension character,
// 27 plus anything else (or 27 last) is U+0000, a value above 127 is U+FFFD.
std::u16string DecodeGsmDefault(std::span<const std::uint8_t> septets);

// The code units up to the first zero unit, each as two bytes, high first.
std::vector<std::uint8_t> ToUcs2BigEndian(std::u16string_view text);

// Pairs of hexadecimal digits to bytes; a final odd digit is ignored.
// nullopt when a complete pair is not hexadecimal.
std::optional<std::vector<std::uint8_t>> HexToBytes(std::string_view hex);

// Groups of four hexadecimal digits to characters (high byte first); a final
// incomplete group is ignored. nullopt when a complete group is not hexadecimal.
std::optional<std::u16string> HexToWideText(std::string_view hex);

// Two upper-case digits: 10 -> "0A".
std::string ByteToHex(std::uint8_t value);
std::string BytesToHex(std::span<const std::uint8_t> bytes);

// The text of one stored part from its encoding and its data column (two hex
// digits a byte), as UTF-8: encoding 9 decodes septets, encoding 4 UCS-2
// (a character that UTF-8 cannot carry, a lone surrogate, becomes U+FFFD),
// any other encoding gives "". nullopt when the data is not hexadecimal.
std::optional<std::string> StoredPartText(std::uint8_t encoding, std::string_view hexData);

// The text of a part record's data, as UTF-8, by the same rules.
std::string PartText(const TSMSPart& part);

// ---- Time stamps ------------------------------------------------------------
// Seconds since 1980-01-06 00:00:00 of local wall-clock time, no time zone.

struct SmsDate {
    int year = 1980, month = 1, day = 6, hour = 0, minute = 0, second = 0;
    friend bool operator==(const SmsDate&, const SmsDate&) = default;
};

std::uint32_t NowAsSmsSeconds();
std::uint32_t DateToSmsSeconds(int year, int month, int day, int hour, int minute, int second);
SmsDate SmsSecondsToDate(std::uint32_t stamp);
// "2008/3/5 9:7:2": no leading zeros. The offset is added to the stamp first.
std::string FormatSmsTime(std::uint32_t stamp, std::int64_t offsetSeconds = 0);

// ---- Outgoing parts ---------------------------------------------------------

struct OutgoingSmsSettings {
    std::string callbackNumber;        // "+" removed when staged
    std::uint8_t validityChoice = 0;   // Config.ini [UMTS] "SMS Validity"
};

// Splits a text for one destination into its parts: GSM default alphabet
// (160 single, 153 a part) when the whole text fits it, UCS-2 otherwise (140
// single, 132 a part). A message of more than one part takes the next value of
// the reference counter (Config.ini [UMTS] "SMS UniqueID"): the counter is
// incremented and its low 16 bits, never 0, become the reference. A part never
// ends inside a character (an escape pair, a surrogate pair). The delivery
// report byte is left 0; the caller sets it on the last part of its batch.
std::vector<tSendSMS> BuildOutgoingParts(std::u16string_view text, std::string_view destination,
                                         const OutgoingSmsSettings& settings,
                                         std::uint32_t& referenceCounter);

}  // namespace tessaro
