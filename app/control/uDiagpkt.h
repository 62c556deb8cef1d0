#pragma once

// The modem's vendor request set: request builders, payload records and the
// checks applied to responses. Everything here is a pure function over bytes;
// the controllers hand the built requests to HELM_NmeaCommand.
//
// Request (what HELM_NmeaCommand gets; the library adds the framing):
//   [0] command code (207 status/network, 208 messages, 209 SIM phonebook,
//       210 card and PIN)
//   [1..2] sub-command, 16-bit little-endian
//   [3..] parameters, zero-filled up to the request length
// Response (what HELM_NmeaCommand copies into the caller's buffer):
//   [0] echoed code, [1..2] echoed sub-command, [3..4] status word (0 = ok),
//   [5..] payload
//
// The library never says how long a response was: the caller's buffer is
// zero-filled before the call and the payload records are copied out of it.
// A record that would reach past the end of the buffer is copied only as far
// as the buffer goes and the rest stays zero.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessaro {

static_assert(std::endian::native == std::endian::little,
              "the payload records are laid out as the modem sends them: little-endian");

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

namespace diagpkt {

inline constexpr std::uint8_t kCmdStatus = 207;
inline constexpr std::uint8_t kCmdMessage = 208;
inline constexpr std::uint8_t kCmdPhonebook = 209;
inline constexpr std::uint8_t kCmdCard = 210;

inline constexpr std::size_t kHeaderLength = 3;          // code + sub-command
inline constexpr std::size_t kResponseHeaderLength = 5;  // + status word
inline constexpr std::size_t kLongRequestLength = 684;
inline constexpr std::size_t kResponseCapacity = 1685;
inline constexpr std::size_t kCdmaCardRefreshCapacity = 5;
inline constexpr std::uint32_t kTimeoutMs = 2000;

inline constexpr std::uint32_t kIncomingStore = 3;  // the modem's incoming message store
inline constexpr std::uint16_t kPhonebookSelector = 0xFF01;
inline constexpr std::size_t kPinFieldLength = 8;
inline constexpr std::size_t kSendAreaLength = 344;   // first 344 bytes of tSendSMS
inline constexpr std::size_t kSMSPartLength = 358;    // TSMSPart
inline constexpr std::size_t kPDPContextsLength = 1680;

}  // namespace diagpkt

// ---- Payload and parameter records ---------------------------------------

// The records are packed, so multi-byte fields may sit unaligned: read them
// by value, never through a reference or a pointer to the field.
#pragma pack(push, 1)

// Payload of 207/1 on the UMTS port.
struct TUMTSStatus {
    std::uint8_t systemMode;
    std::uint8_t unused1[6];
    std::int16_t newMessageCount;
    std::uint8_t unused9[2];
    std::uint8_t serviceStatus;  // 0 none, 1 limited, 2 full, 3 limited regional, 4 as 0
    std::uint8_t unused12[9];
    char networkName[16];
    std::uint8_t unused37;
    std::uint8_t networkNameLength;  // only 1..16 is a name
    std::uint8_t unused39[13];
    std::uint32_t signal;
};
static_assert(sizeof(TUMTSStatus) == 56);
static_assert(offsetof(TUMTSStatus, newMessageCount) == 7);
static_assert(offsetof(TUMTSStatus, serviceStatus) == 11);
static_assert(offsetof(TUMTSStatus, networkName) == 21);
static_assert(offsetof(TUMTSStatus, networkNameLength) == 38);
static_assert(offsetof(TUMTSStatus, signal) == 52);

// Payload of 207/1 on the CDMA port.
struct TCDMAStatus {
    std::uint8_t systemMode;
    std::uint8_t unused1[3];
    std::uint8_t serviceFlag;  // not 0 = in service
    std::uint8_t unused5[5];
    std::uint8_t signal;
    std::uint8_t subMode;
    std::uint8_t unused12[5];
};
static_assert(sizeof(TCDMAStatus) == 17);
static_assert(offsetof(TCDMAStatus, serviceFlag) == 4);
static_assert(offsetof(TCDMAStatus, signal) == 10);
static_assert(offsetof(TCDMAStatus, subMode) == 11);

// Payload of 207/0.
struct TCDMAServiceOptions {
    std::uint8_t flags;  // bit 0x10: the modem has an R-UIM to check
    std::uint8_t unused1[5];
};
static_assert(sizeof(TCDMAServiceOptions) == 6);
inline constexpr std::uint8_t kServiceOptionRUIM = 0x10;

