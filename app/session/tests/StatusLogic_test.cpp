// The status display's rules: signal smoothing and bars, system-mode texts,
// the message-line filter, the battery history and warnings, the status
// poll's enabling, the choice of the network kind, and the PUK checks.

#include "StatusLogic.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaro;

namespace {

// Pushes the samples in order and returns the mean that the last Push reported, so a call with no
// samples returns 0. Each int is narrowed to std::uint8_t first; the values used here, 0 to 99,
// pass unchanged.
int PushAll(TSignalHistory &history, const std::vector<int> &samples)
{
    int mean = 0;
    for (int s : samples)
        mean = history.Push(static_cast<std::uint8_t>(s));
    return mean;
}

}  // namespace

// The history holds twenty samples, so twenty pushes of 3 leave nothing but 3s and a mean of 3,
// which UMTSBarsForMean shows as 3 bars.
TEST(SignalSmoothing, TwentySamplesOfThreeShowThreeUMTSBars)
{
    TSignalHistory history;
    EXPECT_EQ(UMTSBarsForMean(PushAll(history, std::vector<int>(20, 3))), 3);
}

TEST(SignalSmoothing, OneUnknownSampleAmongNineteenThreesGivesTwoBars)
{
    TSignalHistory history;
    // Nineteen pushes plus the one below make twenty, so the window holds only these samples and
    // none of its starting contents.
    PushAll(history, std::vector<int>(19, 3));
    const int mean = history.Push(99);  // 19 * 3 - 1 = 56, 56 div 20 = 2
    EXPECT_EQ(mean, 2);
    EXPECT_EQ(UMTSBarsForMean(mean), 2);
}

// Twenty 5s go in first so that FillUnknown must overwrite every slot. If any 5 survived, the mean
// would rise above what the -1 slots allow.
TEST(SignalSmoothing, AfterTheUnknownResetBarsStayAtZeroUntilTheTenthSampleOfThree)
{
    TSignalHistory history;
    PushAll(history, std::vector<int>(20, 5));
    history.FillUnknown();
    // Trace of the ninth push: 9 * 3 + 11 * (-1) = 16, and 16 div 20 = 0, so the bars stay at 0.
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(UMTSBarsForMean(history.Push(3)), 0) << "sample " << i;
    // Ten samples of 3 and ten of -1: sum 20, mean 1.
    EXPECT_EQ(UMTSBarsForMean(history.Push(3)), 1);
}

TEST(SignalSmoothing, NegativeSumGivesMeanMinusOne)
{
    TSignalHistory history;
    history.FillUnknown();
    // After FillUnknown and one 0, the sum is 19 * (-1) + 0 = -19. C++ integer division would give
    // 0, but Push reports -1, so the mean is rounded down, not toward zero.
    EXPECT_EQ(history.Push(0), -1);
}

TEST(SignalSmoothing, CDMABarsAndOutOfRangeSamples)
{
    TSignalHistory strong;
    EXPECT_EQ(CDMABarsForMean(PushAll(strong, std::vector<int>(20, 31))), 5);
    TSignalHistory tooHigh;  // 32..98 are stored as 0
    EXPECT_EQ(CDMABarsForMean(PushAll(tooHigh, std::vector<int>(20, 32))), 0);
    TSignalHistory alsoTooHigh;
    EXPECT_EQ(CDMABarsForMean(PushAll(alsoTooHigh, std::vector<int>(20, 98))), 0);

    // Each pair is (mean, bars). The bars rise at 1, 12, 16, 21 and 25. A mean of 32 gives 0, as
    // the stored 0 for out-of-range samples does, and the unknown mean -1 also gives 0.
    const std::vector<std::pair<int, int>> table = {{0, 0},  {1, 1},  {11, 1}, {12, 2}, {15, 2}, {16, 3},
                                                    {20, 3}, {21, 4}, {24, 4}, {25, 5}, {31, 5}, {32, 0}, {-1, 0}};
    for (const auto &[mean, bars] : table)
        EXPECT_EQ(CDMABarsForMean(mean), bars) << "mean " << mean;
    // Above the top of the UMTS scale there are no bars: 5 gives 5 bars, but 6 gives 0.
    EXPECT_EQ(UMTSBarsForMean(6), 0);
    EXPECT_EQ(UMTSBarsForMean(5), 5);
}

