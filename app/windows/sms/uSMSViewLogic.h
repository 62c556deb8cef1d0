#pragma once

// The rules of the message window, without Qt: which view opens, what the
// number fields and the text field accept, the length counter, the list
// actions on the store (mark read, delete), and the send chain that walks the
// parts of a message through the UMTS controller one at a time.
//
// The widget (TfrmSMSView) loads values into its controls, reads them back
// and forwards events here; everything here can be tested without a display.

#include "UMTSRequests.h"
#include "uSMSMsgUtil.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class TDM;

enum class TSMSViewMode { Inbox = 1, Outbox = 2, Compose = 3 };

inline constexpr int kSMSNumberRows = 10;        // destination rows 1..10
inline constexpr int kSMSNumberMaxLength = 21;   // characters of a number; a 22nd is refused
inline constexpr int kSMSGsmTextLimit = 612;     // characters, default alphabet
inline constexpr int kSMSUcs2TextLimit = 264;    // characters, anything else
inline constexpr const char *kSMSDefaultCallback = "1234";

// ---- Opening ----------------------------------------------------------------

// The inbox opens first when something is unread and no number was handed over.
bool OpensInInbox(int unreadCount, std::string_view firstNumber);

// ---- Number fields -------------------------------------------------------------

// A number field holds digits, "#", "*" and "+", at most 21 of them.
bool IsNumberCharacter(char16_t c);
bool IsAcceptableNumber(std::u16string_view text);
// What a key press leaves in a number field (backspace removes the last
// character); the field as it was when the key is refused.
std::u16string NumberAfterKey(std::u16string_view field, char16_t key);
inline constexpr char16_t kBackspace = u'\b';

// The blanks, dashes, dots and parentheses numbers are written with
// ("+48 (601) 234-567").
bool IsNumberSeparator(char16_t c);
// A number field after an edit (a key, a paste, a drop) made it `text` with
// the cursor at `cursor`: the separators are dropped and the cursor moves
// with the text before it. nullopt: the edit is refused, because it brought
// any other character (a letter) or made the number longer than 21.
struct TNumberFieldText {
    std::u16string text;
    int cursor = 0;
};
std::optional<TNumberFieldText> AcceptNumberEdit(std::u16string_view text, int cursor);

// ---- Keys -----------------------------------------------------------------------

// Where Enter (or Return) was pressed.
enum class TSMSField { Text, Number, Other };
enum class TSMSEnterAction {
    Default,    // what the control does with it (a new line in the text)
    Send,       // Ctrl+Enter, from anywhere in the window
    NextField,  // in a number field: on to the next field
};
TSMSEnterAction EnterAction(TSMSField field, bool control);

// The ten destination rows of the composer.
class TSMSNumberRows {
public:
    TSMSNumberRows();
    const std::string &At(int row) const;  // 1..10
    void Set(int row, std::string number);
    void Clear();
    // The first empty row gets the number; false when all ten are taken.
    bool AddPicked(const std::string &number);
    std::vector<std::string> Filled() const;

private:
    std::vector<std::string> rows_;
};

// ---- Text field ------------------------------------------------------------------

struct TSMSLength {
    int count = 0;  // septets (default alphabet) or characters
    int limit = 0;  // 612 or 264
    bool gsm = true;
};
TSMSLength MessageLength(std::u16string_view text);
// The text cut to what the field accepts for its alphabet.
std::u16string LimitMessageText(std::u16string_view text);
// "%d / %d"
std::string LengthCounterText(const TSMSLength &length);

// ---- List actions ----------------------------------------------------------------

// What the list keeps of a loaded message.
struct TSMSListEntry {
    std::int32_t reference = 0;
    std::string number;
    std::string text;
    std::uint32_t timeStamp = 0;
    std::int32_t readFlag = 0;
    std::int32_t firstPartRow = 0;  // Idx of the part in slot 1 (single-part messages)
};
TSMSListEntry ListEntryOf(const TSMSDataSet &message);

// Marks a message read in the store: every part with its reference, or the
// one row of a single-part message. Returns the unread count afterwards.
int MarkMessageRead(TDM &store, const TSMSListEntry &message);
// Deletes whole messages of a box: by reference and number, or by row.
void DeleteMessages(TDM &store, int box, const std::vector<TSMSListEntry> &messages);

// The text of the name column: the phonebook name of the number, or the
// number itself.
std::string DisplayNameOf(TDM &store, const std::string &number);
// The number the phonebook is searched with: a leading "+" means every "+"
// goes.
std::string LookupNumberOf(const std::string &typed);