// Payload of 207/11.
struct TBatteryInfo {
    std::uint16_t powerSource;  // 1, 2, 3 = external power
    std::uint16_t reading;
    std::uint16_t thresholds[5];  // T1 < T2 < T3 < T4 < T5
};
static_assert(sizeof(TBatteryInfo) == 14);

struct TPLMNEntry {
    std::uint8_t state;  // 3 = forbidden
    std::uint8_t mcc[3];
    std::uint8_t mnc[3];  // third digit 15: two-digit MNC
    std::uint8_t radioAccess;  // 0 = 2G, 2 = 3G
};
static_assert(sizeof(TPLMNEntry) == 8);
inline constexpr std::uint8_t kPLMNForbidden = 3;
inline constexpr std::uint8_t kNoThirdMNCDigit = 15;

// Payload of 207/16.
struct TPLMNList {
    static constexpr std::uint32_t kMaxEntries = 40;
    std::uint32_t count;  // 0..40 when the modem behaves
    TPLMNEntry entries[kMaxEntries];
};
static_assert(sizeof(TPLMNList) == 324);

// Parameters of 207/13.
struct TPLMNSelect {
    std::uint8_t mode;  // 1 manual, 0 automatic
    std::uint8_t constant2;
    std::uint8_t mcc[3];
    std::uint8_t mnc[3];
    std::uint8_t radioAccess;
};
static_assert(sizeof(TPLMNSelect) == 9);

// Parameters of 207/32.
struct TModePreference {
    std::uint8_t mode;   // 19 "3G Preferred", 14 "3G Only", 13 "GPRS Only"
    std::uint8_t order;  // 1 or 2
};
static_assert(sizeof(TModePreference) == 2);

// Parameters of 207/27.
struct TPDPContext {
    std::uint8_t constant1;
    std::uint8_t pdpType;  // 0 IP, 1 PPP
    char apn[101];
    std::uint8_t terminator;
};
static_assert(sizeof(TPDPContext) == 104);

// Payload of 210/9, parameters of 210/10.
struct TSMSCenter {
    std::uint8_t digitCount;
    std::uint8_t keep1;  // kept as read from the card
    std::uint8_t typeOfAddress;  // 0x91 international, 0x81 other
    std::uint8_t keep3;
    char digits[32];  // without "+"
};
static_assert(sizeof(TSMSCenter) == 36);
inline constexpr std::uint8_t kInternationalNumber = 0x91;
inline constexpr std::uint8_t kOtherNumber = 0x81;

// Payload of 208/13.
struct TSMSCounters {
    std::uint8_t unused0[8];
    std::uint32_t storedCount;
    std::uint8_t unused12[8];
};
static_assert(sizeof(TSMSCounters) == 20);

// Payload of 209/0.
struct TPBInfo {
    std::uint16_t capacity;
    std::uint16_t storedCount;
    std::uint16_t maxNameLength;
};
static_assert(sizeof(TPBInfo) == 6);

// One SIM phonebook entry (the element of TArGet_list_type).
struct TPBEntry {
    static constexpr std::size_t kNumberSize = 32;
    static constexpr std::size_t kNameSize = 65;
    std::uint8_t unused0;
    std::uint32_t id;  // location on the card
    std::uint8_t numberLength;
    char number[kNumberSize];
    std::uint8_t nameLength;  // bytes
    std::uint8_t name[kNameSize];
    std::uint8_t numberType;    // goes on the wire
    std::uint8_t nameEncoding;  // 9 default alphabet, 4 UCS-2; kept, not sent
};
static_assert(sizeof(TPBEntry) == 106);
static_assert(offsetof(TPBEntry, id) == 1);
static_assert(offsetof(TPBEntry, nameLength) == 38);
static_assert(offsetof(TPBEntry, numberType) == 104);
using TArGet_list_type = std::vector<TPBEntry>;

// Payload of 207/7.
struct TOwnNumber {
    char number[36];  // ends at the first 0
    std::uint8_t typeOfAddress;  // 0x91: shown with a leading "+"
};
static_assert(sizeof(TOwnNumber) == 37);

// Payload of the PIN requests 210/1 to 210/5.
struct TPINResult {
    std::uint8_t sw1;
    std::uint8_t sw2;
    std::uint8_t triesLeft;
};
static_assert(sizeof(TPINResult) == 3);

// Payload of 210/0 (CDMA port).
struct TRUIMStatus {
    std::uint8_t unused0;
    std::uint8_t cardState;
    std::uint8_t pinState;
    std::uint8_t triesLeft;
};
static_assert(sizeof(TRUIMStatus) == 4);

