#include "uNetworkOps.h"

#include "MainWindowLink.h"
#include "uUMTSModule.h"

#include <algorithm>
#include <memory>

namespace tessaro {

namespace {

enum : std::uint16_t {
    kModePreference = 1,
    kStartSearch = 2,
    kWaitForSearch = 3,
    kReadNetworkList = 4,
    kReadPDPContexts = 5,
    kWritePDPContext = 6,
    kSelectNetwork = 7,
};

enum : std::uint8_t { kModePrefer3G = 19, kModeOnly3G = 14, kModeOnlyGPRS = 13 };

constexpr int kSearchPollSteps = 5;
constexpr int kSelectionPolls = 4;

template <class Data>
const Data *dataOf(TUMTSModule &module)
{
    return std::any_cast<Data>(&module.OperationData());
}

bool setModePreference(TUMTSModule &module)
{
    // Sent as queued: the caller knows the type applied before from the
    // configuration, which outlives this process (the controller does not).
    const auto *requested = dataOf<TModePreference>(module);
    return requested && module.Exchange(diagpkt::umts::SetModePreference(*requested)).passed;
}

bool startSearch(TUMTSModule &module)
{
    const auto *mode = dataOf<std::uint8_t>(module);
    return mode && module.Exchange(diagpkt::umts::StartNetworkSearch(*mode)).passed;
}

// Polls until the modem reports the search finished; gives up once the
// waiting dialog has been closed or the worker is asked to stop.
bool waitForSearch(TUMTSModule &module)
{
    for (;;) {
        const TDiagResponse state = module.Exchange(diagpkt::umts::GetNetworkSearchState());
        if (state.passed && diagpkt::payloadByte(state.view(), 0) != 0) {
            module.MainWindow().Send(UM_CLOSE_WAITING, 0, 0);
            return true;
        }
        if (!module.MainWindow().WaitingDialogShowing() || module.PortGone())
            return false;
        for (int step = 0; step < kSearchPollSteps; ++step)
            if (!module.Worker().SleepUnlessStopped(module.Timing().searchPollStep))
                return false;
    }
}

bool readNetworkList(TUMTSModule &module)
{
    const auto *buffer = dataOf<std::shared_ptr<TPLMNList>>(module);
    if (!buffer || !*buffer)
        return false;
    const TDiagResponse response = module.Exchange(diagpkt::umts::SetPLMNRead());
    if (!response.passed)
        return false;
    **buffer = diagpkt::payloadAs<TPLMNList>(response.view());
    return true;
}

void readPDPContexts(TUMTSModule &module)
{
    const TDiagResponse response = module.Exchange(diagpkt::umts::GetPDPContexts());
    if (!response.passed)
        return;
    const Bytes block = diagpkt::payloadBytes(response.view(), 0, module.pdpContexts.size());
    module.pdpContexts.fill(0);
    std::copy(block.begin(), block.end(), module.pdpContexts.begin());
}

void writePDPContext(TUMTSModule &module)
{
    if (const auto *context = dataOf<TPDPContext>(module))
        module.Exchange(diagpkt::umts::SetPDPContext(*context));
}

// The modem confirms a selection a little later: up to four polls, half a
// second apart; the last one decides.
bool selectNetwork(TUMTSModule &module)
{
    const auto *selection = dataOf<TPLMNSelect>(module);
    if (!selection || !module.Exchange(diagpkt::umts::SetPLMNSelect(*selection)).passed)
        return false;
    bool confirmed = false;
    for (int poll = 0; poll < kSelectionPolls && !confirmed; ++poll) {
        if (!module.Worker().SleepUnlessStopped(module.Timing().selectionPollGap))
            return false;
        confirmed = module.Exchange(diagpkt::umts::GetPLMNSelectState()).passed;
    }
    return confirmed;
}

void report(TUMTSModule &module, std::intptr_t resultCode, bool ok)
{
    module.EndOperation();
    module.SendResult(okSettings, resultCode, ok ? 1 : 0);
}

}  // namespace

std::uint8_t ModeValueOf(int connectionType)
{
    switch (connectionType) {
    case ctPrefer3G: return kModePrefer3G;
    case ctOnly3G: return kModeOnly3G;
    case ctOnlyGPRS: return kModeOnlyGPRS;
    default: return 0;
    }
}

TModePreference ModePreferenceFor(std::uint8_t modeValue, std::uint8_t previousModeValue)
{
    switch (modeValue) {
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
    case kModePreference: report(module, 11, setModePreference(module)); break;
    case kStartSearch: report(module, 12, startSearch(module)); break;
    case kWaitForSearch: report(module, 13, waitForSearch(module)); break;
    case kReadNetworkList: report(module, 14, readNetworkList(module)); break;
    case kSelectNetwork: report(module, 17, selectNetwork(module)); break;
    case kReadPDPContexts:
        readPDPContexts(module);
        module.EndOperation();
        break;
    case kWritePDPContext:
        writePDPContext(module);
        module.EndOperation();
        break;
    default: module.EndOperation(); break;
    }
}

}  // namespace tessaro
