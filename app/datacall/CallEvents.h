#pragma once

// What the data call tells other parts of the program about its traffic, in
// plain figures (no dial-up or controller types), on the GUI thread.

#include <cstdint>

namespace tessaro {

struct TCallEvent {
    enum class Kind {
        Up,      // the call came up
        Sample,  // the rate timer's sample of the call's counters (about 1 Hz)
        Down,    // the call ended
    };
    Kind kind = Kind::Sample;
    std::uint32_t handle = 0;  // the dial-up service's handle of the call
    // The service's counters, as the sample gave them (ConnectionStatistics).
    std::uint32_t durationMs = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    // Down: the Disconnect button, the program or a switch of network ended
    // it, rather than the modem or the network.
    bool userAsked = false;
    // Up: a call an earlier run left up, found before it is hung up.
    bool leftover = false;
    // The network kind the call was dialled on: the "CDMA" entry, else "WCDMA".
    bool cdma = false;
};

}  // namespace tessaro
