/*
 * Runs each parsed tessaro command against TessaroNet on the session bus, through a Context that
 * holds the invocation, its output and the bus client. RunInvocation picks the command's Run
 * function by its id. Each function first checks its arguments locally and refuses with a usage
 * error, then makes one or two bus calls through Context::Call. It then decodes the reply and
 * prints either one JSON document or text lines. Every bus failure goes through Context::Fail,
 * which turns the error name into a message the user can act on and into the exit code.
 */
#include "CliCommands.h"

#include "BusNames.h"
#include "BusRecords.h"
#include "CliInputRules.h"
#include "CliTexts.h"
#include "MessageView.h"

#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace tessaro::cli {

// ---- Context ----------------------------------------------------------------

std::optional<ExitCode> Context::Open()
{
    // Any error from reaching the bus is reported under the client's not-running name, with the
    // bus's own message filled into %1. An empty result lets callers chain this as "if (failed =
    // Open()) return".
    if (std::optional<BusError> error = client.Open()) {
        return output.Fail(kClientErrorNotRunning,
                           Fill(Text("TN_CLI_ERR_NO_BUS",
                                     "The session bus cannot be reached (%1), so no TessaroNet can be asked."),
                                {error->message}));
    }
    return std::nullopt;
}

ExitCode Context::Fail(const BusError &error)
{
    // The mapping is tried before any name test, so every bus name that ExitCodeForError groups
    // into NotRunning or TimedOut gets the same single sentence here.
    const ExitCode code = ExitCodeForError(error.name);
    if (code == ExitCode::NotRunning) {
        return output.Fail(kClientErrorNotRunning,
                           Text("TN_CLI_ERR_NOT_RUNNING",
                                "TessaroNet is not running for this user: nothing answers as net.tessaro.TessaroNet "
                                "on the session bus. Start TessaroNet, or its headless service."));
    }
    // The seconds shown are the same replyTimeoutSeconds that the Context constructor gave the
    // client, multiplied by 1000 as milliseconds.
    if (code == ExitCode::TimedOut) {
        return output.Fail(kClientErrorTimedOut,
                           Fill(Text("TN_CLI_ERR_NO_ANSWER", "TessaroNet did not answer within %1 seconds."),
                                {QString::number(invocation.replyTimeoutSeconds)}));
    }
    // ExitCodeForError's table has no entry for the bad-reply name, so it is recognised here by
    // name. The Run functions raise it with an empty message when a reply cannot be decoded.
    if (error.name == kClientErrorBadReply) {
        return output.Fail(error.name, Text("TN_CLI_ERR_BAD_REPLY",
                                            "TessaroNet answered in a form this tessaro does not know: are both of "
                                            "the same version?"));
    }
    // The prefix matches names such as "org.freedesktop.DBus.Error.UnknownMethod" or
    // "...UnknownInterface". "ServiceUnknown" does not match it and was already handled as
    // NotRunning above.
    if (error.name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Unknown")) ||
        error.name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")) {
        return output.Fail(error.name,
                           Fill(Text("TN_CLI_ERR_UNKNOWN_REQUEST",
                                     "The running TessaroNet does not know this request (%1): are TessaroNet and "
                                     "tessaro of the same version?"),
                                {error.message}));
    }
    // The program's own error: its sentence, in its language.
    return output.Fail(error.name, error.message.isEmpty() ? error.name : error.message);
}

// Every local refusal is reported under the client usage name, whatever the reason text says.
ExitCode Context::Refuse(const QString &reason) { return output.Fail(kClientErrorUsage, reason); }

// Opens the bus first, so a missing bus is reported before any property read is tried.
std::optional<ExitCode> Context::ReadProperties(QVariantMap &properties)
{
    if (std::optional<ExitCode> failed = Open())
        return failed;
    if (std::optional<BusError> error = client.GetAll(properties))
        return Fail(*error);
    return std::nullopt;
}

std::optional<ExitCode> Context::Call(const QString &method, const QVariantList &arguments, BusReply &reply)
{
    if (std::optional<ExitCode> failed = Open())
        return failed;
    // The reply is assigned even when it failed; callers only use it after an empty result.
    reply = client.Call(method, arguments);
    if (!reply.ok())
        return Fail(*reply.error);
    return std::nullopt;
}

// ---- Dispatch ---------------------------------------------------------------

ExitCode RunInvocation(const Invocation &invocation)
{
    Context context(invocation);
    // The command pointer must be set: an Invocation for --version or --help alone has none, so
    // such invocations must not come here.
    switch (invocation.command->id) {
    case CommandId::Help: break;
    case CommandId::Status: return RunStatus(context);
    case CommandId::Usage: return RunUsage(context);
    case CommandId::Pin: return RunPin(context);
    case CommandId::Puk: return RunPuk(context);
    case CommandId::SmsList: return RunSmsList(context);
    case CommandId::SmsRead: return RunSmsRead(context);
    case CommandId::SmsMark: return RunSmsMark(context);
    case CommandId::SmsSend: return RunSmsSend(context);
    case CommandId::SmsCancel: return RunSmsCancel(context);
    case CommandId::SmsDelete: return RunSmsDelete(context);
    case CommandId::ContactsList: return RunContactsList(context);
    case CommandId::ContactsAdd: return RunContactsAdd(context);
    case CommandId::ContactsDelete: return RunContactsDelete(context);
    case CommandId::Connect: return RunConnect(context);
    case CommandId::Disconnect: return RunDisconnect(context);
    case CommandId::Wait: return RunWait(context);
    case CommandId::AnswerSwitch: return RunAnswerSwitch(context);
    case CommandId::AnswerFirstRun: return RunAnswerFirstRun(context);
    case CommandId::Decline: return RunDecline(context);
    case CommandId::Monitor: return RunMonitor(context);
    }
    return ExitCode::Usage;
}

