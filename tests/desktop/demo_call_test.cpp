// The demo as a new user sees it: the main window over the demo modem and the
// demo's dial-up service. Connect brings a call up with its duration, totals
// and rates, and Disconnect ends it; a refusing modem's answer reaches the
// message line in the user's language.

#include "ProgramFixture.h"

#include "StatusWidgets.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class DemoCallTest : public ProgramTest {
protected:
    void Start(int languageSetting, modemsim::DemoOptions demoOptions = {})
    {
        language = languageSetting;
        startOptions.demoNote = QStringLiteral("demo");
        dialupService = [] { return CreateDemoDialupService(); };
        modal.hook = [](QDialog &) { return int(QMessageBox::No); };
        ProgramTest::Start(demoOptions);
        window->show();
    }

    QString Text(const char *label) const { return Control<QLabel>(label)->text(); }
    QString MessageLine() const { return Text("messageLine"); }
    QPushButton *Connect() const { return Control<QPushButton>("btnMainDataConnection"); }
    QPushButton *Disconnect() const { return Control<QPushButton>("btnMainDataDisconnection"); }

    void ConnectWhenReady()
    {
        // Both radios settled: in service, with their modes and signal shown.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return session->UMTSStateNow() == 3 && session->CDMAStateNow() == 3 &&
                       Text("lblUmts_network") == QStringLiteral("HSDPA") &&
                       Text("lblCDMASysMode") == QStringLiteral("EVDO") &&
                       Control<TSignalBar>("progbrWCDMA")->position() > 0 &&
                       Control<TSignalBar>("progbrCDMA")->position() > 0;
            },
            60000))
            << States();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Connect()->isEnabled(); }, 10000));
        Connect()->click();
    }
};

TEST_F(DemoCallTest, ConnectShowsACallWithTrafficAndDisconnectEndsIt)
{
    Start(1);
    ConnectWhenReady();
    ASSERT_TRUE(QTest::qWaitFor([this] { return MessageLine() == QStringLiteral("Connected."); }, 20000))
        << MessageLine().toStdString();
    ASSERT_TRUE(Disconnect()->isVisible());

    // Duration, totals and rates fill in and move on as the call goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Text("lblDurationValue") != QStringLiteral("-"); }, 5000));
    session->Post(UM_TRAFFIC_REFRESH, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Text("lblReceivedTotal") != QStringLiteral("-"); }, 5000));
    const QString firstTotal = Text("lblReceivedTotal");
    const QString firstDuration = Text("lblDurationValue");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        session->Post(UM_TRAFFIC_REFRESH, 0, 0);
        return Text("lblReceivedTotal") != firstTotal && Text("lblDurationValue") != firstDuration &&
               Text("lblReceivedRate") != QStringLiteral("-");
    }, 10000));

    Disconnect()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session->DataCallHangingUp() && Connect()->isVisible(); }, 10000));
    EXPECT_EQ(Text("lblDurationValue"), QStringLiteral("-"));
    EXPECT_EQ(Text("lblReceivedTotal"), QStringLiteral("-"));

    // A second call in the same run comes up as the first did.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Connect()->isEnabled(); }, 10000));
    Connect()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return MessageLine() == QStringLiteral("Connected."); }, 20000))
        << MessageLine().toStdString();
}

TEST_F(DemoCallTest, ARefusedDialShowsTheModemAnswerInPolish)
{
    modemsim::DemoOptions refusing;
    refusing.refuseDials = true;
    Start(2, refusing);  // any setting but 1 is Polish
    ConnectWhenReady();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return MessageLine() == QStringLiteral("Modem nie nawiązał połączenia: odpowiedział „NO CARRIER”."); },
        20000))
        << MessageLine().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Connect()->isEnabled(); }, 10000));
}

}  // namespace
