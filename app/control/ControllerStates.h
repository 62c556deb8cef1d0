#pragma once

#include <cstdint>

namespace tessaro {

// Worker states of both controllers (the CDMA one uses neither NoService nor
// Limited).
enum TControllerState : std::uint8_t {
    csStopped = 0,
    csConnect = 1,
    csInit = 2,
    csIdle = 3,
    csData = 4,
    csNoService = 5,
    csLimited = 6,
    csClose = 7,
    csExit = 8,
};

// Sub-state of Idle's neighbour Data, set by the main window around a call.
enum TDataSubState : std::uint8_t {
    dsPolling = 0,
    dsConnected = 1,
    dsReleased = 2,
};

}  // namespace tessaro