// ---- Messages -----------------------------------------------------------------

namespace {

// Message ids may take the full 64-bit range. Contact ids are capped at 32 bits because
// DeleteContact sends them as uint and AddContact answers with a UInt.
constexpr quint64 kMaxMessageId = std::numeric_limits<quint64>::max();
constexpr quint64 kMaxContactId = std::numeric_limits<quint32>::max();

// The box and id of "sms read|mark|delete BOX ID"; the refusal when bad.
std::optional<QString> BoxAndId(const Invocation &invocation, QString &box, quint64 &id)
{
    // A missing argument gives an empty string, so CheckBox and ParseId decide on it rather than
    // an index check.
    box = invocation.arguments.value(0);
    if (Refusal refusal = CheckBox(box))
        return refusal;
    const std::optional<quint64> parsed = ParseId(invocation.arguments.value(1), kMaxMessageId);
    // The refusal repeats the raw word, which is empty when no id was given.
    if (!parsed)
        return BadIdText(invocation.arguments.value(1));
    id = *parsed;
    return std::nullopt;
}

}  // namespace

ExitCode RunSmsList(Context &context)
{
    // With no argument the inbox is listed.
    const QString box = context.invocation.arguments.value(0, QStringLiteral("inbox"));
    if (Refusal refusal = CheckBox(box))
        return context.Refuse(*refusal);
    BusReply reply;
    if (std::optional<ExitCode> failed = context.Call(QStringLiteral("ListMessages"), {box}, reply))
        return *failed;
    // A reply that does not decode as a message list becomes the bad-reply error with an empty
    // message. Fail then prints its fixed sentence.
    const std::optional<QList<MessageRecord>> messages = ReadMessageList(reply.first());
    if (!messages)
        return context.Fail({kClientErrorBadReply, {}});
    // JSON gives one document holding the box and all messages. Otherwise one line is printed per
    // table row.
    if (context.output.Json()) {
        QJsonArray array;
        for (const MessageRecord &message : *messages)
            array.append(MessageJson(message, box));
        context.output.Document(QJsonObject{{QStringLiteral("box"), box}, {QStringLiteral("messages"), array}});
        return ExitCode::Done;
    }
    for (const QString &line : MessageTable(*messages, box))
        context.output.Line(line);
    return ExitCode::Done;
}

ExitCode RunSmsRead(Context &context)
{
    QString box;
    quint64 id = 0;
    if (Refusal refusal = BoxAndId(context.invocation, box, id))
        return context.Refuse(*refusal);
    BusReply reply;
    if (std::optional<ExitCode> failed =
            context.Call(QStringLiteral("ReadMessage"), {box, QVariant::fromValue<qulonglong>(id)}, reply))
        return *failed;
    std::optional<MessageRecord> message = ReadMessageRecord(reply.first());
    if (!message)
        return context.Fail({kClientErrorBadReply, {}});
    // Opening an unread message of the inbox reads it, as in the window.
    const bool markRead = box == QLatin1String("inbox") && !message->read;
    // The mark call is only made after the read succeeded. If it fails, nothing of the message is
    // printed and the exit code comes from Fail.
    if (markRead) {
        BusReply marked;
        if (std::optional<ExitCode> failed = context.Call(
                QStringLiteral("MarkMessage"), {box, QVariant::fromValue<qulonglong>(id), true}, marked))
            return *failed;
        // Set locally so the printed message shows the state the mark just produced.
        message->read = true;
    }
    if (context.output.Json()) {
        QJsonObject object = MessageJson(*message, box);
        // Tells scripts whether this read changed the message, always false outside the inbox or
        // for an already read message.
        object.insert(QStringLiteral("markedRead"), markRead);
        context.output.Document(object);
        return ExitCode::Done;
    }
    for (const QString &line : MessageLines(*message, box))
        context.output.Line(line);
    return ExitCode::Done;
}

ExitCode RunSmsMark(Context &context)
{
    QString box;
    quint64 id = 0;
    if (Refusal refusal = BoxAndId(context.invocation, box, id))
        return context.Refuse(*refusal);
    // The read flag is the third word and is checked only after the box and id pass.
    const std::optional<bool> read = ParseReadFlag(context.invocation.arguments.value(2));
    if (!read)
        return context.Refuse(BadReadFlagText(context.invocation.arguments.value(2)));
    BusReply reply;
    if (std::optional<ExitCode> failed =
            context.Call(QStringLiteral("MarkMessage"), {box, QVariant::fromValue<qulonglong>(id), *read}, reply))
        return *failed;
    return context.output.Done();
}

