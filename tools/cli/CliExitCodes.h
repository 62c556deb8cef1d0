#pragma once

// The exit codes of tessaro, and which D-Bus error leads to which. Scripts
// rely on these numbers: --help and the manual page list them, and they are
// decided here only.

#include <QString>

namespace tessaro::cli {

enum class ExitCode : int {
    Done = 0,
    Failed = 1,        // the program refused or the operation failed
    Usage = 2,         // bad arguments, found by tessaro or by the program
    NotRunning = 3,    // no TessaroNet on this user's session bus
    NoModem = 4,       // the program has no modem
    TimedOut = 5,      // a --wait or an answer that never came
    Interrupted = 130, // Ctrl+C while waiting (128 + SIGINT, as the shell reports it)
};

inline int ToInt(ExitCode code) { return static_cast<int>(code); }

// The exit code a D-Bus error of a call stands for.
ExitCode ExitCodeForError(const QString &errorName);

}  // namespace tessaro::cli
