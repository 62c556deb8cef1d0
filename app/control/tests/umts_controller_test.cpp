// The UMTS controller over the real library and the emulated WCDMA port.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class UMTSController : public ControllerTest {
protected:
    void startToIdle()
    {
        makeUMTS();
        umts->StartWorker();
        ASSERT_TRUE(waitForUMTSState(csIdle));
    }

    // Messages recorded after the script was set, with stamps relative to it
    // (1 = after the first scripted status read).
    std::vector<RecordedMessage> scriptedMessages(std::uint32_t message = 0)
    {
        std::vector<RecordedMessage> out;
        for (RecordedMessage m : window.Messages()) {
            m.stamp -= scriptStart;
            if (m.stamp > 0 && (message == 0 || m.message == message))
                out.push_back(m);
        }
        return out;
    }
    std::vector<int> stampsOf(std::uint32_t message, std::optional<std::intptr_t> wParam = {})
    {
        std::vector<int> out;
        for (const RecordedMessage &m : scriptedMessages(message))
            if (!wParam || m.wParam == *wParam)
                out.push_back(m.stamp);
        return out;
    }
    // Waits until the status read under way (which may predate a change to
    // the modem) has had its reports, then forgets all records.
    void skipCycleUnderWay()
    {
        const int reads = statusReads;
        ASSERT_TRUE(waitFor([&] { return statusReads > reads; }));
        window.ClearRecords();
    }
    bool waitForScriptReads(int reads)
    {
        return waitFor([&] { return readsSinceScript() >= reads; }, 20s);
    }
};

// Set before the controller exists so that the very first reports after start-up already carry
// these values.
TEST_F(UMTSController, StartUpOpensCardChecksReadsAndReportsTheNetwork)
{
    umtsModem.update([](modemsim::VendorState &s) {
        s.signal = 0x01020314;
        s.systemMode = 7;
    });
    startToIdle();

    // Exactly one WCDMA port was published, the emulated one.
    EXPECT_EQ(window.WCDMAPortsSet(), std::vector<int>{kWCDMAPort});
    EXPECT_EQ(window.timer2Enabled, 1);
    const auto texts = window.Texts(kOriginUMTS);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Please wait for a moment...");
    EXPECT_EQ(texts[1], "Initializing Modem - SIM");
    EXPECT_EQ(texts[2], "Initializing Modem - Network");

    // Network text straight to the message line, then 1327, signal and mode.
    const auto user = window.UserMessages();
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(user[0].text, "Tessaro");
    EXPECT_EQ(user[0].secondary, "ZEL");
    EXPECT_EQ(user[0].origin, 0);
    EXPECT_TRUE(window.Has(UM_UMTS_OPERATOR, 0));
    EXPECT_TRUE(window.Has(UM_UMTS_SIGNAL, 0x01020314));
    EXPECT_TRUE(window.Has(UM_UMTS_SYSTEM_MODE, 7));

    EXPECT_EQ(umts->OwnNumber(), "+48600100200");
    EXPECT_EQ(diagpkt::centerNumberText(umts->ServiceCentre()), "+48790998250");

    // The start-up reads in their order.
    std::vector<std::pair<int, int>> reads;
    // Requests 210/14 and 210/15 are the card and PIN status reads of the card check (see
    // uCardOps.cpp). They are dropped together with 207/1 and 210/16, so only the one-off start-up
    // reads remain. Each read is keyed by its first byte and a code built little-endian from the
    // next two bytes.
    for (const auto &r : emulator.requests(kWCDMAPort))
        if (!isRequest(r, 207, 1) && !isRequest(r, 210, 14) && !isRequest(r, 210, 15) && !isRequest(r, 210, 16))
            reads.emplace_back(r[0], r[1] | (r[2] << 8));
    const std::vector<std::pair<int, int>> expected{{207, 24}, {207, 31}, {207, 7}, {208, 8},
                                                    {207, 5},  {210, 9},  {207, 26}};
    EXPECT_EQ(reads, expected);
}

