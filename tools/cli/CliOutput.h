#pragma once

// What tessaro prints. Results go to standard output, as text in the user's
// language or, with --json, as one JSON document (monitor: one object a
// line) whose keys and values are English and fixed. Errors go to standard
// error as a sentence; with --json standard output also gets
// {"ok": false, "error": NAME, "message": TEXT, "exitCode": N}.

#include "CliExitCodes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace tessaro::cli {

class CliOutput {
public:
    explicit CliOutput(bool json) : json_(json) {}

    bool Json() const { return json_; }

    // A line of text (text mode only).
    void Line(const QString &text) const;
    // A result document, indented.
    void Document(const QJsonObject &object) const;
    void Document(const QJsonArray &array) const;
    // One compact JSON object on a line of its own, flushed at once.
    void JsonLine(const QJsonObject &object) const;
    // A note for a person on standard error (progress, hints); text mode only.
    void Note(const QString &text) const;
    // The same line rewritten in place on a terminal (progress).
    void Progress(const QString &text) const;
    void EndProgress() const;

    // Prints the error and gives its exit code.
    ExitCode Fail(const QString &errorName, const QString &message) const;
    // Success: {"ok": true} plus `fields` with --json, nothing in text mode.
    ExitCode Done(QJsonObject fields = {}) const;

    static bool StandardErrorIsTerminal();

private:
    bool json_;
    mutable bool progressShown_ = false;
};

}  // namespace tessaro::cli