TEST(SystemModeTexts, UMTSElevenShowsHSDPAAndALaterNineIsNoChange)
{
    TSystemModeDisplay display;
    EXPECT_EQ(display.OnUMTSMode(11), "HSDPA");
    // A report of 11 is stored as 9. That is why the next 9 counts as no change and returns
    // nullopt.
    EXPECT_EQ(display.UMTSMode(), 9);
    EXPECT_EQ(display.OnUMTSMode(9), std::nullopt);
    EXPECT_EQ(display.OnUMTSMode(5), "UMTS");
    EXPECT_EQ(display.OnUMTSMode(5), std::nullopt);
    EXPECT_EQ(display.OnUMTSMode(3), "GPRS");
    EXPECT_EQ(display.OnUMTSMode(7), "GSM&WCDMA");
    // Modes 8 and 255 still count as a change, but their text is empty rather than nullopt.
    EXPECT_EQ(display.OnUMTSMode(8), "");
    EXPECT_EQ(display.OnUMTSMode(255), "");
    EXPECT_EQ(display.OnUMTSMode(0), "No Service");
}

TEST(SystemModeTexts, CDMAModeAndSubMode)
{
    TSystemModeDisplay display;
    EXPECT_EQ(display.OnCDMAMode(2, 1), "No Service");
    // Repeating the pair (2, 1) gives nullopt. Yet (2, 4) after (2, 2) still returns "CDMA", so
    // the change test is on the inputs, not on the text shown.
    EXPECT_EQ(display.OnCDMAMode(2, 1), std::nullopt);
    EXPECT_EQ(display.OnCDMAMode(2, 2), "CDMA");
    EXPECT_EQ(display.OnCDMAMode(2, 4), "CDMA");
    EXPECT_EQ(display.OnCDMAMode(4, 4), "EVDO");
    EXPECT_TRUE(display.CDMAIsEVDO());
    // A sub-mode of 4 is needed for EVDO: mode 4 with sub-mode 2 shows "No Service". Modes 3 and
    // 255 show "-".
    EXPECT_EQ(display.OnCDMAMode(4, 2), "No Service");
    EXPECT_EQ(display.OnCDMAMode(3, 2), "-");
    EXPECT_EQ(display.OnCDMAMode(0, 0), "No Service");
    EXPECT_EQ(display.OnCDMAMode(255, 0), "-");
}

TEST(MessageLine, DialingDropsControllerTextsButNotTheDataCall)
{
    TUserMessageContext context;
    context.dialing = true;
    context.umtsState = 3;
    // With dialing set, a text from origin 0 is dropped, and the result carries a debug line that
    // says why. A data-call text passes in the same context.
    const auto dropped = DecideUserMessage(context, "Tessaro", "", 0);
    EXPECT_FALSE(dropped.show);
    EXPECT_EQ(dropped.debugLine, "SetUserMessage ignored by ras connection status");
    const auto shown = DecideUserMessage(context, "The comm port is about to be opened.", "", kOriginDataCall);
    EXPECT_TRUE(shown.show);
    EXPECT_EQ(shown.text, "The comm port is about to be opened.");
}

TEST(MessageLine, OriginsFollowTheControllerStates)
{
    struct Case {
        std::uint8_t u, c;
        int origin;
        bool shown;
    };
    // Each row is (UMTS state, CDMA state, origin, shown). Following the row comments, 3 is a
    // running controller, 4 one that carries a call, and 0 one that does not run.
    const std::vector<Case> cases = {
        {0, 3, 1, true},   // CDMA text only while the UMTS side does not run
        {3, 3, 1, false},
        {0, 0, 1, false},
        {3, 3, 0, true},   // UMTS text while the UMTS side runs
        {3, 4, 0, false},  // ... but not while CDMA carries a call
        {0, 3, 0, false},  // ... nor while only CDMA runs
        {0, 0, 0, true},
        {0, 3, 2, true},   // the data call and the window itself always
    };
    for (const Case &c : cases) {
        TUserMessageContext context;
        context.umtsState = c.u;
        context.cdmaState = c.c;
        EXPECT_EQ(DecideUserMessage(context, "text", "", c.origin).show, c.shown)
            << "U " << int(c.u) << " C " << int(c.c) << " origin " << c.origin;
    }
}

