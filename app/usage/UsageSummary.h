#pragma once

// What the usage window shows, computed from the ledger without Qt.

#include "UsageLedger.h"

#include <string>
#include <vector>

namespace tessaro {

struct TCycleTotal {
    TDay start;
    TDay next;  // the first day after it
    std::uint64_t used = 0;
};

struct TUsageSummary {
    TCycleTotal cycle;
    std::uint64_t allowance = 0;
    std::uint64_t left = 0;  // 0 without an allowance or once used up
    int percent = 0;
    int daysLeft = 0;
    std::vector<TDayUsage> days;       // every day of the cycle up to today, zeros included
    std::vector<TCycleTotal> earlier;  // the cycles before, newest first
};

// `usedNow` is the current cycle's use as the meter knows it, and
// `pendingToday` today's bytes not yet written; the days come from the ledger.
TUsageSummary SummariseUsage(const TUsageLedger &ledger, const TPlanSettings &plan, TDay today,
                             std::uint64_t usedNow, TCallCounter::Delta pendingToday = {}, int earlierCycles = 6);

// Every recorded day as CSV: a header line, then "YYYY-MM-DD,received,sent,total".
std::string UsageCsv(const TUsageLedger &ledger);

}  // namespace tessaro
