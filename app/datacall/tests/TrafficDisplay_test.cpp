/*
 * Checks how byte amounts and durations are formatted, how TTrafficTotals turns counters that may
 * wrap at 2^32 into 64-bit totals, and how TRateSampler turns successive samples into per-second
 * rates with a running maximum. Both take statistics as {duration in ms, bytes sent, bytes
 * received}. The sampler also takes a flag that is set on the first sample of a call.
 */
#include "TrafficDisplay.h"

#include <gtest/gtest.h>

using namespace tessaro;

TEST(TrafficDisplay, AmountsChangeUnitAtTheBoundaries)
{
    // 1023 stays in bytes and 1024 becomes "1.0 Kb". 1048575 rounds to "1024.0 Kb" rather than
    // switching unit. 1048576 switches to MB, and 4 GiB stays in MB as "4096.0 MB".
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 B"},          {1023, "1023 B"},          {1024, "1.0 Kb"},
        {1048575, "1024.0 Kb"}, {1048576, "1.0 MB"},    {4294967296ull, "4096.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTrafficAmount(c.bytes), c.shown) << c.bytes;
}

TEST(TrafficDisplay, DurationIsHoursMinutesSeconds)
{
    EXPECT_EQ(FormatDuration(3723000), "01:02:03");
    // 999 ms rounds down to zero seconds. 360000000 ms is 100 hours, and the hour field widens to
    // three digits.
    EXPECT_EQ(FormatDuration(999), "00:00:00");
    EXPECT_EQ(FormatDuration(360000000), "100:00:00");
}

TEST(TrafficTotals, WrappedCounterContinuesAbove4GiB)
{
    TTrafficTotals totals;
    // A drop from 4294967000 to 100 counts as one wrap, giving 2^32 + 100. The later sample keeps
    // that wrap, giving 2^32 + 2 MB.
    EXPECT_EQ(totals.Update({1000, 10, 4294967000u}).received, 4294967000u);
    const TTrafficTotals::Totals wrapped = totals.Update({2000, 20, 100});
    EXPECT_EQ(wrapped.received, 4294967296ull + 100);
    EXPECT_EQ(FormatTrafficAmount(wrapped.received), "4096.0 MB");
    EXPECT_EQ(wrapped.sent, 20u);
    EXPECT_EQ(totals.Update({3000, 30, 2 * 1048576}).received, 4294967296ull + 2 * 1048576);
}

TEST(TrafficTotals, A64BitCounterIsItsOwnTotal)
{
    TTrafficTotals totals;
    // A value already above 2^32 is taken as it stands, so the later drop to 100 is treated as a
    // restart and not as a wrap.
    EXPECT_EQ(totals.Update({1000, 0, 5368709120ull}).received, 5368709120ull);
    EXPECT_EQ(totals.Update({2000, 0, 5368709220ull}).received, 5368709220ull);
    // Started again (a new link under the same handle): no wrap counted.
    EXPECT_EQ(totals.Update({3000, 0, 100}).received, 100u);
}

TEST(TrafficTotals, DropFromBelowThreeAndAHalfGiBIsNoWrap)
{
    TTrafficTotals totals;
    // 3758096384 is exactly 3.5 GiB. A drop from that value to 5 gives 5, so the boundary itself
    // is not a wrap.
    totals.Update({1000, 3758096384u, 0});
    EXPECT_EQ(totals.Update({2000, 5, 0}).sent, 5u);
}

TEST(TrafficTotals, ZeroDurationForgetsTheWraps)
{
    TTrafficTotals totals;
    totals.Update({1000, 4294967000u, 0});
    totals.Update({2000, 100, 0});
    // A sample with duration 0 drops the wrap counted before, so 100 is reported as 100 rather
    // than 2^32 + 100.
    EXPECT_EQ(totals.Update({0, 100, 0}).sent, 100u);
}

TEST(RateSampler, ShowsRateAndRaisesMaximumOnlyUpwards)
{
    TRateSampler rates;
    rates.Sample({1000, 0, 0}, true);
    // 128 bytes in one second: 1024 bits per second = "1.0 Kb".
    TRateSampler::Update update = rates.Sample({2000, 128, 256}, false);
    EXPECT_EQ(update.sent.current, "1.0 Kb");
    EXPECT_EQ(update.sent.maximum, "1.0 Kb");
    EXPECT_EQ(update.received.current, "2.0 Kb");
    update = rates.Sample({3000, 128 + 64, 256 + 512}, false);
    // 64 bytes in one second is 512 bits, "0.5 Kb". That is below the 1.0 Kb maximum, so maximum
    // is empty and its label is left alone. 512 received bytes make "4.0 Kb", a new maximum.
    EXPECT_EQ(update.sent.current, "0.5 Kb");
    EXPECT_FALSE(update.sent.maximum);
    EXPECT_EQ(update.received.maximum, "4.0 Kb");
}

TEST(RateSampler, UnbelievableRateChangesNoLabel)
{
    TRateSampler rates;
    rates.Sample({1000, 5000, 5000}, true);
    // 12,500,000 bytes in a second is 10^8 bits per second; a counter that
    // went backwards gives an even larger difference.
    const TRateSampler::Update update = rates.Sample({2000, 5000 + 12500000, 100}, false);
    // Every field is empty, which means no label is touched.
    EXPECT_FALSE(update.sent.current);
    EXPECT_FALSE(update.sent.maximum);
    EXPECT_FALSE(update.received.current);
    EXPECT_FALSE(update.received.maximum);
    // The sample is still taken: the next second is measured from it.
    EXPECT_EQ(rates.Sample({3000, 5000 + 12500000 + 128, 228}, false).sent.current, "1.0 Kb");
}
