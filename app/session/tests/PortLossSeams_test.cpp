// A radio that loses its port, told by the one that owns each fact: the
// controller says whether it serves and on which port, the data call whether
// a call is up. The session over the demo modem and the demo's dial-up
// service, whose link runs on the modem port beside the diagnostic port that
// goes away, so that the call outlives the UMTS controller's port.

#include "SessionFixture.h"

#include "ControllerStates.h"
#include "UsageRules.h"
#include "UsageTracker.h"

#include <QElapsedTimer>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

using modemsim::DemoModem;

class PortLossSeams : public SessionTest {
protected:
    // Both radios in service, and a WCDMA call up with the UMTS controller in
    // Data.
    void CallUpOnWCDMA()
    {
        dialupService = [] { return CreateDemoDialupService(); };
        StartSession();
        ASSERT_TRUE(BothRadiosInService(60000)) << States();
        ASSERT_TRUE(QTest::qWaitFor([this] { return session->ConnectAvailable(); }, 10000));
        ASSERT_EQ(session->Connect(), TModemSession::ConnectOutcome::Started);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return session->Call() == TModemSession::CallUp && session->UMTSStateNow() == csData; }, 20000))
            << States();
    }

    void LoseUMTSPort()
    {
        demo->emulator().losePort(DemoModem::kWcdmaDiagPort);
        ASSERT_TRUE(QTest::qWaitFor([this] { return session->UMTSStateNow() == csConnect; }, 10000)) << States();
    }

    bool UMTSServing() const
    {
        const int state = session->UMTSControllerState();
        return state >= csIdle && state <= csLimited;
    }
};

// The hang-up of a call whose radio lost its port in the meantime leaves the
// controller in Connect, where it opens the port again once it is back.
TEST_F(PortLossSeams, TheHangUpLeavesAControllerWithoutItsPortToOpenItAgain)
{
    CallUpOnWCDMA();
    LoseUMTSPort();
    session->Disconnect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->Call() == TModemSession::CallIdle; }, 10000));
    EXPECT_EQ(session->UMTSStateNow(), csConnect) << "a controller without a port is not made Idle";

    demo->emulator().clearRecords(DemoModem::kWcdmaDiagPort);
    demo->emulator().restorePort(DemoModem::kWcdmaDiagPort);
    // Its start-up on the restored port (card check, start-up reads), then
    // service again.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return session->UMTSStateNow() == csIdle && session->UMTSService() == 2 &&
                   session->UMTSPort() == TModemSession::PortPresent &&
                   demo->emulator().requests(DemoModem::kWcdmaDiagPort).size() >= 10;
        },
        60000))
        << States() << ", " << demo->emulator().requests(DemoModem::kWcdmaDiagPort).size()
        << " requests on the restored port";
    ShutdownAndCheckThreads();
}

// The link stays up while the radio that carries it has lost its port: the
// call is still offered for hang-up only, its figures go on, and the data
// plan's cut-off can still end it.
TEST_F(PortLossSeams, TheCallStaysUpCountsAndCanBeCutOffWhileItsRadioHasLostThePort)
{
    CallUpOnWCDMA();
    ASSERT_NE(session->Usage(), nullptr);
    LoseUMTSPort();

    const qint64 durationAtLoss = session->CallDurationMs();
    const qint64 receivedAtLoss = session->BytesReceived();
    // A few status-poll ticks later the call is what the call says it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->CallDurationMs() > durationAtLoss + 2000; }, 10000))
        << "the duration stopped at " << session->CallDurationMs() << " ms";
    EXPECT_GT(session->BytesReceived(), receivedAtLoss) << "the totals stopped";
    EXPECT_EQ(session->Call(), TModemSession::CallUp);
    EXPECT_TRUE(session->HangUpOffered());
    EXPECT_TRUE(session->DisconnectAvailable());
    EXPECT_FALSE(session->ConnectAvailable());
    EXPECT_FALSE(session->SettingsAvailable());

    TPlanSettings plan;
    plan.allowanceBytes = 1;
    plan.cutOff = true;
    ASSERT_TRUE(session->Usage()->ApplyPlan(plan));
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->Call() == TModemSession::CallIdle; }, 10000))
        << "the cut-off did not end the call";

    demo->emulator().restorePort(DemoModem::kWcdmaDiagPort);
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->UMTSStateNow() == csIdle; }, 60000)) << States();
    ShutdownAndCheckThreads();
}

// A lost port shows in the radio's state, service and port as soon as the
// loss is told, and stays so until the port is back.
TEST_F(PortLossSeams, ALostPortShowsAtOnceInTheRadiosStateAndServiceUntilItIsBack)
{
    StartSession();
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->UMTSService() == 2; }, 5000));

    struct Seen {
        int state = -1;
        int service = -1;
        TModemSession::PortState port = TModemSession::PortUnknown;
    };
    std::optional<Seen> atLoss;
    bool claimedService = false;
    QObject::connect(session.get(), &TModemSession::umtsPortLost, [&] {
        atLoss = Seen{session->UMTSControllerState(), session->UMTSService(), session->UMTSPort()};
    });
    QObject::connect(session.get(), &TModemSession::umtsChanged, [&] {
        if (atLoss && demo && !demo->emulator().portPresent(DemoModem::kWcdmaDiagPort))
            claimedService = claimedService || session->UMTSService() != 0 || UMTSServing();
    });

    demo->emulator().losePort(DemoModem::kWcdmaDiagPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atLoss.has_value(); }, 10000));
    EXPECT_EQ(atLoss->service, 0) << "service while the port is lost";
    EXPECT_FALSE(atLoss->state >= csIdle && atLoss->state <= csLimited) << "state " << atLoss->state;
    EXPECT_EQ(atLoss->port, TModemSession::PortLost);

    // Some polls and the controller's own retries, without the port.
    QElapsedTimer clock;
    clock.start();
    QTest::qWaitFor([&] { return claimedService || clock.elapsed() > 3000; }, 4000);
    EXPECT_FALSE(claimedService) << "service or a serving state was shown without the port";
    EXPECT_EQ(session->UMTSService(), 0);
    EXPECT_EQ(session->UMTSPort(), TModemSession::PortLost);

    demo->emulator().restorePort(DemoModem::kWcdmaDiagPort);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return session->UMTSService() == 2 && session->UMTSPort() == TModemSession::PortPresent; }, 60000))
        << States();
    ShutdownAndCheckThreads();
}

}  // namespace
