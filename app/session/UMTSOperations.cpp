/*
 * Turns what windows ask of the UMTS controller into queued requests, and turns the controller's
 * results back into signals. Each named call wraps its arguments in one request of the
 * TUMTSRequest variant and goes through Post. Record getters read the controller's own copies and
 * return empty values while no controller is attached. Deliver maps a result's code to exactly one
 * signal, using the result's value either as a success flag or as a state number, and passes the
 * request id on unchanged. TIssuedRequests is the set of ids one window still waits for, so it can
 * tell its own answers from the ones meant for others.
 */
#include "UMTSOperations.h"

#include "DebugOutput.h"
#include "uUMTSModule.h"

namespace tessaro {

using namespace umtsrequest;

TUMTSOperations::TUMTSOperations(QObject *parent) : QObject(parent) {}

TUMTSOperations::~TUMTSOperations() = default;

// Every request reaches the controller only through here. Without a controller this returns
// kNoRequest at once: nothing is queued, and no result will ever follow for it.
TRequestId TUMTSOperations::Post(TUMTSRequest request)
{
    if (!controller_)
        return kNoRequest;
    return controller_->PostRequest(std::move(request));
}

// ---- network, mode and PDP -------------------------------------------------------

TRequestId TUMTSOperations::SetModePreference(const TModePreference &preference)
{
    return Post(umtsrequest::SetModePreference{preference});
}

TRequestId TUMTSOperations::StartNetworkSearch(std::uint8_t modeValue)
{
    return Post(umtsrequest::StartNetworkSearch{modeValue});
}

TRequestId TUMTSOperations::WaitForNetworkSearch() { return Post(umtsrequest::WaitForNetworkSearch{}); }

TRequestId TUMTSOperations::ReadNetworkList() { return Post(umtsrequest::ReadNetworkList{}); }

TRequestId TUMTSOperations::SelectNetwork(const TPLMNSelect &selection)
{
    return Post(umtsrequest::SelectNetwork{selection});
}

TRequestId TUMTSOperations::ReadPDPContexts() { return Post(umtsrequest::ReadPDPContexts{}); }

TRequestId TUMTSOperations::WritePDPContext(const TPDPContext &context)
{
    return Post(umtsrequest::WritePDPContext{context});
}

// ---- PIN ----------------------------------------------------------------------------

TRequestId TUMTSOperations::VerifyPIN(const std::string &pin)
{
    // The PIN is copied into a TSecretText inside the request, so the request does not share the
    // caller's string. ChangePIN, EnablePIN and DisablePIN handle their PINs the same way.
    return Post(umtsrequest::VerifyPIN{TSecretText(std::string(pin))});
}

TRequestId TUMTSOperations::ChangePIN(const std::string &oldPin, const std::string &newPin)
{
    return Post(umtsrequest::ChangePIN{TSecretText(std::string(oldPin)), TSecretText(std::string(newPin))});
}

TRequestId TUMTSOperations::EnablePIN(const std::string &pin)
{
    return Post(umtsrequest::EnablePIN{TSecretText(std::string(pin))});
}

TRequestId TUMTSOperations::DisablePIN(const std::string &pin)
{
    return Post(umtsrequest::DisablePIN{TSecretText(std::string(pin))});
}

TRequestId TUMTSOperations::ReadPINState() { return Post(umtsrequest::ReadPINState{}); }

// ---- messages -------------------------------------------------------------------------

TRequestId TUMTSOperations::WriteServiceCentre(const TSMSCenter &centre)
{
    // This call checks the controller itself instead of leaving that to Post, because it writes
    // the record first. The request carries no data of its own, so the record must be set before
    // posting; otherwise the worker would write whatever record it held before.
    if (!controller_)
        return kNoRequest;
    controller_->SetServiceCentre(centre);
    return Post(umtsrequest::WriteServiceCentre{});
}

TRequestId TUMTSOperations::SendMessagePart(const std::array<std::uint8_t, diagpkt::kSendAreaLength> &part)
{
    return Post(umtsrequest::SendMessagePart{part});
}

TRequestId TUMTSOperations::PollSendState() { return Post(umtsrequest::PollSendState{}); }

TRequestId TUMTSOperations::PollDeliveryState() { return Post(umtsrequest::PollDeliveryState{}); }

bool TUMTSOperations::Withdraw(TRequestId request)
{
    // Returns false without asking the controller when none is attached or the id is kNoRequest.
    // Otherwise the controller decides, and it says false once it has already taken the request.
    return controller_ && request != kNoRequest && controller_->WithdrawRequest(request);
}

// ---- SIM phonebook ----------------------------------------------------------------------

TRequestId TUMTSOperations::ReadSimPhonebook() { return Post(umtsrequest::ReadSimPhonebook{}); }

TRequestId TUMTSOperations::WriteSimEntry(const TPBEntry &entry) { return Post(umtsrequest::WriteSimEntry{entry}); }

TRequestId TUMTSOperations::DeleteSimEntry(std::uint32_t record)
{
    return Post(umtsrequest::DeleteSimEntry{record});
}

// ---- records ----------------------------------------------------------------------------

std::string TUMTSOperations::OwnNumber() const { return controller_ ? controller_->OwnNumber() : std::string(); }

TSMSCenter TUMTSOperations::ServiceCentre() const { return controller_ ? controller_->ServiceCentre() : TSMSCenter{}; }

std::string TUMTSOperations::RegisteredNetworkName() const
{
    return controller_ ? controller_->RegisteredNetworkName() : std::string();
}

bool TUMTSOperations::SimPhonebookRead() const { return controller_ && controller_->PhonebookRead(); }

TPBInfo TUMTSOperations::SimPhonebookInfo() const { return controller_ ? controller_->PhonebookInfo() : TPBInfo{}; }

TArGet_list_type TUMTSOperations::SimPhonebookEntries() const
{
    return controller_ ? controller_->PhonebookEntries() : TArGet_list_type{};
}

void TUMTSOperations::ForgetSimPhonebookEntries()
{
    if (controller_)
        controller_->SetPhonebookEntries({});
}

void TUMTSOperations::ClearSendOk()
{
    if (controller_)
        controller_->ClearSendOk();
}

// ---- results ---------------------------------------------------------------------------------

void TUMTSOperations::Deliver(const TUMTSResult &result)
{
    const TRequestId id = result.request;
    // For most codes a nonzero value means success. The PIN-state, send-state and delivery-state
    // cases below read the value as a number instead.
    const bool ok = result.value != 0;
    switch (result.code) {
    case urModePreference: Q_EMIT modePreferenceSet(id, ok); break;
    case urSearchStarted: Q_EMIT networkSearchStarted(id, ok); break;
    case urSearchFinished: Q_EMIT networkSearchFinished(id, ok); break;
    case urNetworkList: {
        TPLMNList list{};
        // The list is copied only when the result succeeded and carries one. The ok passed to the
        // signal is false whenever the pointer is null. Example: a value of 1 with no list emits
        // networkListRead(id, false, empty list).
        if (ok && result.networkList)
            list = *result.networkList;
        Q_EMIT networkListRead(id, ok && result.networkList, list);
        break;
    }
    case urNetworkSelected: Q_EMIT networkSelected(id, ok); break;
    case urPINVerified: Q_EMIT pinVerified(id, ok); break;
    case urPINChanged: Q_EMIT pinChanged(id, ok); break;
    case urPINEnabled: Q_EMIT pinEnabled(id, ok); break;
    case urPINDisabled: Q_EMIT pinDisabled(id, ok); break;
    case urPINState: {
        // Only values from 0 to the numeric value of PUKRequired are cast to TPINState. A negative
        // value, or any value past that range, becomes Unknown.
        const bool known = result.value >= 0 && result.value <= static_cast<std::intptr_t>(TPINState::PUKRequired);
        Q_EMIT pinStateRead(id, known ? static_cast<TPINState>(result.value) : TPINState::Unknown);
        break;
    }
    case urServiceCentre: Q_EMIT serviceCentreWritten(id); break;
    case urPartSent: Q_EMIT smsPartSent(id, ok); break;
    case urSendState:
        // A value of 0 means Sent and 1 means Pending. Any other value, for example 2 or -1, means
        // NoAnswer.
        Q_EMIT smsSendStateChanged(id, result.value == 0   ? TSMSSendState::Sent
                                       : result.value == 1 ? TSMSSendState::Pending
                                                           : TSMSSendState::NoAnswer);
        break;
    case urDeliveryState:
        // Same mapping as the send state: 0 means Delivered, 1 means Pending, and every other
        // value means Failed.
        Q_EMIT smsDeliveryStateChanged(id, result.value == 0   ? TSMSDeliveryState::Delivered
                                           : result.value == 1 ? TSMSDeliveryState::Pending
                                                               : TSMSDeliveryState::Failed);
        break;
    case urSimPhonebookRead:
        // This signal has no ok flag. A result without entries arrives as an empty list.
        Q_EMIT simPhonebookRead(id, result.simEntries ? *result.simEntries : TArGet_list_type{});
        break;
    case urSimEntryWritten: Q_EMIT simEntryWritten(id, ok); break;
    case urSimEntryDeleted: Q_EMIT simEntryDeleted(id, ok); break;
    // An unknown code only writes a debug line. No signal is emitted, so a window waiting for this
    // id is never answered.
    default: DebugOutput("Connection Manager : UMTS result of unknown code " + std::to_string(result.code)); break;
    }
}

// ---- issued requests ------------------------------------------------------------------------

TRequestId TIssuedRequests::Add(TRequestId request)
{
    // kNoRequest is never stored, so a call that queued nothing never looks pending. Returning the
    // id lets a call be wrapped directly, as in Add(operations.ReadPINState()).
    if (request != kNoRequest)
        ids_.insert(request);
    return request;
}

// Because erase removes the id, this is true only the first time it is called for an id. A second
// delivery of the same id is therefore not taken as an answer again.
bool TIssuedRequests::Take(TRequestId request) { return ids_.erase(request) != 0; }

}  // namespace tessaro
