// tessaro connect and tessaro disconnect, and with --wait the call state
// followed until the connection is up (or down).
//
// The states come as CallStateChanged and as the CallState property, in the
// order the program sent them. An "idle" counts as the end of the dial only
// after the dial was seen going: one from before (an earlier hang-up, or the
// moment before the program starts dialing) is no answer. The program tells
// the dial's state before it answers Connect, and refuses a dial that cannot
// start with its reason, so the wait never outlasts the dial.
//
// connect is idempotent: with the connection up already it succeeds at once,
// and during a dial it follows that dial.

#include "BusNames.h"
#include "CliCommands.h"
#include "CliTexts.h"
#include "EventWait.h"

#include <QCoreApplication>
#include <QDBusMessage>

namespace tessaro::cli {
namespace {

enum class Goal { Up, Down };
enum class Outcome { Pending, Reached, Failed };

struct CallWatch {
    Goal goal = Goal::Up;
    bool sawActive = false;
    QString endProgress;  // what came with the return to idle: the reason
    Outcome outcome = Outcome::Pending;

    // A state seen, with the dial's step or the reason it ended when the
    // signal gave one.
    void See(const QString &state, const QString &progress = {})
    {
        const bool idle = state == QLatin1String("idle");
        if (outcome == Outcome::Failed && idle && endProgress.isEmpty()) {
            endProgress = progress;  // the signal that gives the reason, after the property
            return;
        }
        if (outcome != Outcome::Pending)
            return;
        if (goal == Goal::Down) {
            if (idle)
                outcome = Outcome::Reached;
            return;
        }
        if (state == QLatin1String("up")) {
            outcome = Outcome::Reached;
        } else if (!idle && !state.isEmpty()) {
            sawActive = true;
        } else if (idle && sawActive) {
            outcome = Outcome::Failed;
            endProgress = progress;
        }
    }
};

ExitCode RunCall(Context &context, Goal goal)
{
    const Invocation &invocation = context.invocation;
    const bool wait = invocation.Has("--wait");
    const int seconds = invocation.Value("--wait").isEmpty() ? kDefaultCallWaitSeconds
                                                             : ParseSeconds(invocation.Value("--wait")).value_or(1);
    if (std::optional<ExitCode> failed = context.Open())
        return *failed;
    SessionClient &client = context.client;
    CliOutput &output = context.output;
    if (wait)
        client.Listen();

    CallWatch watch;
    watch.goal = goal;
    EventWait waiting(client);
    QObject::connect(&client, &SessionClient::signalReceived, &waiting, [&](const QDBusMessage &message) {
        const QVariantList args = message.arguments();
        if (message.member() != QLatin1String("CallStateChanged") || args.size() < 2)
            return;
        watch.See(args[0].toString(), args[1].toString().simplified());
        if (watch.outcome != Outcome::Pending)
            waiting.Finish();
    });
    QObject::connect(&client, &SessionClient::propertiesChanged, &waiting, [&](const QVariantMap &changed) {
        if (!changed.contains(QStringLiteral("CallState")))
            return;
        watch.See(changed.value(QStringLiteral("CallState")).toString());
        if (watch.outcome != Outcome::Pending)
            waiting.Finish();
    });

    const BusReply reply = client.Call(goal == Goal::Up ? QStringLiteral("Connect") : QStringLiteral("Disconnect"));
    if (!reply.ok())
        return context.Fail(*reply.error);
    if (!wait) {
        if (goal != Goal::Up)
            return output.Done();
        const BusReply state = client.Get(QStringLiteral("CallState"));
        const bool up = state.ok() && state.first().toString() == QLatin1String("up");
        if (output.Json())
            return output.Done({{QStringLiteral("callState"), state.ok() ? state.first().toString() : QString()}});
        output.Line(up ? Text("TN_CLI_ALREADY_CONNECTED", "The connection is up already.")
                       : Text("TN_CLI_CONNECT_STARTED", "Dialing started; \"tessaro status\" shows how it goes."));
        return ExitCode::Done;
    }

    const BusReply now = client.Get(QStringLiteral("CallState"));
    if (!now.ok())
        return context.Fail(*now.error);
    // What the signals already said comes first; the state now is one more.
    if (watch.outcome == Outcome::Pending) {
        const QString state = now.first().toString();
        if (goal == Goal::Down || state != QLatin1String("idle"))
            watch.See(state);
    }
    if (watch.outcome != Outcome::Pending)
        waiting.Finish();

    switch (waiting.Run(seconds * 1000)) {
    case EventWait::End::Finished: break;
    case EventWait::End::TimedOut:
        return output.Fail(kClientErrorTimedOut,
                           goal == Goal::Up
                               ? Fill(Text("TN_CLI_CONNECT_TIMEOUT",
                                           "The connection was not up within %1 seconds; it is still being made "
                                           "(\"tessaro disconnect\" stops it)."),
                                      {QString::number(seconds)})
                               : Fill(Text("TN_CLI_DISCONNECT_TIMEOUT", "The connection was not down within %1 seconds."),
                                      {QString::number(seconds)}));
    case EventWait::End::ProgramEnded: return context.Fail({kClientErrorNotRunning, {}});
    case EventWait::End::Interrupted:
        return output.Fail(kClientErrorInterrupted, Text("TN_CLI_INTERRUPTED", "Interrupted."));
    }
    if (watch.outcome == Outcome::Failed) {
        // The property may have told the end before the signal that gives
        // its reason: what has come already is read first.
        QCoreApplication::processEvents();
        QString reason = watch.endProgress;
        for (const char *property : {"CallProgress", "MessageLine"}) {
            if (!reason.isEmpty())
                break;
            const BusReply value = client.Get(QLatin1String(property));
            if (value.ok())
                reason = value.first().toString().simplified();
        }
        return output.Fail(kErrorFailed, reason.isEmpty()
                                             ? Text("TN_CLI_CONNECT_FAILED", "The connection could not be made.")
                                             : Fill(Text("TN_CLI_CONNECT_FAILED_BECAUSE",
                                                         "The connection could not be made: %1"),
                                                    {reason}));
    }
    const QString state = goal == Goal::Up ? QStringLiteral("up") : QStringLiteral("idle");
    if (output.Json())
        return output.Done({{QStringLiteral("callState"), state}});
    output.Line(goal == Goal::Up ? Text("TN_CLI_CONNECTED", "Connected.") : Text("TN_CLI_DISCONNECTED", "Disconnected."));
    return ExitCode::Done;
}

}  // namespace

ExitCode RunConnect(Context &context) { return RunCall(context, Goal::Up); }
ExitCode RunDisconnect(Context &context) { return RunCall(context, Goal::Down); }

}  // namespace tessaro::cli
