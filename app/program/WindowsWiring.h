#pragma once

namespace tessaro {

struct TWindowContext;

// Installs every secondary window (messages, phonebook, settings, connection
// wizard, usage) over the session. Call once, before the main window shows.
void InstallSecondaryWindows(TWindowContext &context);

}  // namespace tessaro