TEST(MessageLine, NoServiceBecomesTheOperatorWhileCDMAShowsEVDOAndHoldKeepsRasTexts)
{
    TUserMessageContext context;
    context.umtsState = 3;
    context.cdmaState = 3;
    context.cdmaShowsEVDO = true;
    // With both sides at 3 and the CDMA display on EVDO, a "No Service" text from origin 0 is
    // replaced by the operator text. Without EVDO it stays as it is.
    const auto replaced = DecideUserMessage(context, "No Service", "", 0);
    EXPECT_TRUE(replaced.show);
    EXPECT_EQ(replaced.text, "ZEL");

    context.cdmaShowsEVDO = false;
    EXPECT_EQ(DecideUserMessage(context, "No Service", "", 0).text, "No Service");

    // While rasMessageHold is set, "No Service" is dropped, and so is the operator text, whether
    // it comes as the text or as the second argument. Any other text still shows.
    context.rasMessageHold = true;
    EXPECT_FALSE(DecideUserMessage(context, "No Service", "", 0).show);
    EXPECT_FALSE(DecideUserMessage(context, "ZEL", "", 0).show);
    EXPECT_FALSE(DecideUserMessage(context, "Tessaro", "ZEL", 0).show);
    EXPECT_TRUE(DecideUserMessage(context, "Tessaro", "", 0).show);

    context.rasMessageHold = false;
    context.currentText = "Tessaro";
    // A text equal to currentText is not shown, so the line is never rewritten with the same
    // words.
    EXPECT_FALSE(DecideUserMessage(context, "Tessaro", "", 0).show) << "same text: no rewrite";
}

TEST(Battery, LevelAboveFourCountsAsZeroAndUnknownStaysUnknown)
{
    TBatteryHistory history;
    // A fresh history already averages 4. Ten pushes of a level above 4 count as 0 each and bring
    // the mean to 0, which asks for a warning.
    EXPECT_EQ(history.Mean(), 4);
    for (int i = 0; i < 10; ++i)
        history.Push(7);
    EXPECT_EQ(history.Mean(), 0);
    EXPECT_EQ(BatteryPictureForMean(history.Mean()), 0);
    EXPECT_TRUE(BatteryWarningWanted(history.Mean()));

    history.Reset();
    for (int i = 0; i < 10; ++i)
        history.Push(kBatteryUnknown);
    EXPECT_EQ(history.Mean(), kBatteryUnknown);
    EXPECT_TRUE(BatteryWarningWanted(history.Mean()));

    history.Reset();
    // A reset history is full of 4s, so one 0 among ten slots gives 36 div 10 = 3. That is above
    // the warning level.
    EXPECT_EQ(history.Push(0), 3);  // (9 * 4 + 0) div 10
    EXPECT_FALSE(BatteryWarningWanted(3));
}

TEST(Battery, TenWarningsThenTheLastOneEndsTheCall)
{
    TBatteryHistory history;
    for (int i = 0; i < 10; ++i)
        history.Push(0);
    int count = 0;
    // count carries the tally of ticks from one call to the next. After the kLowBatteryWarnings
    // Warn ticks and the LastWarning tick, it reads 10.
    for (int i = 0; i < kLowBatteryWarnings; ++i)
        EXPECT_EQ(LowBatteryTick(history.Mean(), count), TLowBatteryAction::Warn) << i;
    EXPECT_EQ(LowBatteryTick(history.Mean(), count), TLowBatteryAction::LastWarning);
    EXPECT_EQ(count, 10);

    int charged = 0;
    EXPECT_EQ(LowBatteryTick(2, charged), TLowBatteryAction::Nothing);
    // LowBatteryTick does nothing at an unknown level, although BatteryWarningWanted accepts one.
    // The two checks therefore differ on unknown.
    EXPECT_EQ(LowBatteryTick(kBatteryUnknown, charged), TLowBatteryAction::Nothing);
}

