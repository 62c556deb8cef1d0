// Port loss, restart and stopping of the controllers' workers, including the
// stops that would deadlock if the waiting GUI thread did not serve the
// worker's (or the library's) synchronous sends.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class ControllerLifecycle : public ControllerTest {
protected:
    // Waits without serving the GUI queue, as a GUI thread busy elsewhere would.
    bool waitWithoutPumping(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    bool pending(std::uint32_t message)
    {
        const auto sends = window.PendingSends();
        return std::find(sends.begin(), sends.end(), message) != sends.end();
    }
    static std::chrono::milliseconds timed(const std::function<void()> &action)
    {
        const auto start = std::chrono::steady_clock::now();
        action();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
};

TEST_F(ControllerLifecycle, UMTSPortLostThenBackClosesReconnectsAndRecovers)
{
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitForUMTSState(csIdle));

    emulator.losePort(kWCDMAPort);
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_UMTS_PORT_LOST) == 1 && umts->GetState() == csConnect; }));
    EXPECT_EQ(window.wcdmaPort, -1);
    window.PumpFor(100ms);  // no port number: Connect waits
    EXPECT_EQ(umts->GetState(), csConnect);

    emulator.restorePort(kWCDMAPort);
    window.wcdmaPort = kWCDMAPort;  // what port discovery does when the port is back
    ASSERT_TRUE(waitForUMTSState(csIdle));
    EXPECT_EQ(window.Count(UM_UMTS_PORT_LOST), 1u);
    EXPECT_EQ(window.WCDMAPortsSet(), (std::vector<int>{kWCDMAPort, -1, kWCDMAPort}));
    EXPECT_EQ(window.timer2Enabled, 2);
}

TEST_F(ControllerLifecycle, CDMAPortLostThenBackClosesReconnectsAndRecovers)
{
    makeCDMA();
    cdma->StartWorker();
    ASSERT_TRUE(waitForCDMAState(csIdle));

    emulator.losePort(kCDMAPort);
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_CDMA_PORT_LOST) == 1 && cdma->GetState() == csConnect; }));
    EXPECT_EQ(window.cdmaPort, -1);

    emulator.restorePort(kCDMAPort);
    window.cdmaPort = kCDMAPort;
    ASSERT_TRUE(waitForCDMAState(csIdle));
    window.PumpFor(50ms);
    EXPECT_EQ(window.Count(UM_CDMA_PORT_LOST), 1u);
    EXPECT_EQ(window.CDMAPortsSet(), (std::vector<int>{kCDMAPort, -1, kCDMAPort}));
}

TEST_F(ControllerLifecycle, PortLostWhileWaitingForTheMessageStoreEndsTheWaitAndRecovers)
{
    umtsModem.update([](modemsim::VendorState &s) { s.smsReady = false; });
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 208, 8) >= 3; }));

    emulator.losePort(kWCDMAPort);
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_UMTS_PORT_LOST) == 1 && umts->GetState() == csConnect; }));

    umtsModem.update([](modemsim::VendorState &s) { s.smsReady = true; });
    emulator.restorePort(kWCDMAPort);
    window.wcdmaPort = kWCDMAPort;
    ASSERT_TRUE(waitForUMTSState(csIdle));
    EXPECT_EQ(window.Count(UM_UMTS_PORT_LOST), 1u);
}

