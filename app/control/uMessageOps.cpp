#include "uMessageOps.h"

#include "DebugOutput.h"
#include "MainWindowLink.h"
#include "LanguageTexts.h"
#include "helm.h"
#include "uUMTSModule.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tessaro {

namespace {

using namespace umtsrequest;

// The read step of ReadSimPhonebook, on the cycles after its information step.
constexpr std::uint16_t kPhonebookReadStep = 2;

constexpr std::uint32_t kStoreIndexes = 255;
constexpr int kPhonebookInfoAttempts = 10;
constexpr std::string_view kNoResponse = "err no response";

// ---- messages -------------------------------------------------------------------------

bool sendMessage(TUMTSModule &module, const SendMessagePart &request)
{
    if (module.Exchange(diagpkt::umts::SetSMSCenterText(module.ServiceCentre())).passed)
        module.SetSendOk();
    return module.Exchange(diagpkt::umts::SendSMS(request.part)).passed;
}

void writeServiceCentre(TUMTSModule &module)
{
    TSMSCenter centre = module.ServiceCentre();
    diagpkt::sanitizeCenterDigits(centre);
    module.SetServiceCentre(centre);
    module.Exchange(diagpkt::umts::SetSMSSCA(centre));
    module.SendResult(urServiceCentre, 0);
}

// ---- SIM phonebook ------------------------------------------------------------------

// Once a cycle until the card answers; abandoned silently after 11 failures.
void phonebookInfoStep(TUMTSModule &module)
{
    if (module.PortGone()) {
        module.EndOperation();
        return;
    }
    const TDiagResponse response = module.Exchange(diagpkt::umts::GetSIMPhonebookInit());
    if (response.passed) {
        module.SetPhonebookInfo(diagpkt::payloadAs<TPBInfo>(response.view()));
        module.phonebookAttemptCounter = 0;
        module.SetCurrentCode(kPhonebookReadStep);
        return;
    }
    module.Worker().SleepUnlessStopped(module.Timing().phonebookRetry);
    if (++module.phonebookAttemptCounter > kPhonebookInfoAttempts)
        module.EndOperation();
}

// The card hands the entries out in order, one a request; a position it
// fails to give stays empty. A read cut short by the port going keeps the
// entries read before and tells nobody: an empty list would empty the store's
// mirror of the SIM.
void phonebookReadStep(TUMTSModule &module)
{
    if (module.PortGone()) {
        module.EndOperation();
        return;
    }
    module.SetPhonebookRead();
    TArGet_list_type entries(module.PhonebookInfo().storedCount, TPBEntry{});
    for (TPBEntry &entry : entries) {
        if (module.Worker().StopRequested())
            break;
        const TDiagResponse response = module.Exchange(diagpkt::umts::GetSIMPhonebookList());
        if (module.PortGone()) {
            module.EndOperation();
            return;
        }
        if (response.passed)
            entry = diagpkt::payloadAs<TPBEntry>(response.view());
    }
    module.SetPhonebookEntries(entries);
    module.EndOperation();
    module.SendResult(urSimPhonebookRead, 0, nullptr, &entries);
}

void writeEntry(TUMTSModule &module)
{
    const auto *write = module.OperationAs<WriteSimEntry>();
    const TPBEntry *entry = write ? &write->entry : nullptr;
    const bool written = entry && module.Exchange(diagpkt::umts::SetSIMPhonebookInfo(*entry)).passed;
    if (written) {
        TArGet_list_type entries = module.PhonebookEntries();
        const std::uint32_t id = entry->id;
        const bool known = std::any_of(entries.begin(), entries.end(),
                                       [id](const TPBEntry &e) { return e.id == id; });
        if (!known) {
            TPBInfo info = module.PhonebookInfo();
            ++info.storedCount;
            module.SetPhonebookInfo(info);
            entries.push_back(*entry);
            module.SetPhonebookEntries(std::move(entries));
        }
    }
    module.EndOperation();
    module.SendResult(urSimEntryWritten, written ? 1 : 0);
}

void deleteEntry(TUMTSModule &module)
{
    const auto *remove = module.OperationAs<DeleteSimEntry>();
    const bool deleted = remove && module.Exchange(diagpkt::umts::DeleteSIMPhonebookEntry(remove->record)).passed;
    module.EndOperation();
    module.SendResult(urSimEntryDeleted, deleted ? 1 : 0);
}

// ---- new-message fetch ----------------------------------------------------------------

bool timedOut(std::int32_t helmStatus) { return (helmStatus & 0xFF) == HELM_TIMEOUT; }

TSMSPartBytes partOf(const TDiagResponse &response)
{
    TSMSPartBytes part{};
    const Bytes bytes = diagpkt::payloadBytes(response.view(), 0, part.size());
    std::copy(bytes.begin(), bytes.end(), part.begin());
    return part;
}

// The index of the store the modem read the part from, as the part carries it.
constexpr std::size_t kStoreIndexOffset = 354;

std::uint32_t storeIndexOf(const TSMSPartBytes &part)
{
    std::uint32_t index = 0;
    for (std::size_t i = 0; i < 4; ++i)
        index |= std::uint32_t(part[kStoreIndexOffset + i]) << (8 * i);
    return index;
}

// Returns how many parts were deleted. Stops when the port goes: the rest
// stay in the modem and come again after the reset (the store knows them).
std::uint32_t markAndDelete(TUMTSModule &module, const std::vector<std::uint32_t> &indexes)
{
    std::uint32_t deleted = 0;
    for (const std::uint32_t index : indexes) {
        if (module.PortGone())
            break;
        if (module.Exchange(diagpkt::umts::SetSMSStatus(index)).passed &&
            module.Exchange(diagpkt::umts::DeleteSMS(index)).passed)
            ++deleted;
    }
    return deleted;
}

void tellPartsKept(TUMTSModule &module)
{
    const std::string text = ExtraText("TN_SMS_KEPT_IN_MODEM",
                                       "New messages cannot be stored now; they stay in the modem.");
    module.MainWindow().Send(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(text.c_str()), kOriginUMTS);
}

}  // namespace

