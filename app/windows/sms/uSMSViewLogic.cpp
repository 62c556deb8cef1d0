/*
 * Holds the message window's rules, and a chain that sends the parts of an outgoing SMS one at a
 * time through a TSMSSendEnvironment. The free functions filter number and text edits, pick the
 * view and the Enter action, and carry out the list actions on a TDM store. TSMSSendChain::Start
 * builds the parts and stages the first one. Results, passed in with their send number, move the
 * chain through polling, re-staging, storing confirmed parts and then watching delivery. Every
 * send gets a new send_ number, so a late result from a stopped send can only store that send's
 * stopped part.
 */
#include "uSMSViewLogic.h"

#include "DMUnit.h"
#include "DebugOutput.h"

#include <algorithm>
#include <exception>

namespace tessaro {

bool OpensInInbox(int unreadCount, std::string_view firstNumber) { return unreadCount > 0 && firstNumber.empty(); }

// ---- Number fields -------------------------------------------------------------

bool IsNumberCharacter(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'#' || c == u'*' || c == u'+'; }

bool IsAcceptableNumber(std::u16string_view text)
{
    // Length is counted in UTF-16 units, and an empty text passes both tests.
    return text.size() <= static_cast<std::size_t>(kSMSNumberMaxLength) &&
           std::all_of(text.begin(), text.end(), IsNumberCharacter);
}

std::u16string NumberAfterKey(std::u16string_view field, char16_t key)
{
    std::u16string out(field);
    // Backspace on an empty field returns the empty field unchanged.
    if (key == kBackspace) {
        if (!out.empty())
            out.pop_back();
        return out;
    }
    // A refused key, such as a letter or a 22nd character, returns the field as it was.
    if (IsNumberCharacter(key) && out.size() < static_cast<std::size_t>(kSMSNumberMaxLength))
        out.push_back(key);
    return out;
}

bool IsNumberSeparator(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u'\u00A0':  // no-break space
    case u'\u202F':  // narrow no-break space
    case u'-':
    case u'\u2010':  // hyphen
    case u'\u2011':  // no-break hyphen
    case u'\u2013':  // en dash
    case u'.':
    case u'(':
    case u')': return true;
    default: return false;
    }
}

// Example: "+48 (601)" with cursor 9 has three separators before the cursor, so it becomes
// "+48601" with cursor 6.
std::optional<TNumberFieldText> AcceptNumberEdit(std::u16string_view text, int cursor)
{
    TNumberFieldText out;
    out.cursor = cursor;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsNumberCharacter(c)) {
            out.text.push_back(c);
        } else if (IsNumberSeparator(c)) {
            // Only separators to the left of the cursor shift it, so the cursor stays next to the
            // same digit.
            if (static_cast<int>(i) < cursor)
                --out.cursor;
        } else {
            // One foreign character refuses the whole edit, not just that character.
            return std::nullopt;
        }
    }
    if (out.text.size() > static_cast<std::size_t>(kSMSNumberMaxLength))
        return std::nullopt;
    // Clamping covers a cursor passed in outside the text, such as a negative one or one past the
    // end.
    out.cursor = std::clamp(out.cursor, 0, static_cast<int>(out.text.size()));
    return out;
}

// ---- Keys -----------------------------------------------------------------------

TSMSEnterAction EnterAction(TSMSField field, bool control)
{
    // Ctrl wins over the field, so Ctrl+Enter sends even from a number field.
    if (control)
        return TSMSEnterAction::Send;
    return field == TSMSField::Number ? TSMSEnterAction::NextField : TSMSEnterAction::Default;
}

TSMSNumberRows::TSMSNumberRows() : rows_(kSMSNumberRows) {}

// Rows are 1-based; vector::at throws std::out_of_range for row 0 or row 11.
const std::string &TSMSNumberRows::At(int row) const { return rows_.at(static_cast<std::size_t>(row - 1)); }

void TSMSNumberRows::Set(int row, std::string number)
{
    rows_.at(static_cast<std::size_t>(row - 1)) = std::move(number);
}

