#pragma once

// The requests windows queue on the UMTS controller and the results it sends
// back, as records.
//
// Each request is one record type naming its kind of operation (message,
// phonebook or settings) and its code within that kind, and carrying its
// data; a queued request holds one of them and its request id. Each result
// (message 1351, UM_UMTS_RESULT) is a TUMTSResult whose address travels as
// wParam, valid only while the send lasts: it names the request it answers,
// so a result of a request its caller gave up can never be taken for the
// answer to a later one.

#include "uCardOps.h"
#include "uDiagpkt.h"

#include <array>
#include <cstdint>
#include <variant>

namespace tessaro {

// Numbers every queued request; unique for the whole run, never 0.
using TRequestId = std::uint64_t;
inline constexpr TRequestId kNoRequest = 0;

// Kinds of queued operations.
enum TOperationKind : std::uint8_t {
    okNone = 0,
    okMessage = 10,
    okPhonebook = 11,
    okSettings = 12,
};

// What a result answers (its code in message 1351).
enum TUMTSResultCode : std::intptr_t {
    urPartSent = 1,           // 1 sent, 0 refused
    urSendState = 2,          // a TSMSSendState
    urServiceCentre = 3,      // always 0
    urSimPhonebookRead = 6,   // always 0
    urSimEntryWritten = 7,    // 1 written, 0 failed
    urSimEntryDeleted = 8,    // 1 deleted, 0 failed
    urModePreference = 11,    // 1 ok, 0 failed
    urSearchStarted = 12,     // 1 ok, 0 failed
    urSearchFinished = 13,    // 1 finished, 0 given up
    urNetworkList = 14,       // 1 read, 0 failed
    urNetworkSelected = 17,   // 1 confirmed, 0 failed
    urPINVerified = 19,       // 1 ok, 0 failed
    urPINChanged = 20,        // 1 ok, 0 failed
    urPINEnabled = 21,        // 1 on, 0 failed
    urPINDisabled = 22,       // 1 off, 0 failed
    urPINState = 23,          // a TPINState
    urDeliveryState = 24,     // a TSMSDeliveryState
};

// The modem's answer to a send-state poll.
enum class TSMSSendState : std::uint8_t { Sent = 0, Pending = 1, NoAnswer = 2 };
// The modem's answer to a delivery poll.
enum class TSMSDeliveryState : std::uint8_t { Delivered = 0, Pending = 1, Failed = 2 };
// The card's PIN state (0 when it could not be read).
enum class TPINState : std::uint8_t { Unknown = 0, CheckOff = 1, Required = 2, Given = 3, PUKRequired = 4 };

namespace umtsrequest {

// ---- settings: network, mode and PDP (uNetworkOps) ----------------------------

struct SetModePreference {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 1;
    TModePreference preference{};  // sent as it is
};
struct StartNetworkSearch {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 2;
    std::uint8_t mode = 0;  // the mode value of the connection type
};
// Polls until the search ends, while the waiting dialog shows.
struct WaitForNetworkSearch {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 3;
};
struct ReadNetworkList {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 4;
};
// Into the controller's copy of the contexts; no result.
struct ReadPDPContexts {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 5;
};
// No result.
struct WritePDPContext {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 6;
    TPDPContext context{};
};
struct SelectNetwork {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 7;
    TPLMNSelect selection{};
};

// ---- settings: PIN (uCardOps); the codes are wiped when the request goes -----

struct VerifyPIN {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 10;
    TSecretText pin;
};
struct ChangePIN {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 11;
    TSecretText oldPIN;
    TSecretText newPIN;
};
struct EnablePIN {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 12;
    TSecretText pin;
};
struct DisablePIN {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 13;
    TSecretText pin;
};
struct ReadPINState {
    static constexpr std::uint8_t kKind = okSettings;
    static constexpr std::uint16_t kCode = 14;
};

// ---- messages (uMessageOps) -------------------------------------------------------

// The part to send: the first 344 bytes of its tSendSMS.
struct SendMessagePart {
    static constexpr std::uint8_t kKind = okMessage;
    static constexpr std::uint16_t kCode = 6;
    std::array<std::uint8_t, diagpkt::kSendAreaLength> part{};
};
struct PollSendState {
    static constexpr std::uint8_t kKind = okMessage;
    static constexpr std::uint16_t kCode = 7;
};
struct PollDeliveryState {
    static constexpr std::uint8_t kKind = okMessage;
    static constexpr std::uint16_t kCode = 8;
};
// Writes the controller's service-centre record, which the caller has set
// just before queueing this (a send queued meanwhile uses it too).
struct WriteServiceCentre {
    static constexpr std::uint8_t kKind = okMessage;
    static constexpr std::uint16_t kCode = 9;
};

// ---- SIM phonebook (uMessageOps) ----------------------------------------------------

// The information step, then (code 2, over the next cycles) the read.
struct ReadSimPhonebook {
    static constexpr std::uint8_t kKind = okPhonebook;
    static constexpr std::uint16_t kCode = 1;
};
struct WriteSimEntry {
    static constexpr std::uint8_t kKind = okPhonebook;
    static constexpr std::uint16_t kCode = 3;
    TPBEntry entry{};
};
struct DeleteSimEntry {
    static constexpr std::uint8_t kKind = okPhonebook;
    static constexpr std::uint16_t kCode = 4;
    std::uint32_t record = 0;  // the entry's location on the card
};

}  // namespace umtsrequest

// One request; std::monostate while no operation is current.
using TUMTSRequest = std::variant<std::monostate, umtsrequest::SetModePreference, umtsrequest::StartNetworkSearch,
                                  umtsrequest::WaitForNetworkSearch, umtsrequest::ReadNetworkList,
                                  umtsrequest::ReadPDPContexts, umtsrequest::WritePDPContext,
                                  umtsrequest::SelectNetwork, umtsrequest::VerifyPIN, umtsrequest::ChangePIN,
                                  umtsrequest::EnablePIN, umtsrequest::DisablePIN, umtsrequest::ReadPINState,
                                  umtsrequest::SendMessagePart, umtsrequest::PollSendState,
                                  umtsrequest::PollDeliveryState, umtsrequest::WriteServiceCentre,
                                  umtsrequest::ReadSimPhonebook, umtsrequest::WriteSimEntry,
                                  umtsrequest::DeleteSimEntry>;

// The kind and code of a request (okNone and 0 for none).
std::uint8_t KindOf(const TUMTSRequest &request);
std::uint16_t CodeOf(const TUMTSRequest &request);

// A result of the UMTS controller: what message 1351 carries.
struct TUMTSResult {
    TRequestId request = kNoRequest;  // the request it answers
    std::uint8_t kind = okNone;       // that request's kind
    std::intptr_t code = 0;           // a TUMTSResultCode
    std::intptr_t value = 0;
    // urNetworkList read: the list; urSimPhonebookRead: the entries read.
    const TPLMNList *networkList = nullptr;
    const TArGet_list_type *simEntries = nullptr;
};

}  // namespace tessaro
