#include "CliExitCodes.h"

#include "BusNames.h"

#include <utility>

namespace tessaro::cli {

ExitCode ExitCodeForError(const QString &errorName)
{
    static const std::pair<QString, ExitCode> kTable[] = {
        // The program's own errors.
        {kErrorInvalidArgument, ExitCode::Usage},
        {kErrorNoModem, ExitCode::NoModem},
        // The bus's: nobody owns the name, or the bus itself is gone.
        {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), ExitCode::NotRunning},
        {QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"), ExitCode::NotRunning},
        {QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), ExitCode::NotRunning},
        {QStringLiteral("org.freedesktop.DBus.Error.NoServer"), ExitCode::NotRunning},
        // No answer in time.
        {QStringLiteral("org.freedesktop.DBus.Error.NoReply"), ExitCode::TimedOut},
        {QStringLiteral("org.freedesktop.DBus.Error.Timeout"), ExitCode::TimedOut},
        {QStringLiteral("org.freedesktop.DBus.Error.TimedOut"), ExitCode::TimedOut},
        // tessaro's own.
        {kClientErrorUsage, ExitCode::Usage},
        {kClientErrorNotRunning, ExitCode::NotRunning},
        {kClientErrorTimedOut, ExitCode::TimedOut},
        {kClientErrorInterrupted, ExitCode::Interrupted},
    };
    for (const auto &[name, code] : kTable) {
        if (errorName == name)
            return code;
    }
    // Refused, Busy, NotFound, NoPrompt, Failed, a reply tessaro cannot
    // read, and whatever else the program or the bus answers.
    return ExitCode::Failed;
}

}  // namespace tessaro::cli
