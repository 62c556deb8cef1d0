// The CDMA controller over the real library and the emulated CDMA port.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class CDMAController : public ControllerTest {
protected:
    void start()
    {
        makeCDMA();
        cdma->StartWorker();
    }
};

TEST_F(CDMAController, WithoutRUIMGoesFromServiceOptionsStraightToTheFirstReport)
{
    cdmaModem.update([](modemsim::VendorState &s) {
        s.ruimPresent = false;
        s.signal = 17;
        s.systemMode = 4;
        s.subMode = 6;
    });
    start();
    ASSERT_TRUE(waitForCDMAState(csIdle));

    EXPECT_EQ(requestsOf(kCDMAPort, 210, 0), 0u);  // no R-UIM status read
    EXPECT_EQ(window.Count(UM_PIN_REQUEST), 0u);
    EXPECT_FALSE(window.ruimPresent);
    EXPECT_EQ(window.CDMAPortsSet(), std::vector<int>{kCDMAPort});
    const auto texts = window.Texts(kOriginCDMA);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Please wait for a moment...");
    EXPECT_FALSE(window.HasText(kOriginCDMA, "Initializing Modem - SIM"));

    // The first report: signal, then mode and sub-mode from the status read
    // made with the service options.
    const auto messages = window.Messages();
    auto signal = std::find_if(messages.begin(), messages.end(),
                               [](const RecordedMessage &m) { return m.message == UM_CDMA_SIGNAL; });
    ASSERT_NE(signal, messages.end());
    EXPECT_EQ(signal->wParam, 17);
    ASSERT_NE(signal + 1, messages.end());
    EXPECT_EQ(signal[1].message, UM_CDMA_SYSTEM_MODE);
    EXPECT_EQ(signal[1].wParam, 4);
    EXPECT_EQ(signal[1].lParam, 6);
}

TEST_F(CDMAController, RUIMCheckWaitsForTheUMTSCardCheckThenPassesACardWithoutPIN)
{
    cdmaModem.update([](modemsim::VendorState &s) {
        s.ruimPresent = true;
        s.card.pinEnabled = false;
    });
    window.umtsCardCheckPending = 1;
    start();
    ASSERT_TRUE(waitFor([&] { return window.ruimPresent.load(); }));
    window.PumpFor(150ms);
    EXPECT_EQ(cdma->GetState(), csInit);
    EXPECT_FALSE(cdma->IsCardCheckPending());
    EXPECT_EQ(requestsOf(kCDMAPort, 210, 0), 0u);

    window.umtsCardCheckPending = 0;
    ASSERT_TRUE(waitForCDMAState(csIdle));
    EXPECT_GE(requestsOf(kCDMAPort, 210, 0), 1u);
    EXPECT_TRUE(window.HasText(kOriginCDMA, "Initializing Modem - SIM"));
}

TEST_F(CDMAController, WithoutUMTSControllerTheRUIMCheckNeverStarts)
{
    cdmaModem.update([](modemsim::VendorState &s) { s.ruimPresent = true; });
    start();
    ASSERT_TRUE(waitFor([&] { return requestsOf(kCDMAPort, 207, 0) >= 5; }));
    EXPECT_EQ(cdma->GetState(), csInit);
    EXPECT_EQ(requestsOf(kCDMAPort, 210, 0), 0u);
}

TEST_F(CDMAController, RUIMMissingForSevenChecksTellsTheUserAndRestartsWithoutStopping)
{
    cdmaModem.update([](modemsim::VendorState &s) {
        s.ruimPresent = true;
        s.card.state = 0;
    });
    window.umtsCardCheckPending = 0;
    std::size_t checksBeforeTellingTheUser = 0;
    window.onSend = [&](const RecordedMessage &m) -> std::intptr_t {
        if (m.text == "Please insert SIM card and reset modem") {
            // The worker waits in this send: the count is exact, and the card
            // inserted now is there for the round after the restart.
            checksBeforeTellingTheUser = requestsOf(kCDMAPort, 210, 0);
            cdmaModem.update([](modemsim::VendorState &s) { s.card.state = 2; });
        }
        return 0;
    };
    start();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    window.onSend = nullptr;

    // Seven checks: six read the card, the seventh finds the failure counter
    // above 5 and says the card is not normal without reading it.
    EXPECT_EQ(checksBeforeTellingTheUser, 6u);
    EXPECT_TRUE(window.HasText(kOriginCDMA, "Failed in modem initialize\r\nSIM Card is not normal intelligence."));
    EXPECT_EQ(window.CDMAPortsSet(), (std::vector<int>{kCDMAPort, kCDMAPort}));  // closed and reopened
    const auto texts = window.Texts(kOriginCDMA);
    const auto count = [&](const char *text) { return std::count(texts.begin(), texts.end(), text); };
    EXPECT_EQ(count("Please insert SIM card and reset modem"), 1);
    // The start-up texts are not repeated after a failed round.
    EXPECT_EQ(count("Please wait for a moment..."), 1);
    EXPECT_EQ(count("Initializing Modem - SIM"), 1);
}

