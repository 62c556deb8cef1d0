/*
 * Sends parts and polls on behalf of numbered message sends and routes each result back to its own
 * send. Every request method first attaches this object's result handlers to the given operations,
 * then records the returned request id with the send number and the request kind. A result handler
 * looks the id up, forgets it, and forwards the value to the matching TResults callback, so
 * results for ids not tracked here are dropped. Only one operations object is connected at a time,
 * and attaching another one disconnects the previous one.
 */
#include "SMSSendRequests.h"

#include "DebugOutput.h"
#include "uSMSMsgUtil.h"

namespace tessaro {

TSMSSendRequests::TSMSSendRequests(TResults results, QObject *parent)
    : QObject(parent), results_(std::move(results)) {}

void TSMSSendRequests::SendPart(TUMTSOperations *umts, const tSendSMS &part,
                                int send) {
  // Attaching happens before the request is made, so the handlers are connected when it is issued.
  umts = Attach(umts);
  Track(umts ? umts->SendMessagePart(SendSMSModemBytes(part)) : kNoRequest,
        send, TKind::Part);
}

void TSMSSendRequests::PollSendState(TUMTSOperations *umts, int send) {
  umts = Attach(umts);
  Track(umts ? umts->PollSendState() : kNoRequest, send, TKind::SendState);
}

void TSMSSendRequests::PollDeliveryState(TUMTSOperations *umts, int send) {
  umts = Attach(umts);
  Track(umts ? umts->PollDeliveryState() : kNoRequest, send, TKind::Delivery);
}

void TSMSSendRequests::Withdraw(TUMTSOperations *umts, int send) {
  for (auto it = requests_.begin(); it != requests_.end();) {
    // Only parts can be withdrawn, and only with a controller. A part the controller declines to
    // withdraw stays tracked, so its result still reaches the send.
    const bool withdrawn = it->second.send == send &&
                           it->second.kind == TKind::Part && umts &&
                           umts->Withdraw(it->first);
    it = withdrawn ? requests_.erase(it) : std::next(it);
  }
}

TUMTSOperations *TSMSSendRequests::Attach(TUMTSOperations *umts) {
  // Connecting the same object again would add duplicate lambda connections, and each result would
  // then be reported twice.
  if (!umts || connected_ == umts)
    return umts;
  // connected_ is a QPointer, so a destroyed previous controller reads as null and no disconnect
  // is attempted.
  if (connected_)
    disconnect(connected_, nullptr, this, nullptr);
  connected_ = umts;
  connect(umts, &TUMTSOperations::smsPartSent, this,
          [this](TRequestId request, bool sent) {
            if (const std::optional<int> send = SendOf(request))
              results_.partSent(sent, *send);
          });
  connect(umts, &TUMTSOperations::smsSendStateChanged, this,
          [this](TRequestId request, TSMSSendState state) {
            if (const std::optional<int> send = SendOf(request))
              results_.sendState(state, *send);
          });
  connect(umts, &TUMTSOperations::smsDeliveryStateChanged, this,
          [this](TRequestId request, TSMSDeliveryState state) {
            if (const std::optional<int> send = SendOf(request))
              results_.deliveryState(state, *send);
          });
  return umts;
}

void TSMSSendRequests::Track(TRequestId request, int send, TKind kind) {
  if (request != kNoRequest) {
    requests_[request] = {send, kind};
    return;
  }
  // Without a controller nothing can be sent: a part or a send-state poll
  // fails as a refused send, a delivery poll as a failed one. Answered
  // later, as the controller would.
  DebugOutput("Connection Manager : no UMTS controller for the message send");
  // The queued call runs after the caller has returned, as a controller answer would.
  QMetaObject::invokeMethod(
      this,
      [this, send, kind] {
        if (kind == TKind::Delivery)
          results_.deliveryState(TSMSDeliveryState::Failed, send);
        else
          results_.partSent(false, send);
      },
      Qt::QueuedConnection);
}

// Lookup and erase go together, so each request id yields at most one result.
std::optional<int> TSMSSendRequests::SendOf(TRequestId request) {
  const auto found = requests_.find(request);
  if (found == requests_.end())
    return std::nullopt;
  const int send = found->second.send;
  requests_.erase(found);
  return send;
}

} // namespace tessaro