ExitCode RunSmsDelete(Context &context)
{
    QString box;
    quint64 id = 0;
    if (Refusal refusal = BoxAndId(context.invocation, box, id))
        return context.Refuse(*refusal);
    BusReply reply;
    if (std::optional<ExitCode> failed =
            context.Call(QStringLiteral("DeleteMessage"), {box, QVariant::fromValue<qulonglong>(id)}, reply))
        return *failed;
    return context.output.Done();
}

ExitCode RunSmsCancel(Context &context)
{
    const QString text = context.invocation.arguments.value(0);
    // Cancelling takes an id alone, with no box.
    const std::optional<quint64> id = ParseId(text, kMaxMessageId);
    if (!id)
        return context.Refuse(BadIdText(text));
    BusReply reply;
    if (std::optional<ExitCode> failed =
            context.Call(QStringLiteral("CancelSend"), {QVariant::fromValue<qulonglong>(*id)}, reply))
        return *failed;
    return context.output.Done();
}

// ---- Contacts -----------------------------------------------------------------

ExitCode RunContactsList(Context &context)
{
    // With no argument every group is listed.
    const QString group = context.invocation.arguments.value(0, QStringLiteral("all"));
    if (Refusal refusal = CheckContactGroup(group))
        return context.Refuse(*refusal);
    BusReply reply;
    if (std::optional<ExitCode> failed = context.Call(QStringLiteral("ListContacts"), {group}, reply))
        return *failed;
    const std::optional<QList<ContactRecord>> contacts = ReadContactList(reply.first());
    if (!contacts)
        return context.Fail({kClientErrorBadReply, {}});
    if (context.output.Json()) {
        QJsonArray array;
        for (const ContactRecord &contact : *contacts)
            array.append(ContactJson(contact));
        context.output.Document(QJsonObject{{QStringLiteral("group"), group}, {QStringLiteral("contacts"), array}});
        return ExitCode::Done;
    }
    for (const QString &line : ContactTable(*contacts))
        context.output.Line(line);
    return ExitCode::Done;
}

ExitCode RunContactsAdd(Context &context)
{
    const QString name = context.invocation.arguments.value(0);
    QString number = context.invocation.arguments.value(1);
    if (Refusal refusal = CheckContact(name, number))
        return context.Refuse(*refusal);
    // --sim stores the contact in the "sim" group. Without it the contact goes to "pc".
    const QString group = context.invocation.Has("--sim") ? QStringLiteral("sim") : QStringLiteral("pc");
    BusReply reply;
    if (std::optional<ExitCode> failed = context.Call(QStringLiteral("AddContact"), {group, name, number}, reply))
        return *failed;
    // The reply must be exactly a UInt. Any other type, even a number, counts as a bad reply.
    if (reply.first().userType() != QMetaType::UInt)
        return context.Fail({kClientErrorBadReply, {}});
    const uint id = reply.first().toUInt();
    if (context.output.Json())
        return context.output.Done({{QStringLiteral("id"), static_cast<qint64>(id)}, {QStringLiteral("group"), group}});
    context.output.Line(Fill(Text("TN_CLI_CONTACT_ADDED", "Added as contact %1."), {QString::number(id)}));
    return ExitCode::Done;
}

ExitCode RunContactsDelete(Context &context)
{
    const QString text = context.invocation.arguments.value(0);
    // The 32-bit limit keeps the later cast to uint lossless: 4294967296 is refused here instead
    // of becoming 0.
    const std::optional<quint64> id = ParseId(text, kMaxContactId);
    if (!id)
        return context.Refuse(BadIdText(text));
    BusReply reply;
    if (std::optional<ExitCode> failed =
            context.Call(QStringLiteral("DeleteContact"), {static_cast<uint>(*id)}, reply))
        return *failed;
    return context.output.Done();
}

// ---- Questions ------------------------------------------------------------------

ExitCode RunAnswerSwitch(Context &context)
{
    // The answer is checked locally and sent as a bool.
    const std::optional<bool> accept = ParseYesNo(context.invocation.arguments.value(0));
    if (!accept)
        return context.Refuse(BadYesNoText(context.invocation.arguments.value(0)));
    BusReply reply;
    if (std::optional<ExitCode> failed = context.Call(QStringLiteral("AnswerSwitchOffer"), {*accept}, reply))
        return *failed;
    return context.output.Done();
}

ExitCode RunAnswerFirstRun(Context &context)
{
    BusReply reply;
    // The first argument is passed on as given, as an empty string when missing, with no local
    // check.
    if (std::optional<ExitCode> failed =
            context.Call(QStringLiteral("AnswerFirstRun"), {context.invocation.arguments.value(0)}, reply))
        return *failed;
    return context.output.Done();
}

ExitCode RunDecline(Context &context)
{
    BusReply reply;
    // Declining takes no arguments.
    if (std::optional<ExitCode> failed = context.Call(QStringLiteral("DeclinePrompt"), {}, reply))
        return *failed;
    return context.output.Done();
}

}  // namespace tessaro::cli
