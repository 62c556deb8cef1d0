/*
 * Builds the bus's property map from the modem session, the store, the usage tracker and a prompt
 * callback, and announces changes to it. Read answers a single property by asking only the source
 * its name needs, and ReadAll merges all four maps. The Bus*Text functions turn the session's
 * numeric states into the interface's words. TBusPropertyAnnouncer keeps the last values it told,
 * compares each fresh read against them in Look, and passes on only what differs. The figures in
 * kFigures are held back to at most one announcement per kFigureIntervalMs, and Start must run
 * first so that the first Look reports only changes.
 */
#include "BusProperties.h"

#include "DMUnit.h"
#include "DebugOutput.h"
#include "DialTexts.h"
#include "ModemSession.h"
#include "UsageLedger.h"
#include "UsageMeter.h"
#include "UsageRules.h"
#include "UsageSummary.h"
#include "UsageTracker.h"
#include "Version.h"

#include <array>

namespace tessaro {
namespace {

// The shortest gap, in milliseconds, between two announcements of the figures.
constexpr int kFigureIntervalMs = 1000;

struct TUsageFigures {
    QString cycleStart;
    qulonglong cycleBytes = 0;
    qulonglong todayBytes = 0;
    qulonglong allowanceBytes = 0;
};

TUsageFigures UsageFigures(TModemSession &session)
{
    TUsageFigures out;
    TUsageTracker *tracker = session.Usage();
    // Without a tracker, a meter or a ledger, all usage figures stay zero and the cycle start
    // stays empty.
    if (!tracker || !tracker->Meter() || !tracker->Ledger())
        return out;
    TUsageMeter &meter = *tracker->Meter();
    const TDay today = tracker->today();
    const TUsageSummary s =
        SummariseUsage(*tracker->Ledger(), meter.Plan(), today, meter.UsedInCycle(today), meter.Pending(today), 0);
    out.cycleStart = QString::fromStdString(DayText(s.cycle.start));
    out.cycleBytes = s.cycle.used;
    out.allowanceBytes = s.allowance;
    // Today's total is used only when the summary's last day is today. With no entry for today it
    // stays 0.
    if (!s.days.empty() && s.days.back().day == today)
        out.todayBytes = s.days.back().Total();
    return out;
}

qulonglong Figure(qint64 value)
{
    // Negative values, which would wrap in the cast, read as 0.
    return value > 0 ? static_cast<qulonglong>(value) : 0;
}
// The session's rates are bits per second; the interface's bytes.
qulonglong ByteRate(qint64 bitsPerSecond)
{
    // The division is integer: 8000 bits per second give 1000 bytes, and 7 give 0.
    return Figure(bitsPerSecond) / 8;
}
uint Count(int value)
{
    return value > 0 ? static_cast<uint>(value) : 0;
}

// Look rate-limits these nine properties and announces all others at once.
const std::array<const char *, 9> kFigures = {"CallDuration",    "BytesSent",       "BytesReceived",
                                              "RateSent",        "RateReceived",    "MaxRateSent",
                                              "MaxRateReceived", "UsageCycleBytes", "UsageTodayBytes"};

}  // namespace

QString BusRadioStateText(int controllerState)
{
    static const char *const kTexts[] = {"stopped", "connecting", "starting", "idle",
                                         "data",    "no-service", "limited",  "closing"};
    // States outside the table, including negative ones, read as stopped.
    if (controllerState >= 0 && controllerState < static_cast<int>(std::size(kTexts)))
        return QLatin1String(kTexts[controllerState]);
    return QStringLiteral("stopped");
}

QString BusUMTSServiceText(int serviceStatus)
{
    switch (serviceStatus) {
    // Status 2 gives full, 1 and 3 give limited, and anything else gives none.
    case 2: return QStringLiteral("full");
    case 1:
    case 3: return QStringLiteral("limited");
    default: return QStringLiteral("none");
    }
}

QString BusCallStateText(int callState)
{
    switch (callState) {
    case TModemSession::CallDialing: return QStringLiteral("dialing");
    case TModemSession::CallUp: return QStringLiteral("up");
    case TModemSession::CallHangingUp: return QStringLiteral("hanging-up");
    default: return QStringLiteral("idle");
    }
}

QString BusPinStateText(int pinState)
{
    switch (pinState) {
    case TModemSession::PinReady: return QStringLiteral("ready");
    case TModemSession::PinWanted: return QStringLiteral("pin-required");
    case TModemSession::PukWanted: return QStringLiteral("puk-required");
    case TModemSession::CardMissing: return QStringLiteral("absent");
    default: return QStringLiteral("unknown");
    }
}

TBusProperties::TBusProperties(TModemSession &session, bool headless, bool demo, TBusPromptProperties prompts)
    : session_(session), headless_(headless), demo_(demo), prompts_(std::move(prompts))
{}

// A linear search of the nine names, run for each changed key in Look.
bool TBusProperties::IsFigure(const QString &name)
{
    for (const char *figure : kFigures) {
        if (name == QLatin1String(figure))
            return true;
    }
    return false;
}

// The unread count asks the store and the usage figures the ledger: a
// property read on its own asks only what it needs.
QVariant TBusProperties::Read(const QString &name) const
{
    if (name == QLatin1String("UnreadMessages"))
        return UnreadCount();
    // Dispatch is by prefix: every Usage name goes to the ledger, and PendingPromptSide goes with
    // PendingPrompt to the prompts. An unknown name falls through to the session map and yields an
    // invalid QVariant.
    if (name.startsWith(QLatin1String("Usage")))
        return UsageProperties().value(name);
    if (name.startsWith(QLatin1String("PendingPrompt")))
        return PromptProperties().value(name);
    return SessionProperties().value(name);
}

QVariantMap TBusProperties::ReadAll() const
{
    QVariantMap p = SessionProperties();
    p.insert(QStringLiteral("UnreadMessages"), UnreadCount());
    // Inserting a map overwrites equal keys, but the four maps share no key, so nothing is lost in
    // the merge.
    p.insert(UsageProperties());
    p.insert(PromptProperties());
    return p;
}

uint TBusProperties::UnreadCount() const
{
    TDM *store = session_.Store();
    // Gives 0 when there is no store or it is not connected. An exception from the count is logged
    // and also gives 0.
    if (!store || !store->IsConnected())
        return 0;
    try {
        return Count(store->GetUnreadSMSCount());
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : TBusService GetUnreadSMSCount ") + e.what());
    }
    return 0;
}

QVariantMap TBusProperties::UsageProperties() const
{
    const TUsageFigures usage = UsageFigures(session_);
    return {
        {QStringLiteral("UsageCycleStart"), usage.cycleStart},
        {QStringLiteral("UsageCycleBytes"), usage.cycleBytes},
        {QStringLiteral("UsageTodayBytes"), usage.todayBytes},
        {QStringLiteral("UsageAllowanceBytes"), usage.allowanceBytes},
    };
}

QVariantMap TBusProperties::PromptProperties() const
{
    // Both keys are always present, even if empty, whether or not there is a prompts callback.
    QVariantMap p{{QStringLiteral("PendingPrompt"), QString()}, {QStringLiteral("PendingPromptSide"), QString()}};
    if (prompts_)
        p.insert(prompts_());
    return p;
}

QVariantMap TBusProperties::SessionProperties() const
{
    const TModemSession &s = session_;
    const bool callIdle = s.Call() == TModemSession::CallIdle;
    const int battery = s.BatteryLevel();
    // The dial's step while the call is being made, as the message line
    // shows it; nothing before or after.
    const QString callProgress = s.Call() == TModemSession::CallDialing
                                     ? QString::fromStdString(DialStateText(static_cast<std::uint32_t>(s.CallStep())))
                                     : QString();

    // Values are cleaned for the bus. Negative counts and figures read as 0, battery levels
    // outside 0 to 4 read as -1, and a network kind of "-" reads as empty. CallKind is empty while
    // the call is idle, and CallDuration is whole seconds, so 65999 ms gives 65.
    QVariantMap p{
        {QStringLiteral("Version"), QStringLiteral(TESSARONET_VERSION)},
        {QStringLiteral("Headless"), headless_},
        {QStringLiteral("Demo"), demo_},
        {QStringLiteral("RunState"), s.RunningState() == TModemSession::Starting  ? QStringLiteral("starting")
                                     : s.RunningState() == TModemSession::Closing ? QStringLiteral("closing")
                                                                                  : QStringLiteral("running")},
        {QStringLiteral("ModemPresent"),
         s.UMTSPort() == TModemSession::PortPresent || s.CDMAPort() == TModemSession::PortPresent},
        {QStringLiteral("MessageLine"), s.MessageLine()},
        {QStringLiteral("SelectedKind"), s.CDMASelectedNow() ? QStringLiteral("cdma") : QStringLiteral("umts")},
        {QStringLiteral("AutomaticKind"), s.AutomaticMode()},
        {QStringLiteral("UmtsState"), BusRadioStateText(s.UMTSControllerState())},
        {QStringLiteral("UmtsService"), BusUMTSServiceText(s.UMTSService())},
        {QStringLiteral("UmtsSignal"), Count(s.UMTSBars())},
        {QStringLiteral("UmtsOperator"), s.UMTSOperator()},
        {QStringLiteral("UmtsNetworkKind"),
         s.UMTSNetworkKind() == QLatin1String("-") ? QString() : s.UMTSNetworkKind()},
        {QStringLiteral("UmtsPinState"), BusPinStateText(s.UMTSPinState())},
        {QStringLiteral("UmtsPinTriesLeft"), Count(s.UMTSPinTries())},
        {QStringLiteral("CdmaState"), BusRadioStateText(s.CDMAControllerState())},
        {QStringLiteral("CdmaService"), s.CDMAService() != 0 ? QStringLiteral("full") : QStringLiteral("none")},
        {QStringLiteral("CdmaSignal"), Count(s.CDMABars())},
        {QStringLiteral("CdmaNetworkKind"),
         s.CDMANetworkKind() == QLatin1String("-") ? QString() : s.CDMANetworkKind()},
        {QStringLiteral("CdmaPinState"), BusPinStateText(s.CDMAPinState())},
        {QStringLiteral("CdmaPinTriesLeft"), Count(s.CDMAPinTries())},
        {QStringLiteral("BatteryLevel"), battery >= 0 && battery <= 4 ? battery : -1},
        {QStringLiteral("ExternalPower"), s.ExternalPower()},
        {QStringLiteral("CallState"), BusCallStateText(s.Call())},
        {QStringLiteral("CallKind"), callIdle              ? QString()
                                     : s.CDMASelectedNow() ? QStringLiteral("cdma")
                                                           : QStringLiteral("umts")},
        {QStringLiteral("CallProgress"), callProgress},
        {QStringLiteral("CallDuration"), Figure(s.CallDurationMs()) / 1000},
        {QStringLiteral("BytesSent"), Figure(s.BytesSent())},
        {QStringLiteral("BytesReceived"), Figure(s.BytesReceived())},
        {QStringLiteral("RateSent"), ByteRate(s.SendRate())},
        {QStringLiteral("RateReceived"), ByteRate(s.ReceiveRate())},
        {QStringLiteral("MaxRateSent"), ByteRate(s.MaxSendRate())},
        {QStringLiteral("MaxRateReceived"), ByteRate(s.MaxReceiveRate())},
    };
    return p;
}

// ---- Announcer ------------------------------------------------------------------

TBusPropertyAnnouncer::TBusPropertyAnnouncer(std::function<QVariantMap()> read,
                                             std::function<void(const QVariantMap &)> announce, QObject *parent)
    : QObject(parent), read_(std::move(read)), announce_(std::move(announce))
{
    // turn_ has an interval of 0, so several Schedule calls before the event loop runs again lead
    // to a single Look. figureDelay_ gets its interval each time Look starts it.
    turn_.setSingleShot(true);
    turn_.setInterval(0);
    figureDelay_.setSingleShot(true);
    connect(&turn_, &QTimer::timeout, this, &TBusPropertyAnnouncer::Look);
    connect(&figureDelay_, &QTimer::timeout, this, &TBusPropertyAnnouncer::Look);
}

void TBusPropertyAnnouncer::Start()
{
    // This is the baseline. Without it told_ is empty, and the first Look announces every
    // property.
    told_ = read_();
}

void TBusPropertyAnnouncer::Schedule()
{
    // A turn that is already pending is left alone, so calls collapse instead of queueing.
    if (!turn_.isActive())
        turn_.start();
}

void TBusPropertyAnnouncer::Look()
{
    const QVariantMap now = read_();
    // Before any figure was told, the elapsed time counts as a full interval, so the first figure
    // change goes out at once.
    const qint64 sinceFigures = figuresToldAt_.isValid() ? figuresToldAt_.elapsed() : kFigureIntervalMs;
    const bool figuresDue = sinceFigures >= kFigureIntervalMs;
    QVariantMap changed;
    bool figuresHeld = false;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (told_.value(it.key()) == it.value())
            continue;
        // A held figure keeps its old value in told_. It still differs at the next Look and goes
        // out then with its latest value.
        if (TBusProperties::IsFigure(it.key()) && !figuresDue) {
            figuresHeld = true;
            continue;
        }
        changed.insert(it.key(), it.value());
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        told_.insert(it.key(), it.value());
        // Telling any one figure restarts the clock for all of them.
        if (TBusProperties::IsFigure(it.key()))
            figuresToldAt_.start();
    }
    if (figuresHeld && !figureDelay_.isActive())
        figureDelay_.start(static_cast<int>(kFigureIntervalMs - sinceFigures));
    // Keys missing from the fresh read are not announced, and when nothing changed there is no
    // call.
    if (!changed.isEmpty())
        announce_(changed);
}

}  // namespace tessaro
