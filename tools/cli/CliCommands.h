#pragma once

// The commands of tessaro, each run against the program's session. Every
// command checks what it can before it asks anything, and reports the
// program's error as it came.

#include "CliCommandLine.h"
#include "CliExitCodes.h"
#include "CliOutput.h"
#include "SessionClient.h"

#include <optional>

namespace tessaro::cli {

struct Context {
    const Invocation &invocation;
    CliOutput output;
    SessionClient client;

    explicit Context(const Invocation &i)
        : invocation(i), output(i.json), client(i.replyTimeoutSeconds * 1000)
    {
    }

    // Reaches the bus; the exit code, its error printed, when it cannot.
    std::optional<ExitCode> Open();
    // Prints a failed call's error the way the user can act on it.
    ExitCode Fail(const BusError &error);
    // Prints a usage error.
    ExitCode Refuse(const QString &reason);
    // Every property; the exit code, its error printed, when they cannot be read.
    std::optional<ExitCode> ReadProperties(QVariantMap &properties);
    // A method's reply; the exit code, its error printed, when it failed.
    std::optional<ExitCode> Call(const QString &method, const QVariantList &arguments, BusReply &reply);
};

// Runs a parsed invocation to its exit code.
ExitCode RunInvocation(const Invocation &invocation);

ExitCode RunStatus(Context &context);
ExitCode RunUsage(Context &context);
ExitCode RunPin(Context &context);
ExitCode RunPuk(Context &context);
ExitCode RunSmsList(Context &context);
ExitCode RunSmsRead(Context &context);
ExitCode RunSmsMark(Context &context);
ExitCode RunSmsSend(Context &context);
ExitCode RunSmsCancel(Context &context);
ExitCode RunSmsDelete(Context &context);
ExitCode RunContactsList(Context &context);
ExitCode RunContactsAdd(Context &context);
ExitCode RunContactsDelete(Context &context);
ExitCode RunConnect(Context &context);
ExitCode RunDisconnect(Context &context);
ExitCode RunWait(Context &context);
ExitCode RunAnswerSwitch(Context &context);
ExitCode RunAnswerFirstRun(Context &context);
ExitCode RunDecline(Context &context);
ExitCode RunMonitor(Context &context);

// Help of tessaro, of a group ("sms") or of a command ("sms send").
QString HelpText(const QString &topic);

}  // namespace tessaro::cli
