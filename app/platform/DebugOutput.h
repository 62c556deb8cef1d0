#pragma once

#include <functional>
#include <string_view>

namespace tessaro {

// Diagnostic output to standard error (and so to the journal when the desktop
// started the program). Never pass a PIN, PUK or password.
//
// Debug lines (texts such as "Connection Manager : TfConMain.btnCloseClick")
// are for developers and go out only when asked for: with --debug, or when
// the environment variable TESSARO_DEBUG is set to anything but "" or "0".
// Warnings (something failed that the user may need to know about) always go
// out.
void DebugOutput(std::string_view line);
void WarningOutput(std::string_view line);

// Turns debug lines on or off; the start value comes from TESSARO_DEBUG.
void SetDebugOutputEnabled(bool enabled);
bool DebugOutputEnabled();

// True when TESSARO_DEBUG asks for debug lines.
bool DebugRequestedByEnvironment();

// Runs a handler of the windows or the session, keeping its failure to one
// debug line: "Connection Manager : <what> <reason>".
void Guarded(std::string_view what, const std::function<void()> &body);

}  // namespace tessaro
