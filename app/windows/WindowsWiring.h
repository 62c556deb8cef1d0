#pragma once

namespace tessaro {

class TfConMain;

// Plugs every secondary window (messages, phonebook, settings, connection
// wizard) into the main window's hooks. Call once, before the window shows.
void InstallSecondaryWindows(TfConMain &window);

}  // namespace tessaro
