#pragma once

// Network, mode and PDP operations of the UMTS controller (settings
// operations 1 to 7).
//
// Not implemented yet: each operation with a result message reports failure
// (1351 with lParam 0); the PDP read and write (5, 6), which report nothing,
// end silently.

namespace tessaro {

class TUMTSModule;

void RunNetworkOperation(TUMTSModule &module);

}  // namespace tessaro
