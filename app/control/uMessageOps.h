#pragma once

// Message operations, the SIM phonebook and the new-message fetch of the UMTS
// controller. All of them run on the UMTS worker inside the controller's
// lock; their 1351 results are sent synchronously from there.
//
// The queued operations (records of UMTSRequests.h):
// - kind 10 (messages): 6 SendMessagePart, 7 PollSendState, 8
//   PollDeliveryState, 9 WriteServiceCentre (the caller fills the
//   service-centre record first).
// - kind 11 (SIM phonebook): 1 ReadSimPhonebook (2 is its second step), 3
//   WriteSimEntry, 4 DeleteSimEntry.

#include "uDiagpkt.h"

#include <cstdint>

namespace tessaro {

class TUMTSModule;

// Run from the status step when the status announces new messages: reads the
// incoming store, hands every part to the new-message event, then marks and
// deletes in the modem exactly the parts the event reports stored.
void FetchNewMessages(TUMTSModule &module);

// Kind 10 (message operations) and kind 11 (phonebook operations).
void RunMessageOperation(TUMTSModule &module);
void RunPhonebookOperation(TUMTSModule &module);

}  // namespace tessaro
