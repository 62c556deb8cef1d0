// The redial plan over a flapping link and a busy person: the back-off only
// starts over after a steady call, the plan gives up after its redials in a
// row, a due redial waits while the person is busy with the modem, and it
// dials the kind the dropped call used.

#include "TrafficRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaro;
using namespace std::chrono_literals;
using Action = TReconnectPlan::Action;

namespace {

const TReconnectPlan::Clock::time_point t0{};

TEST(RedialPlan, ALinkThatDropsSoonAfterComingUpIsRedialledEverMoreSlowly)
{
    TReconnectPlan plan;
    auto t = t0;
    std::vector<std::chrono::seconds> waits{*plan.CallDown(false, true, false, false, t).wait};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(plan.Due({}).action, Action::Dial);
        plan.CallUp(t);
        t += 20s;  // up for 20 s, then gone again
        waits.push_back(*plan.CallDown(false, true, false, false, t).wait);
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{5s, 15s, 60s, 300s, 300s}));
    EXPECT_EQ(plan.Attempts(), 4);

    // A call that stayed up for two minutes starts the back-off over.
    ASSERT_EQ(plan.Due({}).action, Action::Dial);
    plan.CallUp(t);
    EXPECT_EQ(plan.CallDown(false, true, false, false, t + 119s).wait, 300s);
    ASSERT_EQ(plan.Due({}).action, Action::Dial);
    plan.CallUp(t + 200s);
    EXPECT_EQ(plan.CallDown(false, true, false, false, t + 200s + TReconnectPlan::kSteadyCall).wait, 5s);
    EXPECT_EQ(plan.Attempts(), 0);
}

TEST(RedialPlan, GivesUpAfterItsRedialsInARow)
{
    // Redials whose call drops at once: the drop after the last one gives up.
    TReconnectPlan flapping;
    ASSERT_TRUE(flapping.CallDown(false, true, false, false, t0).wait);
    for (int i = 0; i < TReconnectPlan::kMaxFailedRedials; ++i) {
        ASSERT_EQ(flapping.Due({}).action, Action::Dial) << i;
        flapping.CallUp(t0);
        const auto down = flapping.CallDown(false, true, false, false, t0 + 1s);
        EXPECT_EQ(down.gaveUp, i + 1 == TReconnectPlan::kMaxFailedRedials) << i;
        EXPECT_EQ(down.wait.has_value(), !down.gaveUp) << i;
    }
    EXPECT_FALSE(flapping.Active());
    EXPECT_EQ(flapping.Due({}).action, Action::None);

    // Redials that never come up, or find the modem not ready: the step
    // after the last one gives up.
    TReconnectPlan failing;
    ASSERT_TRUE(failing.CallDown(false, true, false, false, t0).wait);
    TReconnectPlan::Conditions notReady;
    notReady.readyToDial = false;
    for (int i = 0; i < TReconnectPlan::kMaxFailedRedials; ++i)
        EXPECT_EQ(failing.Due(i % 2 ? notReady : TReconnectPlan::Conditions{}).action,
                  i % 2 ? Action::Skip : Action::Dial);
    const auto last = failing.Due({});
    EXPECT_EQ(last.action, Action::GiveUp);
    EXPECT_FALSE(last.next.has_value());
    EXPECT_FALSE(failing.Active());

    // The person dialling starts afresh.
    failing.Stop();
    EXPECT_EQ(failing.CallDown(false, true, false, false, t0).wait, 5s);
}

TEST(RedialPlan, WaitsWhileThePersonIsBusyAndDialsTheKindOfTheDroppedCall)
{
    struct Busy {
        const char *what;
        TReconnectPlan::Conditions conditions;
    };
    Busy rows[3];
    rows[0] = {"modal window", {}};
    rows[0].conditions.modalWindowOpen = true;
    rows[1] = {"PIN prompt", {}};
    rows[1].conditions.pinPromptOpen = true;
    rows[2] = {"network operation", {}};
    rows[2].conditions.networkOperation = true;
    for (const Busy &row : rows) {
        SCOPED_TRACE(row.what);
        TReconnectPlan plan;
        ASSERT_TRUE(plan.CallDown(false, true, false, true, t0).wait);
        for (int i = 0; i < 3; ++i) {
            const auto step = plan.Due(row.conditions);
            EXPECT_EQ(step.action, Action::Wait);
            EXPECT_EQ(step.next, TReconnectPlan::kBusyRecheck);
        }
        EXPECT_EQ(plan.Attempts(), 0);  // waiting is not a failed redial
        EXPECT_EQ(plan.Postponed(), 3);
        const auto step = plan.Due({});
        EXPECT_EQ(step.action, Action::Dial);
        EXPECT_TRUE(step.cdma);
        EXPECT_EQ(step.next, 15s);
    }

    TReconnectPlan plan;
    ASSERT_TRUE(plan.CallDown(false, true, false, false, t0).wait);
    EXPECT_FALSE(plan.Due({}).cdma);
}

}  // namespace
