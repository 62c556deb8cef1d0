#pragma once

// The rules of data-plan accounting, free of Qt and of the database: billing
// cycles, the warning and cut-off thresholds, and how a call's byte counters
// become bytes per day.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

using TDay = std::chrono::year_month_day;

// The plan a person set: the cycle starts on `resetDay` of each month (a day
// past a short month's end means its last day), `allowanceBytes` per cycle (0:
// no allowance, nothing is warned or cut), a warning at `warnPercent` and,
// with `cutOff`, a hang-up once the allowance is used up.
struct TPlanSettings {
    int resetDay = 1;
    std::uint64_t allowanceBytes = 0;
    int warnPercent = 80;
    bool cutOff = false;
    bool reconnect = false;
};

// The first day of the cycle `day` falls in, and the first day of the next.
TDay CycleStart(TDay day, int resetDay);
TDay NextCycleStart(TDay cycleStart, int resetDay);
// Days left in the cycle, counting `day` itself.
int DaysLeftInCycle(TDay day, int resetDay);

// What the used bytes of a cycle call for.
struct TPlanVerdict {
    bool warn = false;     // at or past the warning percentage
    bool cutOff = false;   // used up, the cut-off is on and not overridden
    bool usedUp = false;   // at or past the allowance
};
TPlanVerdict JudgeUsage(std::uint64_t usedBytes, const TPlanSettings &plan, bool overridden);
// Whole percent of the allowance used (0 without an allowance).
int PercentUsed(std::uint64_t usedBytes, std::uint64_t allowanceBytes);

// Turns the running totals of a call into bytes to add to a day. The totals
// only grow while a call lasts; totals that drop belong to a new call, which
// counts from zero. Times play no part, so a clock set backwards neither
// loses nor counts bytes twice.
class TCallCounter {
public:
    struct Delta {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        bool Empty() const { return received == 0 && sent == 0; }
    };
    // Starts from totals counted before (a call an earlier run left up).
    void Resume(std::uint64_t received, std::uint64_t sent);
    Delta Take(std::uint64_t received, std::uint64_t sent);
    std::uint64_t CountedReceived() const { return received_; }
    std::uint64_t CountedSent() const { return sent_; }

private:
    std::uint64_t received_ = 0;
    std::uint64_t sent_ = 0;
};

// "YYYY-MM-DD", the form days are stored in; and back (nullopt when malformed).
std::string DayText(TDay day);
std::optional<TDay> ParseDay(std::string_view text);

}  // namespace tessaro
