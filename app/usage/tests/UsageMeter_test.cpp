// The meter over a real Usage.db in a temporary directory.

#include "UsageMeter.h"
#include "UsageSummary.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessaro;
using namespace std::chrono;

namespace {

// Builds a calendar day from plain numbers; month and day go into std::chrono types unchecked.
TDay D(int y, unsigned m, unsigned d) { return TDay{year{y}, month{m}, day{d}}; }

class Meter : public ::testing::Test {
protected:
    Meter()
    {
        // The process id and the test's name keep each test's database apart; removing first
        // clears anything a previous run of the same test left behind.
        dir = std::filesystem::temp_directory_path() /
              ("usage_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Usage.db").string();
        // Held by pointer so the crash test can drop it and reopen the same file, reading back
        // only what reached the database.
        ledger = std::make_unique<TUsageLedger>(path);
        // Allowance 10,000 bytes with the warning at 50%, that is 5,000 bytes, and cut-off
        // enabled; tests change resetDay before building a meter.
        plan.allowanceBytes = 10'000;
        plan.warnPercent = 50;
        plan.cutOff = true;
    }
    ~Meter() override { std::filesystem::remove_all(dir); }

    // Reads back one day by asking the ledger for the days from it to the next and taking the
    // first row's total; 0 when no row was recorded.
    std::uint64_t stored(TDay day) const
    {
        const auto found = ledger->Days(day, TDay{sys_days{day} + std::chrono::days{1}});
        return found.empty() ? 0 : found[0].Total();
    }

