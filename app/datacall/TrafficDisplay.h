#pragma once

// The traffic figures of a data call as the main window shows them: the
// duration, the totals in each direction (counting the wraps of the 32-bit
// byte counters) and the current and highest transfer rates. Pure
// computation over the dial-up service's statistics samples.

#include "DialupService.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

// "hh:mm:ss" of a duration in milliseconds (hours keep counting past 99).
std::string FormatDuration(std::uint32_t milliseconds);
// "1.0 MB" from 1048576 bytes on, "1023 B" below 1024, "1.0 Kb" between.
std::string FormatTrafficAmount(std::uint64_t bytes);
// A rate in bits per second as "%.1f Kb" of rate / 1024.
std::string FormatRate(double bitsPerSecond);

// Totals since the call came up. A 32-bit counter that drops after having
// been above 3.5 GiB has wrapped once more; a 64-bit one is the total.
class TTrafficTotals {
public:
    struct Totals {
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };

    // Zeroes the last totals and the wrap counts (before each dial).
    void Reset();
    Totals Update(const ConnectionStatistics& sample);

private:
    struct Direction {
        std::uint64_t lastTotal = 0;
        std::int32_t wraps = 0;
        void Count(std::uint64_t counter);
        std::uint64_t Total(std::uint64_t counter) const;
    };
    Direction sent_, received_;
};

// Rates between two samples. A rate of 10^8 bits per second or more (a
// counter that went backwards, for one) is not believed and changes nothing.
class TRateSampler {
public:
    // A text to show, for each label that changes.
    struct DirectionUpdate {
        std::optional<std::string> current;
        std::optional<std::string> maximum;
        // The rates behind the texts, in bits per second.
        double currentRate = 0.0;
        double maximumRate = 0.0;
    };
    struct Update {
        DirectionUpdate sent;
        DirectionUpdate received;
    };

    // With `resetMaxima` (once, as the call comes up) the call's first rate
    // becomes the maximum whatever the former maximum was; the previous
    // sample is then the call's start.
    Update Sample(const ConnectionStatistics& sample, bool resetMaxima);
    // Forgets the maxima of an earlier call.
    void ResetMaxima();

private:
    struct Direction {
        std::uint64_t previousCounter = 0;
        double maximum = 0.0;
        DirectionUpdate Sample(std::uint64_t counter, double seconds, bool resetMaxima);
    };
    std::uint32_t previousSampleTime_ = 0;
    bool maximaPending_ = false;  // the call's first rate is still to be shown as its maximum
    Direction sent_, received_;
};

}  // namespace tessaro
