/*
 * Answers the binary requests of a vendor diagnostic protocol from a scriptable VendorState.
 * handle() takes the mutex and rejects requests under three bytes. It then uses up any matching
 * fault rule, looks up a route by code, sub-command and the personality's port, and requires the
 * exact request length. The route's answer function reads or changes the state, and its Reply
 * becomes a five-byte header echoing the request, plus the payload. Tests read and change the same
 * state through state(), update() and injectMessage(), all under the same mutex.
 */
#include "VendorModem.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace modemsim {

// Exhausted PIN tries are checked first, so a card with a disabled PIN still reports 4 once its
// tries are used up.
std::uint8_t Card::pinState() const
{
    if (pinTries <= 0)
        return 4;
    if (!pinEnabled)
        return 1;
    return pinGiven ? 3 : 2;
}

std::uint8_t Card::triesLeft() const
{
    // A card in state 4 reports its PUK tries, any other its PIN tries, with negatives clamped to
    // 0; pinTries 0 and pukTries 10 give 10.
    return static_cast<std::uint8_t>(std::max(0, pinState() == 4 ? pukTries : pinTries));
}

namespace {

// These leading bytes open error responses: kBadCommand for unrouted requests, kBadLength for
// wrong sizes.
constexpr std::uint8_t kBadCommand = 0x13;
constexpr std::uint8_t kBadLength = 0x15;
// Length of every request marked kLong in the route table.
constexpr std::size_t kLong = 684;
constexpr std::uint16_t kPhonebookSelector = 0xFF01;
constexpr std::uint32_t kIncomingStore = 3;
// injectMessage only uses store indices 0 to 254.
constexpr std::uint32_t kStoreSlots = 255;
constexpr std::size_t kPartLength = 358;
// Number of request bytes, from offset 3, kept for each sent message.
constexpr std::size_t kSendLength = 344;

// Little-endian reads that give 0 past the end of the request.
struct Request {
    // Holds a reference to the request bytes, so a Request must not outlive them.
    const Bytes &bytes;

