#pragma once

// The fixed waits of the controllers' worker cycles. The program always uses
// the defaults; tests pass shorter ones so that a run of many cycles takes
// milliseconds.

#include <chrono>

namespace tessaro {

struct TControllerTiming {
    std::chrono::milliseconds cycle{300};            // wait for the stop event each cycle
    std::chrono::milliseconds umtsStatusSleep{500};  // after every UMTS status request
    std::chrono::milliseconds smsReadyRetry{1000};   // between GetSMSReady requests at start-up
};

}  // namespace tessaro
