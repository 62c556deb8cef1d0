// tessaro monitor: the program's events as they come, until interrupted. The
// program ending and starting again is told and watched through.
//
// Text lines begin with the local time; --json writes one object a line:
//   {"time": ISO 8601, "event": NAME, ...the event's fields}
// The call's running figures (duration, bytes, rates, usage) change every
// second and are left out; "tessaro status" and "tessaro usage" show them.

#include "CliCommands.h"
#include "CliTexts.h"
#include "EventWait.h"
#include "MessageView.h"

#include <QDBusMessage>
#include <QDateTime>
#include <QJsonObject>

namespace tessaro::cli {
namespace {

// Follows the program's events and prints each as it comes. RunMonitor opens the session,
// subscribes, and reads every property once, which fails at once if the program is absent. It then
// routes the client's signals, property changes, and the program ending or starting to one
// Monitor. Monitor turns each into a text line stamped with the time of day, or, with --json, into
// one object a line. Property names in the running-figures list are dropped in both modes before
// anything else looks at them, and this helper matches them by exact, case-sensitive name.
bool IsRunningFigure(const QString &property)
{
    // Built once on first call; a name must match exactly, so "CallDuration" is dropped but
    // "callDuration" would be shown.
    static const QStringList kFigures{
        QStringLiteral("CallDuration"), QStringLiteral("BytesSent"),       QStringLiteral("BytesReceived"),
        QStringLiteral("RateSent"),     QStringLiteral("RateReceived"),    QStringLiteral("MaxRateSent"),
        QStringLiteral("MaxRateReceived"), QStringLiteral("UsageCycleBytes"), QStringLiteral("UsageTodayBytes"),
    };
    return kFigures.contains(property);
}

// A changed property as a line; empty for those a person need not see (the
// call state and the questions come as their own events).
QString PropertyText(const QString &name, const QVariant &value)
{
    // Both side labels are made up front because several branches below choose between them by the
    // name's prefix.
    const QString umts = SideText(QStringLiteral("umts"));
    const QString cdma = SideText(QStringLiteral("cdma"));
    const QString text = value.toString();
    auto labelled = [](const QString &label, const QString &v) { return label + QStringLiteral(": ") + v; };
    if (name == QLatin1String("RunState"))
        return labelled(QStringLiteral("TessaroNet"), text);
    if (name == QLatin1String("ModemPresent"))
        return labelled(Text("TN_CLI_ST_MODEM", "Modem"), value.toBool() ? Text("TN_CLI_ST_MODEM_PRESENT", "present")
                                                                          : Text("TN_CLI_ST_MODEM_ABSENT", "not found"));
    // A blank status message prints nothing; simplified() folds line breaks and runs of spaces so
    // one change stays on one line.
    if (name == QLatin1String("MessageLine"))
        return text.trimmed().isEmpty() ? QString() : labelled(Text("TN_A11Y_MESSAGE_LINE", "Status message"), text.simplified());
    if (name == QLatin1String("SelectedKind"))
        return labelled(Text("TN_CLI_ST_KIND", "Network kind"), SideText(text));
    // The prefix picks the label: "UmtsState" gets the umts label, "CdmaState" falls to cdma.
    if (name == QLatin1String("UmtsState") || name == QLatin1String("CdmaState"))
        return labelled(name.startsWith(QLatin1String("Umts")) ? umts : cdma, RadioStateText(text));
    // An empty value, such as a cleared operator name, gives no line rather than a bare label.
    if (name == QLatin1String("UmtsService") || name == QLatin1String("CdmaService") ||
        name == QLatin1String("UmtsNetworkKind") || name == QLatin1String("CdmaNetworkKind") ||
        name == QLatin1String("UmtsOperator"))
        return text.isEmpty() ? QString() : labelled(name.startsWith(QLatin1String("Umts")) ? umts : cdma, text);
    if (name == QLatin1String("UmtsSignal") || name == QLatin1String("CdmaSignal"))
        return labelled(name.startsWith(QLatin1String("Umts")) ? umts : cdma,
                        Fill(Text("TN_CLI_ST_SIGNAL", "signal %1/5"), {QString::number(value.toUInt())}));
    if (name == QLatin1String("UmtsPinState") || name == QLatin1String("CdmaPinState"))
        return labelled(name.startsWith(QLatin1String("Umts")) ? umts : cdma,
                        Fill(Text("TN_CLI_ST_PIN", "PIN: %1"), {PinStateText(text)}));
    // A negative level stands for unknown: 3 gives "Battery: 3/4", -1 gives "Battery: unknown".
    if (name == QLatin1String("BatteryLevel"))
        return labelled(Text("TN_CLI_ST_BATTERY", "Battery"),
                        value.toInt() >= 0 ? QStringLiteral("%1/4").arg(value.toInt()) : Text("TN_CLI_ST_UNKNOWN", "unknown"));
    if (name == QLatin1String("UnreadMessages"))
        return labelled(Text("TN_CLI_ST_UNREAD", "Unread messages"), QString::number(value.toUInt()));
    // Every other property, the call state and the pending prompt among them, gives empty text, so
    // text mode skips it; JSON mode still writes it.
    return {};
}

// Holds only a reference to the output, so the output must outlive the Monitor, as the context
// does in RunMonitor.
class Monitor {
public:
    explicit Monitor(const CliOutput &output) : output_(output) {}

