#include "uMessageOps.h"

#include "DebugOutput.h"
#include "uUMTSModule.h"

namespace tessaro {

namespace {

enum : std::uint16_t { kSendMessage = 6, kPollSendState = 7, kPollDeliveryState = 8, kWriteServiceCentre = 9 };
enum : std::uint16_t { kReadPhonebook = 1, kReadPhonebookEntries = 2, kWriteEntry = 3, kDeleteEntry = 4 };

constexpr int kTransferFailed = 2;

void notImplemented(const TUMTSModule &module, const char *what)
{
    DebugOutput(std::string("WCDMA : ") + what + " " + std::to_string(module.CurrentCode()) + " not implemented");
}

}  // namespace

void FetchNewMessages(TUMTSModule &module)
{
    module.Exchange(diagpkt::umts::SIMSMSGetList());
}

void RunMessageOperation(TUMTSModule &module)
{
    notImplemented(module, "message operation");
    switch (module.CurrentCode()) {
    case kSendMessage: module.SendResult(okMessage, 1, 0); break;
    case kPollSendState: module.SendResult(okMessage, 2, kTransferFailed); break;
    case kPollDeliveryState: module.SendResult(okMessage, 24, kTransferFailed); break;
    case kWriteServiceCentre:
    default: break;
    }
    module.EndOperation();
}

void RunPhonebookOperation(TUMTSModule &module)
{
    notImplemented(module, "phonebook operation");
    switch (module.CurrentCode()) {
    case kWriteEntry: module.SendResult(okPhonebook, 7, 0); break;
    case kDeleteEntry: module.SendResult(okPhonebook, 8, 0); break;
    case kReadPhonebook:
    case kReadPhonebookEntries:
    default: break;
    }
    module.EndOperation();
}

}  // namespace tessaro
