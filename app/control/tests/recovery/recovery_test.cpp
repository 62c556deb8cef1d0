// How the controllers come through a lost port, a SIM gone during a call and
// a SIM side stopped by its card check: over the real library and the
// emulated ports, with the lost moments placed exactly by the test.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class Recovery : public ControllerTest {
protected:
    // Loses the port the first time the worker has just opened it, and
    // returns once the library's notice has reached the controller.
    void losePortRightAfterOpening(int port, std::function<std::vector<int>()> portsSet)
    {
        fast.afterPortOpened = [this, port, portsSet, done = std::make_shared<bool>(false)] {
            if (*done)
                return;
            *done = true;
            emulator.losePort(port);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (std::chrono::steady_clock::now() < deadline) {
                const std::vector<int> set = portsSet();
                if (!set.empty() && set.back() == -1)
                    return;
                std::this_thread::sleep_for(1ms);
            }
        };
    }
};

TEST_F(Recovery, APortLostRightAfterOpeningStaysLostAndIsClosedThenFoundAgain)
{
    for (bool cdmaSide : {false, true}) {
        SCOPED_TRACE(cdmaSide ? "CDMA" : "UMTS");
        const int port = cdmaSide ? kCDMAPort : kWCDMAPort;
        losePortRightAfterOpening(port, [this, cdmaSide] { return cdmaSide ? window.CDMAPortsSet() : window.WCDMAPortsSet(); });
        const auto state = [this, cdmaSide] { return cdmaSide ? cdma->GetState() : umts->GetState(); };
        if (cdmaSide) {
            makeCDMA();
            cdma->StartWorker();
        } else {
            makeUMTS();
            umts->StartWorker();
        }
        // The worker's own next state must not hide the loss: the port is
        // closed, and the port number stays unknown for discovery.
        ASSERT_TRUE(waitFor([&] { return (cdmaSide ? window.Count(UM_CDMA_PORT_LOST) : window.Count(UM_UMTS_PORT_LOST)) == 1; }));
        ASSERT_TRUE(waitFor([&] { return state() == csConnect; })) << int(state());
        window.PumpFor(50ms);
        EXPECT_EQ(state(), csConnect);
        EXPECT_EQ(cdmaSide ? window.cdmaPort.load() : window.wcdmaPort.load(), -1);
        const std::vector<int> published = cdmaSide ? window.CDMAPortsSet() : window.WCDMAPortsSet();
        ASSERT_FALSE(published.empty());
        EXPECT_EQ(published.back(), -1) << "the lost port was published as known again";

        emulator.restorePort(port);
        (cdmaSide ? window.cdmaPort : window.wcdmaPort) = port;  // discovery found it again
        EXPECT_TRUE(waitFor([&] { return state() == csIdle; })) << int(state());
        umts.reset();
        cdma.reset();
        window.umtsCardCheckPendingQuery = nullptr;
        fast.afterPortOpened = nullptr;
    }
}

TEST_F(Recovery, ASimGoneDuringACallIsReportedOnceWhileTheHangUpTakesItsTime)
{
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitForUMTSState(csIdle));
    umts->SetState(csData);
    umts->SetDataConnected();
    umtsModem.update([](modemsim::VendorState &s) { s.card.state = 0; });
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_SIM_MISSING) == 1; }, 20s));
    // The hang-up has not ended yet: the call keeps the data state for many
    // more cycles (and card polls) without a second report.
    const std::size_t polls = cardPollStamps().size();
    ASSERT_TRUE(waitFor([&] { return cardPollStamps().size() >= polls + 3; }, 20s));
    EXPECT_EQ(window.Count(UM_SIM_MISSING), 1u);
    EXPECT_EQ(umts->GetState(), csData);

    // Out of the call the loss is reported again (and the controller goes
    // back to Connect); the next call reports it once more.
    umts->SetState(csIdle);
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_SIM_MISSING) == 2 && umts->GetState() == csConnect; }, 20s));
    window.ClearRecords();
    umts->SetState(csData);
    EXPECT_TRUE(waitFor([&] { return window.Count(UM_SIM_MISSING) == 1; }, 20s));
}

TEST_F(Recovery, AResetModemStartsTheSimSideAgainAfterItsCardCheckGaveUp)
{
    umtsModem.update([](modemsim::VendorState &s) {
        s.card.pinEnabled = true;
        s.card.pinTries = 3;
    });
    // Every PIN dialog is closed without a PIN.
    window.onSend = [this](const RecordedMessage &m) -> std::intptr_t {
        if (m.message == UM_PIN_REQUEST)
            umts->ClearPINAnswer();
        return 0;
    };
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitFor([&] { return umts->InitSubState() == uisStoppedAfterCardFailure; }, 30s));
    const std::size_t prompts = window.Count(UM_PIN_REQUEST);
    EXPECT_GE(prompts, 6u);
    EXPECT_TRUE(window.HasText(kOriginUMTS, "Please insert SIM card and reset modem"));
    window.PumpFor(200ms);
    EXPECT_EQ(window.Count(UM_PIN_REQUEST), prompts) << "the stop ends the prompts";

    // The modem is reset: its port goes and comes back.
    emulator.losePort(kWCDMAPort);
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_UMTS_PORT_LOST) == 1; }));
    emulator.restorePort(kWCDMAPort);
    window.wcdmaPort = kWCDMAPort;
    EXPECT_TRUE(waitFor([&] { return window.Count(UM_PIN_REQUEST) > prompts; }, 20s))
        << "no PIN prompt after the modem came back";
}


TEST_F(Recovery, PartsTheStoreRefusesAreNotReadAgainUntilTheModemsCountChanges)
{
    fast.refusedPartsRetry = 60s;
    ASSERT_TRUE(umtsModem.injectMessage(modemsim::makeIncomingPart({"+48600000001", 9, {0x48, 0x69}, 0, 77, 1, 1}), 7));
    makeUMTS();
    // Shared with the handler, which the worker may still call after an
    // assertion has ended the test body.
    const auto delivered = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> &deliveries = *delivered;
    umts->SetNewMessageEvent([delivered](const TSMSPartBytes &, int) {
        ++*delivered;
        return false;  // the database cannot be opened
    });
    umts->StartWorker();
    ASSERT_TRUE(waitFor([&] { return deliveries == 1; }));
    // Many status cycles later the refused part has not been read again.
    const int reads = statusReads;
    ASSERT_TRUE(waitFor([&] { return statusReads >= reads + 10; }, 20s));
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(indexesOf(kWCDMAPort, 208, 6).size(), 8u) << "indexes 0 to 7, once";
    const auto told = [&] {
        return window.HasText(kOriginUMTS, "New messages cannot be stored now; they stay in the modem.");
    };
    EXPECT_TRUE(told());
    EXPECT_TRUE(umtsModem.state().incoming.contains(7)) << "the part stays in the modem";

    // A new part changes the modem's count: both are read, and the line
    // does not repeat itself.
    ASSERT_TRUE(umtsModem.injectMessage(modemsim::makeIncomingPart({"+48600000002", 9, {0x48, 0x69}, 0, 78, 1, 1}), 2));
    ASSERT_TRUE(waitFor([&] { return deliveries == 3; }));
    window.PumpFor(100ms);
    EXPECT_EQ(deliveries, 3);
    const auto texts = window.Texts(kOriginUMTS);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "New messages cannot be stored now; they stay in the modem."), 1);
}

}  // namespace

#endif
