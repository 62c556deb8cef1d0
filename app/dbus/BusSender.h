#pragma once

// Sends a message for the bus with the message window's own send chain
// (TSMSSendChain): the same parts, references, report and delivery polls,
// the same outbox rows and reference counter. Where the window shows its
// progress dialog, the sender reports progress, the end and the delivery as
// signals under the send's id. One send at a time.
//
// GUI thread.

#include "SMSSendRequests.h"
#include "UMTSOperations.h"
#include "uSMSViewLogic.h"

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace tessaro {

class TModemSession;

// The waits of the message window's report and delivery polls.
struct TBusSendTiming {
  int reportCheckMs = 2000;
  int deliveryMs = 3000;
};

class TBusSender : public QObject, private TSMSSendEnvironment {
  Q_OBJECT
public:
  explicit TBusSender(TModemSession &session, TBusSendTiming timing = {},
                      QObject *parent = nullptr);
  ~TBusSender() override;

  // A send is under way (its parts are not all out).
  bool Sending() const { return chain_.Active(); }
  // Starts a send of checked numbers and text; its id, or 0 when the chain
  // found nothing to send.
  quint64 Start(const std::vector<std::string> &numbers,
                const std::u16string &text, bool deliveryReport);
  // The send the sender runs or ran last (0 before the first).
  quint64 CurrentId() const { return currentId_; }
  // Whether `id` names a send of this sender; a running one stops.
  bool Cancel(quint64 id);

Q_SIGNALS:
  void progress(quint64 id, uint partsSent, uint partsTotal);
  void finished(quint64 id, bool ok, const QString &message);
  void delivered(quint64 id, const QString &number);
  // A part went into the outbox.
  void outboxChanged();

private:
  // ---- TSMSSendEnvironment
  void StageAndRequestSend(const tSendSMS &part, int send) override;
  void RequestSendState(int send) override;
  void RequestDeliveryState(int send) override;
  void WithdrawSend(int send) override;
  void StartReportTimer() override { reportTimer_.start(); }
  void StopReportTimer() override { reportTimer_.stop(); }
  void StartDeliveryTimer() override { deliveryTimer_.start(); }
  void StopDeliveryTimer() override { deliveryTimer_.stop(); }
  void StoreSent(const tSendSMS &part) override;
  void SaveReferenceCounter() override;
  void ShowDelivered() override;
  void SetWindowEnabled(bool) override {}
  void ProgressStart(int total) override;
  void ProgressAdvance(const std::string &displayName) override;
  void ProgressFinish(bool success) override;

  void SetSendingFlag(bool sending);

  TModemSession &session_;
  TSMSSendChain chain_;
  TSMSSendRequests requests_;
  QTimer reportTimer_, deliveryTimer_;
  std::uint32_t *referenceCounter_ =
      nullptr; // the counter of the send being built

  quint64 lastId_ = 0;
  quint64 currentId_ = 0; // the send the chain runs or last ran
  std::string
      lastNumber_; // the destination whose last part asks for the report
  int partsTotal_ = 0;
  int partsSent_ = -1;
  bool flagSet_ = false;
};

} // namespace tessaro
