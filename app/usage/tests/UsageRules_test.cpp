/*
 * Table tests for the usage rules: billing-cycle start, next start and days left for several reset
 * days, including short months, a leap year and a year boundary. They also cover the warning,
 * cut-off and used-up verdicts around an 80% threshold, the per-call byte counter, and day text.
 * Each table row runs in a loop under SCOPED_TRACE, so a failure names the day, reset day or byte
 * count of its row.
 */
#include "UsageRules.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace std::chrono;

namespace {

TDay D(int y, unsigned m, unsigned d) { return TDay{year{y}, month{m}, day{d}}; }

TEST(BillingCycle, StartNextAndDaysLeft)
{
    // Days left run from today up to the next start: 15 March with reset day 1 has 17 days to 1
    // April.
    const struct {
        TDay today;
        int resetDay;
        TDay start, next;
        int daysLeft;
    } rows[] = {
        {D(2026, 3, 15), 1, D(2026, 3, 1), D(2026, 4, 1), 17},
        {D(2026, 3, 1), 1, D(2026, 3, 1), D(2026, 4, 1), 31},     // the reset day itself starts a cycle
        {D(2026, 3, 9), 10, D(2026, 2, 10), D(2026, 3, 10), 1},   // the day before the reset
        {D(2026, 1, 5), 10, D(2025, 12, 10), D(2026, 1, 10), 5},  // across the new year
        // A 31st in short months falls on their last day.
        {D(2026, 2, 27), 31, D(2026, 1, 31), D(2026, 2, 28), 1},
        {D(2026, 2, 28), 31, D(2026, 2, 28), D(2026, 3, 31), 31},
        {D(2028, 2, 29), 31, D(2028, 2, 29), D(2028, 3, 31), 31},  // leap year
        {D(2026, 4, 30), 31, D(2026, 4, 30), D(2026, 5, 31), 31},
        {D(2026, 5, 30), 31, D(2026, 4, 30), D(2026, 5, 31), 1},
        {D(2026, 3, 30), 30, D(2026, 3, 30), D(2026, 4, 30), 31},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(DayText(row.today) + " reset " + std::to_string(row.resetDay));
        EXPECT_EQ(CycleStart(row.today, row.resetDay), row.start);
        EXPECT_EQ(NextCycleStart(row.start, row.resetDay), row.next);
        EXPECT_EQ(DaysLeftInCycle(row.today, row.resetDay), row.daysLeft);
    }
}

TEST(PlanThresholds, WarningCutOffAndOverride)
{
    TPlanSettings plan;
    // 80% of 1,000 is 800, so 799 gives no warning and 800 does; cut-off and used-up begin at
    // 1,000.
    plan.allowanceBytes = 1000;
    plan.warnPercent = 80;
    plan.cutOff = true;
    const struct {
        std::uint64_t used;
        bool overridden;
        bool warn, cutOff, usedUp;
    } rows[] = {
        {799, false, false, false, false},
        {800, false, true, false, false},
        {999, false, true, false, false},
        {1000, false, true, true, true},
        {5000, false, true, true, true},
        {1000, true, true, false, true},  // overridden for the cycle
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.used);
        const TPlanVerdict v = JudgeUsage(row.used, plan, row.overridden);
        EXPECT_EQ(v.warn, row.warn);
        EXPECT_EQ(v.cutOff, row.cutOff);
        EXPECT_EQ(v.usedUp, row.usedUp);
    }
    plan.cutOff = false;
    EXPECT_FALSE(JudgeUsage(5000, plan, false).cutOff);
    // With a zero allowance, not even 5,000 bytes give a warning.
    plan.allowanceBytes = 0;  // no allowance: nothing to judge
    EXPECT_FALSE(JudgeUsage(5000, plan, false).warn);
    // Percentages of very large counts do not overflow.
    EXPECT_EQ(PercentUsed(std::uint64_t{1} << 62, std::uint64_t{1} << 63), 50);
}

// Take returns growth since the last totals; a drop in received starts a new call, so the full
// totals come back, and Resume sets the baseline, so 1,200 after 1,000 yields 200.
TEST(CallCounter, CountsGrowthAndRestartsOnANewCall)
{
    TCallCounter counter;
    EXPECT_EQ(counter.Take(100, 10).received, 100u);
    const auto d = counter.Take(150, 30);
    EXPECT_EQ(d.received, 50u);
    EXPECT_EQ(d.sent, 20u);
    EXPECT_TRUE(counter.Take(150, 30).Empty());
    const auto fresh = counter.Take(5, 40);  // received dropped: a new call
    EXPECT_EQ(fresh.received, 5u);
    EXPECT_EQ(fresh.sent, 40u);
    counter.Resume(1000, 100);
    EXPECT_EQ(counter.Take(1200, 100).received, 200u);
}

TEST(DayText, RoundTripAndRefusals)
{
    EXPECT_EQ(DayText(D(2026, 2, 3)), "2026-02-03");
    EXPECT_EQ(ParseDay("2026-02-03"), D(2026, 2, 3));
    // Refused in turn: empty, an impossible date, unpadded fields, trailing text and non-digits.
    for (const char *bad : {"", "2026-02-30", "2026-2-3", "2026-02-03x", "abcd-ef-gh"})
        EXPECT_FALSE(ParseDay(bad).has_value()) << bad;
}

}  // namespace
