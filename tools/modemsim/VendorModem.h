#pragma once

// A scriptable model of the modem's vendor request set (command codes 207
// status and network, 208 messages, 209 SIM phonebook, 210 card and PIN), as
// spoken on one diagnostic port. It answers from a state struct that tests
// change while the emulator's thread answers, so every access takes a lock.
//
// Request:  [code][sub-command, 16-bit LE][parameters]
// Response: [code][sub-command][status word, 16-bit LE, 0 = ok][payload]
// A request the port does not know gets the bad-command response 0x13
// followed by the request; one of the wrong length the bad-length response
// 0x15; one it knows but refuses the echoed header with status word 1.
//
// Two personalities: the CDMA diagnostic port (CDMA status, service options,
// battery, R-UIM) and the WCDMA diagnostic port (everything else). Each answers
// the discovery probes as the real ports do: the cdma probe 207/10 with its
// identity byte at response offset 11 (0x9A or 0xEF on a CDMA port), the wcdma
// probe 207/5 with status 0 only on a WCDMA port.
//
// This model keeps its own idea of the layouts on purpose; it shares no code
// with the program's request builders.

#include "Emulator.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace modemsim {

enum class Personality { CdmaDiag, WcdmaDiag };

// A SIM/USIM or R-UIM with its PIN and PUK.
struct Card {
    std::uint8_t state = 2;  // 0 none, 1 unusable, 2 and 3 present, 7 illegal
    bool pinEnabled = false;
    bool pinGiven = false;
    std::string pin = "1234";
    std::string puk = "12345678";
    int pinTries = 3;
    int pukTries = 10;

    static constexpr int kPinTries = 3;
    static constexpr int kPukTries = 10;
    bool usable() const { return state == 2 || state == 3; }
    // 1 PIN check disabled, 2 PIN required, 3 enabled and given, 4 PUK required.
    std::uint8_t pinState() const;
    // Tries left for the code now required.
    std::uint8_t triesLeft() const;
};

// The answer a card gives to a PIN request (210/1 to 210/5): status words
// and the tries-left byte.
struct PinAnswer {
    std::uint8_t sw1 = 0x90;
    std::uint8_t sw2 = 0x00;
    std::uint8_t triesLeft = 3;
};

struct PlmnEntry {
    std::uint8_t state = 1;  // 3 forbidden
    std::array<std::uint8_t, 3> mcc{};
    std::array<std::uint8_t, 3> mnc{};  // third digit 15: two-digit MNC
    std::uint8_t radioAccess = 2;       // 0 2G, 2 3G
};

struct PhonebookEntry {
    std::uint32_t id = 0;
    std::string number;
    std::vector<std::uint8_t> name;
    std::uint8_t numberType = 129;
    bool unreadable = false;  // its turn in a read is refused (the cursor moves on)
};

struct StoredMessage {
    Bytes part;  // 358-byte message part as it is delivered
    bool read = false;
};

// Answer of 208/7 and 208/14: state byte and 16-bit code.
struct TransferState {
    std::uint8_t state = 1;
    std::uint16_t code = 0;
};

enum class Fault {
    NoAnswer,      // the request is swallowed: the program times out
    ErrorStatus,   // echoed header with status word 1
    BadCommand,    // 0x13 response
    WrongEcho,     // the sub-command comes back changed
    CorruptCheck,  // the right answer with a broken check
    Garbage,       // stray bytes on the wire instead of an answer
    DropPort,      // the port vanishes, as on a modem reset
};

// A fault applied to matching requests (any code or sub when unset), for
// `count` requests or for ever when count is negative, once `skip` matching
// requests have been answered normally.
struct FaultRule {
    std::optional<std::uint8_t> code;
    std::optional<std::uint16_t> sub;
    Fault fault = Fault::NoAnswer;
    int count = -1;
    int skip = 0;
};

struct VendorState {
    Personality personality = Personality::WcdmaDiag;

    // Discovery probes.
    std::uint8_t cdmaProbeMark = 0x01;  // response byte 11 of 207/10
    bool answersWcdmaProbe = true;       // 207/5

