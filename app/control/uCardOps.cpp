#include "uCardOps.h"

#include "DebugOutput.h"
#include "uCDMAModule.h"
#include "uUMTSModule.h"

namespace tessaro {

namespace {

constexpr std::uint8_t kPINCheckDisabled = 1;
constexpr std::uint8_t kPINGiven = 3;
constexpr std::uint8_t kCardPresent = 2;

bool pinSettled(std::uint8_t pinState) { return pinState == kPINCheckDisabled || pinState == kPINGiven; }

// Reader of the card group: byte 0 of the payload, 0 when the request fails.
std::uint8_t readCardByte(TUMTSModule &module, const TDiagRequest &request)
{
    const TDiagResponse response = module.Exchange(request);
    return response.passed ? diagpkt::payloadByte(response.view(), 0) : 0;
}

}  // namespace

bool CMInitSubUSIMStatus(TUMTSModule &module)
{
    const std::uint8_t card = readCardByte(module, diagpkt::umts::GetCardStatus());
    if (card == kCardPresent && pinSettled(readCardByte(module, diagpkt::umts::GetPINStatus()))) {
        module.SetInitSubState(uisStartupReads);
        return true;
    }
    DebugOutput("WCDMA : card check for card state " + std::to_string(card) + " not implemented");
    return false;
}

bool CMInitSubRUIM(TCDMAModule &module)
{
    std::uint8_t card = 0;
    std::uint8_t pin = 0;
    std::uint8_t tries = 0;
    module.GetRUIMStatus(card, pin, tries);
    if (card == kCardPresent && pinSettled(pin)) {
        module.SetInitSubState(cisFirstReport);
        return true;
    }
    DebugOutput("CDMA : R-UIM check for card state " + std::to_string(card) + " not implemented");
    return false;
}

bool IsPINOperation(std::uint16_t code) { return code >= 10 && code <= 14; }

void RunPINOperation(TUMTSModule &module)
{
    // Result codes 19 to 23 for the operation codes 10 to 14; not implemented,
    // so each reports failure (lParam 0).
    const std::uint16_t code = module.CurrentCode();
    DebugOutput("WCDMA : PIN operation " + std::to_string(code) + " not implemented");
    module.SendResult(okSettings, code + 9, 0);
    module.EndOperation();
}

}  // namespace tessaro
