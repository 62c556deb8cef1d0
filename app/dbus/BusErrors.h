/*
 * Gives each of the interface's D-Bus errors its error name as a constant string. TBusError pairs
 * one of those names with the sentence sent in the reply.
 */
#pragma once

// The errors of net.tessaro.TessaroNet1, each with a sentence in the user's
// language.

#include <QString>

#include <string>

namespace tessaro {

struct TBusError {
    QString name;
    QString text;
};

namespace buserror {
inline const QString kInvalidArgument = QStringLiteral("net.tessaro.TessaroNet1.Error.InvalidArgument");
inline const QString kNoModem = QStringLiteral("net.tessaro.TessaroNet1.Error.NoModem");
inline const QString kBusy = QStringLiteral("net.tessaro.TessaroNet1.Error.Busy");
inline const QString kNotFound = QStringLiteral("net.tessaro.TessaroNet1.Error.NotFound");
inline const QString kNoPrompt = QStringLiteral("net.tessaro.TessaroNet1.Error.NoPrompt");
inline const QString kRefused = QStringLiteral("net.tessaro.TessaroNet1.Error.Refused");
inline const QString kFailed = QStringLiteral("net.tessaro.TessaroNet1.Error.Failed");
}  // namespace buserror

// The text is taken as UTF-8. An empty text gives an empty sentence.
inline TBusError BusError(const QString &name, const std::string &text)
{
    return {name, QString::fromStdString(text)};
}

}  // namespace tessaro
