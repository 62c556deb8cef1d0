#pragma once

// The UMTS controller's decisions that need no port: what a status read means
// for the service display and the state (service evaluation), and whether the
// card still counts as present (card poll). The controller carries out what
// these return.

#include "ControllerStates.h"
#include "ControllerTexts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tessaro {

// Which table column applies: the first evaluation after start-up, or the
// state the controller is in.
enum class TServiceColumn { FirstEvaluation, Idle, NoService, Limited };

struct TServiceFacts {
    std::uint8_t serviceStatus = 0;  // 0 none, 1 limited, 2 service, 3 limited regional, 4 as 0
    int noServiceCounter = 0;
    bool cdmaInData = false;  // the status text is left to the CDMA side then
    bool manualMode = false;
    bool cdmaSelected = false;
};

struct TServiceAction {
    enum class Kind {
        StatusText,            // 1333 with `text`, origin UMTS
        PlainNoServiceText,    // 1333 with the keyless "No Service"
        NetworkText,           // operator name or default operator, then 1327
        Signal,                // 1325 with the status record's signal value
        UnknownSignal,         // 1325 with 99
        SystemMode,            // 1344 with the status record's system mode
        SystemModeValue,       // 1344 with `value`
        SelectModeRadio,       // 1332 with `value`
        DisableConnectButton,  // 1334 with 3
    };
    Kind kind;
    int value = 0;
    TTextKey text{};
    bool notify = false;  // a non-waiting notification rather than a send

    friend bool operator==(const TServiceAction &a, const TServiceAction &b)
    {
        return a.kind == b.kind && a.value == b.value && a.text.key == b.text.key && a.notify == b.notify;
    }
};

struct TServiceOutcome {
    std::vector<TServiceAction> actions;
    int noServiceCounter = 0;
    std::optional<TControllerState> nextState;
};

// Idle and Limited tolerate this many cycles without service.
inline constexpr int kNoServiceTolerance = 20;

TServiceOutcome EvaluateService(TServiceColumn column, const TServiceFacts &facts);

// One card poll. The card is asked only every sixth call while no missing
// card has been seen, then on every call; `readCardState` gives the card
// state, or nullopt when the request failed or its status word was not 0.
// Returns false ("gone") once more than five answers of card state 0 were
// counted; only the start-up card check resets `failureCounter`.
bool PollCard(int &failureCounter, int &skipCounter,
              const std::function<std::optional<std::uint8_t>()> &readCardState);

}  // namespace tessaro
