/*
 * Carries out the queued network, mode and PDP operations. RunNetworkOperation picks a helper by
 * the current code, and each helper reads its request record through OperationAs and talks to the
 * modem through Exchange. The two waits (search, selection) sleep through the worker, so a stop
 * cuts them short.
 */
#include "uNetworkOps.h"

#include "MainWindowLink.h"
#include "uUMTSModule.h"

#include <algorithm>

namespace tessaro {

namespace {

using namespace umtsrequest;

// These are the modem's mode values for the three connection types, reached from list positions
// through ModeValueOf.
enum : std::uint8_t { kModePrefer3G = 19, kModeOnly3G = 14, kModeOnlyGPRS = 13 };

// Between polls the worker sleeps kSearchPollSteps times for searchPollStep each, so a stop ends
// the wait within one step instead of a whole poll interval.
constexpr int kSearchPollSteps = 5;
constexpr int kSelectionPolls = 4;

bool setModePreference(TUMTSModule &module)
{
    // Sent as queued: the caller knows the type applied before from the
    // configuration, which outlives this process (the controller does not).
    const auto *requested = module.OperationAs<SetModePreference>();
    return requested && module.Exchange(diagpkt::umts::SetModePreference(requested->preference)).passed;
}

bool startSearch(TUMTSModule &module)
{
    const auto *search = module.OperationAs<StartNetworkSearch>();
    return search && module.Exchange(diagpkt::umts::StartNetworkSearch(search->mode)).passed;
}

// Polls until the modem reports the search finished; gives up once the
// waiting dialog has been closed or the worker is asked to stop.
bool waitForSearch(TUMTSModule &module)
{
    for (;;) {
        const TDiagResponse state = module.Exchange(diagpkt::umts::GetNetworkSearchState());
        // The search is finished when the response passed and its first payload byte is nonzero.
        // The waiting dialog is closed with a synchronous send before returning.
        if (state.passed && diagpkt::payloadByte(state.view(), 0) != 0) {
            module.MainWindow().Send(UM_CLOSE_WAITING, 0, 0);
            return true;
        }
        // This is also checked after a failed poll, so a closed dialog or a lost port ends the
        // loop even while the modem does not answer.
        if (!module.MainWindow().WaitingDialogShowing() || module.PortGone())
            return false;
        for (int step = 0; step < kSearchPollSteps; ++step)
            if (!module.Worker().SleepUnlessStopped(module.Timing().searchPollStep))
                return false;
    }
}

// The list goes with the result; a failed read leaves it empty.
bool readNetworkList(TUMTSModule &module, TPLMNList &list)
{
    const TDiagResponse response = module.Exchange(diagpkt::umts::SetPLMNRead());
    if (!response.passed)
        return false;
    list = diagpkt::payloadAs<TPLMNList>(response.view());
    return true;
}

void readPDPContexts(TUMTSModule &module)
{
    const TDiagResponse response = module.Exchange(diagpkt::umts::GetPDPContexts());
    if (!response.passed)
        return;
    // The array is zeroed first, so bytes past a shorter block end up 0 instead of staying from an
    // earlier read. A failed read returns above and keeps the old contexts.
    const Bytes block = diagpkt::payloadBytes(response.view(), 0, module.pdpContexts.size());
    module.pdpContexts.fill(0);
    std::copy(block.begin(), block.end(), module.pdpContexts.begin());
}

void writePDPContext(TUMTSModule &module)
{
    // The response is not looked at. With no record of this type, nothing is sent.
    if (const auto *write = module.OperationAs<WritePDPContext>())
        module.Exchange(diagpkt::umts::SetPDPContext(write->context));
}

// The modem confirms a selection a little later: up to four polls, half a
// second apart; the last one decides.
bool selectNetwork(TUMTSModule &module)
{
    const auto *select = module.OperationAs<SelectNetwork>();
    if (!select || !module.Exchange(diagpkt::umts::SetPLMNSelect(select->selection)).passed)
        return false;
    bool confirmed = false;
    // The loop stops at the first confirmed poll. For example, if polls 1 and 2 fail and poll 3
    // passes, the result is true after three gaps. A stop during any gap returns false.
    for (int poll = 0; poll < kSelectionPolls && !confirmed; ++poll) {
        if (!module.Worker().SleepUnlessStopped(module.Timing().selectionPollGap))
            return false;
        confirmed = module.Exchange(diagpkt::umts::GetPLMNSelectState()).passed;
    }
    return confirmed;
}

void report(TUMTSModule &module, TUMTSResultCode resultCode, bool ok)
{
    // This clears the code and record before the synchronous send. SendResult still carries the
    // request id, which EndOperation does not touch.
    module.EndOperation();
    module.SendResult(resultCode, ok ? 1 : 0);
}

}  // namespace

std::uint8_t ModeValueOf(int connectionType)
{
    switch (connectionType) {
    case ctPrefer3G: return kModePrefer3G;
    case ctOnly3G: return kModeOnly3G;
    case ctOnlyGPRS: return kModeOnlyGPRS;
    // Positions outside the list give 0, which ModePreferenceFor sends with order value 2.
    default: return 0;
    }
}

TModePreference ModePreferenceFor(std::uint8_t modeValue, std::uint8_t previousModeValue)
{
    switch (modeValue) {
    // Example: ctPrefer3G after ctOnlyGPRS gives values 19 and 13, so the result is {19, 1}. After
    // ctOnly3G the previous value is 14, so the result is {19, 2}.
    case kModePrefer3G: return {modeValue, std::uint8_t(previousModeValue == kModeOnlyGPRS ? 1 : 2)};
    case kModeOnly3G: return {modeValue, 2};
    case kModeOnlyGPRS: return {modeValue, 1};
    default: return {modeValue, 2};
    }
}

TModePreference ModePreferenceOf(int connectionType, int previousConnectionType)
{
    return ModePreferenceFor(ModeValueOf(connectionType), ModeValueOf(previousConnectionType));
}

void RunNetworkOperation(TUMTSModule &module)
{
    switch (module.CurrentCode()) {
    case SetModePreference::kCode: report(module, urModePreference, setModePreference(module)); break;
    case StartNetworkSearch::kCode: report(module, urSearchStarted, startSearch(module)); break;
    case WaitForNetworkSearch::kCode: report(module, urSearchFinished, waitForSearch(module)); break;
    case ReadNetworkList::kCode: {
        // The list is zero-initialised and goes with the result even when the read failed.
        TPLMNList list{};
        const bool read = readNetworkList(module, list);
        module.EndOperation();
        module.SendResult(urNetworkList, read ? 1 : 0, &list);
        break;
    }
    case SelectNetwork::kCode: report(module, urNetworkSelected, selectNetwork(module)); break;
    case ReadPDPContexts::kCode:
        readPDPContexts(module);
        module.EndOperation();
        break;
    case WritePDPContext::kCode:
        writePDPContext(module);
        module.EndOperation();
        break;
    // An unknown code is ended here; otherwise it would stay current and come back every cycle.
    default: module.EndOperation(); break;
    }
}

}  // namespace tessaro