TEST_F(UMTSController, IdleToleratesTwentyOneCyclesWithoutService)
{
    startToIdle();
    // The script answers twenty-one reads with status 0 and then one read with 2.
    std::vector<std::uint8_t> statuses(21, 0);
    statuses.push_back(2);
    scriptServiceStatuses(statuses);
    ASSERT_TRUE(waitForScriptReads(24));

    // No signal report carried 99 while the script ran, and the state stays csIdle throughout.
    EXPECT_TRUE(stampsOf(UM_UMTS_SIGNAL, 99).empty());
    EXPECT_EQ(umts->GetState(), csIdle);
    const auto operatorStamps = stampsOf(UM_UMTS_OPERATOR);
    ASSERT_FALSE(operatorStamps.empty());
    // The operator first appears on read 22, the first read that answers 2.
    EXPECT_EQ(operatorStamps.front(), 22);
}

TEST_F(UMTSController, TwentySecondCycleFallsToNoServiceAndRecoveryCountsDown)
{
    startToIdle();
    // One more read of status 0 than in the previous test, which is enough to fall to csNoService
    // on read 22.
    std::vector<std::uint8_t> statuses(22, 0);
    statuses.push_back(2);
    scriptServiceStatuses(statuses);
    // The test waits first for the fall and then for the way back.
    ASSERT_TRUE(waitForUMTSState(csNoService));
    ASSERT_TRUE(waitForUMTSState(csIdle));

    // The fall on read 22 sends a signal report of 99 and a mode report of 0, each only once.
    EXPECT_EQ(stampsOf(UM_UMTS_SIGNAL, 99), std::vector<int>{22});
    EXPECT_EQ(stampsOf(UM_UMTS_SYSTEM_MODE, 0), std::vector<int>{22});
    // Twenty-one cycles with service count the no-service cycles back down,
    // silently; the next one shows the network again.
    for (const RecordedMessage &m : scriptedMessages())
        EXPECT_FALSE(m.stamp > 22 && m.stamp < 44) << "message " << m.message << " after read " << m.stamp;
    const auto operatorStamps = stampsOf(UM_UMTS_OPERATOR);
    ASSERT_FALSE(operatorStamps.empty());
    // Reads 23 to 43 count down without any message, and read 44 is the first to show the network
    // again.
    EXPECT_EQ(operatorStamps.front(), 44);
}

TEST_F(UMTSController, NoServiceShowsItsKeylessTextEachCycle)
{
    startToIdle();
    // Twenty-five reads, each answering status 4.
    scriptServiceStatuses(std::vector<std::uint8_t>(25, 4));
    ASSERT_TRUE(waitForScriptReads(25));
    EXPECT_EQ(umts->GetState(), csNoService);
    const auto texts = scriptedMessages(UM_SET_USER_MESSAGE);
    ASSERT_GE(texts.size(), 2u);
    // The text first appears on read 23 and appears at least once more on later reads.
    EXPECT_EQ(texts.front().stamp, 23);
    EXPECT_EQ(texts.front().text, "No Service");
}

TEST_F(UMTSController, ServiceStatusAboveFourChangesNothing)
{
    startToIdle();
    // Five reads answer 5, and the sixth answers 2.
    std::vector<std::uint8_t> statuses(5, 5);
    statuses.push_back(2);
    scriptServiceStatuses(statuses);
    ASSERT_TRUE(waitForScriptReads(7));

    // None of reads 1 to 5 produced any message, and the no-service counter never left 0.
    for (const RecordedMessage &m : scriptedMessages())
        EXPECT_GT(m.stamp, 5) << "message " << m.message;
    EXPECT_EQ(umts->GetState(), csIdle);
    EXPECT_EQ(umts->NoServiceCounter(), 0);
}

