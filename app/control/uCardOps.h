#pragma once

// Card checks and PIN operations of the two controllers.
//
// Only the part the state machines need to reach service with a card that
// asks for no PIN is here yet: a card present with its PIN check disabled (or
// its PIN already given) is ready. Every other card or PIN state, the PIN and
// PUK prompts, the PIN routines with their message boxes and the queued PIN
// operations of the settings dialog are not implemented: the checks report
// failure and the queued operations answer "failed".

#include <cstdint>

namespace tessaro {

class TCDMAModule;
class TUMTSModule;

// Card check of the UMTS worker (init sub-state 0). True when the card is
// ready (the init sub-state then moves on to the start-up reads) or the check
// is to repeat; false when it failed this cycle.
bool CMInitSubUSIMStatus(TUMTSModule &module);

// Card check of the CDMA worker (init sub-state 1), with the same contract.
bool CMInitSubRUIM(TCDMAModule &module);

// Settings operation codes 10 to 14 (verify, change, enable, disable, PIN
// state) belong here; the rest of kind 12 is network operations.
bool IsPINOperation(std::uint16_t code);
void RunPINOperation(TUMTSModule &module);

}  // namespace tessaro
