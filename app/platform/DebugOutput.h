#pragma once

#include <string_view>

namespace tessaro {

// Writes one line of diagnostic output to standard error (and so to the
// journal when the desktop started the program). Callers pass texts such as
// "Connection Manager : TfConMain.btnCloseClick". Never pass a PIN, PUK or
// password.
void DebugOutput(std::string_view line);

}  // namespace tessaro