TEST_F(UMTSController, NetworkNameLengthOutsideOneToSixteenShowsTheDefaultOperator)
{
    startToIdle();
    // The test tries each length outside 1 to 16 in turn.
    for (const std::uint8_t length : {0, 17, 255}) {
        umtsModem.update([length](modemsim::VendorState &s) { s.networkNameLength = length; });
        // The read under way may predate the update, so its reports are dropped before counting.
        skipCycleUnderWay();
        // Two operator reports after the clear mean at least one whole cycle ran with the new
        // length.
        ASSERT_TRUE(waitFor([&] { return window.Count(UM_UMTS_OPERATOR) >= 2; }));
        // No network text reaches the message line. The UMTS-origin default text is shown instead.
        EXPECT_TRUE(window.UserMessages().empty()) << "length " << int(length);
        const auto texts = window.Texts(kOriginUMTS);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), "ZEL") << "length " << int(length);
    }
    // Length 16 is the upper bound and is accepted, so the sixteen-character name is shown in
    // full.
    umtsModem.update([](modemsim::VendorState &s) {
        s.networkName = "Sixteen-Letters!";
        s.networkNameLength = 16;
    });
    skipCycleUnderWay();
    ASSERT_TRUE(waitFor([&] { return !window.UserMessages().empty(); }));
    EXPECT_EQ(window.UserMessages().front().text, "Sixteen-Letters!");
}

TEST_F(UMTSController, WhileCDMACarriesACallTheStatusTextIsLeftToIt)
{
    startToIdle();
    // The fake window reports the CDMA side as carrying a data call.
    window.cdmaState = csData;
    // Three reads with status 1 are followed by three with 2.
    std::vector<std::uint8_t> statuses(3, 1);
    statuses.insert(statuses.end(), 3, 2);
    scriptServiceStatuses(statuses);
    ASSERT_TRUE(waitForScriptReads(7));  // all reports of the sixth read are in

    // No user-message text is sent while the script runs, and none of the recorded user messages
    // is newer than its start.
    EXPECT_TRUE(stampsOf(UM_SET_USER_MESSAGE).empty());
    for (const RecordedUserMessage &m : window.UserMessages())
        EXPECT_LE(m.stamp, scriptStart) << m.text;
    EXPECT_EQ(stampsOf(UM_CONNECT_BUTTON, 3), std::vector<int>{1});  // Idle -> Limited
    const auto signals = stampsOf(UM_UMTS_SIGNAL);
    // Each of the six scripted reads still sends its signal report.
    EXPECT_EQ(std::count_if(signals.begin(), signals.end(), [](int stamp) { return stamp <= 6; }), 6);
    const auto modes = scriptedMessages(UM_UMTS_SYSTEM_MODE);
    ASSERT_GE(modes.size(), 2u);
    // The mode report of 0 comes on read 1, together with the Limited notice.
    EXPECT_EQ(modes[0].stamp, 1);
    EXPECT_EQ(modes[0].wParam, 0);
    // Limited -> Idle notifies the mode without waiting.
    const auto back = std::find_if(modes.begin(), modes.end(), [](const RecordedMessage &m) { return m.stamp == 4; });
    ASSERT_NE(back, modes.end());
    EXPECT_TRUE(back->posted);
    EXPECT_EQ(umts->GetState(), csIdle);
}

TEST_F(UMTSController, CardIsPolledEverySixthCycleAndGoneAfterSixMissingAnswers)
{
    startToIdle();
    // The test waits for at least four card polls, allowing up to 20 s.
    ASSERT_TRUE(waitFor([&] { return cardPollStamps().size() >= 4; }, 20s));
    const auto polls = cardPollStamps();
    // The first poll belongs to the start-up card check.
    for (std::size_t i = 2; i < polls.size(); ++i)
        EXPECT_EQ(polls[i] - polls[i - 1], 6);

    // Card state 0 is kCardNone in uCardOps.cpp.
    umtsModem.update([](modemsim::VendorState &s) { s.card.state = 0; });
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_SIM_MISSING) == 1; }, 20s));
    // Pumping 100 ms longer shows that the missing-card notice is sent only once.
    window.PumpFor(100ms);
    EXPECT_EQ(window.Count(UM_SIM_MISSING), 1u);
    EXPECT_TRUE(window.HasText(kOriginUMTS, "Please insert SIM card and reset modem"));
    EXPECT_EQ(umts->GetState(), csConnect);

    // The six answers of "no card" were asked on six cycles in a row.
    const auto all = cardPollStamps();
    ASSERT_GE(all.size(), 6u);
    const std::vector<int> lastSix(all.end() - 6, all.end());
    for (std::size_t i = 1; i < lastSix.size(); ++i)
        EXPECT_EQ(lastSix[i] - lastSix[i - 1], 1);
    // The port stays open until the modem is reset: no new card check.
    EXPECT_EQ(requestsOf(kWCDMAPort, 210, 15), 1u);
}

