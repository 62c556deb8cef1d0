/*
 * Builds the usage window's figures from the ledger, the plan and the meter's current count. These
 * are the cycle's bounds and totals, one entry for each day from the cycle's start through today,
 * and the totals of up to `earlierCycles` earlier cycles, newest first. SummariseUsage only reads
 * the ledger: today's unwritten bytes go onto the last day entry and are never stored. UsageCsv
 * renders every recorded day as text.
 */
#include "UsageSummary.h"

#include <chrono>

namespace tessaro {

using std::chrono::days;
using std::chrono::sys_days;

TUsageSummary SummariseUsage(const TUsageLedger &ledger, const TPlanSettings &plan, TDay today,
                             std::uint64_t usedNow, TCallCounter::Delta pendingToday, int earlierCycles)
{
    TUsageSummary summary;
    summary.cycle.start = CycleStart(today, plan.resetDay);
    summary.cycle.next = NextCycleStart(summary.cycle.start, plan.resetDay);
    summary.cycle.used = usedNow;
    summary.allowance = plan.allowanceBytes;
    // Clamped so the unsigned subtraction cannot wrap. With no allowance, or with use at or past
    // it, this gives 0.
    summary.left = plan.allowanceBytes > usedNow ? plan.allowanceBytes - usedNow : 0;
    summary.percent = PercentUsed(usedNow, plan.allowanceBytes);
    summary.daysLeft = DaysLeftInCycle(today, plan.resetDay);

    // The upper bound is the day after today, which keeps the half-open [start, next) convention
    // of TCycleTotal and includes today.
    const std::vector<TDayUsage> stored = ledger.Days(summary.cycle.start, TDay{sys_days{today} + days{1}});
    auto next = stored.begin();
    // Merges the stored rows, taken in ascending order, with the calendar. For example, with a
    // start of the 10th, today the 12th and only the 11th stored, the entries are 10th zero, 11th
    // stored and 12th zero.
    for (sys_days d{summary.cycle.start}; d <= sys_days{today}; d += days{1}) {
        if (next != stored.end() && sys_days{next->day} == d)
            summary.days.push_back(*next++);
        else
            summary.days.push_back({TDay{d}});
    }
    summary.days.back().received += pendingToday.received;
    summary.days.back().sent += pendingToday.sent;

    const auto first = ledger.FirstDay();
    TDay start = summary.cycle.start;
    // The day before a cycle's start lies in the previous cycle, so CycleStart of it steps back
    // one cycle. The walk stops after `earlierCycles`, on an empty ledger, or once a start is at
    // or before the first recorded day. With the first day on 3 March and a start of 1 May, April
    // and March are listed and the walk then stops.
    for (int i = 0; i < earlierCycles && first; ++i) {
        const TDay previous = CycleStart(TDay{sys_days{start} - days{1}}, plan.resetDay);
        if (sys_days{start} <= sys_days{*first})
            break;
        summary.earlier.push_back({previous, start, ledger.Used(previous, start)});
        start = previous;
    }
    return summary;
}

std::string UsageCsv(const TUsageLedger &ledger)
{
    std::string csv = "day,received,sent,total\n";
    const auto first = ledger.FirstDay();
    // An empty ledger yields only the header line.
    if (!first)
        return csv;
    // The far-future bound makes the range reach every recorded day.
    for (const TDayUsage &day : ledger.Days(*first, TDay{std::chrono::year{9999}, std::chrono::month{12}, std::chrono::day{31}}))
        csv += DayText(day.day) + ',' + std::to_string(day.received) + ',' + std::to_string(day.sent) + ',' +
               std::to_string(day.Total()) + '\n';
    return csv;
}

}  // namespace tessaro
