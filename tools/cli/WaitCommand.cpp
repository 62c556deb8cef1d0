// tessaro wait: for boot scripts and services that start before or with the
// program. It waits, without polling, until the program runs (ready), until a
// radio is registered on its network (registered) or until the connection is
// up (connected), at most --timeout seconds.
//
// The program may not run yet, or may start again meanwhile (its user unit
// restarts it): its coming onto the bus and every change of its properties
// are looked at, and only the time limit ends the wait without the state.

#include "BusNames.h"
#include "CliCommands.h"
#include "CliTexts.h"
#include "EventWait.h"

namespace tessaro::cli {
namespace {

enum class Goal { Ready, Registered, Connected };

std::optional<Goal> GoalOf(const QString &word)
{
    if (word == QLatin1String("ready"))
        return Goal::Ready;
    if (word == QLatin1String("registered"))
        return Goal::Registered;
    if (word == QLatin1String("connected"))
        return Goal::Connected;
    return std::nullopt;
}

bool Reached(Goal goal, const QVariantMap &p)
{
    if (p.value(QStringLiteral("RunState")).toString() != QLatin1String("running"))
        return false;
    switch (goal) {
    case Goal::Ready: return true;
    case Goal::Registered:
        return p.value(QStringLiteral("UmtsService")).toString() == QLatin1String("full") ||
               p.value(QStringLiteral("CdmaService")).toString() == QLatin1String("full");
    case Goal::Connected: return p.value(QStringLiteral("CallState")).toString() == QLatin1String("up");
    }
    return false;
}

}  // namespace

ExitCode RunWait(Context &context)
{
    const QString word = context.invocation.arguments.value(0, QStringLiteral("ready"));
    const std::optional<Goal> goal = GoalOf(word);
    if (!goal)
        return context.Refuse(Fill(Text("TN_CLI_ERR_BAD_WAIT_STATE",
                                         "\"%1\" is no state to wait for: ready, registered or connected"),
                                   {word}));
    const int seconds =
        context.invocation.timeoutGiven ? context.invocation.replyTimeoutSeconds : kDefaultStateWaitSeconds;
    if (std::optional<ExitCode> failed = context.Open())
        return *failed;
    SessionClient &client = context.client;
    // Subscribed before the first look, so that no change falls between.
    client.Listen();

    EventWait waiting(client, false);
    const auto look = [&] {
        QVariantMap properties;
        if (!client.GetAll(properties) && Reached(*goal, properties))
            waiting.Finish();
    };
    QObject::connect(&client, &SessionClient::propertiesChanged, &waiting, look);
    QObject::connect(&client, &SessionClient::programStarted, &waiting, look);
    look();

    switch (waiting.Run(seconds * 1000)) {
    case EventWait::End::Finished: break;
    case EventWait::End::TimedOut:
    case EventWait::End::ProgramEnded:
        return context.output.Fail(kClientErrorTimedOut,
                                   Fill(Text("TN_CLI_WAIT_TIMEOUT", "TessaroNet was not %1 within %2 seconds."),
                                        {word, QString::number(seconds)}));
    case EventWait::End::Interrupted:
        return context.output.Fail(kClientErrorInterrupted, Text("TN_CLI_INTERRUPTED", "Interrupted."));
    }
    if (context.output.Json())
        return context.output.Done({{QStringLiteral("state"), word}});
    return ExitCode::Done;
}

}  // namespace tessaro::cli
