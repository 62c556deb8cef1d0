// tessaro sms send: the numbers and the text checked, the message handed to
// the program, and its send followed to the end.
//
// Listening starts before the send is asked for: the program may report
// progress, or even the end, before its answer with the send's id arrives.
// Those reports wait in the event queue, in order, until the wait runs, when
// the id is known. Reports of other sends (the window's, another tessaro's)
// are left aside.

#include "BusNames.h"
#include "CliCommands.h"
#include "CliInputRules.h"
#include "CliTexts.h"
#include "EventWait.h"
#include "SecretInput.h"

#include "uSMSMsgUtil.h"

#include <QDBusMessage>

#include <algorithm>

namespace tessaro::cli {
namespace {

// The program's send polls each part's state every 2 s and gives a part up
// after 150 polls that find it still pending; a send gets that long for each
// of its parts, and a little for its start.
constexpr int kSendPollSeconds = 2;
constexpr int kSendPollsPerPart = 151;
constexpr int kSendStartSeconds = 30;

// The parts of the message to all its numbers, as the program splits it.
int PartsToSend(const QString &text, const QStringList &numbers)
{
    std::uint32_t reference = 0;
    const std::u16string wide = text.toStdU16String();
    int parts = 0;
    for (const QString &number : numbers)
        parts += static_cast<int>(BuildOutgoingParts(wide, number.toStdString(), {}, reference).size());
    return std::max(parts, 1);
}

int DefaultSendWaitSeconds(int parts)
{
    return kSendStartSeconds + parts * kSendPollsPerPart * kSendPollSeconds;
}

// A text from standard input loses its final line ends ("echo hello | ...").
QString WithoutFinalLineEnds(QString text)
{
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

struct SendState {
    quint64 id = 0;
    uint partsSent = 0;
    uint partsTotal = 0;
    bool finished = false;
    bool ok = false;
    QString message;
};

}  // namespace

ExitCode RunSmsSend(Context &context)
{
    const Invocation &invocation = context.invocation;
    QStringList numbers = invocation.arguments;
    if (Refusal refusal = CheckMessageNumbers(numbers))
        return context.Refuse(*refusal);
    QString text;
    if (invocation.Has("--text")) {
        text = invocation.Value("--text");
    } else {
        if (StandardInputIsTerminal())
            context.output.Note(Text("TN_CLI_TYPE_TEXT", "Type the message; end it with Ctrl+D on a line of its own."));
        const std::optional<QString> input = ReadStandardInputText();
        if (!input)
            return context.Refuse(Text("TN_CLI_ERR_TEXT_ENCODING", "The text on standard input is not UTF-8."));
        text = WithoutFinalLineEnds(*input);
    }
    if (Refusal refusal = CheckMessageText(text))
        return context.Refuse(*refusal);
    const bool report = invocation.Has("--report");
    const bool wait = !invocation.Has("--no-wait");

    if (std::optional<ExitCode> failed = context.Open())
        return *failed;
    SessionClient &client = context.client;
    if (wait)
        client.Listen();

    SendState state;
    EventWait waiting(client);
    const CliOutput &output = context.output;
    QObject::connect(&client, &SessionClient::signalReceived, &waiting, [&](const QDBusMessage &message) {
        const QVariantList args = message.arguments();
        if (state.finished || args.size() < 3 || args[0].toULongLong() != state.id)
            return;
        if (message.member() == QLatin1String("SendProgress")) {
            state.partsSent = args[1].toUInt();
            state.partsTotal = args[2].toUInt();
            output.Progress(Fill(Text("TN_CLI_SEND_PROGRESS", "Sending: %1 of %2 parts sent"),
                                 {QString::number(state.partsSent), QString::number(state.partsTotal)}));
        } else if (message.member() == QLatin1String("SendFinished")) {
            state.finished = true;
            state.ok = args[1].toBool();
            state.message = args[2].toString();
            waiting.Finish();
        }
    });

    const QVariantList arguments{numbers, text, report};
    BusReply reply = client.Call(QStringLiteral("SendMessage"), arguments);
    if (!reply.ok())
        return context.Fail(*reply.error);
    if (reply.first().userType() != QMetaType::ULongLong)
        return context.Fail({kClientErrorBadReply, {}});
    state.id = reply.first().toULongLong();

    if (!wait) {
        if (output.Json())
            return output.Done({{QStringLiteral("sendId"), static_cast<qint64>(state.id)}});
        output.Line(Fill(Text("TN_CLI_SEND_QUEUED", "Queued as send %1."), {QString::number(state.id)}));
        return ExitCode::Done;
    }

    output.Progress(Formatted(LangKey::IDI_SMS_SENDING_TO, {numbers.join(QStringLiteral(", ")).toStdString()}));

    // The whole wait is bounded, so that a script never hangs on a send the
    // program does not finish: --timeout, or the time the program's own
    // polls take at most for all the parts.
    const int limitSeconds = invocation.timeoutGiven ? invocation.replyTimeoutSeconds
                                                     : DefaultSendWaitSeconds(PartsToSend(text, numbers));
    switch (waiting.Run(limitSeconds * 1000)) {
    case EventWait::End::Finished: break;
    case EventWait::End::TimedOut:
        return output.Fail(kClientErrorTimedOut,
                           Fill(Text("TN_CLI_SEND_TIMEOUT",
                                     "The message was not sent within %1 seconds: it is send %2, and \"tessaro sms "
                                     "cancel %2\" stops it."),
                                {QString::number(limitSeconds), QString::number(state.id)}));
    case EventWait::End::ProgramEnded:
        return output.Fail(kClientErrorNotRunning,
                           Text("TN_CLI_SEND_PROGRAM_ENDED", "TessaroNet ended before the message was sent."));
    case EventWait::End::Interrupted:
        return output.Fail(kClientErrorInterrupted,
                           Fill(Text("TN_CLI_SEND_INTERRUPTED",
                                     "The message is still being sent; \"tessaro sms cancel %1\" stops it."),
                                {QString::number(state.id)}));
    }
    if (!state.ok) {
        const QString reason = state.message.isEmpty() ? Text(LangKey::IDI_SMS_SEND_MSG_FAIL) : state.message;
        return output.Fail(kErrorFailed, reason);
    }
    if (output.Json()) {
        return output.Done({{QStringLiteral("sendId"), static_cast<qint64>(state.id)},
                            {QStringLiteral("partsSent"), static_cast<qint64>(state.partsSent)},
                            {QStringLiteral("partsTotal"), static_cast<qint64>(state.partsTotal)},
                            {QStringLiteral("message"), state.message}});
    }
    output.Line(state.partsSent > 0 ? Formatted(LangKey::IDI_SMS_SENT_MSG, {state.partsSent})
                                    : Text("TN_CLI_SEND_DONE", "The message was sent."));
    return ExitCode::Done;
}

}  // namespace tessaro::cli
