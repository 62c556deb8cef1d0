#pragma once

// Message operations, the SIM phonebook and the new-message fetch of the UMTS
// controller. All of them run on the UMTS worker inside the controller's
// lock; their 1351 results are sent synchronously from there.
//
// Data of the queued operations (std::any of the request record):
// - kind 10 (messages): 6, 7 and 8 a TMessageRequest (6 carries its part);
//   9 none, the caller fills the service-centre record first.
// - kind 11 (SIM phonebook): 1 none (2 is its second step), 3 a TPBEntry,
//   4 the entry's identifier as std::uint32_t.

#include "uDiagpkt.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tessaro {

class TUMTSModule;

// The caller's side of one queued message request. Each send of the message
// window has its own tickets, so the results of a send the user stopped never
// reach the send that follows it.
class TMessageTicket {
public:
    virtual ~TMessageTicket() = default;
    // Asked on the worker as it takes the request: false once the caller has
    // given it up, and then the request is dropped without reaching the modem
    // and without a result.
    virtual bool Wanted() const = 0;
    // The request's 1351 result, from the worker; returns once the caller has
    // handled it.
    virtual void Result(std::intptr_t code, std::intptr_t value) = 0;
};

// What a message request (kind 10, codes 6 to 8) carries.
struct TMessageRequest {
    // Code 6: the part to send, the first 344 bytes of its tSendSMS.
    std::array<std::uint8_t, diagpkt::kSendAreaLength> part{};
    // Where the result goes; without one, to the registered message-result
    // window.
    std::shared_ptr<TMessageTicket> ticket;
};

// Run from the status step when the status announces new messages: reads the
// incoming store, hands every part to the new-message event, then marks and
// deletes in the modem exactly the parts the event reports stored.
void FetchNewMessages(TUMTSModule &module);

// Kind 10 (message operations) and kind 11 (phonebook operations).
void RunMessageOperation(TUMTSModule &module);
void RunPhonebookOperation(TUMTSModule &module);

}  // namespace tessaro
