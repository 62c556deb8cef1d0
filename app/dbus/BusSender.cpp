#include "BusSender.h"

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "DebugOutput.h"
#include "LanguageTexts.h"
#include "ModemSession.h"
#include "TextFormat.h"

namespace tessaro {

TBusSender::TBusSender(TModemSession &session, TBusSendTiming timing, QObject *parent)
    : QObject(parent), session_(session), chain_(*this)
{
    for (QTimer *timer : {&reportTimer_, &deliveryTimer_})
        timer->setSingleShot(true);
    reportTimer_.setInterval(timing.reportCheckMs);
    deliveryTimer_.setInterval(timing.deliveryMs);
    connect(&reportTimer_, &QTimer::timeout, this, [this] { chain_.OnReportTimer(); });
    connect(&deliveryTimer_, &QTimer::timeout, this, [this] { chain_.OnDeliveryTimer(); });

    // Each result reaches the send its request belongs to; the window's and
    // anybody else's pass by.
    TUMTSOperations &umts = session_.Operations();
    connect(&umts, &TUMTSOperations::smsPartSent, this, [this](TRequestId request, bool sent) {
        if (const std::optional<int> send = SendOf(request))
            chain_.OnPartSent(sent, *send);
    });
    connect(&umts, &TUMTSOperations::smsSendStateChanged, this, [this](TRequestId request, TSMSSendState state) {
        if (const std::optional<int> send = SendOf(request))
            chain_.OnSendState(state, *send);
    });
    connect(&umts, &TUMTSOperations::smsDeliveryStateChanged, this,
            [this](TRequestId request, TSMSDeliveryState state) {
                if (const std::optional<int> send = SendOf(request))
                    chain_.OnDeliveryState(state, *send);
            });
}

TBusSender::~TBusSender()
{
    reportTimer_.stop();
    deliveryTimer_.stop();
    SetSendingFlag(false);
}

quint64 TBusSender::Start(const std::vector<std::string> &numbers, const std::u16string &text, bool deliveryReport)
{
    TConfigInfo_Type &config = session_.Config();
    TSMSSendSettings settings;
    settings.deliveryReport = deliveryReport;
    settings.validityChoice = config.UMTS.SMSValidity;
    std::uint32_t counter = static_cast<std::uint32_t>(config.SMSUniqueID);
    TDM *store = session_.Store();
    const auto nameOf = [store](const std::string &lookup) { return store ? DisplayNameOf(*store, lookup) : lookup; };

    currentId_ = ++lastId_;
    lastNumber_ = numbers.empty() ? std::string() : numbers.back();
    partsSent_ = -1;
    referenceCounter_ = &counter;
    // The numbers and the text were checked: the chain starts.
    const TSMSSendStart started =
        chain_.Start(text, numbers, session_.Operations().OwnNumber(), settings, counter, nameOf);
    referenceCounter_ = nullptr;
    return started == TSMSSendStart::Started ? currentId_ : 0;
}

bool TBusSender::Cancel(quint64 id)
{
    if (id == 0 || id > lastId_)
        return false;
    if (id == currentId_ && chain_.Active()) {
        chain_.Stop();
        SetSendingFlag(false);
        emit finished(id, false, QString::fromStdString(ExtraText("TN_BUS_SEND_CANCELLED", "The send was stopped.")));
    }
    return true;
}

void TBusSender::SetSendingFlag(bool sending)
{
    // While parts go out the UMTS worker fetches no new messages, as while
    // the message window sends.
    if (sending == flagSet_)
        return;
    flagSet_ = sending;
    session_.MessageSendingFlag()->store(sending);
}

// ---- TSMSSendEnvironment --------------------------------------------------------

void TBusSender::StageAndRequestSend(const tSendSMS &part, int send)
{
    TUMTSOperations &umts = session_.Operations();
    Track(umts.SendMessagePart(SendSMSModemBytes(part)), send, TRequestKind::Part);
}

void TBusSender::RequestSendState(int send)
{
    Track(session_.Operations().PollSendState(), send, TRequestKind::SendState);
}

void TBusSender::RequestDeliveryState(int send)
{
    Track(session_.Operations().PollDeliveryState(), send, TRequestKind::Delivery);
}

// Only a part can still be held back; polls of a stopped send run and may
// yet confirm its last part.
void TBusSender::WithdrawSend(int send)
{
    TUMTSOperations &umts = session_.Operations();
    for (auto it = requests_.begin(); it != requests_.end();) {
        const bool withdrawn =
            it->second.send == send && it->second.kind == TRequestKind::Part && umts.Withdraw(it->first);
        it = withdrawn ? requests_.erase(it) : std::next(it);
    }
}

void TBusSender::Track(TRequestId request, int send, TRequestKind kind)
{
    if (request != kNoRequest) {
        requests_[request] = {send, kind};
        return;
    }
    // Without a controller nothing can be sent: answered later, as the
    // controller would, with a refusal.
    DebugOutput("Connection Manager : TBusSender no UMTS controller for the send");
    QMetaObject::invokeMethod(
        this,
        [this, send, kind] {
            if (kind == TRequestKind::Delivery)
                chain_.OnDeliveryState(TSMSDeliveryState::Failed, send);
            else
                chain_.OnPartSent(false, send);
        },
        Qt::QueuedConnection);
}

std::optional<int> TBusSender::SendOf(TRequestId request)
{
    const auto found = requests_.find(request);
    if (found == requests_.end())
        return std::nullopt;
    const int send = found->second.send;
    requests_.erase(found);
    return send;
}

void TBusSender::StoreSent(const tSendSMS &part)
{
    if (TDM *store = session_.Store()) {
        store->InsertSentMessage(part);
        emit outboxChanged();
    }
}

void TBusSender::SaveReferenceCounter()
{
    if (referenceCounter_)
        session_.Config().SMSUniqueID = static_cast<std::int32_t>(*referenceCounter_);
    session_.SaveSMSUniqueID();
}

void TBusSender::ShowDelivered()
{
    session_.ShowBalloon(QString::fromStdString(LangText(LangKey::IDI_BLOOM_SMS_DELIVERED)));
    emit delivered(currentId_, QString::fromStdString(lastNumber_));
}

void TBusSender::ProgressStart(int total)
{
    partsTotal_ = total;
    partsSent_ = -1;
    SetSendingFlag(true);
}

void TBusSender::ProgressAdvance(const std::string &)
{
    ++partsSent_;
    emit progress(currentId_, static_cast<uint>(partsSent_), static_cast<uint>(partsTotal_));
}

void TBusSender::ProgressFinish(bool success)
{
    SetSendingFlag(false);
    const std::string text = success ? FormatText(LangText(LangKey::IDI_SMS_SENT_MSG), {partsTotal_})
                                     : LangText(LangKey::IDI_SMS_SEND_MSG_FAIL);
    emit finished(currentId_, success, QString::fromStdString(text));
}

}  // namespace tessaro