// ---- Send chain -------------------------------------------------------------------

// What the chain does to the world; the window implements it over the UMTS
// controller, its timers, the store and the progress dialog.
//
// Every request names the send it belongs to (a number that grows with each
// Start), and its result comes back with that number, so a result of an
// earlier send never moves the current one on.
class TSMSSendEnvironment {
public:
    virtual ~TSMSSendEnvironment() = default;
    // Asks the controller to send the part, which travels with the request.
    virtual void StageAndRequestSend(const tSendSMS &part, int send) = 0;
    virtual void RequestSendState(int send) = 0;
    virtual void RequestDeliveryState(int send) = 0;
    // The send has been stopped: a part of it the controller has not taken
    // yet must not go out.
    virtual void WithdrawSend(int send) = 0;
    virtual void StartReportTimer() = 0;
    virtual void StopReportTimer() = 0;
    virtual void StartDeliveryTimer() = 0;
    virtual void StopDeliveryTimer() = 0;
    // The part the modem confirmed goes to the outbox.
    virtual void StoreSent(const tSendSMS &part) = 0;
    virtual void SaveReferenceCounter() = 0;
    virtual void ShowDelivered() = 0;
    virtual void SetWindowEnabled(bool enabled) = 0;
    // The progress dialog: start with the number of parts and show it;
    // advance to the next part (its display name; empty past the last one);
    // finish with success or failure.
    virtual void ProgressStart(int total) = 0;
    virtual void ProgressAdvance(const std::string &displayName) = 0;
    virtual void ProgressFinish(bool success) = 0;
};

struct TSMSSendSettings {
    bool deliveryReport = false;      // "SMS Delivery"
    std::uint8_t validityChoice = 3;  // "SMS Validity"
};

enum class TSMSSendStart { Started, EmptyText, NoNumber };

class TSMSSendChain {
public:
    static constexpr int kMaxPendingPolls = 150;
    static constexpr int kMaxUnanswered = 3;
    static constexpr int kMaxDeliveryPolls = 60;

    explicit TSMSSendChain(TSMSSendEnvironment &environment) : env_(environment) {}

    // Builds the parts for every number (rows without a number are skipped),
    // takes references from `referenceCounter`, and sends the first part.
    // `nameOf` gives the progress text of a lookup number.
    TSMSSendStart Start(std::u16string_view text, const std::vector<std::string> &numbers, std::string callback,
                        const TSMSSendSettings &settings, std::uint32_t &referenceCounter,
                        const std::function<std::string(const std::string &)> &nameOf);

    // The controller's results for the current send: the part taken (or
    // refused), its send state, the delivery state of the last part.
    void OnPartSent(bool sent);
    void OnSendState(TSMSSendState state);
    void OnDeliveryState(TSMSDeliveryState state);
    // The same for the send numbered `send`. One of an earlier send only
    // counts as the confirmation of the part that send had out when it was
    // stopped (the part went out and is kept in the outbox).
    void OnPartSent(bool sent, int send);
    void OnSendState(TSMSSendState state, int send);
    void OnDeliveryState(TSMSDeliveryState state, int send);
    // The progress dialog's button: the send stops (and the window is free).
    void Stop();
    void OnReportTimer();
    void OnDeliveryTimer();

    // Parts are still being sent (not finished, failed or cancelled).
    bool Active() const { return active_; }
    const std::vector<OutgoingSms> &Outgoing() const { return outgoing_; }
    int CurrentPart() const { return current_; }  // 1-based; 0 before a send
    int PollCount() const { return pollCount_; }
    // Results without answer for the current part, whatever came in between.
    int UnansweredCount() const { return unanswered_; }
    int SendNumber() const { return send_; }

private:
    void Stage(bool lastGetsReport);
    void Confirmed();
    void Fail();
    void StoreSent(const tSendSMS &part);

    struct TStoppedPart {
        int send = 0;
        tSendSMS record{};
    };

    TSMSSendEnvironment &env_;
    int send_ = 0;
    std::optional<TStoppedPart> stoppedPart_;  // out when its send was stopped
    std::vector<OutgoingSms> outgoing_;
    TSMSSendSettings settings_;
    int current_ = 0;
    int pollCount_ = 0;
    int unanswered_ = 0;
    int deliveryPolls_ = 0;
    bool active_ = false;
    bool partInFlight_ = false;    // staged and not yet confirmed or given up
    bool watchingDelivery_ = false;
};

}  // namespace tessaro
