#pragma once

// Where the program's session lives on the user's session bus, and the error
// names it answers with (data/dbus/net.tessaro.TessaroNet1.xml).

#include <QString>

namespace tessaro::cli {

inline const QString kServiceName = QStringLiteral("net.tessaro.TessaroNet");
inline const QString kObjectPath = QStringLiteral("/net/tessaro/TessaroNet");
inline const QString kInterface = QStringLiteral("net.tessaro.TessaroNet1");

inline const QString kErrorInvalidArgument = QStringLiteral("net.tessaro.TessaroNet1.Error.InvalidArgument");
inline const QString kErrorNoModem = QStringLiteral("net.tessaro.TessaroNet1.Error.NoModem");
inline const QString kErrorNoPrompt = QStringLiteral("net.tessaro.TessaroNet1.Error.NoPrompt");
inline const QString kErrorRefused = QStringLiteral("net.tessaro.TessaroNet1.Error.Refused");
inline const QString kErrorFailed = QStringLiteral("net.tessaro.TessaroNet1.Error.Failed");

// Errors tessaro itself reports in --json output, beside the program's.
inline const QString kClientErrorUsage = QStringLiteral("usage");
inline const QString kClientErrorNotRunning = QStringLiteral("not-running");
inline const QString kClientErrorTimedOut = QStringLiteral("timed-out");
inline const QString kClientErrorBadReply = QStringLiteral("bad-reply");
inline const QString kClientErrorInterrupted = QStringLiteral("interrupted");

}  // namespace tessaro::cli
