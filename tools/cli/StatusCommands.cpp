// tessaro status and tessaro usage: the session's properties, read at once.

#include "BusNames.h"
#include "CliCommands.h"
#include "CliTexts.h"
#include "MessageView.h"
#include "TrafficDisplay.h"

#include <QJsonObject>

#include <algorithm>

namespace tessaro::cli {
namespace {

// A property missing from the map gives an invalid QVariant and comes out as null, so absent
// fields still appear in the document.
QJsonValue Json(const QVariant &value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    return QJsonValue::fromVariant(value);
}

// A missing or non-numeric property reads as 0. RunUsage also passes plain quint64 counts, which
// convert to QVariant implicitly.
QString Amount(const QVariant &bytes) { return QString::fromStdString(FormatTrafficAmount(bytes.toULongLong())); }

// Bytes per second as the main window shows rates.
QString Rate(const QVariant &bytesPerSecond)
{
    // The property holds bytes per second, and multiplying by 8 gives bits per second: 125000
    // becomes 1000000.0 before FormatRate formats it.
    return QString::fromStdString(FormatRate(static_cast<double>(bytesPerSecond.toULongLong()) * 8.0));
}

QString Duration(const QVariant &seconds)
{
    // The seconds are capped at 4294967 (0xFFFFFFFF / 1000) so that the product with 1000 fits in
    // 32 bits. 90 becomes 90000, and 5000000 is shown as 4294967000.
    const quint64 limited = std::min<quint64>(seconds.toULongLong(), 0xFFFFFFFFull / 1000);
    return QString::fromStdString(FormatDuration(static_cast<std::uint32_t>(limited * 1000)));
}

// The command that answers a question of the program.
QString AnswerCommand(const QString &prompt)
{
    // Any other prompt kind, including an empty or unknown one, falls back to declining.
    if (prompt == QLatin1String("pin"))
        return QStringLiteral("tessaro pin");
    if (prompt == QLatin1String("puk"))
        return QStringLiteral("tessaro puk");
    if (prompt == QLatin1String("switch"))
        return QStringLiteral("tessaro answer switch yes|no");
    if (prompt == QLatin1String("first-run"))
        return QStringLiteral("tessaro answer first-run [APN]");
    return QStringLiteral("tessaro decline");
}

// "ready, HSDPA, signal 4/5, Operator, PIN: ready"
QString RadioLine(const QVariantMap &p, const QString &prefix)
{
    // The state text always comes first. Service, NetworkKind and Operator follow only when they
    // are not blank and not equal to a text already listed, so a value repeated across them is
    // shown once.
    QStringList parts;
    parts << RadioStateText(p.value(prefix + QStringLiteral("State")).toString());
    for (const QString &name : {QStringLiteral("Service"), QStringLiteral("NetworkKind"), QStringLiteral("Operator")}) {
        const QString value = p.value(prefix + name).toString().trimmed();
        if (!value.isEmpty() && !parts.contains(value))
            parts << value;
    }
    // A missing Signal property reads as 0, giving "signal 0/5".
    parts << Fill(Text("TN_CLI_ST_SIGNAL", "signal %1/5"), {QString::number(p.value(prefix + QStringLiteral("Signal")).toUInt())});
    const QString pinState = p.value(prefix + QStringLiteral("PinState")).toString();
    QString pin = Fill(Text("TN_CLI_ST_PIN", "PIN: %1"), {PinStateText(pinState)});
    const uint tries = p.value(prefix + QStringLiteral("PinTriesLeft")).toUInt();
    // Tries are shown only while a PIN or PUK is being asked for and the count is above zero, e.g.
    // "PIN: ... (2 tries left)".
    if (tries > 0 && (pinState == QLatin1String("pin-required") || pinState == QLatin1String("puk-required")))
        pin += QStringLiteral(" (") + Fill(Text("TN_CLI_ST_TRIES", "%1 tries left"), {QString::number(tries)}) +
               QLatin1Char(')');
    parts << pin;
    return parts.join(QStringLiteral(", "));
}

QJsonObject RadioJson(const QVariantMap &p, const QString &prefix, bool withOperator)
{
    // Every radio key is always present, null where the property is missing. The operator key is
    // added only on request, which StatusJson makes for the UMTS side alone.
    QJsonObject radio{
        {QStringLiteral("state"), Json(p.value(prefix + QStringLiteral("State")))},
        {QStringLiteral("service"), Json(p.value(prefix + QStringLiteral("Service")))},
        {QStringLiteral("signal"), Json(p.value(prefix + QStringLiteral("Signal")))},
        {QStringLiteral("networkKind"), Json(p.value(prefix + QStringLiteral("NetworkKind")))},
        {QStringLiteral("pinState"), Json(p.value(prefix + QStringLiteral("PinState")))},
        {QStringLiteral("pinTriesLeft"), Json(p.value(prefix + QStringLiteral("PinTriesLeft")))},
    };
    if (withOperator)
        radio.insert(QStringLiteral("operator"), Json(p.value(prefix + QStringLiteral("Operator"))));
    return radio;
}

QJsonObject StatusJson(const QVariantMap &p)
{
    // Maps the program's property names to the document's keys and groups battery, call and prompt
    // into nested objects. Since each lookup goes through Json, the set of keys stays the same
    // whatever the program reports.
    auto v = [&p](const char *name) { return Json(p.value(QLatin1String(name))); };
    return {
        {QStringLiteral("version"), v("Version")},
        {QStringLiteral("headless"), v("Headless")},
        {QStringLiteral("demo"), v("Demo")},
        {QStringLiteral("runState"), v("RunState")},
        {QStringLiteral("modemPresent"), v("ModemPresent")},
        {QStringLiteral("messageLine"), v("MessageLine")},
        {QStringLiteral("selectedKind"), v("SelectedKind")},
        {QStringLiteral("automaticKind"), v("AutomaticKind")},
        {QStringLiteral("umts"), RadioJson(p, QStringLiteral("Umts"), true)},
        {QStringLiteral("cdma"), RadioJson(p, QStringLiteral("Cdma"), false)},
        {QStringLiteral("battery"),
         QJsonObject{{QStringLiteral("level"), v("BatteryLevel")}, {QStringLiteral("externalPower"), v("ExternalPower")}}},
        {QStringLiteral("call"), QJsonObject{
                                     {QStringLiteral("state"), v("CallState")},
                                     {QStringLiteral("kind"), v("CallKind")},
                                     {QStringLiteral("progress"), v("CallProgress")},
                                     {QStringLiteral("duration"), v("CallDuration")},
                                     {QStringLiteral("bytesSent"), v("BytesSent")},
                                     {QStringLiteral("bytesReceived"), v("BytesReceived")},
                                     {QStringLiteral("rateSent"), v("RateSent")},
                                     {QStringLiteral("rateReceived"), v("RateReceived")},
                                     {QStringLiteral("maxRateSent"), v("MaxRateSent")},
                                     {QStringLiteral("maxRateReceived"), v("MaxRateReceived")},
                                 }},
        {QStringLiteral("unreadMessages"), v("UnreadMessages")},
        {QStringLiteral("prompt"),
         QJsonObject{{QStringLiteral("kind"), v("PendingPrompt")}, {QStringLiteral("side"), v("PendingPromptSide")}}},
    };
}

QStringList StatusLines(const QVariantMap &p)
{
    // s gives an empty string for a missing property, which the checks below treat as not set.
    auto s = [&p](const char *name) { return p.value(QLatin1String(name)).toString(); };
    QStringList header{QStringLiteral("TessaroNet ") + s("Version")};
    QStringList notes;
    // Notes collect into one bracket after the version, e.g. "TessaroNet 2.1 (demo, starting)"; a
    // RunState of "running" adds none.
    if (p.value(QStringLiteral("Demo")).toBool())
        notes << Text("TN_CLI_ST_DEMO", "demo");
    if (p.value(QStringLiteral("Headless")).toBool())
        notes << Text("TN_CLI_ST_HEADLESS", "without a window");
    if (s("RunState") == QLatin1String("starting"))
        notes << Text("TN_CLI_ST_STARTING", "starting");
    if (s("RunState") == QLatin1String("closing"))
        notes << Text("TN_CLI_ST_CLOSING", "closing");
    if (!notes.isEmpty())
        header << QStringLiteral("(") + notes.join(QStringLiteral(", ")) + QLatin1Char(')');

    // Each pair is a label and its value, handed to LabelledLines at the end.
    QList<std::pair<QString, QString>> pairs;
    pairs.append({Text("TN_CLI_ST_MODEM", "Modem"), p.value(QStringLiteral("ModemPresent")).toBool()
                                                         ? Text("TN_CLI_ST_MODEM_PRESENT", "present")
                                                         : Text("TN_CLI_ST_MODEM_ABSENT", "not found")});
    // The message line is shown only when it holds more than whitespace, and simplified collapses
    // its inner runs of whitespace.
    if (!s("MessageLine").trimmed().isEmpty())
        pairs.append({Text("TN_A11Y_MESSAGE_LINE", "Status message"), s("MessageLine").simplified()});
    pairs.append({Text("TN_CLI_ST_KIND", "Network kind"),
                  SideText(s("SelectedKind")) + QStringLiteral(", ") +
                      (p.value(QStringLiteral("AutomaticKind")).toBool()
                           ? Text("TN_CLI_ST_AUTOMATIC", "chosen automatically")
                           : Text("TN_CLI_ST_MANUAL", "chosen by hand"))});
    // Both sides are always listed, each described by RadioLine with its property prefix.
    pairs.append({SideText(QStringLiteral("umts")), RadioLine(p, QStringLiteral("Umts"))});
    pairs.append({SideText(QStringLiteral("cdma")), RadioLine(p, QStringLiteral("Cdma"))});

    // A negative level shows as unknown, while a missing property reads as 0 and shows as "0/4".
    const int battery = p.value(QStringLiteral("BatteryLevel")).toInt();
    QString batteryText = battery >= 0 ? QStringLiteral("%1/4").arg(battery) : Text("TN_CLI_ST_UNKNOWN", "unknown");
    if (p.value(QStringLiteral("ExternalPower")).toBool())
        batteryText += QStringLiteral(", ") + Text("TN_CLI_ST_EXTERNAL_POWER", "on external power");
    pairs.append({Text("TN_CLI_ST_BATTERY", "Battery"), batteryText});

    const QString callState = s("CallState");
    QString call = CallStateText(callState);
    if (!s("CallKind").isEmpty())
        call += QStringLiteral(" (") + SideText(s("CallKind")) + QLatin1Char(')');
    // An "up" connection shows its duration; any other state that is not idle shows its progress
    // text instead, when there is one.
    if (callState == QLatin1String("up"))
        call += QStringLiteral(", ") + Duration(p.value(QStringLiteral("CallDuration")));
    else if (callState != QLatin1String("idle") && !s("CallProgress").trimmed().isEmpty())
        call += QStringLiteral(": ") + s("CallProgress").simplified();
    pairs.append({Text("TN_CLI_ST_CALL", "Connection"), call});
    // Traffic rows appear only while the connection is not idle, and they reuse the main window's
    // labels.
    if (callState != QLatin1String("idle")) {
        const QString sent = ProgramLabel(LangKey::IDI_MAIN_CTL_STATIC_SENT_TXT);
        const QString received = ProgramLabel(LangKey::IDI_MAIN_CTL_STATIC_RECEIVE_TXT);
        // both writes the sent and received values side by side with one formatter, Amount for
        // totals and Rate for speeds.
        auto both = [&](const QVariant &up, const QVariant &down, auto format) {
            return QStringLiteral("%1 %2, %3 %4").arg(sent, format(up), received, format(down));
        };
        pairs.append({ProgramLabel(LangKey::IDI_MAIN_CTL_STATIC_TOTAL_AMOUNT_TXT),
                      both(p.value(QStringLiteral("BytesSent")), p.value(QStringLiteral("BytesReceived")), Amount)});
        pairs.append({ProgramLabel(LangKey::IDI_MAIN_CTL_STATIC_CURRENT_SPEED_TXT),
                      both(p.value(QStringLiteral("RateSent")), p.value(QStringLiteral("RateReceived")), Rate)});
        pairs.append({ProgramLabel(LangKey::IDI_MAIN_CTL_STATIC_MAX_SPEED_TXT),
                      both(p.value(QStringLiteral("MaxRateSent")), p.value(QStringLiteral("MaxRateReceived")), Rate)});
    }
    // A missing unread count shows as 0.
    pairs.append({Text("TN_CLI_ST_UNREAD", "Unread messages"), QString::number(p.value(QStringLiteral("UnreadMessages")).toUInt())});

    const QString prompt = s("PendingPrompt");
    // A pending question adds a row with its text, its side if one is given, and the command that
    // answers it.
    if (!prompt.isEmpty()) {
        QString asked = PromptText(prompt);
        if (!s("PendingPromptSide").isEmpty())
            asked += QStringLiteral(" (") + SideText(s("PendingPromptSide")) + QLatin1Char(')');
        asked += QStringLiteral("; ") + Fill(Text("TN_CLI_ST_ANSWER_WITH", "answer with \"%1\""), {AnswerCommand(prompt)});
        pairs.append({Text("TN_CLI_ST_PROMPT", "Asking"), asked});
    }
    // The header words are joined by spaces into the first line, and the labelled lines follow.
    return QStringList{header.join(QLatin1Char(' '))} + LabelledLines(pairs);
}

}  // namespace

ExitCode RunStatus(Context &context)
{
    QVariantMap properties;
    // ReadProperties returns an exit code only on failure, and that code ends the command.
    if (std::optional<ExitCode> failed = context.ReadProperties(properties))
        return *failed;
    // With JSON output the whole status goes out as one document instead of lines.
    if (context.output.Json()) {
        context.output.Document(StatusJson(properties));
        return ExitCode::Done;
    }
    for (const QString &line : StatusLines(properties))
        context.output.Line(line);
    return ExitCode::Done;
}

ExitCode RunUsage(Context &context)
{
    QVariantMap p;
    if (std::optional<ExitCode> failed = context.ReadProperties(p))
        return *failed;
    // Both counts read 0 when missing; an allowance of 0 means none is set, and that case skips
    // the percentage below.
    const quint64 used = p.value(QStringLiteral("UsageCycleBytes")).toULongLong();
    const quint64 allowance = p.value(QStringLiteral("UsageAllowanceBytes")).toULongLong();
    // The JSON form carries the raw properties, null where missing, without the percentage or the
    // remainder that the text form computes.
    if (context.output.Json()) {
        context.output.Document(QJsonObject{
            {QStringLiteral("cycleStart"), Json(p.value(QStringLiteral("UsageCycleStart")))},
            {QStringLiteral("cycleBytes"), Json(p.value(QStringLiteral("UsageCycleBytes")))},
            {QStringLiteral("todayBytes"), Json(p.value(QStringLiteral("UsageTodayBytes")))},
            {QStringLiteral("allowanceBytes"), Json(p.value(QStringLiteral("UsageAllowanceBytes")))},
        });
        return ExitCode::Done;
    }
    QList<std::pair<QString, QString>> pairs;
    pairs.append({Text("TN_CLI_USAGE_CYCLE_START", "Cycle started"), p.value(QStringLiteral("UsageCycleStart")).toString()});
    pairs.append({Text("TN_USAGE_USED_NAME", "Used this cycle"), Amount(used)});
    pairs.append({Text("TN_CLI_USAGE_TODAY", "Used today"), Amount(p.value(QStringLiteral("UsageTodayBytes")))});
    if (allowance == 0) {
        pairs.append({Text("TN_USAGE_ALLOWANCE", "Allowance per cycle"), Text("TN_USAGE_NO_ALLOWANCE", "no allowance")});
    } else {
        // The percentage uses integer division: 1500000000 used of 2000000000 gives 75, and use
        // beyond the allowance shows more than 100.
        pairs.append({Text("TN_USAGE_ALLOWANCE", "Allowance per cycle"),
                      Amount(allowance) + QStringLiteral(" (%1%)").arg(used * 100 / allowance)});
        // The remainder is held at 0 once use reaches the allowance, so the unsigned subtraction
        // runs only when allowance exceeds used.
        pairs.append({Text("TN_USAGE_LEFT_NAME", "Left this cycle"), Amount(allowance > used ? allowance - used : 0)});
    }
    for (const QString &line : LabelledLines(pairs))
        context.output.Line(line);
    return ExitCode::Done;
}

}  // namespace tessaro::cli
