#include "uNetworkOps.h"

#include "DebugOutput.h"
#include "uUMTSModule.h"

namespace tessaro {

namespace {

// Result code of 1351 for each operation code; 0 = no result message.
int resultCodeOf(std::uint16_t code)
{
    switch (code) {
    case 1: return 11;  // mode preference
    case 2: return 12;  // start network search
    case 3: return 13;  // wait for the search
    case 4: return 14;  // read the network list
    case 7: return 17;  // select a network
    default: return 0;  // 5, 6: PDP read and write report nothing
    }
}

}  // namespace

void RunNetworkOperation(TUMTSModule &module)
{
    const std::uint16_t code = module.CurrentCode();
    DebugOutput("WCDMA : network operation " + std::to_string(code) + " not implemented");
    if (const int result = resultCodeOf(code))
        module.SendResult(okSettings, result, 0);
    module.EndOperation();
}

}  // namespace tessaro
