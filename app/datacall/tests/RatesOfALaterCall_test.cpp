// The maximum-rate labels of a call that is not the first of the run: its
// samples start from zero again, below the last call's last sample.

#include "TrafficDisplay.h"

#include <gtest/gtest.h>

using namespace tessaro;

TEST(RatesOfALaterCall, TheFirstSampleIsMeasuredFromTheCallsStartAndShownAsMaximum)
{
    TRateSampler rates;
    rates.Sample({1000, 0, 0}, true);
    rates.Sample({2000, 1000000, 0}, false);  // a high maximum from the last call
    const TRateSampler::Update first = rates.Sample({500, 64, 0}, true);
    EXPECT_EQ(first.sent.current, "1.0 Kb");
    EXPECT_EQ(first.sent.maximum, "1.0 Kb");
    EXPECT_EQ(first.received.maximum, "0.0 Kb");
    EXPECT_EQ(rates.Sample({1500, 64 + 256, 0}, false).sent.maximum, "2.0 Kb");
}

TEST(RatesOfALaterCall, AResetSampleTooEarlyForARateLeavesTheMaximumToTheNextSample)
{
    TRateSampler rates;
    rates.Sample({1000, 0, 0}, true);
    rates.Sample({2000, 1000000, 0}, false);
    EXPECT_FALSE(rates.Sample({0, 0, 0}, true).sent.maximum);
    // An idle link, yet the maximum shows the call's first rate.
    const TRateSampler::Update next = rates.Sample({1000, 0, 0}, false);
    EXPECT_EQ(next.sent.maximum, "0.0 Kb");
    EXPECT_EQ(next.received.maximum, "0.0 Kb");
    EXPECT_FALSE(rates.Sample({2000, 0, 0}, false).sent.maximum);
}
