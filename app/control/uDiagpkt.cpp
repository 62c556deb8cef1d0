/*
 * Builds the byte requests of the diagnostic packet protocol for the UMTS and CDMA ports, sends
 * them, and reads fields and texts back out of the answers and records. Every request is made by
 * makeRequest: a command byte, then a little-endian 16-bit sub-command, zero-filled to its length,
 * with parameters written at fixed offsets from byte 3, plus a check kind. exchange hands the
 * bytes to the caller's send function and judges the answer with passesCheck according to that
 * kind. The payload readers and record converters clip each length to its field, so short or
 * oversized input gives zeros, empty text or truncation instead of reads past the end.
 */
#include "uDiagpkt.h"

#include <stdexcept>

namespace tessaro {

// Reads the sub-command back from bytes 1 and 2, low byte first: bytes {code, 0x05, 0x00} give 5.
// A request shorter than the header gives 0.
std::uint16_t TDiagRequest::subCommand() const
{
    if (bytes.size() < diagpkt::kHeaderLength)
        return 0;
    return static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8));
}

namespace diagpkt {

namespace {

// The put helpers write at an absolute byte offset. bytes.at throws std::out_of_range when a field
// would end beyond the request length, so each builder's length must cover its highest offset.
void putByte(TDiagRequest &request, std::size_t offset, std::uint8_t value)
{
    request.bytes.at(offset) = value;
}

// Little-endian: 0x1234 at offset 1 puts 0x34 in byte 1 and 0x12 in byte 2.
void putWord(TDiagRequest &request, std::size_t offset, std::uint16_t value)
{
    request.bytes.at(offset) = static_cast<std::uint8_t>(value);
    request.bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Four bytes, lowest first: the value 1 becomes 01 00 00 00.
void putLong(TDiagRequest &request, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        request.bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void putBytes(TDiagRequest &request, std::size_t offset, const void *data, std::size_t length)
{
    // The whole range is checked before copying, so nothing is written when the block does not
    // fit.
    if (offset + length > request.bytes.size())
        throw std::out_of_range("request parameter beyond the request length");
    std::memcpy(request.bytes.data() + offset, data, length);
}

// Copies the record's raw in-memory bytes, padding included, so the record's layout must match the
// layout the request expects.
template <class Record>
void putRecord(TDiagRequest &request, std::size_t offset, const Record &record)
{
    putBytes(request, offset, &record, sizeof(Record));
}

// shortRequest carries only the header. longRequest is zero-filled to kLongRequestLength, which
// leaves room for the larger parameter sets.
TDiagRequest shortRequest(std::uint8_t code, std::uint16_t sub, TDiagCheck check)
{
    return makeRequest(code, sub, kHeaderLength, check);
}

TDiagRequest longRequest(std::uint8_t code, std::uint16_t sub, TDiagCheck check)
{
    return makeRequest(code, sub, kLongRequestLength, check);
}

// 210/1, 210/3, 210/4: one PIN field.
TDiagRequest pinRequest(std::uint16_t sub, std::string_view pin)
{
    // The length is the header plus one PIN field, exactly enough for the field written at byte 3.
    TDiagRequest request = makeRequest(kCmdCard, sub, kHeaderLength + kPinFieldLength, TDiagCheck::Status);
    writePinField(request.bytes.data() + 3, pin);
    return request;
}

// 210/5 on either port: PUK and new PIN, each padded on its own.
TDiagRequest unblockRequest(std::string_view puk, std::string_view newPin)
{
    // Relies on kLongRequestLength covering the header and two PIN fields, because writePinField
    // writes through a raw pointer without a bounds check.
    TDiagRequest request = longRequest(kCmdCard, 5, TDiagCheck::Status);
    writePinField(request.bytes.data() + 3, puk);
    writePinField(request.bytes.data() + 3 + kPinFieldLength, newPin);
    return request;
}

bool isCenterDigit(char c)
{
    // Zero counts as allowed so the padding after the last digit survives sanitizing.
    return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == 0;
}

std::string textUpToZero(const char *field, std::size_t size)
{
    // Stops at the first zero byte, or takes the whole field when it holds none: {'1','2',0,'9'}
    // gives "12".
    const char *end = static_cast<const char *>(std::memchr(field, 0, size));
    return std::string(field, end ? static_cast<std::size_t>(end - field) : size);
}

}  // namespace

TDiagRequest makeRequest(std::uint8_t code, std::uint16_t sub, std::size_t length, TDiagCheck check)
{
    TDiagRequest request;
    // A length below the header is raised to it, so bytes 0 to 2 always exist for the code and
    // sub-command.
    request.bytes.assign(std::max(length, kHeaderLength), 0);
    request.bytes[0] = code;
    putWord(request, 1, sub);
    request.check = check;
    return request;
}

std::optional<std::uint16_t> statusWord(ByteView response)
{
    // The status word sits in response bytes 3 and 4, low byte first. An answer shorter than the
    // response header gives no value, which compares unequal to 0 in passesCheck.
    if (response.size() < kResponseHeaderLength)
        return std::nullopt;
    return static_cast<std::uint16_t>(response[3] | (response[4] << 8));
}

bool echoMatches(const TDiagRequest &request, ByteView response)
{
    // Compares only the header bytes, so an answer that repeats the same code and sub-command
    // matches whatever its parameters.
    return request.bytes.size() >= kHeaderLength && response.size() >= kHeaderLength &&
           std::equal(request.bytes.begin(), request.bytes.begin() + kHeaderLength, response.begin());
}

bool passesCheck(const TDiagRequest &request, std::int32_t helmStatus, ByteView response)
{
    // Each kind adds to the one before it: None always passes, Library needs only the library
    // status, Status also needs a zero status word, and Echo also needs the echoed header.
    switch (request.check) {
    case TDiagCheck::None:
        return true;
    case TDiagCheck::Library:
        return libraryOk(helmStatus);
    case TDiagCheck::Status:
        return libraryOk(helmStatus) && statusWord(response) == 0;
    case TDiagCheck::Echo:
        return libraryOk(helmStatus) && statusWord(response) == 0 && echoMatches(request, response);
    }
    // Reached only for a check value outside the enumeration.
    return false;
}

TDiagResponse exchange(const TDiagRequest &request, const NmeaCommandFn &send)
{
    TDiagResponse response;
    // The answer buffer is zero-filled to the request's responseCapacity and keeps that size. The
    // send function's return becomes helmStatus, and passed is computed from both.
    response.bytes.assign(request.responseCapacity, 0);
    response.helmStatus = send(request.bytes.data(), static_cast<std::int32_t>(request.bytes.size()),
                               response.bytes.data(), static_cast<std::int32_t>(response.bytes.size()),
                               kTimeoutMs);
    response.passed = passesCheck(request, response.helmStatus, response.bytes);
    return response;
}

std::uint8_t payloadByte(ByteView response, std::size_t offset)
{
    // Offsets count from the end of the response header. An offset at or past the payload's end
    // reads as 0, the same as a real zero byte.
    if (response.size() <= kResponseHeaderLength || offset >= response.size() - kResponseHeaderLength)
        return 0;
    return response[kResponseHeaderLength + offset];
}

std::uint16_t payloadWord(ByteView response, std::size_t offset)
{
    // Low byte first: payload {0x01, 0x02} at offset 0 gives 0x0201, and a byte beyond the payload
    // counts as 0.
    return static_cast<std::uint16_t>(payloadByte(response, offset) |
                                      (payloadByte(response, offset + 1) << 8));
}

Bytes payloadBytes(ByteView response, std::size_t offset, std::size_t length)
{
    Bytes out;
    // Returns empty when the offset is past the payload, and clips the count to what is left:
    // asking for 10 bytes with 4 left yields 4.
    if (response.size() <= kResponseHeaderLength || offset >= response.size() - kResponseHeaderLength)
        return out;
    const std::size_t begin = kResponseHeaderLength + offset;
    const std::size_t count = std::min(length, response.size() - begin);
    out.assign(response.begin() + begin, response.begin() + begin + count);
    return out;
}

void writePinField(std::uint8_t *field, std::string_view pin)
{
    // The field is filled with 0xFF first, then the code is copied over its start and cut at the
    // field length, so "1234" leaves four digits followed by 0xFF padding.
    std::memset(field, 0xFF, kPinFieldLength);
    std::memcpy(field, pin.data(), std::min(pin.size(), kPinFieldLength));
}

void sanitizeCenterDigits(TSMSCenter &center)
{
    // Any character other than a digit, '#', '*', '+' or zero is replaced by zero.
    for (char &c : center.digits)
        if (!isCenterDigit(c))
            c = 0;
}

}  // namespace diagpkt

namespace diagpkt::umts {

TDiagRequest GetModemStatus() { return shortRequest(kCmdStatus, 1, TDiagCheck::Status); }
TDiagRequest StartupRequest5() { return shortRequest(kCmdStatus, 5, TDiagCheck::Status); }
TDiagRequest GetOwnNumber() { return shortRequest(kCmdStatus, 7, TDiagCheck::Status); }

TDiagRequest SetPLMNSelect(const TPLMNSelect &select)
{
    // Echo check: the answer must repeat this request's header as well as carry a zero status
    // word.
    TDiagRequest request = longRequest(kCmdStatus, 13, TDiagCheck::Echo);
    putRecord(request, 3, select);
    return request;
}

TDiagRequest StartNetworkSearch(std::uint8_t modeValue)
{
    TDiagRequest request = longRequest(kCmdStatus, 14, TDiagCheck::Echo);
    putByte(request, 3, modeValue);
    return request;
}

TDiagRequest GetNetworkSearchState() { return shortRequest(kCmdStatus, 15, TDiagCheck::Echo); }
TDiagRequest SetPLMNRead() { return shortRequest(kCmdStatus, 16, TDiagCheck::Echo); }

TDiagRequest CardRefresh()
{
    // Four bytes: the header plus one parameter byte at offset 3, set to 2.
    TDiagRequest request = makeRequest(kCmdStatus, 17, 4, TDiagCheck::Status);
    putByte(request, 3, 2);
    return request;
}

// No check, so these start-up requests count as passed whatever the answer.
TDiagRequest StartupRequest24() { return shortRequest(kCmdStatus, 24, TDiagCheck::None); }
TDiagRequest GetPLMNSelectState() { return shortRequest(kCmdStatus, 25, TDiagCheck::Echo); }
TDiagRequest GetPDPContexts() { return shortRequest(kCmdStatus, 26, TDiagCheck::Status); }

TDiagRequest SetPDPContext(const TPDPContext &context)
{
    TDiagRequest request = longRequest(kCmdStatus, 27, TDiagCheck::Status);
    putRecord(request, 3, context);
    return request;
}

TDiagRequest StartupRequest31() { return shortRequest(kCmdStatus, 31, TDiagCheck::None); }

TDiagRequest SetModePreference(const TModePreference &pref)
{
    TDiagRequest request = longRequest(kCmdStatus, 32, TDiagCheck::Echo);
    putRecord(request, 3, pref);
    return request;
}

TDiagRequest SendSMS(ByteView sendArea)
{
    TDiagRequest request = longRequest(kCmdMessage, 0, TDiagCheck::Status);
    // A send area longer than kSendAreaLength is cut to it; a shorter one leaves the rest of the
    // request zero.
    putBytes(request, 3, sendArea.data(), std::min(sendArea.size(), kSendAreaLength));
    return request;
}

TDiagRequest DeleteSMS(std::uint32_t index)
{
    // The index goes at bytes 3 to 6 and the store at 7 to 10, both little-endian. With no check,
    // this request never fails the exchange.
    TDiagRequest request = longRequest(kCmdMessage, 2, TDiagCheck::None);
    putLong(request, 3, index);
    putLong(request, 7, kIncomingStore);
    return request;
}

TDiagRequest SetSMSStatus(std::uint32_t index)
{
    TDiagRequest request = longRequest(kCmdMessage, 5, TDiagCheck::Echo);
    putLong(request, 3, index);
    putLong(request, 7, kIncomingStore);
    // Uses the same index and store layout as DeleteSMS, plus a third 32-bit value, 1, at byte 11.
    putLong(request, 11, 1);
    return request;
}

TDiagRequest SIMSMSGetData(std::uint32_t index)
{
    TDiagRequest request = longRequest(kCmdMessage, 6, TDiagCheck::Echo);
    putLong(request, 3, index);
    putLong(request, 7, kIncomingStore);
    return request;
}

TDiagRequest GetSendState() { return shortRequest(kCmdMessage, 7, TDiagCheck::Echo); }
TDiagRequest GetSMSReady() { return shortRequest(kCmdMessage, 8, TDiagCheck::Status); }

TDiagRequest SetSMSCenterText(const TSMSCenter &center)
{
    // Fixed length 42: 31 digit bytes from offset 3, and the address type as three ASCII
    // characters at 39 to 41. Sanitizing works on a copy, so the caller's record keeps its
    // characters; a type that is neither value leaves bytes 39 to 41 zero.
    TDiagRequest request = makeRequest(kCmdMessage, 9, 42, TDiagCheck::Status);
    TSMSCenter clean = center;
    sanitizeCenterDigits(clean);
    putBytes(request, 3, clean.digits, 31);
    if (center.typeOfAddress == kInternationalNumber)
        putBytes(request, 39, "145", 3);
    else if (center.typeOfAddress == kOtherNumber)
        putBytes(request, 39, "129", 3);
    return request;
}

TDiagRequest SIMSMSGetList()
{
    TDiagRequest request = longRequest(kCmdMessage, 13, TDiagCheck::Echo);
    putLong(request, 3, kIncomingStore);
    return request;
}

TDiagRequest GetDeliveryState() { return shortRequest(kCmdMessage, 14, TDiagCheck::Echo); }

TDiagRequest GetSIMPhonebookInit()
{
    TDiagRequest request = longRequest(kCmdPhonebook, 0, TDiagCheck::Echo);
    putByte(request, 3, 1);
    putWord(request, 4, kPhonebookSelector);
    return request;
}

TDiagRequest SetSIMPhonebookInfo(const TPBEntry &entry)
{
    // Fixed offsets: id at 4, number length at 8, number from 9, name length at 41, name from 42,
    // number type at 107. putBytes throws if a field would pass the long request length.
    TDiagRequest request = longRequest(kCmdPhonebook, 1, TDiagCheck::Echo);
    putByte(request, 3, 1);
    putLong(request, 4, entry.id);
    putByte(request, 8, entry.numberLength);
    putBytes(request, 9, entry.number, TPBEntry::kNumberSize);
    putByte(request, 41, entry.nameLength);
    putBytes(request, 42, entry.name, TPBEntry::kNameSize);
    putByte(request, 107, entry.numberType);
    return request;
}

TDiagRequest GetSIMPhonebookList()
{
    TDiagRequest request = longRequest(kCmdPhonebook, 2, TDiagCheck::Echo);
    putWord(request, 3, kPhonebookSelector);
    putByte(request, 5, 1);
    return request;
}

TDiagRequest DeleteSIMPhonebookEntry(std::uint32_t id)
{
    TDiagRequest request = longRequest(kCmdPhonebook, 3, TDiagCheck::Echo);
    putByte(request, 3, 1);
    putLong(request, 4, id);
    return request;
}

TDiagRequest USIMVerify(std::string_view pin) { return pinRequest(1, pin); }

TDiagRequest USIMChange(std::string_view oldPin, std::string_view newPin)
{
    // The header plus two PIN fields, the old code first.
    TDiagRequest request =
        makeRequest(kCmdCard, 2, kHeaderLength + 2 * kPinFieldLength, TDiagCheck::Status);
    writePinField(request.bytes.data() + 3, oldPin);
    writePinField(request.bytes.data() + 3 + kPinFieldLength, newPin);
    return request;
}

TDiagRequest USIMDisable(std::string_view pin) { return pinRequest(3, pin); }
TDiagRequest USIMEnable(std::string_view pin) { return pinRequest(4, pin); }
TDiagRequest USIMUnblock(std::string_view puk, std::string_view newPin) { return unblockRequest(puk, newPin); }
TDiagRequest GetSMSSCA() { return shortRequest(kCmdCard, 9, TDiagCheck::Echo); }

TDiagRequest SetSMSSCA(const TSMSCenter &center)
{
    TDiagRequest request = longRequest(kCmdCard, 10, TDiagCheck::Echo);
    putRecord(request, 3, center);
    return request;
}

// These three pass on the library status alone; their status word is not checked.
TDiagRequest GetCardStatus() { return shortRequest(kCmdCard, 14, TDiagCheck::Library); }
TDiagRequest GetPINStatus() { return shortRequest(kCmdCard, 15, TDiagCheck::Library); }
TDiagRequest GetPINRetries() { return shortRequest(kCmdCard, 16, TDiagCheck::Library); }

}  // namespace diagpkt::umts

namespace diagpkt::cdma {

TDiagRequest GetModemSubService() { return shortRequest(kCmdStatus, 0, TDiagCheck::Status); }
TDiagRequest GetModemStatus() { return shortRequest(kCmdStatus, 1, TDiagCheck::Status); }
TDiagRequest GetBatteryInfo() { return shortRequest(kCmdStatus, 11, TDiagCheck::Status); }

TDiagRequest CardRefresh()
{
    TDiagRequest request = shortRequest(kCmdStatus, 17, TDiagCheck::Status);
    // Replaces the default answer buffer size with kCdmaCardRefreshCapacity.
    request.responseCapacity = kCdmaCardRefreshCapacity;
    return request;
}

TDiagRequest GetRUIMStatus() { return shortRequest(kCmdCard, 0, TDiagCheck::Library); }
TDiagRequest RUIMVerify(std::string_view pin) { return pinRequest(1, pin); }
TDiagRequest RUIMUnblock(std::string_view puk, std::string_view newPin) { return unblockRequest(puk, newPin); }

}  // namespace diagpkt::cdma

namespace diagpkt {

std::optional<std::string> networkName(const TUMTSStatus &status)
{
    // The name is used only when its stated length is between 1 and the field size. It is taken as
    // exactly that many bytes, not read up to a zero.
    const std::uint8_t length = status.networkNameLength;
    if (length < 1 || length > sizeof(status.networkName))
        return std::nullopt;
    return std::string(status.networkName, length);
}

std::string ownNumberText(const TOwnNumber &own)
{
    // A leading '+' is added for the international address type: digits "4912" give "+4912".
    std::string text = own.typeOfAddress == kInternationalNumber ? "+" : "";
    return text + textUpToZero(own.number, sizeof(own.number));
}

std::string centerNumberText(const TSMSCenter &center)
{
    std::string text = center.typeOfAddress == kInternationalNumber ? "+" : "";
    return text + textUpToZero(center.digits, sizeof(center.digits));
}

void setCenterNumber(TSMSCenter &center, std::string_view number)
{
    // A leading '+' selects the international type and is dropped: "+4912345" stores "4912345"
    // with digitCount 7. The digits are cut to the field size and the rest zeroed; a number that
    // fills the field has no closing zero.
    const bool international = !number.empty() && number.front() == '+';
    if (international)
        number.remove_prefix(1);
    number = number.substr(0, sizeof(center.digits));
    std::memset(center.digits, 0, sizeof(center.digits));
    std::memcpy(center.digits, number.data(), number.size());
    center.digitCount = static_cast<std::uint8_t>(number.size());
    center.typeOfAddress = international ? kInternationalNumber : kOtherNumber;
}

std::uint32_t entryCount(const TPLMNList &list)
{
    // The stated count is clamped to kMaxEntries, so callers looping up to it stay inside the
    // list.
    return std::min(list.count, TPLMNList::kMaxEntries);
}

namespace {

std::string digitsText(const std::uint8_t *digits, std::size_t count)
{
    std::string text;
    // Each digit value from 0 to 9 becomes its character; any other value becomes '?'.
    for (std::size_t i = 0; i < count; ++i)
        text += digits[i] <= 9 ? static_cast<char>('0' + digits[i]) : '?';
    return text;
}

}  // namespace

std::string mccText(const TPLMNEntry &entry) { return digitsText(entry.mcc, 3); }

std::string mncText(const TPLMNEntry &entry)
{
    // When the third MNC digit holds kNoThirdMNCDigit, only two digits are shown: mnc {0, 1,
    // kNoThirdMNCDigit} gives "01".
    return digitsText(entry.mnc, entry.mnc[2] == kNoThirdMNCDigit ? 2 : 3);
}

TPLMNSelect manualSelection(const TPLMNEntry &entry)
{
    // Starts zero-initialised and sets mode 1 with the entry's MCC, MNC and radio access.
    // automaticSelection leaves mode 0 and all network fields zero; both set constant2 to 2.
    TPLMNSelect select{};
    select.mode = 1;
    select.constant2 = 2;
    std::memcpy(select.mcc, entry.mcc, 3);
    std::memcpy(select.mnc, entry.mnc, 3);
    select.radioAccess = entry.radioAccess;
    return select;
}

TPLMNSelect automaticSelection()
{
    TPLMNSelect select{};
    select.constant2 = 2;
    return select;
}

TPDPContext makePDPContext(std::uint8_t pdpType, std::string_view apn)
{
    TPDPContext context{};
    context.constant1 = 1;
    context.pdpType = pdpType;
    // The APN is cut to the field size; the rest stays zero from the value-initialisation.
    apn = apn.substr(0, sizeof(context.apn));
    std::memcpy(context.apn, apn.data(), apn.size());
    return context;
}

Bytes entryName(const TPBEntry &entry)
{
    // nameLength is clamped to kNameSize, so a bad length cannot read past the name field.
    const std::size_t length = std::min<std::size_t>(entry.nameLength, TPBEntry::kNameSize);
    return Bytes(entry.name, entry.name + length);
}

std::string entryNumber(const TPBEntry &entry)
{
    const std::size_t length = std::min<std::size_t>(entry.numberLength, TPBEntry::kNumberSize);
    return textUpToZero(entry.number, length);
}

bool isUcs2Name(const TPBEntry &entry)
{
    const Bytes name = entryName(entry);
    // Any byte with the high bit set marks the name as UCS-2. Otherwise an even-length name with a
    // byte below 0x20 at an even index does: {0x00, 0x41} is UCS-2, "AB" is not, and no odd-length
    // name without high bits is.
    if (std::any_of(name.begin(), name.end(), [](std::uint8_t b) { return (b & 0x80) != 0; }))
        return true;
    if (name.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < name.size(); i += 2)
        if (name[i] < 0x20)
            return true;
    return false;
}

int sendStateResult(const TDiagResponse &response)
{
    // Returns 2 on a library failure or a nonzero transfer code, 1 when the exchange did not pass
    // or the state is not 1, and 0 only for state 1 with code 0.
    if (!libraryOk(response.helmStatus))
        return 2;
    const auto state = payloadAs<TSMSTransferState>(response.view());
    if (!response.passed || state.state != 1)
        return 1;
    return state.code == 0 ? 0 : 2;
}

int deliveryStateResult(const TDiagResponse &response)
{
    if (!libraryOk(response.helmStatus))
        return 2;
    const auto state = payloadAs<TSMSTransferState>(response.view());
    // Same as sendStateResult, except that a nonzero code with state 1 gives 1, not 2.
    return response.passed && state.state == 1 && state.code == 0 ? 0 : 1;
}

}  // namespace diagpkt

}  // namespace tessaro
