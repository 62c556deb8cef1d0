/*
 * Tests the rate history and the reconnect plan. For the rate history it covers wrapping 32-bit
 * counters, samples with no elapsed time, the fixed length and Restart. For the reconnect plan it
 * covers the back-off sequence, the restart after a steady call, and the conditions under which no
 * redial starts or a pending one ends.
 */
#include "TrafficRules.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

TEST(RateHistory, RatesFromCountersThatWrapAndAFixedLength)
{
    TRateHistory history(3);
    // The first sample only sets the baseline.
    history.Add(1000, 0xFFFFFF00u, 100);  // the starting point only
    EXPECT_TRUE(history.Rates().empty());
    // From 0xFFFFFF00 to 0x100 is 0x100 up to the wrap plus 0x100 after it, 512 bytes in 1000 ms.
    // Sent is 200 bytes in the same second.
    history.Add(2000, 0x00000100u, 300);  // received wrapped: 512 bytes
    ASSERT_EQ(history.Rates().size(), 1u);
    EXPECT_DOUBLE_EQ(history.Rates()[0].received, 512);
    EXPECT_DOUBLE_EQ(history.Rates()[0].sent, 200);
    // 256 bytes in 500 ms is again 512 B/s.
    history.Add(2500, 0x00000200u, 300);  // half a second
    EXPECT_DOUBLE_EQ(history.Rates()[1].received, 512);
    history.Add(2500, 0x00000300u, 300);  // no time passed: not a rate
    EXPECT_EQ(history.Rates().size(), 2u);
    history.Add(3500, 0x00000300u, 300);
    history.Add(4500, 0x00000300u, 300);
    EXPECT_EQ(history.Rates().size(), 3u);
    // The rates went 512, 512, 0, and a further 0 pushed out the oldest 512, leaving 512, 0, 0.
    EXPECT_DOUBLE_EQ(history.Peak(), 512);  // the oldest rate scrolled out, the second stays
    history.Restart();
    // After Restart the first sample is a new baseline: no rate is added and the earlier ones
    // remain.
    history.Add(10, 5, 5);  // a new call's counters start from scratch
    EXPECT_EQ(history.Rates().size(), 3u);
}

const TReconnectPlan::Clock::time_point t0{};

TReconnectPlan::Conditions Free() { return {}; }

TEST(ReconnectPlan, BacksOffThenEveryFiveMinutes)
{
    TReconnectPlan plan;
    // Each Dial's `next` is the wait before the following step, giving 5, 15, 60 and then 300 s.
    EXPECT_EQ(plan.CallDown(false, true, false, false, t0).wait, 5s);
    std::vector<std::chrono::seconds> waits;
    for (int i = 0; i < 4; ++i) {
        const auto step = plan.Due(Free());
        EXPECT_EQ(step.action, TReconnectPlan::Action::Dial);
        waits.push_back(*step.next);
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{15s, 60s, 300s, 300s}));
    plan.CallUp(t0);
    EXPECT_FALSE(plan.Active());
    // A call up from t0 until 10 minutes later counts as steady, so the back-off restarts at 5 s.
    EXPECT_EQ(plan.CallDown(false, true, false, false, t0 + 10min).wait, 5s);  // a steady call starts over
}

TEST(ReconnectPlan, StopConditions)
{
    const struct {
        bool userAsked, enabled, cutOff;
    } noStart[] = {{true, true, false}, {false, false, false}, {false, true, true}};
    for (const auto &row : noStart) {
        TReconnectPlan plan;
        EXPECT_FALSE(plan.CallDown(row.userAsked, row.enabled, row.cutOff, false, t0).wait.has_value());
        EXPECT_EQ(plan.Due(Free()).action, TReconnectPlan::Action::None);
    }
    TReconnectPlan plan;
    ASSERT_TRUE(plan.CallDown(false, true, false, false, t0).wait);
    TReconnectPlan::Conditions cutOff;
    cutOff.cutOffActive = true;
    // A cut-off that begins while a redial waits ends the plan.
    EXPECT_EQ(plan.Due(cutOff).action, TReconnectPlan::Action::None);  // the allowance ran out meanwhile
    EXPECT_FALSE(plan.Active());
    ASSERT_TRUE(plan.CallDown(false, true, false, false, t0).wait);
    plan.Stop();  // the person pressed Disconnect
    EXPECT_EQ(plan.Due(Free()).action, TReconnectPlan::Action::None);
}

}  // namespace
