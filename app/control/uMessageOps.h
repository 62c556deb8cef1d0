#pragma once

// Message operations, the SIM phonebook and the new-message fetch of the UMTS
// controller.
//
// Not implemented yet. The fetch only asks for the store's counters (the
// first request of a fetch) and delivers nothing, so messages stay in the
// modem; the queued operations report failure where they have a failure
// result (send 1351 (1, 0), send state and delivery state 2, entry write and
// delete 0) and end silently where their only result would claim success
// (service-centre write, phonebook read).

namespace tessaro {

class TUMTSModule;

// Run from the status step when the status announces new messages.
void FetchNewMessages(TUMTSModule &module);

// Kind 10 (message operations) and kind 11 (phonebook operations).
void RunMessageOperation(TUMTSModule &module);
void RunPhonebookOperation(TUMTSModule &module);

}  // namespace tessaro