void TSMSNumberRows::Clear()
{
    for (auto &row : rows_)
        row.clear();
}

// Rows are filled top-down, so a picked number goes into the lowest-numbered empty row, even if
// rows after it are filled.
bool TSMSNumberRows::AddPicked(const std::string &number)
{
    for (auto &row : rows_) {
        if (row.empty()) {
            row = number;
            return true;
        }
    }
    return false;
}

std::vector<std::string> TSMSNumberRows::Filled() const
{
    std::vector<std::string> out;
    for (const auto &row : rows_)
        if (!row.empty())
            out.push_back(row);
    return out;
}

// ---- Text field ------------------------------------------------------------------

TSMSLength MessageLength(std::u16string_view text)
{
    // The alphabet is chosen from the whole text: one character outside the default alphabet
    // switches the counter to UTF-16 units and the limit to 264.
    if (IsGsmDefaultText(text))
        return {CountGsmSeptets(text), kSMSGsmTextLimit, true};
    return {static_cast<int>(text.size()), kSMSUcs2TextLimit, false};
}

std::u16string LimitMessageText(std::u16string_view text)
{
    const std::size_t limit = static_cast<std::size_t>(MessageLength(text).limit);
    // Example: 300 units of non-default-alphabet text are cut to 264; if unit 264 is a high
    // surrogate, one more is removed, leaving 263.
    std::u16string out(text.substr(0, std::min(text.size(), limit)));
    // Never leave half of a surrogate pair behind.
    if (out.size() < text.size() && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF)
        out.pop_back();
    return out;
}

std::string LengthCounterText(const TSMSLength &length)
{
    return std::to_string(length.count) + " / " + std::to_string(length.limit);
}

// ---- List actions ----------------------------------------------------------------

TSMSListEntry ListEntryOf(const TSMSDataSet &message)
{
    // partRows[0] is the row of the first part, which single-part messages are later marked or
    // deleted by.
    return {message.reference, message.number, message.text, message.timeStamp, message.readFlag,
            message.partRows[0]};
}

int MarkMessageRead(TDM &store, const TSMSListEntry &message)
{
    // A nonzero reference marks the message's parts by reference; otherwise only the row of its
    // first part is marked. The unread count is read back from the store afterwards.
    if (message.reference != 0)
        store.SetSMSReadFlag(message.reference, true);
    else
        store.SetSMSReadFlag(message.firstPartRow, false);
    return store.GetUnreadSMSCount();
}

void DeleteMessages(TDM &store, int box, const std::vector<TSMSListEntry> &messages)
{
    for (const TSMSListEntry &message : messages) {
        // Multi-part messages are deleted as a group keyed by box, reference and number;
        // single-part ones by their row.
        if (message.reference != 0)
            store.DeleteSMSMessageGroup(box, message.reference, message.number);
        else
            store.DeleteSMSMessage(box, message.firstPartRow);
    }
}

std::string DisplayNameOf(TDM &store, const std::string &number)
{
    std::string name;
    try {
        store.GetUserNameToPhoneNumber(number, name);
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : TfrmSMSView name look-up ") + e.what());
    }
    // An empty name, whether none was found or the look-up threw, falls back to the number itself.
    return name.empty() ? number : name;
}

std::string LookupNumberOf(const std::string &typed)
{
    // Only a leading "+" triggers removal, and then every "+" is removed: "+48601" becomes
    // "48601", while "48+6" stays as typed.
    if (!typed.starts_with('+'))
        return typed;
    std::string out;
    std::copy_if(typed.begin(), typed.end(), std::back_inserter(out), [](char c) { return c != '+'; });
    return out;
}

// ---- Send chain -------------------------------------------------------------------