TEST_F(UMTSController, CardMissingAtStartUpStopsTheChecksAfterSevenTries)
{
    // There is no card from the very start.
    umtsModem.update([](modemsim::VendorState &s) { s.card.state = 0; });
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitFor([&] { return umts->InitSubState() == uisStoppedAfterCardFailure; }));
    window.PumpFor(100ms);
    // The seventh check finds the failure counter above 5 and does not read
    // the card.
    EXPECT_EQ(requestsOf(kWCDMAPort, 210, 14), 6u);
    // This is the text CMInitSubUSIMStatus sends once its failure counter has passed 5.
    EXPECT_TRUE(window.HasText(kOriginUMTS, "Failed in modem initialize\r\nSIM Card is not normal intelligence."));
    EXPECT_TRUE(window.HasText(kOriginUMTS, "Please insert SIM card and reset modem"));
    EXPECT_EQ(umts->InitSubState(), uisStoppedAfterCardFailure);
}

TEST_F(UMTSController, CardCheckWaitsWhileTheCDMASideChecksItsCard)
{
    // The CDMA side reports that its own card check is under way.
    window.cdmaCardCheckPending = true;
    makeUMTS();
    umts->StartWorker();
    window.PumpFor(150ms);
    // For 150 ms the controller stays in csInit with its card check pending and sends no card
    // status read.
    EXPECT_EQ(umts->GetState(), csInit);
    EXPECT_TRUE(umts->IsCardCheckPending());
    EXPECT_EQ(requestsOf(kWCDMAPort, 210, 14), 0u);
    // Once the CDMA check ends, the UMTS check goes ahead and start-up completes.
    window.cdmaCardCheckPending = false;
    ASSERT_TRUE(waitForUMTSState(csIdle));
}

TEST_F(UMTSController, NewMessagesStartTheFetchUnlessTheMessageWindowIsBusy)
{
    startToIdle();
    window.messageWindowBusy = true;
    // An incoming message arrives while the message window is busy.
    ASSERT_TRUE(umtsModem.injectMessage(modemsim::makeIncomingPart({"+48600000001", 9, {0x48, 0x69}})));
    // Waiting for five signal reports lets several cycles pass without a fetch.
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_UMTS_SIGNAL) >= 5; }));
    EXPECT_EQ(requestsOf(kWCDMAPort, 208, 13), 0u);

    window.messageWindowBusy = false;
    // After the window frees up, a later cycle issues the fetch.
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 208, 13) >= 1; }));
}

TEST_F(UMTSController, QueuedRequestsReachTheirOperationOnePerCycleWithoutWaitingForIt)
{
    // Every emulated answer is delayed by 150 ms, so each cycle holds its lock for a long time.
    umtsModem.update([](modemsim::VendorState &s) { s.answerDelay = 150ms; });
    startToIdle();
    auto settings = resultsOf(okSettings);

    // Each cycle holds the lock through slow requests; posting never waits.
    const auto before = std::chrono::steady_clock::now();
    const TRequestId mode = umts->PostRequest(umtsrequest::SetModePreference{TModePreference{19, 2}});
    const TRequestId select = umts->PostRequest(umtsrequest::SelectNetwork{TPLMNSelect{}});
    // Both posts return within 50 ms even though a cycle may be in the middle of an exchange.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms);

    ASSERT_TRUE(waitFor([&] { return settings->Count() == 2; }));
    const std::vector<RecordedMessage> results = settings->Results();
    EXPECT_EQ(results[0].wParam, 11);
    EXPECT_EQ(results[0].lParam, 1);
    EXPECT_EQ(results[0].request, mode);
    EXPECT_EQ(results[1].wParam, 17);
    EXPECT_EQ(results[1].lParam, 0);  // an all-zero selection is refused
    EXPECT_EQ(results[1].request, select);
    // Each post received its own request id, and the results arrive in posting order.
    EXPECT_NE(mode, select);
}

}  // namespace

#endif