    void Property(const QString &name, const QVariant &value)
    {
        if (IsRunningFigure(name))
            return;
        // JSON gets the raw property name and value, not the translated line, so a script sees the
        // same names the program uses.
        if (output_.Json()) {
            Emit(QStringLiteral("property"), {{QStringLiteral("name"), name},
                                              {QStringLiteral("value"), QJsonValue::fromVariant(value)}});
            return;
        }
        const QString text = PropertyText(name, value);
        if (!text.isEmpty())
            Say(text);
    }

    void Signal(const QDBusMessage &message)
    {
        // value(i) yields an empty QVariant past the end, so a signal with fewer arguments gives
        // "" and 0 instead of failing.
        const QVariantList a = message.arguments();
        const QString member = message.member();
        auto str = [&a](int i) { return a.value(i).toString(); };
        // num feeds JSON, which has no unsigned 64-bit type; n keeps the decimal text for the
        // translated line.
        auto num = [&a](int i) { return static_cast<qint64>(a.value(i).toULongLong()); };
        auto n = [&a](int i) { return QString::number(a.value(i).toULongLong()); };
        // Members not listed here produce nothing in either mode.
        if (member == QLatin1String("MessageReceived")) {
            Emit(QStringLiteral("message-received"), {{QStringLiteral("id"), num(0)}, {QStringLiteral("number"), str(1)}},
                 Fill(Text("TN_CLI_EV_MESSAGE", "New message %1 from %2"), {n(0), str(1)}));
        } else if (member == QLatin1String("CallStateChanged")) {
            QString text = Text("TN_CLI_ST_CALL", "Connection") + QStringLiteral(": ") + CallStateText(str(0));
            // The progress detail is added in parentheses only when it is not blank.
            if (!str(1).trimmed().isEmpty())
                text += QStringLiteral(" (") + str(1).simplified() + QLatin1Char(')');
            Emit(QStringLiteral("call-state"), {{QStringLiteral("state"), str(0)}, {QStringLiteral("progress"), str(1)}},
                 text);
        } else if (member == QLatin1String("PinRequired")) {
            // %4 is the raw kind, so a "pin" request tells the user to run "tessaro pin"; %2 shows
            // it upper-cased as "PIN".
            Emit(QStringLiteral("pin-required"),
                 {{QStringLiteral("kind"), str(0)}, {QStringLiteral("side"), str(1)}, {QStringLiteral("triesLeft"), num(2)}},
                 Fill(Text("TN_CLI_EV_PIN_REQUIRED", "%1 asks for its %2 (%3 tries left): answer with \"tessaro %4\""),
                      {SideText(str(1)), str(0).toUpper(), n(2), str(0)}));
        } else if (member == QLatin1String("PromptRequested")) {
            QString text = Fill(Text("TN_CLI_EV_PROMPT", "TessaroNet asks: %1"), {PromptText(str(0))});
            if (!str(1).isEmpty())
                text += QStringLiteral(" (") + str(1) + QLatin1Char(')');
            Emit(QStringLiteral("prompt"), {{QStringLiteral("prompt"), str(0)}, {QStringLiteral("detail"), str(1)}}, text);
        } else if (member == QLatin1String("SendProgress")) {
            Emit(QStringLiteral("send-progress"),
                 {{QStringLiteral("sendId"), num(0)}, {QStringLiteral("partsSent"), num(1)}, {QStringLiteral("partsTotal"), num(2)}},
                 Fill(Text("TN_CLI_EV_SEND_PROGRESS", "Send %1: %2 of %3 parts sent"), {n(0), n(1), n(2)}));
        } else if (member == QLatin1String("SendFinished")) {
            // SendFinished carries the send id, whether it succeeded, and an optional reason,
            // which is appended only when present.
            const bool ok = a.value(1).toBool();
            QString text = ok ? Fill(Text("TN_CLI_EV_SEND_DONE", "Send %1: sent"), {n(0)})
                              : Fill(Text("TN_CLI_EV_SEND_FAILED", "Send %1: failed"), {n(0)});
            if (!str(2).isEmpty())
                text += QStringLiteral(" (") + str(2) + QLatin1Char(')');
            Emit(QStringLiteral("send-finished"),
                 {{QStringLiteral("sendId"), num(0)}, {QStringLiteral("ok"), ok}, {QStringLiteral("message"), str(2)}}, text);
        } else if (member == QLatin1String("MessageDelivered")) {
            Emit(QStringLiteral("delivered"), {{QStringLiteral("sendId"), num(0)}, {QStringLiteral("number"), str(1)}},
                 Fill(Text("TN_CLI_EV_DELIVERED", "Send %1: delivered to %2"), {n(0), str(1)}));
        }
    }