TEST(StatusPoll, EnablingFollowsTheControllerStates)
{
    // Neither ready: everything off except Phonebook and SMS while UMTS connects.
    TPollInputs starting;
    starting.umtsState = 1;
    starting.cdmaState = 2;
    // An output set to nullopt means the poll leaves that control as it is; true or false sets it.
    // Here Settings is left alone while the Phonebook and SMS are turned on.
    auto out = StatusPollOutcome(starting);
    EXPECT_EQ(out.phonebook, true);
    EXPECT_EQ(out.sms, true);
    EXPECT_EQ(out.settings, std::nullopt);
    EXPECT_EQ(out.connectEnabled, false);
    EXPECT_EQ(out.disconnectEnabled, false);
    EXPECT_EQ(out.automaticBox, false);
    EXPECT_EQ(out.radios, false);
    EXPECT_FALSE(out.requestSimPhonebook);

    TPollInputs stopped;
    // Default inputs, with no controller running, switch Settings, Phonebook and SMS off outright.
    out = StatusPollOutcome(stopped);
    EXPECT_EQ(out.settings, false);
    EXPECT_EQ(out.phonebook, false);
    EXPECT_EQ(out.sms, false);

    // Automatic mode owns the radio buttons.
    stopped.automaticChecked = true;
    EXPECT_EQ(StatusPollOutcome(stopped).radios, std::nullopt);

    // Idle UMTS: everything on, Connect shown, the SIM phonebook asked for once.
    TPollInputs idle;
    idle.umtsState = 3;
    out = StatusPollOutcome(idle);
    EXPECT_EQ(out.settings, true);
    EXPECT_EQ(out.phonebook, true);
    EXPECT_EQ(out.radios, true);
    EXPECT_EQ(out.automaticBox, true);
    EXPECT_EQ(out.connectEnabled, true);
    EXPECT_TRUE(out.showConnectButton);
    // The SIM phonebook is asked for only while UMTS is idle and simDataRequested is still false.
    EXPECT_TRUE(out.requestSimPhonebook);
    idle.simDataRequested = true;
    idle.connectEnabled = true;
    out = StatusPollOutcome(idle);
    EXPECT_FALSE(out.requestSimPhonebook);
    // The inputs already report Connect as enabled, so the poll returns nullopt for it instead of
    // true again.
    EXPECT_EQ(out.connectEnabled, std::nullopt);

    // Only CDMA ready: no SIM phonebook request.
    TPollInputs cdmaOnly;
    cdmaOnly.cdmaState = 3;
    EXPECT_FALSE(StatusPollOutcome(cdmaOnly).requestSimPhonebook);

    // A requested connection keeps Settings as it is.
    TPollInputs requested = idle;
    requested.connectRequested = true;
    out = StatusPollOutcome(requested);
    EXPECT_EQ(out.settings, std::nullopt);

    // A call (or a dial) locks Settings and Connect, leaves Phonebook and SMS,
    // also while the radio that carries it has lost its port.
    for (auto [u, c, active, dialing] : {std::tuple{4, 3, true, false}, std::tuple{3, 4, true, false},
                                         std::tuple{3, 3, false, true}, std::tuple{1, 3, true, false},
                                         std::tuple{1, 1, true, false}}) {
        TPollInputs call;
        call.umtsState = static_cast<std::uint8_t>(u);
        call.cdmaState = static_cast<std::uint8_t>(c);
        call.callActive = active;
        call.dialing = dialing;
        call.callUp = true;
        out = StatusPollOutcome(call);
        EXPECT_EQ(out.settings, false);
        EXPECT_EQ(out.phonebook, true);
        EXPECT_EQ(out.sms, true);
        EXPECT_EQ(out.connectEnabled, false);
        EXPECT_EQ(out.automaticBox, false);
        EXPECT_EQ(out.radios, false);
        EXPECT_EQ(out.automaticPicture, true) << "automatic mode during a call shows its picture";
    }
}

