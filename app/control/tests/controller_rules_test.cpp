// The controllers' decisions that need no port: battery scale, UMTS service
// evaluation and card poll.

#include "MainWindowLink.h"
#include "uCDMAModule.h"
#include "uUMTSServiceRules.h"

#include <gtest/gtest.h>

using namespace tessaro;

namespace {

// ---- battery ------------------------------------------------------------------

TBatteryInfo battery(std::uint16_t source, std::uint16_t reading)
{
    // Every test in this file uses the same five rising thresholds, so each level can be traced by
    // hand: 3500 is the first threshold and 3950 the last.
    return TBatteryInfo{source, reading, {3500, 3600, 3700, 3800, 3950}};
}

// Each row pairs a reading with the level EvaluateBattery must report from power source 0. A
// reading equal to a threshold takes the level above it: 3499 gives 0 and 3500 gives 1. From the
// fourth threshold up the level stays at 4, so 3950 (the fifth threshold) and 0xFFFE both give 4,
// not 5.
TEST(BatteryEvaluation, ReadingsAgainstTheFiveThresholds)
{
    struct Row {
        std::uint16_t reading;
        std::uint8_t level;
    } rows[] = {
        {0, 0},    {3499, 0}, {3500, 1}, {3599, 1}, {3600, 2}, {3700, 3},
        {3799, 3}, {3800, 4}, {3949, 4}, {3950, 4}, {0xFFFE, 4},
    };
    // One loop covers every row, so the streamed reading names the row that failed.
    for (const Row &row : rows)
        EXPECT_EQ(EvaluateBattery(battery(0, row.reading)), (TBatteryReport{row.level, kPowerBattery}))
            << "reading " << row.reading;
}

// A reading of 0xFFFF gives level 255 even when every threshold is also 0xFFFF, so a plain
// comparison would have counted the reading as past all five.
TEST(BatteryEvaluation, UnknownReadingIsLevel255WhateverTheThresholds)
{
    EXPECT_EQ(EvaluateBattery(battery(0, 0xFFFF)), (TBatteryReport{255, kPowerBattery}));
    const TBatteryInfo allMax{0, 0xFFFF, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
    EXPECT_EQ(EvaluateBattery(allMax), (TBatteryReport{255, kPowerBattery}));
}

// Sources 1, 2 and 3 report kPowerExternal at reading 0 and at the unknown 0xFFFF alike. Source 4
// goes back to battery and the thresholds: 3600 equals the second threshold, so the level is 2.
TEST(BatteryEvaluation, PowerSourcesOneToThreeAreExternalPowerWhateverTheReading)
{
    for (std::uint16_t source : {1, 2, 3}) {
        EXPECT_EQ(EvaluateBattery(battery(source, 0)).powerState, kPowerExternal);
        EXPECT_EQ(EvaluateBattery(battery(source, 0xFFFF)).powerState, kPowerExternal);
    }
    EXPECT_EQ(EvaluateBattery(battery(4, 3600)), (TBatteryReport{2, kPowerBattery}));
}

// ---- service evaluation -------------------------------------------------------

using Kind = TServiceAction::Kind;

// Only the service status, the no-service counter and the CDMA call flag are set here. manualMode
// and cdmaSelected keep their TServiceFacts defaults and are set directly where a test needs them.
TServiceFacts facts(std::uint8_t status, int counter = 0, bool cdmaInData = false)
{
    TServiceFacts f;
    f.serviceStatus = status;
    f.noServiceCounter = counter;
    f.cdmaInData = cdmaInData;
    return f;
}

// Reduces an outcome to its action kinds in order, so a table row checks the sequence without
// checking the values or texts.
std::vector<Kind> kinds(const TServiceOutcome &outcome)
{
    std::vector<Kind> out;
    for (const TServiceAction &action : outcome.actions)
        out.push_back(action.kind);
    return out;
}

// next holds the state EvaluateService must switch to, with nullopt meaning the state stays.
// counter is the noServiceCounter the outcome must carry.
struct EvaluationRow {
    const char *name;
    TServiceColumn column;
    TServiceFacts facts;
    std::vector<Kind> actions;
    std::optional<TControllerState> next;
    int counter;
};

class ServiceEvaluationTable : public ::testing::TestWithParam<EvaluationRow> {};

// Each row is checked on three things at once: the order of the action kinds, the next state and
// the counter left behind.
TEST_P(ServiceEvaluationTable, ActionsStateAndCounter)
{
    const EvaluationRow &row = GetParam();
    const TServiceOutcome outcome = EvaluateService(row.column, row.facts);
    EXPECT_EQ(kinds(outcome), row.actions);
    EXPECT_EQ(outcome.nextState, row.next);
    EXPECT_EQ(outcome.noServiceCounter, row.counter);
}

using C = TServiceColumn;
// Traced from the rows: from Idle or Limited, status 0 or 4 with counter 20 does nothing and
// returns 21, while a counter already at 21 falls to csNoService and stays 21. From NoService,
// service with counter 4 only counts down to 3, and at 0 returns to csIdle. Going limited resets
// the counter to 0, except from Limited itself or the first evaluation. Statuses 5 and 200 change
// nothing.
const EvaluationRow kRows[] = {
    // limited
    {"FirstLimited", C::FirstEvaluation, facts(1, 3), {Kind::StatusText, Kind::Signal, Kind::SystemModeValue}, csLimited, 3},
    {"IdleLimited", C::Idle, facts(1, 3),
     {Kind::StatusText, Kind::Signal, Kind::SystemModeValue, Kind::DisableConnectButton}, csLimited, 0},
    {"NoServiceLimited", C::NoService, facts(1, 3), {Kind::StatusText, Kind::Signal, Kind::SystemModeValue}, csLimited, 0},
    {"LimitedLimited", C::Limited, facts(1, 3), {Kind::StatusText, Kind::Signal}, std::nullopt, 3},
    // service
    {"FirstService", C::FirstEvaluation, facts(2), {Kind::NetworkText, Kind::Signal, Kind::SystemMode}, csIdle, 0},
    {"IdleService", C::Idle, facts(2, 4), {Kind::NetworkText, Kind::Signal, Kind::SystemMode}, std::nullopt, 4},
    {"NoServiceServiceCountsDown", C::NoService, facts(2, 4), {}, std::nullopt, 3},
    {"NoServiceServiceAtZero", C::NoService, facts(2, 0), {Kind::NetworkText, Kind::Signal, Kind::SystemMode}, csIdle, 0},
    {"LimitedService", C::Limited, facts(2), {Kind::NetworkText, Kind::Signal, Kind::SystemMode}, csIdle, 0},
    // limited regional
    {"FirstRegional", C::FirstEvaluation, facts(3, 2), {Kind::StatusText, Kind::Signal, Kind::SystemModeValue}, csLimited, 0},
    {"IdleRegional", C::Idle, facts(3, 2), {Kind::StatusText, Kind::Signal, Kind::SystemModeValue}, csLimited, 0},
    {"LimitedRegional", C::Limited, facts(3, 2), {Kind::StatusText, Kind::Signal}, std::nullopt, 2},
    // none (0 and 4 alike)
    {"FirstNone", C::FirstEvaluation, facts(0, 0), {Kind::UnknownSignal, Kind::SystemModeValue}, csNoService, 1},
    {"IdleNoneTolerated", C::Idle, facts(4, 20), {}, std::nullopt, 21},
    {"IdleNoneFalls", C::Idle, facts(0, 21), {Kind::UnknownSignal, Kind::SystemModeValue}, csNoService, 21},
    {"NoServiceNone", C::NoService, facts(0, 21), {Kind::PlainNoServiceText}, std::nullopt, 21},
    {"LimitedNoneTolerated", C::Limited, facts(0, 20), {}, std::nullopt, 21},
    {"LimitedNoneFalls", C::Limited, facts(4, 21), {Kind::UnknownSignal, Kind::SystemModeValue}, csNoService, 21},
    // not a service status
    {"IdleStatus5", C::Idle, facts(5, 7), {}, std::nullopt, 7},
    {"FirstStatus200", C::FirstEvaluation, facts(200, 7), {}, std::nullopt, 7},
    // while the CDMA side carries a call the status texts are left out
    {"IdleLimitedCDMAData", C::Idle, facts(1, 0, true),
     {Kind::Signal, Kind::SystemModeValue, Kind::DisableConnectButton}, csLimited, 0},
    {"IdleServiceCDMAData", C::Idle, facts(2, 0, true), {Kind::Signal, Kind::SystemMode}, std::nullopt, 0},
    {"LimitedServiceCDMAData", C::Limited, facts(2, 0, true), {Kind::Signal, Kind::SystemMode}, csIdle, 0},
    {"NoServiceNoneCDMAData", C::NoService, facts(0, 0, true), {}, std::nullopt, 0},
    {"LimitedNoneFallsCDMAData", C::Limited, facts(0, 21, true), {Kind::UnknownSignal}, csNoService, 21},
    {"FirstLimitedCDMAData", C::FirstEvaluation, facts(1, 0, true),
     {Kind::StatusText, Kind::Signal, Kind::SystemModeValue}, csLimited, 0},
};

// The name generator gives each instance its row's name, so a failure names the row and not an
// index.
INSTANTIATE_TEST_SUITE_P(Rows, ServiceEvaluationTable, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The indexes follow the kind order in the table. For Idle with status 3 or 1, the third action
// (SystemModeValue) carries -1 for regional and 0 for limited. The fourth action of limited
// (DisableConnectButton) carries 3. The first evaluation with no service puts 99 in UnknownSignal.
TEST(ServiceEvaluation, ValuesAndTextsOfTheActions)
{
    const TServiceOutcome regional = EvaluateService(C::Idle, facts(3));
    EXPECT_EQ(regional.actions[0].text.key, "IDI_MAIN_MSG_LIMITED_REGIONAL");
    EXPECT_EQ(regional.actions[2].value, -1);
    const TServiceOutcome limited = EvaluateService(C::Idle, facts(1));
    EXPECT_EQ(limited.actions[0].text.key, "IDI_MAIN_MSG_LIMITED");
    EXPECT_EQ(limited.actions[2].value, 0);
    EXPECT_EQ(limited.actions[3].value, 3);
    EXPECT_EQ(EvaluateService(C::FirstEvaluation, facts(0)).actions[0].value, 99);
    // Back from Limited the mode goes out as a non-waiting notification.
    EXPECT_TRUE(EvaluateService(C::Limited, facts(2)).actions[2].notify);
    EXPECT_FALSE(EvaluateService(C::Idle, facts(2)).actions[2].notify);
}

// In manual mode SelectModeRadio comes right after the network text, with value 1 when
// cdmaSelected is set and 0 when it is not. It is compared with value 0 as a whole action. From
// Idle the list keeps its three plain actions.
TEST(ServiceEvaluation, ManualModeSelectsTheRadioOfTheChosenKind)
{
    TServiceFacts manual = facts(2);
    manual.manualMode = true;
    manual.cdmaSelected = true;
    const TServiceOutcome first = EvaluateService(C::FirstEvaluation, manual);
    ASSERT_EQ(kinds(first), (std::vector<Kind>{Kind::NetworkText, Kind::SelectModeRadio, Kind::Signal, Kind::SystemMode}));
    EXPECT_EQ(first.actions[1].value, 1);
    manual.cdmaSelected = false;
    EXPECT_EQ(EvaluateService(C::Limited, manual).actions[1], (TServiceAction{Kind::SelectModeRadio, 0}));
    // Idle never touches the radio buttons.
    EXPECT_EQ(EvaluateService(C::Idle, manual).actions.size(), 3u);
}

// ---- card poll ----------------------------------------------------------------

TEST(CardPoll, AsksEverySixthPollWhileTheCardIsThere)
{
    // PollCard keeps its state between calls in these two counters, passed by reference. Both at 0
    // means the card was last seen present.
    int failures = 0;
    int skips = 0;
    std::vector<int> asked;
    // In 18 polls with the card answering state 2, only polls 6, 12 and 18 call the query, and
    // every poll returns true.
    for (int poll = 1; poll <= 18; ++poll)
        EXPECT_TRUE(PollCard(failures, skips, [&]() -> std::optional<std::uint8_t> {
            asked.push_back(poll);
            return 2;
        }));
    EXPECT_EQ(asked, (std::vector<int>{6, 12, 18}));
}

TEST(CardPoll, SixMissingAnswersMakeTheCardGoneAndAsksEveryPollMeanwhile)
{
    int failures = 0;
    // A count of 5 skips puts the next poll at the sixth, so the first call already asks.
    int skips = 5;  // the next poll asks
    int asked = 0;
    // An answer of 0 is a missing card.
    auto noCard = [&]() -> std::optional<std::uint8_t> {
        ++asked;
        return 0;
    };
    // The first five missing answers still return true. The sixth returns false, and with asked at
    // 6, every one of those polls called the query.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(PollCard(failures, skips, noCard)) << "answer " << i;
    EXPECT_FALSE(PollCard(failures, skips, noCard));
    EXPECT_EQ(asked, 6);
}

// A failed query (nullopt) counts as the card being present, yet it leaves failures at 1. So all
// 10 polls keep asking and none returns false.
TEST(CardPoll, FailedRequestsCountAsPresentButDoNotEndTheEveryPollMode)
{
    int failures = 1;  // a missing card was seen
    int skips = 0;
    int asked = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(PollCard(failures, skips, [&]() -> std::optional<std::uint8_t> {
            ++asked;
            return std::nullopt;
        }));
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(failures, 1);
}

}  // namespace