    Card card;  // the USIM, or the R-UIM on the CDMA port
    // Answers the next PIN requests give instead of checking the code, one
    // each, in order; the card is left as it is.
    std::vector<PinAnswer> scriptedPinAnswers;
    // What the retries query (210/16) answers instead of the tries left.
    std::optional<std::uint8_t> retriesAnswer;
    // Codes of every PIN request (210/1 to 210/5), in order, as received.
    std::vector<std::string> pinCodesReceived;

    // 207/1, both ports.
    std::uint8_t systemMode = 5;
    std::uint32_t signal = 20;  // UMTS: whole word; CDMA: low byte
    // UMTS.
    std::uint8_t serviceStatus = 2;  // 0 none, 1 limited, 2 full, 3 limited regional
    std::string networkName = "Tessaro";
    std::optional<std::uint8_t> networkNameLength;  // sent instead of the name's length
    // CDMA.
    bool inService = true;
    std::uint8_t subMode = 0;
    bool ruimPresent = false;  // 207/0 bit 0x10
    std::uint16_t powerSource = 0;  // 1..3 external
    std::uint16_t batteryReading = 3900;
    std::array<std::uint16_t, 5> batteryThresholds{3500, 3600, 3700, 3800, 3950};

    std::string ownNumber = "+48600100200";
    std::string serviceCentre = "+48790998250";
    bool smsReady = true;

    std::uint8_t pdpType = 0;
    std::string apn = "internet";
    std::uint8_t modePreference = 19;
    std::uint8_t modeOrder = 2;

    // Network search: finished after this many state polls; negative: never.
    int searchPollsToFinish = 1;
    bool searchStarted = false;
    int searchPolls = 0;
    std::uint8_t searchMode = 0;
    std::vector<PlmnEntry> plmns;

    // Selection: confirmed at this state poll; negative: never.
    int selectionConfirmPolls = 1;
    bool selectionPending = false;
    int selectionPolls = 0;
    std::array<std::uint8_t, 9> lastSelection{};

    // Incoming message store (storage 3), by index 0..254.
    std::map<std::uint32_t, StoredMessage> incoming;
    // After each accepted send, 208/7 and 208/14 answer "pending" (state 0)
    // for this many polls, then the scripted final state.
    int sendPendingPolls = 1;
    int deliveryPendingPolls = 1;
    int sendPolls = 0;
    int deliveryPolls = 0;
    TransferState sendState;
    TransferState deliveryState;
    // Final send states of the next accepted sends, one each, in order; when
    // it runs out, sendState stays as the last one set it.
    std::vector<TransferState> sendOutcomes;
    bool refuseSend = false;
    std::vector<Bytes> sentMessages;  // the 344 bytes of each accepted send
    std::vector<Bytes> centreTexts;   // the 39 parameter bytes of each 208/9

    // SIM phonebook.
    bool phonebookReady = true;
    std::uint16_t phonebookCapacity = 250;
    std::uint16_t phonebookNameLength = 14;
    std::vector<PhonebookEntry> phonebook;  // in card order
    std::size_t phonebookCursor = 0;

    int cardRefreshes = 0;
    std::chrono::milliseconds answerDelay{0};
    std::vector<FaultRule> faults;
};

// Fields of an incoming message part, for building the 358 bytes the modem
// delivers.
struct IncomingPart {
    std::string sender;
    std::uint8_t encoding = 9;  // 9 default alphabet (one septet a byte), 4 UCS-2
    Bytes data;
    std::uint32_t timestamp = 0;  // seconds since 1980-01-06
    std::uint16_t reference = 0;
    std::uint16_t partTotal = 0;
    std::uint16_t partNumber = 1;
};
Bytes makeIncomingPart(const IncomingPart &part);

class VendorModem {
public:
    explicit VendorModem(Personality personality);

    std::vector<Answer> handle(const Bytes &request);
    // A FrameHandler for Emulator::addFramedPort; the modem must outlive it.
    FrameHandler handler();

    VendorState state() const;
    void update(const std::function<void(VendorState &)> &change);

    // Puts a part into the incoming store at the lowest free index (or the one
    // given) and returns the index; nullopt when the store is full.
    std::optional<std::uint32_t> injectMessage(Bytes part, std::optional<std::uint32_t> index = {});

private:
    mutable std::mutex mutex_;
    VendorState state_;
};

}  // namespace modemsim
