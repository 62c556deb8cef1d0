/*
 * Runs the message window's send chain for D-Bus callers, acting as the chain's environment. Start
 * fills the send settings from the config and hands the chain the numbers, the text, the modem's
 * own number and a local copy of the reference counter. The chain calls back through the
 * environment overrides: requests go through `requests_` to the session's operations, and their
 * results come back into the chain through the callbacks set in the constructor. The chain also
 * drives two single-shot timers, and progress, the end of a send and its delivery leave as signals
 * carrying `currentId_`.
 */
#include "BusSender.h"

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "LanguageTexts.h"
#include "ModemSession.h"
#include "TextFormat.h"

namespace tessaro {

// Each of the three request results goes straight back into the chain, together with the send
// number it belongs to. This closes the loop from the `Request*` overrides back into `chain_`.
TBusSender::TBusSender(TModemSession &session, TBusSendTiming timing,
                       QObject *parent)
    : QObject(parent), session_(session), chain_(*this),
      requests_({[this](bool sent, int send) { chain_.OnPartSent(sent, send); },
                 [this](TSMSSendState state, int send) {
                   chain_.OnSendState(state, send);
                 },
                 [this](TSMSDeliveryState state, int send) {
                   chain_.OnDeliveryState(state, send);
                 }}) {
  // Both timers fire once per start. The chain arms and stops them through the `Start*Timer` and
  // `Stop*Timer` overrides, and each timeout becomes one poll step of the chain.
  for (QTimer *timer : {&reportTimer_, &deliveryTimer_})
    timer->setSingleShot(true);
  reportTimer_.setInterval(timing.reportCheckMs);
  deliveryTimer_.setInterval(timing.deliveryMs);
  connect(&reportTimer_, &QTimer::timeout, this,
          [this] { chain_.OnReportTimer(); });
  connect(&deliveryTimer_, &QTimer::timeout, this,
          [this] { chain_.OnDeliveryTimer(); });
}

// The timers stop first, so that no timeout reaches the chain while the sender is being torn down.
// After that, the session's sending flag is cleared if this sender had set it.
TBusSender::~TBusSender() {
  reportTimer_.stop();
  deliveryTimer_.stop();
  SetSendingFlag(false);
}

quint64 TBusSender::Start(const std::vector<std::string> &numbers,
                          const std::u16string &text, bool deliveryReport) {
  TConfigInfo_Type &config = session_.Config();
  TSMSSendSettings settings;
  settings.deliveryReport = deliveryReport;
  settings.validityChoice = config.UMTS.SMSValidity;
  // This is a local copy of the config's counter, which the chain may advance while it builds the
  // parts. It reaches the config only through SaveReferenceCounter while `referenceCounter_`
  // points at it.
  std::uint32_t counter = static_cast<std::uint32_t>(config.SMSUniqueID);
  TDM *store = session_.Store();
  const auto nameOf = [store](const std::string &lookup) {
    return store ? DisplayNameOf(*store, lookup) : lookup;
  };

  // Ids start at 1, and each Start takes the next one whether or not the chain actually starts.
  currentId_ = ++lastId_;
  // ShowDelivered names this last destination in its `delivered` signal.
  lastNumber_ = numbers.empty() ? std::string() : numbers.back();
  partsSent_ = -1;
  // The pointer is only valid during `chain_.Start` below, and it is cleared straight after. Any
  // later SaveReferenceCounter therefore saves the config's counter exactly as it stands.
  referenceCounter_ = &counter;
  // The numbers and the text were checked: the chain starts.
  const TSMSSendStart started =
      chain_.Start(text, numbers, session_.Operations().OwnNumber(), settings,
                   counter, nameOf);
  referenceCounter_ = nullptr;
  return started == TSMSSendStart::Started ? currentId_ : 0;
}

bool TBusSender::Cancel(quint64 id) {
  // Any id from 1 up to `lastId_` counts as one of this sender's sends, including finished ones.
  // For example, with `lastId_` at 3, Cancel(2) returns true and does nothing.
  if (id == 0 || id > lastId_)
    return false;
  if (id == currentId_ && chain_.Active()) {
    chain_.Stop();
    SetSendingFlag(false);
    emit finished(id, false,
                  QString::fromStdString(ExtraText("TN_BUS_SEND_CANCELLED",
                                                   "The send was stopped.")));
  }
  return true;
}

// The session flag is only written when the value changes, so repeated clears from ProgressFinish,
// Cancel and the destructor do no extra writes.
void TBusSender::SetSendingFlag(bool sending) {
  // While parts go out the UMTS worker fetches no new messages, as while
  // the message window sends.
  if (sending == flagSet_)
    return;
  flagSet_ = sending;
  session_.MessageSendingFlag()->store(sending);
}

// ---- TSMSSendEnvironment
// --------------------------------------------------------

void TBusSender::StageAndRequestSend(const tSendSMS &part, int send) {
  requests_.SendPart(&session_.Operations(), part, send);
}

void TBusSender::RequestSendState(int send) {
  requests_.PollSendState(&session_.Operations(), send);
}

void TBusSender::RequestDeliveryState(int send) {
  requests_.PollDeliveryState(&session_.Operations(), send);
}

void TBusSender::WithdrawSend(int send) {
  requests_.Withdraw(&session_.Operations(), send);
}

// The outbox row is written, and `outboxChanged` emitted, only while the session has a store.
void TBusSender::StoreSent(const tSendSMS &part) {
  if (TDM *store = session_.Store()) {
    store->InsertSentMessage(part);
    emit outboxChanged();
  }
}

void TBusSender::SaveReferenceCounter() {
  if (referenceCounter_)
    session_.Config().SMSUniqueID =
        static_cast<std::int32_t>(*referenceCounter_);
  session_.SaveSMSUniqueID();
}

void TBusSender::ShowDelivered() {
  session_.ShowBalloon(
      QString::fromStdString(LangText(LangKey::IDI_BLOOM_SMS_DELIVERED)));
  emit delivered(currentId_, QString::fromStdString(lastNumber_));
}

// Resetting to -1 means the first ProgressAdvance reports 0. With 3 parts, the first advance emits
// (id, 0, 3).
void TBusSender::ProgressStart(int total) {
  partsTotal_ = total;
  partsSent_ = -1;
  SetSendingFlag(true);
}

void TBusSender::ProgressAdvance(const std::string &) {
  ++partsSent_;
  emit progress(currentId_, static_cast<uint>(partsSent_),
                static_cast<uint>(partsTotal_));
}

// On success, the part total is filled into the sent text.
void TBusSender::ProgressFinish(bool success) {
  SetSendingFlag(false);
  const std::string text =
      success ? FormatText(LangText(LangKey::IDI_SMS_SENT_MSG), {partsTotal_})
              : LangText(LangKey::IDI_SMS_SEND_MSG_FAIL);
  emit finished(currentId_, success, QString::fromStdString(text));
}

} // namespace tessaro