// Payload of 208/7 and 208/14.
struct TSMSTransferState {
    std::uint8_t state;
    std::uint16_t code;
};
static_assert(sizeof(TSMSTransferState) == 3);

#pragma pack(pop)

// ---- Requests and their checks -------------------------------------------

// What a caller tests before it uses a response.
enum class TDiagCheck {
    None,     // result not tested
    Library,  // "L": library status HELM_OK
    Status,   // "S": L and status word 0
    Echo,     // "E": S and echoed code and sub-command
};

struct TDiagRequest {
    Bytes bytes;  // exactly the length passed to the library
    TDiagCheck check = TDiagCheck::Status;
    std::size_t responseCapacity = diagpkt::kResponseCapacity;

    std::uint8_t code() const { return bytes.empty() ? 0 : bytes[0]; }
    std::uint16_t subCommand() const;
};

// One completed exchange: the library status and the caller's whole response
// buffer (responseCapacity bytes, zero where the modem sent nothing).
struct TDiagResponse {
    std::int32_t helmStatus = -1;
    Bytes bytes;
    bool passed = false;  // the request's check held

    ByteView view() const { return bytes; }
};

namespace diagpkt {

// A request of the given length with its header written and zeros after it.
TDiagRequest makeRequest(std::uint8_t code, std::uint16_t sub, std::size_t length, TDiagCheck check);

// The application reads only the low byte of a library status.
inline bool libraryOk(std::int32_t helmStatus) { return (helmStatus & 0xFF) == 0; }

// Status word of a response buffer; nullopt when the buffer cannot hold one.
std::optional<std::uint16_t> statusWord(ByteView response);
bool echoMatches(const TDiagRequest &request, ByteView response);
bool passesCheck(const TDiagRequest &request, std::int32_t helmStatus, ByteView response);

// Sends through whatever carries requests (HELM_NmeaCommand with a handle
// bound in); the buffer is zero-filled before the call.
using NmeaCommandFn = std::function<std::int32_t(const std::uint8_t *request, std::int32_t length,
                                                 std::uint8_t *response, std::int32_t size,
                                                 std::uint32_t timeoutMs)>;
TDiagResponse exchange(const TDiagRequest &request, const NmeaCommandFn &send);

// Payload byte / 16-bit word at a payload offset; 0 where the buffer ends.
std::uint8_t payloadByte(ByteView response, std::size_t offset);
std::uint16_t payloadWord(ByteView response, std::size_t offset);

// Copies a record from the payload; bytes beyond the buffer stay zero.
template <class Record>
Record payloadAs(ByteView response)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    Record record{};
    if (response.size() > kResponseHeaderLength) {
        const std::size_t available = response.size() - kResponseHeaderLength;
        std::memcpy(&record, response.data() + kResponseHeaderLength,
                    std::min(sizeof(Record), available));
    }
    return record;
}

// Payload bytes [offset, offset + length), cut at the buffer's end.
Bytes payloadBytes(ByteView response, std::size_t offset, std::size_t length);

// A PIN or PUK as it goes on the wire: its characters, 0xFF up to 8 bytes.
// Longer texts are cut to 8 characters.
void writePinField(std::uint8_t *field, std::string_view pin);

// The service-centre digits with everything but 0-9 # * + and 0 made 0.
void sanitizeCenterDigits(TSMSCenter &center);

}  // namespace diagpkt