    // Reads past the end give 0, so a short request reads as zero-filled; {207, 5, 0} gives code
    // 207 and sub 5.
    std::uint8_t u8(std::size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | (static_cast<std::uint32_t>(u16(at + 2)) << 16); }
    std::uint8_t code() const { return u8(0); }
    std::uint16_t sub() const { return u16(1); }
    // Always returns exactly length bytes, padded with zeros.
    Bytes slice(std::size_t at, std::size_t length) const
    {
        Bytes out(length, 0);
        for (std::size_t i = 0; i < length; ++i)
            out[i] = u8(at + i);
        return out;
    }
    // Characters up to the first 0 (text fields) or 0xFF (PIN fields).
    std::string text(std::size_t at, std::size_t length, std::uint8_t end = 0) const
    {
        std::string out;
        for (std::size_t i = 0; i < length && u8(at + i) != end; ++i)
            out += static_cast<char>(u8(at + i));
        return out;
    }
    // Eight bytes, ending early at 0xFF; "1234" followed by 0xFF gives "1234".
    std::string pinField(std::size_t at) const { return text(at, 8, 0xFF); }
};

// A payload under construction, zero-filled to its size.
struct Payload {
    Bytes bytes;
    explicit Payload(std::size_t size) : bytes(size, 0) {}
    // Uses at(), so a write past the payload's size throws std::out_of_range.
    void u8(std::size_t at, std::uint8_t v) { bytes.at(at) = v; }
    void u16(std::size_t at, std::uint16_t v)
    {
        u8(at, static_cast<std::uint8_t>(v));
        u8(at + 1, static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::size_t at, std::uint32_t v)
    {
        u16(at, static_cast<std::uint16_t>(v));
        u16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    void text(std::size_t at, const std::string &s, std::size_t size)
    {
        // Copies at most size bytes and adds no terminator; the bytes after the text stay zero
        // from construction.
        std::memcpy(bytes.data() + at, s.data(), std::min(s.size(), size));
    }
};

// An Ok reply becomes status 0 with its payload, and a refused one becomes status 1 with no
// payload.
struct Reply {
    enum class Kind { Ok, Refused } kind = Kind::Ok;
    Bytes payload;
};
Reply ok(Bytes payload = {}) { return {Reply::Kind::Ok, std::move(payload)}; }
Reply refused() { return {Reply::Kind::Refused, {}}; }

Bytes header(const Request &r, std::uint16_t status)
{
    // Code, the two sub bytes as received, then the status little-endian: five bytes.
    return {r.code(), r.u8(1), r.u8(2), static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(status >> 8)};
}

Bytes errorResponse(std::uint8_t errorCode, const Bytes &request)
{
    // The error code followed by the whole request as received.
    Bytes out{errorCode};
    out.insert(out.end(), request.begin(), request.end());
    return out;
}

// "+4912" gives digits "4912" with type 0x91; numbers without '+' get type 0x81, and setCentre
// restores the '+' from 0x91.
std::string numberDigits(const std::string &number) { return number.starts_with('+') ? number.substr(1) : number; }
std::uint8_t numberType(const std::string &number) { return number.starts_with('+') ? 0x91 : 0x81; }

// ---- card and PIN ------------------------------------------------------------------

Bytes pinResult(std::uint8_t sw1, std::uint8_t sw2, int tries)
{
    // Two status bytes and a tries count clamped at 0.
    return {sw1, sw2, static_cast<std::uint8_t>(std::max(0, tries))};
}

// Checks the PIN; on success runs `then`. Wrong codes count down and block.
template <class Then>
Reply verifyThen(Card &card, const std::string &pin, Then then)
{
    // A blocked card answers 0x98 0x40 without counting down. A wrong PIN takes one try: three
    // tries and a wrong code give 0x63 0xC2 with 2 left, and reaching 0 gives the blocked answer.
    // The right PIN restores all tries and marks the PIN given before `then` runs.
    if (!card.usable())
        return refused();
    if (card.pinTries <= 0)
        return ok(pinResult(0x98, 0x40, 0));
    if (pin != card.pin) {
        --card.pinTries;
        if (card.pinTries == 0)
            return ok(pinResult(0x98, 0x40, 0));
        return ok(pinResult(0x63, static_cast<std::uint8_t>(0xC0 | card.pinTries), card.pinTries));
    }
    card.pinTries = Card::kPinTries;
    card.pinGiven = true;
    then();
    return ok(pinResult(0x90, 0x00, card.pinTries));
}

// A scripted answer for the next PIN request, if there is one.
std::optional<Reply> scriptedPinAnswer(VendorState &s, const Request &r)
{
    // Each PIN request's code is recorded, scripted or not. Scripted answers are used first in,
    // first out, and they bypass the card entirely, leaving tries and PIN unchanged.
    s.pinCodesReceived.push_back(r.pinField(3));
    if (s.scriptedPinAnswers.empty())
        return std::nullopt;
    const PinAnswer a = s.scriptedPinAnswers.front();
    s.scriptedPinAnswers.erase(s.scriptedPinAnswers.begin());
    return ok({a.sw1, a.sw2, a.triesLeft});
}

Reply pinVerify(VendorState &s, const Request &r)
{
    return verifyThen(s.card, r.pinField(3), [] {});
}

Reply pinChange(VendorState &s, const Request &r)
{
    // The new PIN is read from offset 11 but stored only if the old PIN at offset 3 is right.
    const std::string newPin = r.pinField(11);
    return verifyThen(s.card, r.pinField(3), [&] { s.card.pin = newPin; });
}

Reply pinDisable(VendorState &s, const Request &r)
{
    return verifyThen(s.card, r.pinField(3), [&] { s.card.pinEnabled = false; });
}

Reply pinEnable(VendorState &s, const Request &r)
{
    return verifyThen(s.card, r.pinField(3), [&] { s.card.pinEnabled = true; });
}

// The PUK is read from offset 3 and the new PIN from offset 11. The low nibble carries at most 15
// tries: ten tries and a wrong PUK give 0x63 0xC9. Success resets both counters and sets the new
// PIN as given.
Reply pinUnblock(VendorState &s, const Request &r)
{
    Card &card = s.card;
    if (!card.usable())
        return refused();
    if (card.pukTries <= 0)
        return ok(pinResult(0x98, 0x40, 0));
    if (r.pinField(3) != card.puk) {
        --card.pukTries;
        if (card.pukTries == 0)
            return ok(pinResult(0x98, 0x40, 0));
        return ok(pinResult(0x63, static_cast<std::uint8_t>(0xC0 | std::min(card.pukTries, 15)), card.pukTries));
    }
    card.pin = r.pinField(11);
    card.pinTries = Card::kPinTries;
    card.pukTries = Card::kPukTries;
    card.pinGiven = true;
    return ok(pinResult(0x90, 0x00, card.pinTries));
}

Reply ruimStatus(VendorState &s, const Request &)
{
    const bool usable = s.card.usable();
    // The PIN state and tries bytes are zero for a card that is not usable.
    return ok({0, s.card.state, static_cast<std::uint8_t>(usable ? s.card.pinState() : 0),
               static_cast<std::uint8_t>(usable ? s.card.triesLeft() : 0)});
}

Reply cardStatus(VendorState &s, const Request &) { return ok({s.card.state}); }
Reply pinStatus(VendorState &s, const Request &) { return ok({s.card.usable() ? s.card.pinState() : std::uint8_t{0}}); }
Reply pinRetries(VendorState &s, const Request &)
{
    // A scripted retries byte overrides the card's own count.
    if (s.retriesAnswer)
        return ok({*s.retriesAnswer});
    return ok({s.card.usable() ? s.card.triesLeft() : std::uint8_t{0}});
}

Reply getCentre(VendorState &s, const Request &)
{
    // For "+4912345": digit count 7 at byte 0, 0x91 at byte 2, and the digits from byte 4, at most
    // 32.
    Payload p(36);
    const std::string digits = numberDigits(s.serviceCentre);
    p.u8(0, static_cast<std::uint8_t>(std::min<std::size_t>(digits.size(), 32)));
    p.u8(2, numberType(s.serviceCentre));
    p.text(4, digits, 32);
    return ok(p.bytes);
}

Reply setCentre(VendorState &s, const Request &r)
{
    // Only the two known number types are accepted. The digit count at offset 3 is capped at 32,
    // and the digits start at offset 7.
    const std::uint8_t type = r.u8(5);
    if (type != 0x91 && type != 0x81)
        return refused();
    s.serviceCentre = (type == 0x91 ? "+" : "") + r.text(7, std::min<std::size_t>(r.u8(3), 32));
    return ok();
}

// ---- status, network, PDP --------------------------------------------------------------

Reply probeCdma(VendorState &s, const Request &)
{
    Payload p(16);
    // Payload byte 6 follows the five-byte header, which puts it at response offset 11.
    p.u8(6, s.cdmaProbeMark);  // response offset 11
    return ok(p.bytes);
}

Reply umtsStatus(VendorState &s, const Request &)
{
    Payload p(56);
    p.u8(0, s.systemMode);
    // Counts stored messages not yet marked read by setSmsStatus.
    const auto unread = std::count_if(s.incoming.begin(), s.incoming.end(),
                                      [](const auto &m) { return !m.second.read; });
    p.u16(7, static_cast<std::uint16_t>(unread));
    p.u8(11, s.serviceStatus);
    p.text(21, s.networkName, 16);
    // A scripted length byte is used if one is set, even if it does not match the name; otherwise
    // the name's length, capped at 16.
    p.u8(38, s.networkNameLength.value_or(static_cast<std::uint8_t>(std::min<std::size_t>(s.networkName.size(), 16))));
    p.u32(52, s.signal);
    return ok(p.bytes);
}

Reply cdmaStatus(VendorState &s, const Request &)
{
    Payload p(17);
    p.u8(0, s.systemMode);
    p.u8(4, s.inService ? 1 : 0);
    // The signal is stored as 32 bits but only its low byte is sent here.
    p.u8(10, static_cast<std::uint8_t>(s.signal));
    p.u8(11, s.subMode);
    return ok(p.bytes);
}

Reply serviceOptions(VendorState &s, const Request &)
{
    Payload p(6);
    p.u8(0, s.ruimPresent ? 0x10 : 0);
    return ok(p.bytes);
}

Reply battery(VendorState &s, const Request &)
{
    // Power source, reading, then five thresholds, each 16-bit: 2 + 2 + 5 × 2 = 14 bytes.
    Payload p(14);
    p.u16(0, s.powerSource);
    p.u16(2, s.batteryReading);
    for (std::size_t i = 0; i < 5; ++i)
        p.u16(4 + 2 * i, s.batteryThresholds[i]);
    return ok(p.bytes);
}

Reply accept(VendorState &, const Request &) { return ok(); }

Reply cardRefresh(VendorState &s, const Request &)
{
    ++s.cardRefreshes;
    return ok();
}

Reply umtsCardRefresh(VendorState &s, const Request &r)
{
    // This sub-command's four-byte form needs byte 3 equal to 2.
    if (r.u8(3) != 2)
        return refused();
    return cardRefresh(s, r);
}

Reply ownNumber(VendorState &s, const Request &)
{
    Payload p(37);
    p.text(0, numberDigits(s.ownNumber), 35);
    p.u8(36, numberType(s.ownNumber));
    return ok(p.bytes);
}

bool knownMode(std::uint8_t mode) { return mode == 19 || mode == 14 || mode == 13; }

Reply setModePreference(VendorState &s, const Request &r)
{
    // The mode at offset 3 must be one of knownMode's values, and the order at offset 4 must be 1
    // or 2.
    const std::uint8_t mode = r.u8(3), order = r.u8(4);
    if (!knownMode(mode) || (order != 1 && order != 2))
        return refused();
    s.modePreference = mode;
    s.modeOrder = order;
    return ok();
}

Reply startSearch(VendorState &s, const Request &r)
{
    if (!knownMode(r.u8(3)))
        return refused();
    s.searchMode = r.u8(3);
    s.searchStarted = true;
    // A new search restarts the poll count that searchState compares.
    s.searchPolls = 0;
    return ok();
}

Reply searchState(VendorState &s, const Request &)
{
    // With searchPollsToFinish 2, the first poll answers 0 and the second 1; a negative target
    // never finishes, and nothing finishes before startSearch.
    if (s.searchStarted)
        ++s.searchPolls;
    const bool finished =
        s.searchStarted && s.searchPollsToFinish >= 0 && s.searchPolls >= s.searchPollsToFinish;
    return ok({static_cast<std::uint8_t>(finished ? 1 : 0)});
}

Reply plmnList(VendorState &s, const Request &)
{
    // 324 = 4 + 40 × 8: a 32-bit count, then up to 40 eight-byte entries of state, three MCC
    // bytes, three MNC bytes and radio access.
    Payload p(324);
    const std::size_t count = std::min<std::size_t>(s.plmns.size(), 40);
    p.u32(0, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const PlmnEntry &e = s.plmns[i];
        const std::size_t at = 4 + 8 * i;
        p.u8(at, e.state);
        for (std::size_t d = 0; d < 3; ++d) {
            p.u8(at + 1 + d, e.mcc[d]);
            p.u8(at + 4 + d, e.mnc[d]);
        }
        p.u8(at + 7, e.radioAccess);
    }
    return ok(p.bytes);
}

Reply selectPlmn(VendorState &s, const Request &r)
{
    // Nine bytes from offset 3, with byte 1 required to be 2. A first byte of 1 must match a
    // listed entry, not in state 3, on MCC (bytes 2–4), MNC (5–7) and radio access (8). A first
    // byte of 0 is taken unchecked, and any other value is refused.
    const Bytes select = r.slice(3, 9);
    if (select[1] != 2)
        return refused();
    if (select[0] == 1) {
        const bool listed = std::any_of(s.plmns.begin(), s.plmns.end(), [&](const PlmnEntry &e) {
            return e.state != 3 && std::equal(e.mcc.begin(), e.mcc.end(), select.begin() + 2) &&
                   std::equal(e.mnc.begin(), e.mnc.end(), select.begin() + 5) && e.radioAccess == select[8];
        });
        if (!listed)
            return refused();
    } else if (select[0] != 0) {
        return refused();
    }
    std::copy(select.begin(), select.end(), s.lastSelection.begin());
    s.selectionPending = true;
    s.selectionPolls = 0;
    return ok();
}

Reply selectionState(VendorState &s, const Request &)
{
    if (!s.selectionPending)
        return refused();
    ++s.selectionPolls;
    // Refused until the poll count reaches selectionConfirmPolls; a negative target never
    // confirms.
    if (s.selectionConfirmPolls < 0 || s.selectionPolls < s.selectionConfirmPolls)
        return refused();
    return ok();
}

Reply pdpContexts(VendorState &s, const Request &)
{
    // A single context: count 1, then the type and an APN of up to 101 bytes.
    Payload p(1680);
    p.u8(0, 1);
    p.u8(1, s.pdpType);
    p.text(2, s.apn, 101);
    return ok(p.bytes);
}

Reply setPdpContext(VendorState &s, const Request &r)
{
    // Only context 1 with a type of 0 or 1 is stored.
    if (r.u8(3) != 1 || r.u8(4) > 1)
        return refused();
    s.pdpType = r.u8(4);
    s.apn = r.text(5, 101);
    return ok();
}

// ---- messages --------------------------------------------------------------------------------

StoredMessage *storedAt(VendorState &s, const Request &r)
{
    // The store id at offset 7 must be kIncomingStore, and the index at offset 3 must hold a
    // message.
    if (r.u32(7) != kIncomingStore)
        return nullptr;
    auto found = s.incoming.find(r.u32(3));
    return found == s.incoming.end() ? nullptr : &found->second;
}

Reply sendSms(VendorState &s, const Request &r)
{
    if (s.refuseSend)
        return refused();
    // Recorded before any outcome is applied. With no scripted outcome left, sendState keeps its
    // previous value; both poll counters restart for the new message.
    s.sentMessages.push_back(r.slice(3, kSendLength));
    if (!s.sendOutcomes.empty()) {
        s.sendState = s.sendOutcomes.front();
        s.sendOutcomes.erase(s.sendOutcomes.begin());
    }
    s.sendPolls = 0;
    s.deliveryPolls = 0;
    return ok();
}

Reply deleteSms(VendorState &s, const Request &r)
{
    if (!storedAt(s, r))
        return refused();
    s.incoming.erase(r.u32(3));
    return ok();
}

Reply setSmsStatus(VendorState &s, const Request &r)
{
    StoredMessage *message = storedAt(s, r);
    // Only status value 1 at offset 11 is accepted, and it marks the message read.
    if (!message || r.u32(11) != 1)
        return refused();
    message->read = true;
    return ok();
}

Reply smsData(VendorState &s, const Request &r)
{
    StoredMessage *message = storedAt(s, r);
    if (!message)
        return refused();
    Payload p(kPartLength);
    std::copy_n(message->part.begin(), std::min(message->part.size(), kPartLength), p.bytes.begin());
    // 354 + 4 = 358 = kPartLength, so the index overwrites the last four bytes copied from the
    // part.
    p.u32(354, r.u32(3));  // the store index travels with the part
    return ok(p.bytes);
}

Bytes transferState(const TransferState &t)
{
    return {t.state, static_cast<std::uint8_t>(t.code), static_cast<std::uint8_t>(t.code >> 8)};
}

// Answers an all-zero state pendingPolls times, then the final state; with pendingPolls 2, the
// third poll and each later one gets the final answer.
Bytes pendingOr(int &polls, int pendingPolls, const TransferState &final)
{
    if (polls < pendingPolls) {
        ++polls;
        return transferState(TransferState{0, 0});
    }
    return transferState(final);
}

Reply sendState(VendorState &s, const Request &)
{
    return ok(pendingOr(s.sendPolls, s.sendPendingPolls, s.sendState));
}

Reply deliveryState(VendorState &s, const Request &)
{
    return ok(pendingOr(s.deliveryPolls, s.deliveryPendingPolls, s.deliveryState));
}
Reply smsReady(VendorState &s, const Request &) { return ok({static_cast<std::uint8_t>(s.smsReady ? 1 : 0)}); }

Reply centreText(VendorState &s, const Request &r)
{
    s.centreTexts.push_back(r.slice(3, 39));
    return ok();
}

Reply smsList(VendorState &s, const Request &r)
{
    if (r.u32(3) != kIncomingStore)
        return refused();
    Payload p(20);
    // The number of stored messages, at offset 8 of the 20-byte payload.
    p.u32(8, static_cast<std::uint32_t>(s.incoming.size()));
    return ok(p.bytes);
}

// ---- SIM phonebook ----------------------------------------------------------------------------

Bytes entryBytes(const PhonebookEntry &e)
{
    // Id at 1, number length and up to 32 digits at 5 and 6, name length at 38, up to 65 name
    // bytes from 39 (39 + 65 = 104), and the number type at 104.
    Payload p(106);
    p.u32(1, e.id);
    p.u8(5, static_cast<std::uint8_t>(std::min<std::size_t>(e.number.size(), 32)));
    p.text(6, e.number, 32);
    const std::size_t nameLength = std::min<std::size_t>(e.name.size(), 65);
    p.u8(38, static_cast<std::uint8_t>(nameLength));
    std::copy_n(e.name.begin(), nameLength, p.bytes.begin() + 39);
    p.u8(104, e.numberType);
    return p.bytes;
}

Reply phonebookInit(VendorState &s, const Request &r)
{
    if (r.u8(3) != 1 || r.u16(4) != kPhonebookSelector || !s.phonebookReady)
        return refused();
    // Starts reading from the first entry again and reports capacity, used entries and name room.
    s.phonebookCursor = 0;
    Payload p(6);
    p.u16(0, s.phonebookCapacity);
    p.u16(2, static_cast<std::uint16_t>(s.phonebook.size()));
    p.u16(4, s.phonebookNameLength);
    return ok(p.bytes);
}

// The program sends a name as two bytes a character, high byte first, and
// marks it in the byte after the name: 9 for the default alphabet, which the
// card keeps one byte a character, 4 for UCS-2, which the card keeps as the
// pairs behind its one-byte coding mark. Other values are taken as they come.
std::optional<Bytes> cardName(const Bytes &name, std::uint8_t mark, std::size_t room)
{
    constexpr std::uint8_t kDefaultAlphabet = 9, kUCS2 = 4;
    // Each pair must be 0x00 followed by a byte up to 0x7F, so 00 41 00 42 becomes 41 42. An odd
    // length, or more characters than room, is refused.
    if (mark == kDefaultAlphabet) {
        Bytes narrow;
        for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
            if (name[i] != 0 || name[i + 1] > 0x7F)
                return std::nullopt;
            narrow.push_back(name[i + 1]);
        }
        if (name.size() % 2 != 0 || narrow.size() > room)
            return std::nullopt;
        return narrow;
    }
    // UCS-2 must come in pairs and must leave a byte for the card's coding mark.
    if (mark == kUCS2 && (name.size() % 2 != 0 || name.size() + 1 > room))
        return std::nullopt;
    if (name.size() > room)
        return std::nullopt;
    return name;
}

Reply phonebookWrite(VendorState &s, const Request &r)
{
    const std::uint32_t id = r.u32(4);
    // Id at 4 must be from 1 to capacity, number length at 8 with the digits at 9, name length at
    // 41 with the name at 42, and the coding mark at 107 (42 + 65).
    const std::uint8_t numberLength = r.u8(8), nameLength = r.u8(41);
    if (r.u8(3) != 1 || id == 0 || id > s.phonebookCapacity || numberLength > 32 || nameLength > 65)
        return refused();
    const auto name = cardName(r.slice(42, nameLength), r.u8(107), s.phonebookNameLength);
    if (!name)
        return refused();
    const std::uint8_t mark = r.u8(107);
    const std::uint8_t numberType = mark == 4 || mark == 9 ? 129 : mark;  // a marked name: the card's default type
    PhonebookEntry entry{id, r.text(9, numberLength), *name, numberType};
    // A write to an id already present replaces that entry in place; otherwise the entry is
    // appended, so reads return entries in write order.
    auto same = std::find_if(s.phonebook.begin(), s.phonebook.end(), [id](const auto &e) { return e.id == id; });
    if (same != s.phonebook.end())
        *same = std::move(entry);
    else
        s.phonebook.push_back(std::move(entry));
    return ok();
}

Reply phonebookRead(VendorState &s, const Request &r)
{
    const std::size_t wanted = r.u8(5);
    // A request past the end is refused without moving the cursor. An unreadable entry refuses the
    // request after the cursor has passed it, so the next read continues after it.
    if (r.u16(3) != kPhonebookSelector || wanted == 0 || s.phonebookCursor + wanted > s.phonebook.size())
        return refused();
    Bytes payload;
    for (std::size_t i = 0; i < wanted; ++i) {
        const PhonebookEntry &next = s.phonebook[s.phonebookCursor++];
        if (next.unreadable)
            return refused();
        const Bytes entry = entryBytes(next);
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    return ok(payload);
}

Reply phonebookDelete(VendorState &s, const Request &r)
{
    const std::uint32_t id = r.u32(4);
    auto found = std::find_if(s.phonebook.begin(), s.phonebook.end(), [id](const auto &e) { return e.id == id; });
    // Refused when no entry has the id, or when byte 3 is not 1.
    if (r.u8(3) != 1 || found == s.phonebook.end())
        return refused();
    s.phonebook.erase(found);
    return ok();
}

// ---- the request table --------------------------------------------------------------------------

enum PortMask : unsigned { kCdmaPort = 1, kWcdmaPort = 2, kBothPorts = 3 };

// length is the exact request size the route accepts; ports is a mask of the personalities that
// know it.
struct Route {
    std::uint8_t code;
    std::uint16_t sub;
    unsigned ports;
    std::size_t length;
    Reply (*answer)(VendorState &, const Request &);
};

// findRoute takes the first match, so a code and sub-command may appear twice with different
// ports, as 207/1 and 207/17 do.
constexpr Route kRoutes[] = {
    {207, 0, kCdmaPort, 3, serviceOptions},
    {207, 1, kCdmaPort, 3, cdmaStatus},
    {207, 1, kWcdmaPort, 3, umtsStatus},
    {207, 7, kWcdmaPort, 3, ownNumber},
    {207, 10, kBothPorts, 3, probeCdma},
    {207, 11, kCdmaPort, 3, battery},
    {207, 13, kWcdmaPort, kLong, selectPlmn},
    {207, 14, kWcdmaPort, kLong, startSearch},
    {207, 15, kWcdmaPort, 3, searchState},
    {207, 16, kWcdmaPort, 3, plmnList},
    {207, 17, kCdmaPort, 3, cardRefresh},
    {207, 17, kWcdmaPort, 4, umtsCardRefresh},
    {207, 24, kWcdmaPort, 3, accept},
    {207, 25, kWcdmaPort, 3, selectionState},
    {207, 26, kWcdmaPort, 3, pdpContexts},
    {207, 27, kWcdmaPort, kLong, setPdpContext},
    {207, 31, kWcdmaPort, 3, accept},
    {207, 32, kWcdmaPort, kLong, setModePreference},

    {208, 0, kWcdmaPort, kLong, sendSms},
    {208, 2, kWcdmaPort, kLong, deleteSms},
    {208, 5, kWcdmaPort, kLong, setSmsStatus},
    {208, 6, kWcdmaPort, kLong, smsData},
    {208, 7, kWcdmaPort, 3, sendState},
    {208, 8, kWcdmaPort, 3, smsReady},
    {208, 9, kWcdmaPort, 42, centreText},
    {208, 13, kWcdmaPort, kLong, smsList},
    {208, 14, kWcdmaPort, 3, deliveryState},

    {209, 0, kWcdmaPort, kLong, phonebookInit},
    {209, 1, kWcdmaPort, kLong, phonebookWrite},
    {209, 2, kWcdmaPort, kLong, phonebookRead},
    {209, 3, kWcdmaPort, kLong, phonebookDelete},

    {210, 0, kCdmaPort, 3, ruimStatus},
    {210, 1, kBothPorts, 11, pinVerify},
    {210, 2, kWcdmaPort, 19, pinChange},
    {210, 3, kWcdmaPort, 11, pinDisable},
    {210, 4, kWcdmaPort, 11, pinEnable},
    {210, 5, kBothPorts, kLong, pinUnblock},
    {210, 9, kWcdmaPort, 3, getCentre},
    {210, 10, kWcdmaPort, kLong, setCentre},
    {210, 14, kWcdmaPort, 3, cardStatus},
    {210, 15, kWcdmaPort, 3, pinStatus},
    {210, 16, kWcdmaPort, 3, pinRetries},
};

// Kept out of the table; handle picks it according to answersWcdmaProbe.
constexpr Route kWcdmaProbeRoute{207, 5, kBothPorts, 3, accept};

const Route *findRoute(Personality personality, std::uint8_t code, std::uint16_t sub)
{
    // The bitwise test lets a kBothPorts route match either personality.
    const unsigned port = personality == Personality::CdmaDiag ? kCdmaPort : kWcdmaPort;
    for (const Route &route : kRoutes)
        if (route.code == code && route.sub == sub && (route.ports & port))
            return &route;
    return nullptr;
}

// The first fault rule matching the request, used up by one.
std::optional<Fault> takeFault(VendorState &s, const Request &r)
{
    // Rules are tried in order, and unset code or sub match any request. A count of 0 is spent, a
    // negative count never runs out, and skip lets that many matching requests pass first: skip 1
    // with count 1 faults only the second match.
    for (FaultRule &rule : s.faults) {
        if (rule.count == 0 || (rule.code && *rule.code != r.code()) || (rule.sub && *rule.sub != r.sub()))
            continue;
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        if (rule.count > 0)
            --rule.count;
        return rule.fault;
    }
    return std::nullopt;
}

}  // namespace

Bytes makeIncomingPart(const IncomingPart &part)
{
    // Timestamp at 4, encoding at 8, sender length at 11, data length at 12, up to 36 sender bytes
    // from 50, up to 255 data bytes from 86 (86 + 255 = 341), then reference, part total and part
    // number at 341, 343 and 345.
    Payload p(kPartLength);
    p.u32(4, part.timestamp);
    p.u8(8, part.encoding);
    const std::size_t senderLength = std::min<std::size_t>(part.sender.size(), 36);
    const std::size_t dataLength = std::min<std::size_t>(part.data.size(), 255);
    p.u8(11, static_cast<std::uint8_t>(senderLength));
    p.u16(12, static_cast<std::uint16_t>(dataLength));
    p.text(50, part.sender, 36);
    std::copy_n(part.data.begin(), dataLength, p.bytes.begin() + 86);
    p.u16(341, part.reference);
    p.u16(343, part.partTotal);
    p.u16(345, part.partNumber);
    return p.bytes;
}

VendorModem::VendorModem(Personality personality)
{
    state_.personality = personality;
    // This personality gets its own probe mark and system mode and does not answer the wcdma
    // probe.
    if (personality == Personality::CdmaDiag) {
        state_.cdmaProbeMark = 0x9A;
        state_.answersWcdmaProbe = false;
        state_.systemMode = 2;
    }
}

std::vector<Answer> VendorModem::handle(const Bytes &request)
{
    std::lock_guard lock(mutex_);
    const Request r{request};
    // A request under three bytes has no code and sub to route, so it is answered before any fault
    // rule is used up.
    if (request.size() < 3)
        return {Answer::frame(errorResponse(kBadLength, request), state_.answerDelay)};

    // A fault is used up even for a request that would be refused later.
    const std::optional<Fault> fault = takeFault(state_, r);
    if (fault) {
        switch (*fault) {
        case Fault::NoAnswer:
            return {};
        case Fault::ErrorStatus:
            return {Answer::frame(header(r, 1), state_.answerDelay)};
        case Fault::BadCommand:
            return {Answer::frame(errorResponse(kBadCommand, request), state_.answerDelay)};
        case Fault::Garbage:
            return {Answer::raw({0x55, 0xAA, 0x01, 0x7E})};
        case Fault::DropPort:
            return {Answer::dropPort()};
        case Fault::WrongEcho:
        case Fault::CorruptCheck:
            break;  // answered below, then spoilt
        }
    }

    // 207/5 is both the wcdma probe and a start-up request of the UMTS side;
    // a port that does not carry that side does not know it.
    const Route *route = findRoute(state_.personality, r.code(), r.sub());
    if (r.code() == 207 && r.sub() == 5)
        route = state_.answersWcdmaProbe ? &kWcdmaProbeRoute : nullptr;
    if (!route)
        return {Answer::frame(errorResponse(kBadCommand, request), state_.answerDelay)};
    if (request.size() != route->length)
        return {Answer::frame(errorResponse(kBadLength, request), state_.answerDelay)};

    // Scripted PIN answers apply only after the route and length checks pass; on a WCDMA port,
    // {207, 1, 0} gives 5 header bytes plus a 56-byte payload.
    const bool pinRequest = r.code() == 210 && r.sub() >= 1 && r.sub() <= 5;
    std::optional<Reply> scripted;
    if (pinRequest)
        scripted = scriptedPinAnswer(state_, r);
    const Reply reply = scripted ? *scripted : route->answer(state_, r);
    Bytes response = header(r, reply.kind == Reply::Kind::Ok ? 0 : 1);
    response.insert(response.end(), reply.payload.begin(), reply.payload.end());

    if (fault == Fault::WrongEcho)
        response[1] = static_cast<std::uint8_t>(response[1] + 1);
    if (fault == Fault::CorruptCheck)
        return {Answer::corruptFrame(std::move(response))};
    return {Answer::frame(std::move(response), state_.answerDelay)};
}

FrameHandler VendorModem::handler()
{
    // The handler captures this, so the VendorModem must outlive it.
    return [this](const Bytes &request) { return handle(request); };
}

VendorState VendorModem::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void VendorModem::update(const std::function<void(VendorState &)> &change)
{
    std::lock_guard lock(mutex_);
    // change runs under the non-recursive mutex, so it must not call back into this modem.
    change(state_);
}

std::optional<std::uint32_t> VendorModem::injectMessage(Bytes part, std::optional<std::uint32_t> index)
{
    std::lock_guard lock(mutex_);
    if (!index) {
        // Without an index, the lowest free slot is used; with 255 messages stored there is none
        // and nullopt is returned.
        for (std::uint32_t slot = 0; slot < kStoreSlots && !index; ++slot)
            if (!state_.incoming.contains(slot))
                index = slot;
    }
    if (!index || *index >= kStoreSlots)
        return std::nullopt;
    // An explicit index replaces any message already there, and the stored message starts unread.
    state_.incoming[*index] = StoredMessage{std::move(part), false};
    return index;
}

}  // namespace modemsim
