/*
 * Prints results, notes, progress and errors, keeping text mode and JSON mode apart. With --json,
 * notes and progress are dropped, and an error still goes to standard error but is repeated as a
 * JSON document on standard output. A progress line on a terminal stays open until the next line,
 * note or error ends it with a newline, so the two never share a line.
 */
#include "CliOutput.h"

#include <QJsonDocument>

#include <cstdio>
#include <unistd.h>

namespace tessaro::cli {
namespace {

void Write(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Every write is flushed, so output order between standard output and standard error holds on
    // a terminal and a monitor line leaves at once.
    std::fflush(stream);
}

}  // namespace

void CliOutput::Line(const QString &text) const
{
    EndProgress();
    Write(stdout, text.toUtf8() + '\n');
}

void CliOutput::Document(const QJsonObject &object) const { Write(stdout, QJsonDocument(object).toJson()); }

void CliOutput::Document(const QJsonArray &array) const { Write(stdout, QJsonDocument(array).toJson()); }

void CliOutput::JsonLine(const QJsonObject &object) const
{
    Write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void CliOutput::Note(const QString &text) const
{
    if (json_)
        return;
    EndProgress();
    Write(stderr, text.toUtf8() + '\n');
}

void CliOutput::Progress(const QString &text) const
{
    if (json_ || !StandardErrorIsTerminal())
        return;
    // Back to the line's start and clear it: the new text may be shorter.
    Write(stderr, "\r\033[K" + text.toUtf8());
    progressShown_ = true;
}

void CliOutput::EndProgress() const
{
    if (!progressShown_)
        return;
    progressShown_ = false;
    Write(stderr, "\n");
}

ExitCode CliOutput::Fail(const QString &errorName, const QString &message) const
{
    const ExitCode code = ExitCodeForError(errorName);
    EndProgress();
    Write(stderr, "tessaro: " + message.toUtf8() + '\n');
    if (json_) {
        Document(QJsonObject{{QStringLiteral("ok"), false},
                             {QStringLiteral("error"), errorName},
                             {QStringLiteral("message"), message},
                             {QStringLiteral("exitCode"), ToInt(code)}});
    }
    return code;
}

ExitCode CliOutput::Done(QJsonObject fields) const
{
    if (json_) {
        fields.insert(QStringLiteral("ok"), true);
        Document(fields);
    }
    return ExitCode::Done;
}

bool CliOutput::StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace tessaro::cli