// Request catalogue. Names are those of the operations that send them; the
// UMTS and CDMA ports share command codes but not every layout.
namespace diagpkt::umts {

TDiagRequest GetModemStatus();                                // 207/1
TDiagRequest StartupRequest5();                               // 207/5
TDiagRequest GetOwnNumber();                                  // 207/7
TDiagRequest SetPLMNSelect(const TPLMNSelect &select);        // 207/13
TDiagRequest StartNetworkSearch(std::uint8_t modeValue);      // 207/14
TDiagRequest GetNetworkSearchState();                         // 207/15
TDiagRequest SetPLMNRead();                                   // 207/16
TDiagRequest CardRefresh();                                   // 207/17
TDiagRequest StartupRequest24();                              // 207/24
TDiagRequest GetPLMNSelectState();                            // 207/25
TDiagRequest GetPDPContexts();                                // 207/26
TDiagRequest SetPDPContext(const TPDPContext &context);       // 207/27
TDiagRequest StartupRequest31();                              // 207/31
TDiagRequest SetModePreference(const TModePreference &pref);  // 207/32

TDiagRequest SendSMS(ByteView sendArea);                      // 208/0, first 344 bytes used
TDiagRequest DeleteSMS(std::uint32_t index);                  // 208/2
TDiagRequest SetSMSStatus(std::uint32_t index);               // 208/5
TDiagRequest SIMSMSGetData(std::uint32_t index);              // 208/6
TDiagRequest GetSendState();                                  // 208/7
TDiagRequest GetSMSReady();                                   // 208/8
TDiagRequest SetSMSCenterText(const TSMSCenter &center);      // 208/9
TDiagRequest SIMSMSGetList();                                 // 208/13
TDiagRequest GetDeliveryState();                              // 208/14

TDiagRequest GetSIMPhonebookInit();                           // 209/0
TDiagRequest SetSIMPhonebookInfo(const TPBEntry &entry);      // 209/1
TDiagRequest GetSIMPhonebookList();                           // 209/2, one entry
TDiagRequest DeleteSIMPhonebookEntry(std::uint32_t id);       // 209/3

TDiagRequest USIMVerify(std::string_view pin);                                  // 210/1
TDiagRequest USIMChange(std::string_view oldPin, std::string_view newPin);      // 210/2
TDiagRequest USIMDisable(std::string_view pin);                                 // 210/3
TDiagRequest USIMEnable(std::string_view pin);                                  // 210/4
TDiagRequest USIMUnblock(std::string_view puk, std::string_view newPin);        // 210/5
TDiagRequest GetSMSSCA();                                                       // 210/9
TDiagRequest SetSMSSCA(const TSMSCenter &center);                               // 210/10
TDiagRequest GetCardStatus();                                                   // 210/14
TDiagRequest GetPINStatus();                                                    // 210/15
TDiagRequest GetPINRetries();                                                   // 210/16

}  // namespace diagpkt::umts

namespace diagpkt::cdma {

TDiagRequest GetModemSubService();                                         // 207/0
TDiagRequest GetModemStatus();                                             // 207/1
TDiagRequest GetBatteryInfo();                                             // 207/11
TDiagRequest CardRefresh();                                                // 207/17
TDiagRequest GetRUIMStatus();                                              // 210/0
TDiagRequest RUIMVerify(std::string_view pin);                             // 210/1
TDiagRequest RUIMUnblock(std::string_view puk, std::string_view newPin);   // 210/5

}  // namespace diagpkt::cdma

// ---- Record helpers --------------------------------------------------------

namespace diagpkt {

// The operator name when its length byte is 1..16, else nullopt ("no name").
std::optional<std::string> networkName(const TUMTSStatus &status);

// "+" for an international number, then the characters up to the first 0.
std::string ownNumberText(const TOwnNumber &own);

// The service centre as text ("+" when international) and back. Digits past
// the 32 bytes of the record are dropped.
std::string centerNumberText(const TSMSCenter &center);
void setCenterNumber(TSMSCenter &center, std::string_view number);

// The entries count of a list, never above the 40 the record holds.
std::uint32_t entryCount(const TPLMNList &list);
std::string mccText(const TPLMNEntry &entry);
std::string mncText(const TPLMNEntry &entry);  // two digits when the third is 15
inline bool isForbidden(const TPLMNEntry &entry) { return entry.state == kPLMNForbidden; }
TPLMNSelect manualSelection(const TPLMNEntry &entry);
TPLMNSelect automaticSelection();

TPDPContext makePDPContext(std::uint8_t pdpType, std::string_view apn);

// Name and number of an entry with their length bytes clamped to the fields.
Bytes entryName(const TPBEntry &entry);
std::string entryNumber(const TPBEntry &entry);
// Whether an entry's name is UCS-2, high byte first. Any byte with bit 7 set
// marks it, as does, in a name of whole pairs, a high byte below 0x20: an
// 8-bit name never holds control characters, while every letter from U+0000
// to U+1FFF (Latin, Polish, Greek, Cyrillic) has such a high byte, so "Paweł"
// written as 00 50 ... 01 42 is not taken for ten 8-bit characters. A name of
// characters from U+2000 up whose bytes all stay below 0x80 still reads as
// 8-bit.
bool isUcs2Name(const TPBEntry &entry);

// Outcome of 208/7 and 208/14 for the message window: 0 done, 1 not yet or
// refused, 2 failed.
int sendStateResult(const TDiagResponse &response);
int deliveryStateResult(const TDiagResponse &response);

}  // namespace diagpkt

}  // namespace tessaro