    std::filesystem::path dir;
    std::string path;
    std::unique_ptr<TUsageLedger> ledger;
    TPlanSettings plan;
    // Only offsets from this time point matter to the meter tests.
    TUsageMeter::Clock::time_point t0{};
};

// Samples carry the call's running totals: 300+100 is counted on the 9th, then the growth 400+100
// and 200+50 on the 10th, giving 750 there.
TEST_F(Meter, BytesGoToTheDayTheyWereCountedOnAcrossMidnight)
{
    TUsageMeter meter(*ledger, plan);
    meter.CallStarted("ppp0@1", t0);
    meter.Sample(300, 100, D(2026, 3, 9), t0 + 10s);
    meter.Sample(700, 200, D(2026, 3, 10), t0 + 20s);
    meter.CallEnded(900, 250, D(2026, 3, 10));
    EXPECT_EQ(stored(D(2026, 3, 9)), 400u);
    EXPECT_EQ(stored(D(2026, 3, 10)), 750u);
    EXPECT_FALSE(ledger->OpenCall().has_value());
}

// With reset day 31, 27 February still belongs to the cycle from 31 January, while 28 February,
// February's last day, starts a new one; its 2,000 bytes of growth count up to 30 March, and 31
// March starts the next cycle at 0.
TEST_F(Meter, ResetDaySplitsTheCycles)
{
    plan.resetDay = 31;
    TUsageMeter meter(*ledger, plan);
    meter.CallStarted("ppp0@1", t0);
    meter.Sample(1000, 0, D(2026, 2, 27), t0 + 1s);  // cycle from 31 January
    meter.Sample(3000, 0, D(2026, 2, 28), t0 + 2s);  // cycle from 28 February
    meter.CallEnded(3000, 0, D(2026, 2, 28));
    EXPECT_EQ(meter.UsedInCycle(D(2026, 2, 27)), 1000u);
    EXPECT_EQ(meter.UsedInCycle(D(2026, 3, 30)), 2000u);
    EXPECT_EQ(meter.UsedInCycle(D(2026, 3, 31)), 0u);
}

// The growth is 500, then 300 dated a day earlier, then 100: whichever days it lands on, the two
// days together must hold exactly the 900-byte total.
TEST_F(Meter, ClockSetBackwardsNeitherLosesNorDoublesBytes)
{
    TUsageMeter meter(*ledger, plan);
    meter.CallStarted("ppp0@1", t0);
    meter.Sample(500, 0, D(2026, 3, 10), t0 + 1s);
    meter.Sample(800, 0, D(2026, 3, 9), t0 + 2s);  // the wall clock went back a day
    meter.Sample(900, 0, D(2026, 3, 10), t0 + 3s);
    meter.CallEnded(900, 0, D(2026, 3, 10));
    EXPECT_EQ(stored(D(2026, 3, 9)) + stored(D(2026, 3, 10)), 900u);
}

// 150 samples climb to 15,000 bytes without CallEnded; after the ledger is reopened, at most 6,000
// bytes (a minute at 100 bytes a second) may be missing, and the call must still be recorded as
// open.
TEST_F(Meter, CrashMidCallLosesAtMostAMinuteAndALaterRunCarriesOn)
{
    std::uint64_t lastSample = 0;
    {
        TUsageMeter meter(*ledger, plan);
        meter.CallStarted("1", t0);
        for (int s = 1; s <= 150; ++s) {  // 100 bytes a second for 150 s
            lastSample = 100u * s;
            meter.Sample(lastSample, 0, D(2026, 3, 10), t0 + seconds{s});
        }
        // The program dies here: no CallEnded.
    }
    ledger = std::make_unique<TUsageLedger>(path);
    const std::uint64_t kept = stored(D(2026, 3, 10));
    EXPECT_LE(lastSample - kept, 100u * 60);
    EXPECT_GT(kept, 0u);
    ASSERT_TRUE(ledger->OpenCall().has_value());

    // The call is still up when the program starts again: counted from where it was.
    TUsageMeter meter(*ledger, plan);
    // The third argument resumes the recorded call, so only growth beyond its recorded totals is
    // added and the day ends at exactly 20,000.
    meter.CallStarted("1", t0, true);
    meter.CallEnded(20'000, 0, D(2026, 3, 10));
    EXPECT_EQ(stored(D(2026, 3, 10)), 20'000u);

    // A new call counts from zero, even with an open call recorded.
    ledger->Record({}, {"1", 30'000, 0});
    TUsageMeter other(*ledger, plan);
    other.CallStarted("1", t0);
    other.CallEnded(50, 0, D(2026, 3, 10));
    EXPECT_EQ(stored(D(2026, 3, 10)), 20'050u);

    // A leftover whose totals are below the recorded ones is another call.
    ledger->Record({}, {"1", 30'000, 0});
    TUsageMeter third(*ledger, plan);
    third.CallStarted("2", t0, true);
    third.CallEnded(70, 0, D(2026, 3, 10));
    EXPECT_EQ(stored(D(2026, 3, 10)), 20'120u);
}

// 4,999 is below the 5,000 mark; 5,000 warns once with 50 and 9,000 does not warn again; 10,000
// reaches the allowance and cuts off once, and after the override 12,000 neither cuts off again
// nor keeps the verdict cut off.
TEST_F(Meter, WarnsOncePerCycleCutsOffAtTheAllowanceUnlessOverridden)
{
    TUsageMeter meter(*ledger, plan);
    std::vector<int> warnings;
    int cutOffs = 0;
    meter.onWarning = [&](int percent) { warnings.push_back(percent); };
    meter.onCutOff = [&] { ++cutOffs; };
    const TDay today = D(2026, 3, 10);
    meter.CallStarted("ppp0@1", t0);
    meter.Sample(4999, 0, today, t0 + 1s);
    EXPECT_TRUE(warnings.empty());
    meter.Sample(5000, 0, today, t0 + 2s);
    meter.Sample(9000, 0, today, t0 + 3s);
    EXPECT_EQ(warnings, std::vector<int>{50});
    EXPECT_EQ(cutOffs, 0);
    meter.Sample(10'000, 0, today, t0 + 4s);
    EXPECT_EQ(cutOffs, 1);
    EXPECT_TRUE(meter.Verdict(today).cutOff);

    meter.OverrideCutOff(today);
    meter.Sample(12'000, 0, today, t0 + 5s);
    EXPECT_EQ(cutOffs, 1);
    EXPECT_FALSE(meter.Verdict(today).cutOff);
    meter.CallEnded(12'000, 0, today);

    // The next cycle starts clean: no override, the warning given again.
    TUsageMeter next(*ledger, plan);
    next.onWarning = [&](int percent) { warnings.push_back(percent); };
    next.onCutOff = [&] { ++cutOffs; };
    next.CallStarted("ppp0@2", t0);
    next.Sample(10'000, 0, D(2026, 4, 2), t0 + 1s);
    EXPECT_EQ(warnings, (std::vector<int>{50, 100}));
    EXPECT_EQ(cutOffs, 2);
}

TEST_F(Meter, SummaryFillsEmptyDaysAddsUnwrittenBytesAndListsEarlierCyclesAndCsv)
{
    // Reset day 10 with today 13 March: the cycle starts 10 March and holds four days; the 70
    // unwritten bytes go on today, 400 used leaves 9,600, and 13 March to 10 April is 28 days.
    // Earlier cycles are from 10 February (1 March, 220 bytes) and 10 January (5 February, 110
    // bytes).
    plan.resetDay = 10;
    ledger->Record({{"2026-02-05", {100, 10}}, {"2026-03-01", {200, 20}}, {"2026-03-11", {300, 30}}},
                   {"ppp0@1", 0, 0});
    // Closes the call the Record above left open, so only the written days count.
    ledger->CloseCall();
    const TUsageSummary s = SummariseUsage(*ledger, plan, D(2026, 3, 13), 400, {70, 0});
    EXPECT_EQ(s.cycle.start, D(2026, 3, 10));
    ASSERT_EQ(s.days.size(), 4u);  // the 10th to the 13th
    EXPECT_EQ(s.days[0].Total(), 0u);
    EXPECT_EQ(s.days[1].Total(), 330u);
    EXPECT_EQ(s.days[3].Total(), 70u);  // today's bytes not yet written
    EXPECT_EQ(s.left, 10'000u - 400u);
    EXPECT_EQ(s.daysLeft, 28);
    ASSERT_EQ(s.earlier.size(), 2u);  // newest first, none before the first recorded day
    EXPECT_EQ(s.earlier[0].start, D(2026, 2, 10));
    EXPECT_EQ(s.earlier[0].used, 220u);
    EXPECT_EQ(s.earlier[1].start, D(2026, 1, 10));
    EXPECT_EQ(s.earlier[1].used, 110u);
    EXPECT_EQ(UsageCsv(*ledger),
              "day,received,sent,total\n2026-02-05,100,10,110\n2026-03-01,200,20,220\n2026-03-11,300,30,330\n");
}

}  // namespace
