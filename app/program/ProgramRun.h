#pragma once

// The program after its start-up checks: the modem session on the real modem
// or on the demo modem, under the main window or headless, on the session
// bus. The demo runs only when asked for. With a window, a person may switch
// while it runs: "Try the demo" while no modem is plugged in, and, during the
// demo, the real modem once one is plugged in. A switch ends the session as
// the window's Exit does and starts the next one in the same process; the
// instance stays taken and the window comes back where it was.

#include "ModemSession.h"

#include <QString>

#include <functional>

namespace tessaro {

class TSingleInstance;

struct TDemoChoice {
    bool run = false;        // the demo modem stands in for the real one
    bool automatic = false;  // run because no modem was plugged in at start
    bool simAsksForPin = false;
    bool refuseDials = false;
};

struct TProgramSetup {
    bool headless = false;
    TDemoChoice demo;
    QString dataDir;     // --data-dir; empty: the user's (a demo: a temporary one)
    QString screenshot;  // --screenshot
    // Where later starts ask for the window; may be null.
    TSingleInstance *instance = nullptr;
    // Whether a real modem is plugged in now; empty: udev lists one.
    std::function<bool()> modemPlugged;
    // The session's options (its dial-up service is the demo's in a demo).
    TSessionOptions session;
    bool messageBoxes = true;
    bool useSessionBus = true;
};

// Whether port discovery's device list (udev, or the table the environment
// names) holds a diagnostic port of the modem.
bool ModemListed();

// Runs until the program is to end; returns its exit code.
int RunProgram(const TProgramSetup &setup);

}  // namespace tessaro
