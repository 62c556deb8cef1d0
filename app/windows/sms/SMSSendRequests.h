#pragma once

// The requests a message send makes of the UMTS operations (parts, send-state
// and delivery polls), each kept with the send it belongs to until its result
// comes, so that a result reaches its own send and results of anybody else's
// requests pass by. The message window and the session bus's sender share it.

#include "UMTSOperations.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <unordered_map>

namespace tessaro {

struct tSendSMS;

class TSMSSendRequests : public QObject {
public:
  // Where the results of a send's requests go (on the GUI thread).
  struct TResults {
    std::function<void(bool sent, int send)> partSent;
    std::function<void(TSMSSendState state, int send)> sendState;
    std::function<void(TSMSDeliveryState state, int send)> deliveryState;
  };

  explicit TSMSSendRequests(TResults results, QObject *parent = nullptr);

  // Each takes the operations to ask (null without a controller: the
  // request fails as the controller would refuse it, a moment later).
  void SendPart(TUMTSOperations *umts, const tSendSMS &part, int send);
  void PollSendState(TUMTSOperations *umts, int send);
  void PollDeliveryState(TUMTSOperations *umts, int send);
  // The parts of the send not yet taken by the controller are withdrawn;
  // polls of a stopped send run and may yet confirm its last part.
  void Withdraw(TUMTSOperations *umts, int send);

private:
  enum class TKind { Part, SendState, Delivery };
  struct TRequest {
    int send = 0;
    TKind kind = TKind::Part;
  };
  // The operations with this object's result handlers connected.
  TUMTSOperations *Attach(TUMTSOperations *umts);
  // Keeps a request of the send numbered `send`; kNoRequest (no
  // controller) fails it a moment later.
  void Track(TRequestId request, int send, TKind kind);
  // The send a result belongs to, when the request is one of these; it is
  // forgotten.
  std::optional<int> SendOf(TRequestId request);

  TResults results_;
  QPointer<TUMTSOperations> connected_;
  std::unordered_map<TRequestId, TRequest> requests_;
};

} // namespace tessaro