void FetchNewMessages(TUMTSModule &module)
{
    const TDiagResponse list = module.Exchange(diagpkt::umts::SIMSMSGetList());
    if (!list.passed)
        return;
    const std::uint32_t storedCount = diagpkt::payloadAs<TSMSCounters>(list.view()).storedCount;
    const TNewMessageEvent deliver = module.NewMessageEvent();
    const TControllerTiming &timing = module.Timing();
    TUMTSModule::TRefusedParts &refused = module.RefusedParts();
    if (refused.waiting) {
        // Reading the refused parts again on every status cycle would only
        // be refused again, and a part at a high index costs many seconds.
        if (storedCount == refused.storedCount &&
            std::chrono::steady_clock::now() - refused.since < timing.refusedPartsRetry)
            return;
        refused.waiting = false;
    }

    std::vector<std::uint32_t> keptIndexes;  // parts the program has stored
    std::uint32_t refusedParts = 0;
    std::uint32_t found = 0;
    for (std::uint32_t index = 0; index < kStoreIndexes && !module.FetchAborted() && found < storedCount; ++index) {
        if (!module.Worker().SleepUnlessStopped(timing.fetchReadPacing))
            break;
        const TDiagResponse response = module.Exchange(diagpkt::umts::SIMSMSGetData(index));
        if (module.PortGone()) {
            // A modem reset: the port-loss message says so, and the parts
            // stay in the modem to be fetched once it is back.
            DebugOutput("WCDMA : message fetch ended, the port is gone");
            return;
        }
        if (!diagpkt::libraryOk(response.helmStatus)) {
            DebugOutput("WCDMA : message read at " + std::to_string(index) + " failed, status " +
                        std::to_string(response.helmStatus));
            module.Worker().SleepUnlessStopped(timing.fetchFailurePause);
            if (timedOut(response.helmStatus)) {
                // Nothing is marked: every part stays in the modem. The box
                // does not hold the worker, which goes on without a person.
                module.MainWindow().PostMessageBox(std::string(kNoResponse), TMessageBoxKind::Plain);
                return;
            }
            continue;
        }
        if (!response.passed)
            continue;  // an empty index
        const TSMSPartBytes part = partOf(response);
        if (storeIndexOf(part) != index) {
            // The answer to another read, come late or twice (a slow or
            // busy modem): the answers are out of step with the requests,
            // and this index's part was not seen. Nothing is marked or
            // deleted while they are: every part stays in the modem, and the
            // next fetch (the store keeps each part once) takes them all.
            DebugOutput("WCDMA : message read at " + std::to_string(index) + " answered with the part at " +
                        std::to_string(storeIndexOf(part)) + "; the fetch ends here");
            return;
        }
        ++found;
        const int remaining = static_cast<int>(storedCount - found + 1);
        if (deliver && deliver(part, remaining))
            keptIndexes.push_back(index);
        else
            ++refusedParts;
    }
    if (storedCount == 0 || !deliver || module.PortGone())
        return;
    const std::uint32_t deleted = markAndDelete(module, keptIndexes);
    if (refusedParts == 0) {
        refused.told = false;
        return;
    }
    refused.waiting = true;
    refused.storedCount = storedCount - std::min(deleted, storedCount);
    refused.since = std::chrono::steady_clock::now();
    if (!refused.told) {
        refused.told = true;
        tellPartsKept(module);
    }
}

void RunMessageOperation(TUMTSModule &module)
{
    const std::uint16_t code = module.CurrentCode();
    const auto *carried = module.OperationAs<SendMessagePart>();
    // A send without its part has nothing to send.
    const std::optional<SendMessagePart> part = carried ? std::optional(*carried) : std::nullopt;
    module.EndOperation();
    switch (code) {
    case SendMessagePart::kCode: module.SendResult(urPartSent, part && sendMessage(module, *part) ? 1 : 0); break;
    case PollSendState::kCode:
        module.SendResult(urSendState, diagpkt::sendStateResult(module.Exchange(diagpkt::umts::GetSendState())));
        break;
    case PollDeliveryState::kCode:
        module.SendResult(urDeliveryState,
                          diagpkt::deliveryStateResult(module.Exchange(diagpkt::umts::GetDeliveryState())));
        break;
    case WriteServiceCentre::kCode: writeServiceCentre(module); break;
    default: break;
    }
}

void RunPhonebookOperation(TUMTSModule &module)
{
    switch (module.CurrentCode()) {
    case ReadSimPhonebook::kCode: phonebookInfoStep(module); break;
    case kPhonebookReadStep: phonebookReadStep(module); break;
    case WriteSimEntry::kCode: writeEntry(module); break;
    case DeleteSimEntry::kCode: deleteEntry(module); break;
    default: module.EndOperation(); break;
    }
}

}  // namespace tessaro
