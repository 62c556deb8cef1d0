#pragma once

// Message operations, the SIM phonebook and the new-message fetch of the UMTS
// controller. All of them run on the UMTS worker inside the controller's
// lock; their 1351 results are sent synchronously from there.
//
// Data of the queued operations (std::any of the request record):
// - kind 10 (messages): none; the caller fills the send area (6) or the
//   service-centre record (9) first.
// - kind 11 (SIM phonebook): 1 none (2 is its second step), 3 a TPBEntry,
//   4 the entry's identifier as std::uint32_t.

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