TEST(NetworkChoice, TheSixCasesAtConnect)
{
    struct Case {
        const char *what;
        TNetworkSituation s;
        TNetworkChoice expected;
    };
    // The seven numbers follow TNetworkSituation's field order, and each text names the values
    // that decide its row. The 1x byte must be above 129: 130 picks CDMA, while 129 leaves the
    // choice at WCDMA.
    const std::vector<Case> cases = {
        {"UMTS 5 full service, 2 bars", {5, 2, 0, 0, 0, 2, 0}, TNetworkChoice::WCDMA},
        {"UMTS 5 full, 0 bars; CDMA EVDO 3 bars", {5, 0, 4, 4, 3, 2, 0}, TNetworkChoice::CDMA},
        {"GPRS 0 bars; CDMA 1x service byte 130, 0 bars", {3, 0, 2, 0, 0, 0, 130}, TNetworkChoice::CDMA},
        {"no service anywhere", {0, 0, 0, 0, 0, 0, 0}, TNetworkChoice::NoService},
        {"UMTS 0; CDMA 4 sub 2", {0, 0, 4, 2, 0, 0, 0}, TNetworkChoice::WCDMA},
        {"UMTS 5 full, 0 bars; CDMA EVDO 0 bars", {5, 0, 4, 4, 0, 2, 0}, TNetworkChoice::WCDMA},
        {"UMTS 9 full, 0 bars, CDMA none", {9, 0, 0, 0, 0, 2, 0}, TNetworkChoice::Keep},
        {"GPRS 2 bars; CDMA EVDO 0 bars", {3, 2, 4, 4, 0, 0, 0}, TNetworkChoice::WCDMA},
        {"UMTS limited; CDMA 1x byte 129 (not above)", {5, 3, 2, 0, 3, 1, 129}, TNetworkChoice::WCDMA},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseNetworkAtConnect(c.s), c.expected) << c.what;
}

TEST(NetworkChoice, SwitchCheckDuringACall)
{
    // During a call the same situation gives different answers depending on the two state
    // arguments. (4, 3) offers CDMA, while (3, 3) and (4, 5) stop the check.
    const TNetworkSituation gprsWithCDMA1x{3, 2, 2, 0, 3, 2, 200};
    EXPECT_EQ(CheckNetworkSwitch(gprsWithCDMA1x, 4, 3), TSwitchCheck::OfferCDMA);
    // Changing the first value from 3 to 5 turns the offer into Rearm, so a CDMA offer needs that
    // first value at 3.
    EXPECT_EQ(CheckNetworkSwitch({5, 2, 2, 0, 3, 2, 200}, 4, 3), TSwitchCheck::Rearm);
    EXPECT_EQ(CheckNetworkSwitch({9, 2, 4, 4, 3, 2, 0}, 3, 4), TSwitchCheck::OfferUMTS);
    // The sixth value at 1 instead of 2 turns the UMTS offer into Rearm.
    EXPECT_EQ(CheckNetworkSwitch({9, 2, 4, 4, 3, 1, 0}, 3, 4), TSwitchCheck::Rearm);
    EXPECT_EQ(CheckNetworkSwitch(gprsWithCDMA1x, 3, 3), TSwitchCheck::Stop);
    EXPECT_EQ(CheckNetworkSwitch(gprsWithCDMA1x, 4, 5), TSwitchCheck::Stop);
}

TEST(PinEntry, PUKChecksInOrder)
{
    // The PUK length is checked first: a 7-digit PUK fails even with two equal 4-digit PINs.
    EXPECT_EQ(CheckPUKEntry("1234567", "1234", "1234"), LangKey::IDI_PUK_CODE_LACK);
    EXPECT_EQ(CheckPUKEntry("12345678", "", ""), LangKey::IDI_INPUT_NEW_PIN);
    EXPECT_EQ(CheckPUKEntry("12345678", "1234", ""), LangKey::IDI_INPUT_CONFIRM_PIN);
    // A mismatch is reported before the length. "1234" against "12345" gives the different-PIN
    // key, not the four-numbers key.
    EXPECT_EQ(CheckPUKEntry("12345678", "1234", "12345"), LangKey::IDI_DIFFERENT_PIN);
    EXPECT_EQ(CheckPUKEntry("12345678", "123", "123"), LangKey::IDI_PIN_CODE_FOUR_NUMBERS);
    EXPECT_EQ(CheckPUKEntry("12345678", "1234", "1234"), std::nullopt);
    // A PIN longer than four digits passes. PINLongEnough sets only a lower bound, with 3 rejected
    // and 4 accepted.
    EXPECT_EQ(CheckPUKEntry("12345678", "87654321", "87654321"), std::nullopt);
    EXPECT_FALSE(PINLongEnough("123"));
    EXPECT_TRUE(PINLongEnough("1234"));
}