TEST_F(CDMAController, IdleReportsServiceTextSignalModeAndBatteryEveryCycle)
{
    start();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    ASSERT_TRUE(waitFor([&] { return window.HasText(kOriginCDMA, "ZEL"); }));

    cdmaModem.update([](modemsim::VendorState &s) {
        s.inService = false;
        s.batteryReading = 0xFFFF;
    });
    ASSERT_TRUE(waitFor([&] { return window.HasText(kOriginCDMA, "No Service"); }));
    ASSERT_TRUE(waitFor([&] {
        const auto reports = window.BatteryReports();
        return !reports.empty() && reports.back() == std::pair<std::uint8_t, std::uint8_t>{255, kPowerBattery};
    }));

    cdmaModem.update([](modemsim::VendorState &s) {
        s.powerSource = 2;
        s.batteryReading = 0;
    });
    ASSERT_TRUE(waitFor([&] {
        const auto reports = window.BatteryReports();
        return !reports.empty() && reports.back().second == kPowerExternal;
    }));

    cdmaModem.update([](modemsim::VendorState &s) {
        s.powerSource = 0;
        s.batteryReading = s.batteryThresholds[2];  // a threshold belongs to the higher level
    });
    ASSERT_TRUE(waitFor([&] {
        const auto reports = window.BatteryReports();
        return !reports.empty() && reports.back() == std::pair<std::uint8_t, std::uint8_t>{3, kPowerBattery};
    }));
}

TEST_F(CDMAController, FailedBatteryRequestReportsNothingAndFailedStatusSendsNothing)
{
    start();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    cdmaModem.update([](modemsim::VendorState &s) {
        s.faults.push_back({207, 11, modemsim::Fault::ErrorStatus, -1});
        s.faults.push_back({207, 1, modemsim::Fault::ErrorStatus, -1});
    });
    // Once another status request has come, every report of the cycles
    // before the faults is in.
    const std::size_t reads = requestsOf(kCDMAPort, 207, 1);
    ASSERT_TRUE(waitFor([&] { return requestsOf(kCDMAPort, 207, 1) > reads; }));
    window.ClearRecords();
    ASSERT_TRUE(waitFor([&] { return requestsOf(kCDMAPort, 207, 11) >= 20; }));
    EXPECT_TRUE(window.BatteryReports().empty());
    EXPECT_TRUE(window.Messages().empty());
}

TEST_F(CDMAController, DataStateWithACallUpRefreshesTrafficAndNotifiesTheMode)
{
    start();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    cdma->SetState(csData);
    cdma->SetDataConnected();
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_TRAFFIC_REFRESH) >= 2; }));
    const auto modes = window.MessagesOf(UM_CDMA_SYSTEM_MODE);
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [](const RecordedMessage &m) { return m.posted; }));

    cdma->SetDataReleased();
    // The second status request from now belongs to a cycle that began after
    // the release; the reports of the cycles before are in by then.
    const std::size_t reads = requestsOf(kCDMAPort, 207, 1);
    ASSERT_TRUE(waitFor([&] { return requestsOf(kCDMAPort, 207, 1) >= reads + 2; }));
    window.ClearRecords();
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_CDMA_SIGNAL) >= 3; }));
    EXPECT_EQ(window.Count(UM_TRAFFIC_REFRESH), 0u);
    EXPECT_EQ(window.Count(UM_CDMA_SYSTEM_MODE), 0u);
    EXPECT_TRUE(window.Texts(kOriginCDMA).empty());
}

TEST_F(CDMAController, WithoutPortNumberStaysInConnectAndSendsNothing)
{
    makeCDMA();
    window.cdmaPort = -1;
    cdma->StartWorker();
    window.PumpFor(150ms);
    EXPECT_EQ(cdma->GetState(), csConnect);
    EXPECT_TRUE(emulator.requests(kCDMAPort).empty());
    EXPECT_TRUE(window.Messages().empty());
}

TEST_F(CDMAController, FailedServiceOptionsRestartThroughCloseAndConnect)
{
    cdmaModem.update([](modemsim::VendorState &s) { s.faults.push_back({207, 0, modemsim::Fault::ErrorStatus, 2}); });
    start();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    EXPECT_EQ(requestsOf(kCDMAPort, 207, 0), 3u);
    // Each reopening reports the port again and, with no card trouble, the wait text.
    EXPECT_EQ(window.CDMAPortsSet().size(), 3u);
    const auto texts = window.Texts(kOriginCDMA);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Please wait for a moment..."), 3);
}

}  // namespace

#endif