    void ProgramEnded()
    {
        Emit(QStringLiteral("program-ended"), {}, Text("TN_CLI_EV_PROGRAM_ENDED", "TessaroNet ended; waiting for it to start again"));
    }
    void ProgramStarted() { Emit(QStringLiteral("program-started"), {}, Text("TN_CLI_EV_PROGRAM_STARTED", "TessaroNet started")); }

private:
    // Fields arrive by value so time and event can be added; they are inserted last and would
    // replace a field of the same name. JSON writes every event, while text mode needs a non-empty
    // text.
    void Emit(const QString &event, QJsonObject fields, const QString &text = {})
    {
        if (output_.Json()) {
            fields.insert(QStringLiteral("time"), IsoTime(QDateTime::currentSecsSinceEpoch()));
            fields.insert(QStringLiteral("event"), event);
            output_.JsonLine(fields);
        } else if (!text.isEmpty()) {
            Say(text);
        }
    }

    void Say(const QString &text)
    {
        // Text lines carry only the time of day; JSON carries the full local time with its offset.
        output_.Line(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + text);
    }

    const CliOutput &output_;
};

}  // namespace

ExitCode RunMonitor(Context &context)
{
    if (std::optional<ExitCode> failed = context.Open())
        return *failed;
    SessionClient &client = context.client;
    // Subscribed first, then the program asked for: nothing between is lost,
    // and a program that is not there is told at once.
    client.Listen();
    QVariantMap properties;
    // Any bus error here ends the command before anything is printed.
    if (std::optional<BusError> error = client.GetAll(properties))
        return context.Fail(*error);
    // The note is kept out of JSON mode so the stream holds only event objects.
    if (!context.output.Json())
        context.output.Note(Text("TN_CLI_MONITOR_STARTED", "Watching TessaroNet; Ctrl+C ends."));

    // The monitor is declared before the wait, so the wait is destroyed first. Its connections go
    // with it, before the lambdas' captured monitor does.
    Monitor monitor(context.output);
    EventWait waiting(client, false);
    QObject::connect(&client, &SessionClient::signalReceived, &waiting,
                     [&monitor](const QDBusMessage &message) { monitor.Signal(message); });
    QObject::connect(&client, &SessionClient::propertiesChanged, &waiting, [&monitor](const QVariantMap &changed) {
        // Each changed key is handled on its own, in the map's key order.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            monitor.Property(it.key(), it.value());
    });
    QObject::connect(&client, &SessionClient::programEnded, &waiting, [&monitor] { monitor.ProgramEnded(); });
    QObject::connect(&client, &SessionClient::programStarted, &waiting, [&monitor] { monitor.ProgramStarted(); });
    // The command reports Done however the wait returns.
    waiting.Run(0);
    return ExitCode::Done;
}

}  // namespace tessaro::cli