TSMSSendStart TSMSSendChain::Start(std::u16string_view text, const std::vector<std::string> &numbers,
                                   std::string callback, const TSMSSendSettings &settings,
                                   std::uint32_t &referenceCounter,
                                   const std::function<std::string(const std::string &)> &nameOf)
{
    // An empty text returns EmptyText before anything is built or counted.
    if (text.empty())
        return TSMSSendStart::EmptyText;
    if (callback.empty())
        callback = kSMSDefaultCallback;

    std::vector<OutgoingSms> outgoing;
    const OutgoingSmsSettings partSettings{callback, settings.validityChoice};
    for (const std::string &number : numbers) {
        // Empty rows are skipped; if every row is empty, NoNumber is returned and the chain's
        // state is left untouched.
        if (number.empty())
            continue;
        const std::string lookup = LookupNumberOf(number);
        // Without a nameOf function, or when it gives an empty name, the progress text is the
        // lookup number.
        const std::string name = nameOf ? nameOf(lookup) : lookup;
        // Each number gets its own parts; referenceCounter is passed on to BuildOutgoingParts,
        // which is given it for the parts' references.
        for (const tSendSMS &part : BuildOutgoingParts(text, number, partSettings, referenceCounter))
            outgoing.push_back({part, name.empty() ? lookup : name});
    }
    if (outgoing.empty())
        return TSMSSendStart::NoNumber;

    // A part still out from a stopped send may yet be confirmed.
    if (partInFlight_ && !active_ && current_ >= 1 && current_ <= static_cast<int>(outgoing_.size()))
        stoppedPart_ = TStoppedPart{send_, outgoing_[static_cast<std::size_t>(current_ - 1)].record};
    else
        stoppedPart_.reset();
    // Raising send_ before staging makes every result of earlier sends fail the send == send_
    // test.
    ++send_;
    partInFlight_ = false;
    outgoing_ = std::move(outgoing);
    settings_ = settings;
    env_.SaveReferenceCounter();
    unanswered_ = 0;
    pollCount_ = 0;
    current_ = 1;
    active_ = true;
    watchingDelivery_ = false;
    // The first part is staged before the progress dialog starts; a one-part send gets its
    // delivery-report flag at once.
    Stage(true);
    env_.ProgressStart(static_cast<int>(outgoing_.size()));
    env_.SetWindowEnabled(false);
    env_.ProgressAdvance(outgoing_.front().displayName);
    env_.StopDeliveryTimer();
    return TSMSSendStart::Started;
}

void TSMSSendChain::Stage(bool lastGetsReport)
{
    tSendSMS &part = outgoing_[static_cast<std::size_t>(current_ - 1)].record;
    // Only the last part of the whole send carries the delivery-report request; re-staging passes
    // false, and the record keeps the flag it already has.
    if (lastGetsReport && current_ == static_cast<int>(outgoing_.size()))
        part.deliveryReport = settings_.deliveryReport ? 1 : 0;
    partInFlight_ = true;
    env_.StageAndRequestSend(part, send_);
}

void TSMSSendChain::OnPartSent(bool sent, int send)
{
    // Results from other sends are dropped, since an earlier send's part-taken result cannot move
    // this send on.
    if (send == send_)
        OnPartSent(sent);
}

void TSMSSendChain::OnSendState(TSMSSendState state, int send)
{
    if (send == send_) {
        OnSendState(state);
        return;
    }
    // From an older send only Sent counts, and only once: stoppedPart_ is reset before storing, so
    // a repeated Sent stores nothing.
    if (state == TSMSSendState::Sent && stoppedPart_ && stoppedPart_->send == send) {
        const tSendSMS record = stoppedPart_->record;
        stoppedPart_.reset();
        StoreSent(record);
    }
}

void TSMSSendChain::OnDeliveryState(TSMSDeliveryState state, int send)
{
    if (send == send_)
        OnDeliveryState(state);
}

void TSMSSendChain::OnPartSent(bool sent)
{
    if (!active_)
        return;
    if (sent) {
        // A taken part starts a fresh round of send-state polls on the report timer.
        pollCount_ = 0;
        env_.StartReportTimer();
    } else {
        Fail();
    }
}

