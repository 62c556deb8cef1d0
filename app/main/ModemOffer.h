#pragma once

// What the main window offers about the modem below its message line: the
// demo while no modem is plugged in (when the program can start one), and,
// during the demo, the real modem once one has been plugged in. Plain C++.

namespace tessaro {

enum class TModemOffer {
    None,
    TryDemo,   // "Try the demo"
    UseModem,  // "A modem was plugged in" with "Use the modem"
};

struct TModemOfferFacts {
    bool demoRunning = false;   // the demo modem stands in
    bool demoAvailable = false; // the program can start the demo from here
    bool modemMissing = false;  // the session found no modem plugged in
    bool modemPlugged = false;  // a real modem appeared during the demo
};

TModemOffer ModemOfferFor(const TModemOfferFacts &facts);

}  // namespace tessaro
