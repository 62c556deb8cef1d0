// tessaro pin and tessaro puk: the card's codes, read without echo, handed to
// the program, and the card check's outcome waited for.
//
// The program may check the code before it answers the call (a wrong code is
// then the call's error) or after it (the outcome comes as the side's
// PinState or as another PinRequired): both are waited for here.

#include "BusNames.h"
#include "CliCommands.h"
#include "CliInputRules.h"
#include "CliTexts.h"
#include "EventWait.h"
#include "SecretInput.h"

#include <QDBusMessage>

#include <algorithm>

namespace tessaro::cli {
namespace {

// Reads a PIN, or a PUK plus a new PIN, hands it to the program, and waits for the card check's
// outcome. RunCode first decides which side asks and refuses if no code is being asked for, so
// nothing is typed in vain. The codes are read without echo and checked locally before the program
// is contacted. The command listens before the AnswerPin or AnswerPuk call. Two handlers and a
// state read after the call share the captured outcome and triesLeft, and end the wait once the
// outcome is known. The outcome is then turned into an error or a success line.
enum class CodeKind { Pin, Puk };

enum class Outcome { Pending, Accepted, Wrong, NeedsPuk, Blocked };

// Overwrites a text no one else shares any more.
void WipeText(QString &text)
{
    // The buffer is overwritten only when this string is its sole owner; a shared buffer would
    // change other copies, so it is only cleared.
    if (text.isDetached())
        std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
    text.clear();
}

// "umts" gives "Umts"; an empty side stays empty.
QString Capitalised(const QString &side) { return side.left(1).toUpper() + side.mid(1); }

// "cdma" gives "CdmaPinState" and "CdmaPinTriesLeft".
QString PinStateProperty(const QString &side) { return Capitalised(side) + QStringLiteral("PinState"); }
QString TriesProperty(const QString &side) { return Capitalised(side) + QStringLiteral("PinTriesLeft"); }

// What a side's PIN state says of the code just given.
Outcome OutcomeOfState(CodeKind kind, const QString &state)
{
    // Any other state counts as Pending. A PUK answer that leaves "puk-required" keeps the wait
    // going until a PinRequired signal or the timeout.
    if (state == QLatin1String("ready"))
        return Outcome::Accepted;
    if (state == QLatin1String("blocked"))
        return Outcome::Blocked;
    if (kind == CodeKind::Pin && state == QLatin1String("puk-required"))
        return Outcome::NeedsPuk;
    return Outcome::Pending;
}

// The side that asks: the one named, else the one the question is for, else
// the one whose card waits for this code.
QString AskingSide(CodeKind kind, const QVariantMap &p, const QString &named)
{
    if (!named.isEmpty())
        return named;
    const QString prompt = p.value(QStringLiteral("PendingPrompt")).toString();
    const QString wanted = kind == CodeKind::Pin ? QStringLiteral("pin") : QStringLiteral("puk");
    // The prompt's side is taken only when the prompt is for this kind of code and names a side.
    if (prompt == wanted && !p.value(QStringLiteral("PendingPromptSide")).toString().isEmpty())
        return p.value(QStringLiteral("PendingPromptSide")).toString();
    const QString state = wanted + QStringLiteral("-required");
    // umts is tried first, so when both cards wait for the same code, umts is chosen.
    for (const char *side : {"umts", "cdma"}) {
        if (p.value(PinStateProperty(side)).toString() == state)
            return side;
    }
    return {};
}

bool IsAsked(CodeKind kind, const QVariantMap &p, const QString &side)
{
    const QString wanted = kind == CodeKind::Pin ? QStringLiteral("pin") : QStringLiteral("puk");
    // A matching prompt counts when its side agrees or either side is unknown; otherwise the
    // side's own PIN state must ask for this code.
    if (p.value(QStringLiteral("PendingPrompt")).toString() == wanted &&
        (side.isEmpty() || p.value(QStringLiteral("PendingPromptSide")).toString().isEmpty() ||
         p.value(QStringLiteral("PendingPromptSide")).toString() == side))
        return true;
    return !side.isEmpty() && p.value(PinStateProperty(side)).toString() == wanted + QStringLiteral("-required");
}

QString Prompt(const QString &label, const QString &side, uint tries)
{
    QString text = side.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, SideText(side));
    // A count of 0 is left out; the new-PIN prompt passes 0 for that reason.
    if (tries > 0)
        text += QStringLiteral(", ") + Fill(Text("TN_CLI_ST_TRIES", "%1 tries left"), {QString::number(tries)});
    return text;
}

ExitCode RunCode(Context &context, CodeKind kind)
{
    const QString named = context.invocation.Value("--side");
    // The side is checked only when given; otherwise named stays empty and the call gets an empty
    // side.
    if (context.invocation.Has("--side")) {
        if (Refusal refusal = CheckSide(named))
            return context.Refuse(*refusal);
    }
    QVariantMap p;
    if (std::optional<ExitCode> failed = context.ReadProperties(p))
        return *failed;
    const QString side = AskingSide(kind, p, named);
    if (!IsAsked(kind, p, side)) {
        return context.output.Fail(kErrorNoPrompt, kind == CodeKind::Pin
                                                       ? Text("TN_CLI_ERR_NO_PIN_ASKED", "TessaroNet is not asking for a PIN now.")
                                                       : Text("TN_CLI_ERR_NO_PUK_ASKED", "TessaroNet is not asking for a PUK now."));
    }
    // An unknown side gives 0 tries, so the prompt shows no count.
    const uint tries = side.isEmpty() ? 0 : p.value(TriesProperty(side)).toUInt();

    // The codes, checked before anything is sent.
    const QString noCode = Text("TN_CLI_ERR_NO_CODE", "No code was given: the input ended.");
    std::optional<Secret> code =
        ReadSecretLine(Prompt(kind == CodeKind::Pin ? Text(LangKey::IDI_PIN) : Text("TN_CLI_PROMPT_PUK", "PUK"), side, tries));
    if (!code)
        return context.Refuse(noCode);
    if (Refusal refusal = kind == CodeKind::Pin ? CheckPin(code->text()) : CheckPuk(code->text()))
        return context.Refuse(*refusal);
    std::optional<Secret> newPin;
    if (kind == CodeKind::Puk) {
        // The new PIN takes no tries count: it is a code being set, not checked.
        newPin = ReadSecretLine(Prompt(ProgramLabel(LangKey::IDI_TOOL_DLG_LABEL_NEW_PIN), side, 0));
        if (!newPin)
            return context.Refuse(noCode);
        if (Refusal refusal = CheckPin(newPin->text()))
            return context.Refuse(*refusal);
        // Typed blind on a terminal: typed twice. A script gives it once.
        if (StandardInputIsTerminal()) {
            std::optional<Secret> confirm = ReadSecretLine(ProgramLabel(LangKey::IDI_PIN_MANAGE_CONFIRM_PIN));
            if (!confirm || confirm->text() != newPin->text())
                return context.Refuse(Text(LangKey::IDI_PIN_CODE_DIFFERENT));
        }
    }

    // Listening starts before the answer, so that no outcome is missed.
    SessionClient &client = context.client;
    client.Listen();
    Outcome outcome = Outcome::Pending;
    uint triesLeft = tries;
    EventWait wait(client);
    QObject::connect(&client, &SessionClient::signalReceived, &wait, [&](const QDBusMessage &message) {
        const QVariantList args = message.arguments();
        // PinRequired carries kind, side and tries left; shorter signals are ignored.
        if (message.member() != QLatin1String("PinRequired") || args.size() < 3)
            return;
        // With no known side, a request from either side is taken as the outcome.
        if (!side.isEmpty() && args[1].toString() != side)
            return;
        triesLeft = args[2].toUInt();
        // A PIN answer met by a PUK request means NeedsPuk; any other repeated request means the
        // code was wrong.
        outcome = kind == CodeKind::Pin && args[0].toString() == QLatin1String("puk") ? Outcome::NeedsPuk : Outcome::Wrong;
        wait.Finish();
    });
    QObject::connect(&client, &SessionClient::propertiesChanged, &wait, [&](const QVariantMap &changed) {
        // Without a side a state change cannot be tied to this answer, so it is ignored.
        if (side.isEmpty() || !changed.contains(PinStateProperty(side)))
            return;
        const Outcome now = OutcomeOfState(kind, changed.value(PinStateProperty(side)).toString());
        if (now != Outcome::Pending) {
            outcome = now;
            wait.Finish();
        }
    });

    BusReply reply;
    {
        // The only call that carries a code; its arguments go nowhere else.
        QString first = QString::fromStdString(code->text());
        QString second = newPin ? QString::fromStdString(newPin->text()) : QString();
        // The secrets are wiped as soon as they are copied, leaving only these QStrings until the
        // call returns.
        code->Wipe();
        if (newPin)
            newPin->Wipe();
        QVariantList arguments{named, first};
        if (newPin)
            arguments << second;
        reply = client.Call(kind == CodeKind::Pin ? QStringLiteral("AnswerPin") : QStringLiteral("AnswerPuk"), arguments);
        // The list is cleared first so each QString owns its buffer again; otherwise WipeText
        // would find it shared and only clear it.
        arguments.clear();
        WipeText(first);
        WipeText(second);
    }
    if (!reply.ok())
        return context.Fail(*reply.error);

    // The side's state is read once after the call, so an outcome already shown there needs no
    // further event.
    if (outcome == Outcome::Pending && !side.isEmpty()) {
        const BusReply state = client.Get(PinStateProperty(side));
        if (state.ok())
            outcome = OutcomeOfState(kind, state.first().toString());
    }
    if (outcome == Outcome::Pending && side.isEmpty())
        outcome = Outcome::Accepted;  // nothing to watch: the program took it
    // A known outcome finishes the wait before it runs, so the command does not sit out the
    // timeout.
    if (outcome != Outcome::Pending)
        wait.Finish();
    // The limit is the client's reply timeout; the message names the same limit in seconds from
    // the invocation.
    switch (wait.Run(client.ReplyTimeoutMs())) {
    case EventWait::End::Finished: break;
    case EventWait::End::TimedOut:
        return context.output.Fail(kClientErrorTimedOut,
                                   Fill(Text("TN_CLI_ERR_NO_OUTCOME",
                                             "The card check gave no result within %1 seconds; \"tessaro status\" "
                                             "shows how it ends."),
                                        {QString::number(context.invocation.replyTimeoutSeconds)}));
    case EventWait::End::ProgramEnded: return context.Fail({kClientErrorNotRunning, {}});
    case EventWait::End::Interrupted: return context.output.Fail(kClientErrorInterrupted, Text("TN_CLI_INTERRUPTED", "Interrupted."));
    }

    const QString triesText = QString::number(triesLeft);
    switch (outcome) {
    // Pending is reported as success together with Accepted.
    case Outcome::Pending:
    case Outcome::Accepted: break;
    // The count comes from the latest PinRequired, or stays at the count read before answering.
    case Outcome::Wrong:
        return context.output.Fail(kErrorRefused,
                                   kind == CodeKind::Pin
                                       ? Fill(Text("TN_CLI_PIN_WRONG", "The PIN was not accepted; %1 tries left."), {triesText})
                                       : Fill(Text("TN_CLI_PUK_WRONG", "The PUK was not accepted; %1 tries left."), {triesText}));
    case Outcome::NeedsPuk:
        return context.output.Fail(kErrorRefused, Text("TN_CLI_PIN_NOW_PUK",
                                                       "The PIN was not accepted and the card now asks for its PUK: "
                                                       "unblock it with \"tessaro puk\"."));
    case Outcome::Blocked:
        return context.output.Fail(kErrorRefused, kind == CodeKind::Pin ? Text(LangKey::IDI_PIN_CODE_BLOCKED)
                                                                        : Text(LangKey::IDI_USIM_PUK_BLOCKED));
    }
    // The reported side is empty when none could be determined.
    if (context.output.Json())
        return context.output.Done({{QStringLiteral("side"), side}});
    context.output.Line(kind == CodeKind::Pin ? Text("TN_CLI_PIN_ACCEPTED", "The PIN was accepted.")
                                              : Text("TN_CLI_PUK_ACCEPTED", "The PUK was accepted and the new PIN is set."));
    return ExitCode::Done;
}

}  // namespace

ExitCode RunPin(Context &context) { return RunCode(context, CodeKind::Pin); }
ExitCode RunPuk(Context &context) { return RunCode(context, CodeKind::Puk); }

}  // namespace tessaro::cli