void TSMSSendChain::OnSendState(TSMSSendState state)
{
    switch (state) {
    case TSMSSendState::Sent: Confirmed(); break;
    case TSMSSendState::Pending:
        if (!active_)
            return;
        // Pending, or refused for now: poll again, up to the limit. The count
        // of results without answer goes on: a modem that keeps alternating
        // the two must not have the part sent again and again.
        if (pollCount_ <= kMaxPendingPolls) {
            ++pollCount_;
            env_.StartReportTimer();
        } else {
            Fail();
        }
        break;
    case TSMSSendState::NoAnswer:
        if (!active_)
            return;
        // Send the part again, until the third for this part.
        pollCount_ = 0;
        // The first and second NoAnswer stage the part again; the third fails it, whatever Pending
        // results came in between.
        if (++unanswered_ >= kMaxUnanswered) {
            unanswered_ = 0;
            Fail();
        } else {
            Stage(false);
        }
        break;
    }
}

void TSMSSendChain::Stop()
{
    unanswered_ = 0;
    pollCount_ = kMaxPendingPolls;
    if (active_)
        env_.WithdrawSend(send_);
    active_ = false;
    env_.StopReportTimer();
    env_.SetWindowEnabled(true);
}

void TSMSSendChain::OnDeliveryState(TSMSDeliveryState state)
{
    if (!watchingDelivery_)
        return;
    switch (state) {
    case TSMSDeliveryState::Delivered:
        env_.ShowDelivered();
        env_.StopDeliveryTimer();
        deliveryPolls_ = 0;
        watchingDelivery_ = false;
        break;
    case TSMSDeliveryState::Pending:
        // Pending results are counted from 1; the 61st stops the delivery watch without showing
        // anything.
        if (++deliveryPolls_ > kMaxDeliveryPolls) {
            deliveryPolls_ = 0;
            watchingDelivery_ = false;
            env_.StopDeliveryTimer();
        } else {
            env_.StartDeliveryTimer();
        }
        break;
    case TSMSDeliveryState::Failed:
        watchingDelivery_ = false;  // the poll failed: delivery polling ends
        break;
    }
}

void TSMSSendChain::Confirmed()
{
    // partInFlight_ makes a duplicate Sent store nothing, and Fail clears it, so a Sent after a
    // failure is not stored either.
    if (!partInFlight_ || current_ < 1 || current_ > static_cast<int>(outgoing_.size()))
        return;
    partInFlight_ = false;
    StoreSent(outgoing_[static_cast<std::size_t>(current_ - 1)].record);
    // A confirmation that comes in after the user stopped the send is kept
    // in the outbox, but nothing further is sent.
    if (!active_)
        return;
    ++current_;
    // Example: with 3 parts, confirming part 3 moves current_ to 4 and ends the send.
    const bool done = current_ > static_cast<int>(outgoing_.size());
    env_.ProgressAdvance(done ? std::string() : outgoing_[static_cast<std::size_t>(current_ - 1)].displayName);
    if (done) {
        active_ = false;
        env_.StopReportTimer();
        // Delivery is watched only after the last part is confirmed, and only if the send asked
        // for a report.
        if (settings_.deliveryReport) {
            deliveryPolls_ = 0;
            watchingDelivery_ = true;
            env_.StartDeliveryTimer();
        }
        env_.ProgressFinish(true);
    } else {
        Stage(true);
    }
    unanswered_ = 0;
    pollCount_ = 0;
}

void TSMSSendChain::StoreSent(const tSendSMS &part)
{
    try {
        env_.StoreSent(part);
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : TfrmSMSView InsertSentMessage ") + e.what());
    }
}

void TSMSSendChain::Fail()
{
    // Fail withdraws the send and clears partInFlight_; because of this, the next Start does not
    // keep a failed part as a stopped part.
    env_.WithdrawSend(send_);
    active_ = false;
    partInFlight_ = false;
    env_.StopReportTimer();
    env_.ProgressFinish(false);
}

void TSMSSendChain::OnReportTimer()
{
    // The timer is stopped before the request, and the next poll waits for a result to start it
    // again.
    env_.StopReportTimer();
    if (active_)
        env_.RequestSendState(send_);
}

void TSMSSendChain::OnDeliveryTimer()
{
    env_.StopDeliveryTimer();
    if (watchingDelivery_)
        env_.RequestDeliveryState(send_);
}

}  // namespace tessaro
