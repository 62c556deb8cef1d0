/*
 * Computes the plan rules on std::chrono calendar days. A cycle is anchored on the reset day,
 * clamped to each month's length. PercentUsed and JudgeUsage turn used bytes into a verdict.
 * TCallCounter turns running totals into per-day deltas. DayText and ParseDay convert days to and
 * from their stored text form.
 */
#include "UsageRules.h"

#include <algorithm>
#include <cstdio>

namespace tessaro {

using namespace std::chrono;

namespace {

// The reset day as it falls in a month: never past the month's last day.
TDay ResetDayIn(year_month month, int resetDay)
{
    const unsigned lastDay = static_cast<unsigned>((month / std::chrono::last).day());
    const unsigned wanted = static_cast<unsigned>(std::clamp(resetDay, 1, 31));
    // For example, reset day 31 in February 2023 falls on February 28.
    return TDay{month.year(), month.month(), std::chrono::day{std::min(wanted, lastDay)}};
}

}  // namespace

TDay CycleStart(TDay day, int resetDay)
{
    const year_month month{day.year(), day.month()};
    const TDay thisMonth = ResetDayIn(month, resetDay);
    // For example, with reset day 15, March 10 is before March 15, so its cycle started on
    // February 15.
    if (sys_days{day} >= sys_days{thisMonth})
        return thisMonth;
    // Subtracting a month from a year_month crosses the year: January gives the previous December.
    return ResetDayIn(month - months{1}, resetDay);
}

TDay NextCycleStart(TDay cycleStart, int resetDay)
{
    // The reset day is clamped again for the new month. A cycle starting February 28 under reset
    // day 31 runs to March 31, not March 28.
    return ResetDayIn(year_month{cycleStart.year(), cycleStart.month()} + months{1}, resetDay);
}

int DaysLeftInCycle(TDay day, int resetDay)
{
    const TDay next = NextCycleStart(CycleStart(day, resetDay), resetDay);
    // For example, March 10 with the next cycle on March 15 gives 5.
    return static_cast<int>((sys_days{next} - sys_days{day}).count());
}

int PercentUsed(std::uint64_t usedBytes, std::uint64_t allowanceBytes)
{
    if (allowanceBytes == 0)
        return 0;
    // In long double: a byte count times 100 may not fit 64 bits.
    return static_cast<int>(static_cast<long double>(usedBytes) * 100 / allowanceBytes);
}

TPlanVerdict JudgeUsage(std::uint64_t usedBytes, const TPlanSettings &plan, bool overridden)
{
    TPlanVerdict verdict;
    if (plan.allowanceBytes == 0)
        return verdict;
    verdict.usedUp = usedBytes >= plan.allowanceBytes;
    // A warning percentage of 0 turns the warning off.
    verdict.warn = plan.warnPercent > 0 && PercentUsed(usedBytes, plan.allowanceBytes) >= plan.warnPercent;
    verdict.cutOff = verdict.usedUp && plan.cutOff && !overridden;
    return verdict;
}

void TCallCounter::Resume(std::uint64_t received, std::uint64_t sent)
{
    received_ = received;
    sent_ = sent;
}

TCallCounter::Delta TCallCounter::Take(std::uint64_t received, std::uint64_t sent)
{
    Delta delta;
    // A drop in either total restarts both. A previous 5000 received followed by 300 gives a delta
    // of 300, not a wrap.
    if (received < received_ || sent < sent_) {
        // A new call: its totals count from zero.
        received_ = 0;
        sent_ = 0;
    }
    delta.received = received - received_;
    delta.sent = sent - sent_;
    received_ = received;
    sent_ = sent;
    return delta;
}

std::string DayText(TDay day)
{
    char text[16];
    // Zero-padding makes the text sort in date order, which the ledger's range queries rely on.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

std::optional<TDay> ParseDay(std::string_view text)
{
    int y = 0;
    unsigned m = 0, d = 0;
    const std::string copy(text);
    char tail = 0;
    // With exactly ten characters and %c left unmatched, sscanf returns 3. Any extra character is
    // read by %c and makes it 4.
    if (copy.size() != 10 || std::sscanf(copy.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
        return std::nullopt;
    const TDay day{year{y}, month{m}, std::chrono::day{d}};
    // ok() rejects parsed values that are not real dates, such as 2023-02-30 or month 13.
    if (!day.ok())
        return std::nullopt;
    return day;
}

}  // namespace tessaro