TEST_F(ControllerLifecycle, StopAskedWhileACycleRunsLetsItFinishThenExits)
{
    fast.umtsStatusSleep = 300ms;
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitForUMTSState(csIdle));
    // Catch a cycle in its status sleep: read done, its reports not yet sent.
    const int before = statusReads;
    ASSERT_TRUE(waitFor([&] { return statusReads > before; }));
    const int inProgress = statusReads;
    auto reportedRead = [&](int read) {
        const auto signals = window.MessagesOf(UM_UMTS_SIGNAL);
        return std::any_of(signals.begin(), signals.end(), [read](const RecordedMessage &m) { return m.stamp == read; });
    };
    ASSERT_FALSE(reportedRead(inProgress));

    umts->StopWorker();
    EXPECT_TRUE(reportedRead(inProgress));  // the cycle ran to its end
    EXPECT_EQ(statusReads, inProgress);     // and no other began
    EXPECT_FALSE(umts->IsRunning());
    const std::size_t requests = emulator.requests(kWCDMAPort).size();
    window.PumpFor(100ms);
    EXPECT_EQ(emulator.requests(kWCDMAPort).size(), requests);
}

TEST_F(ControllerLifecycle, WaitingForTheMessageStoreEndsWhenTheWorkerIsStopped)
{
    fast.smsReadyRetry = 5s;
    umtsModem.update([](modemsim::VendorState &s) { s.smsReady = false; });
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 208, 8) >= 1; }));

    EXPECT_LT(timed([&] { umts->StopWorker(); }), 2s);
    EXPECT_FALSE(umts->IsRunning());
    EXPECT_EQ(requestsOf(kWCDMAPort, 208, 8), 1u);
}

TEST_F(ControllerLifecycle, StopWhileTheWorkerIsBlockedInASendToTheWaitingWindowDoesNotDeadlock)
{
    makeCDMA();
    makeUMTS();
    cdma->StartWorker();
    umts->StartWorker();
    // Nobody serves the GUI queue: both workers end up blocked in a send.
    ASSERT_TRUE(waitWithoutPumping([&] { return window.PendingSends().size() == 2; }));

    umts->StopWorker();  // serves the sends while it waits
    EXPECT_FALSE(umts->IsRunning());
    cdma->StopWorker();
    EXPECT_FALSE(cdma->IsRunning());
}

TEST_F(ControllerLifecycle, StopWhileThePortLostNoticeWaitsForTheWindowDoesNotDeadlock)
{
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitForUMTSState(csIdle));

    // The library's reader thread blocks in the 1280 send; closing the port
    // on the way out joins that thread.
    emulator.losePort(kWCDMAPort);
    ASSERT_TRUE(waitWithoutPumping([&] { return pending(UM_UMTS_PORT_LOST); }));
    umts->StopWorker();
    EXPECT_FALSE(umts->IsRunning());
    EXPECT_EQ(window.Count(UM_UMTS_PORT_LOST), 1u);
}

TEST_F(ControllerLifecycle, HandlerRestartingTheOtherControllerDuringAStopIsServed)
{
    // The main window restarts a stopped CDMA worker when the UMTS port is
    // lost, possibly while it is itself stopping that worker.
    makeCDMA();
    makeUMTS();
    window.onSend = [this](const RecordedMessage &m) -> std::intptr_t {
        if (m.message == UM_UMTS_PORT_LOST && !cdma->IsRunning())
            cdma->StartWorker();
        return 0;
    };
    umts->StartWorker();
    ASSERT_TRUE(waitForUMTSState(csIdle));
    cdma->StartWorker();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    cdma->StopWorker();

    emulator.losePort(kWCDMAPort);
    ASSERT_TRUE(waitWithoutPumping([&] { return pending(UM_UMTS_PORT_LOST); }));
    umts->StopWorker();  // the 1280 handler runs inside this wait
    EXPECT_EQ(window.Count(UM_UMTS_PORT_LOST), 1u);
    ASSERT_TRUE(waitForCDMAState(csIdle));
    window.onSend = nullptr;
}

TEST_F(ControllerLifecycle, StartWorkerAgainRestartsARunningWorker)
{
    makeCDMA();
    cdma->StartWorker();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    cdma->StartWorker();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    // The first run closed its port on the way out; the second opened it again.
    EXPECT_EQ(window.CDMAPortsSet(), (std::vector<int>{kCDMAPort, kCDMAPort}));
}

}  // namespace

#endif
