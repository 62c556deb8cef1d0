#pragma once

// Network, mode and PDP operations of the UMTS controller (settings
// operations 1 to 7, the first records of UMTSRequests.h). They run on the
// UMTS worker inside the controller's lock; while one waits for the modem
// (search, selection) the state machine is paused.
//
//   1 SetModePreference, sent as queued -> 1351 (11, 1 ok / 0 failed)
//   2 StartNetworkSearch          -> 1351 (12, 1 / 0)
//   3 WaitForNetworkSearch        -> 1351 (13, 1 finished / 0 given up)
//   4 ReadNetworkList             -> 1351 (14, 1 / 0), the list with it
//   5 ReadPDPContexts into the controller (no result)
//   6 WritePDPContext, result not used (no result)
//   7 SelectNetwork               -> 1351 (17, 1 / 0)

#include "uDiagpkt.h"

#include <cstdint>
#include <optional>

namespace tessaro {

class TUMTSModule;

// Connection types, by their position in the settings dialog's list.
enum TConnectionType : int { ctPrefer3G = 0, ctOnly3G = 1, ctOnlyGPRS = 2 };

// The mode value of a connection type (also the parameter of the network
// search); 0 for a position outside the list.
std::uint8_t ModeValueOf(int connectionType);

// The mode preference to apply. "3G Preferred" right after "GPRS Only" asks
// the modem for the order value 1, otherwise 2; "3G Only" always 2, "GPRS
// Only" always 1. `previousModeValue` is the mode value applied before (0 =
// none).
TModePreference ModePreferenceFor(std::uint8_t modeValue, std::uint8_t previousModeValue);

// The mode preference a caller queues for a connection type, given the type
// the configuration held before (its list position).
TModePreference ModePreferenceOf(int connectionType, int previousConnectionType);

void RunNetworkOperation(TUMTSModule &module);

}  // namespace tessaro
