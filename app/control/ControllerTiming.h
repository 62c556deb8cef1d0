#pragma once

// The fixed waits of the controllers' worker cycles and operations. The
// program always uses the defaults; tests pass shorter ones so that a run of
// many cycles takes milliseconds.

#include <chrono>
#include <functional>

namespace tessaro {

struct TControllerTiming {
    std::chrono::milliseconds cycle{300};            // wait for the stop event each cycle
    std::chrono::milliseconds umtsStatusSleep{500};  // after every UMTS status request
    std::chrono::milliseconds smsReadyRetry{1000};   // between GetSMSReady requests at start-up

    // Card checks and PIN routines.
    std::chrono::milliseconds promptAnswerWait{1000};  // after a PIN or PUK prompt returns
    std::chrono::milliseconds pinRequiredPause{100};   // before a PIN is sent at start-up
    std::chrono::milliseconds noCardPause{2000};       // after a check that found no card
    std::chrono::milliseconds pinBlockedPause{2500};   // after the blocked box of a verify
    std::chrono::milliseconds afterUnblockPause{5000}; // after a PUK unblocked the card

    // Messages and the SIM phonebook.
    std::chrono::milliseconds fetchReadPacing{100};    // before each read of the new-message fetch
    std::chrono::milliseconds fetchFailurePause{200};  // after a read the library failed
    std::chrono::milliseconds phonebookRetry{2000};    // after a failed phonebook information step
    std::chrono::milliseconds refusedPartsRetry{60000}; // the store refused parts: next fetch at the latest

    // Network operations.
    std::chrono::milliseconds searchPollStep{100};     // five steps between search state polls
    std::chrono::milliseconds selectionPollGap{500};   // between selection state polls

    // Tests only: runs on the worker right after it opened its port, so a
    // test can lose the port at exactly that moment. Empty in the program.
    std::function<void()> afterPortOpened;
};

}  // namespace tessaro
