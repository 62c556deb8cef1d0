// The usage side of the program over the demo modem and the demo's dial-up
// service: the graph and the usage window fill during a call, a dropped call
// is dialled again, and the cut-off hangs up for good.

#include "ProgramFixture.h"

#include "DialupService.h"
#include "StatusWidgets.h"
#include "TrafficGraph.h"
#include "UsageTracker.h"
#include "UsageWindow.h"
#include "uPINDlg.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace tessaro {
// Adds the usage controls to the window context; Start calls it after MakeWindow and before
// reading session->Usage(), which it expects to be non-null afterwards.
void InstallUsageWindow(TWindowContext &context);
}

using namespace tessaro;
using namespace std::chrono;

namespace {

// Each test calls Start first; the helpers then poll the session and widgets with QTest::qWaitFor,
// which keeps the event loop running while the demo modem and dial-up service work.
class UsageProgram : public tessaro::testing::ProgramTest {
protected:
    // The order matters: the plan data and modem come before the window, and InstallUsageWindow
    // must run before the tracker is read.
    void Start(const std::string &planSection, modemsim::DemoOptions demoOptions = {},
               std::function<int(QDialog &)> answer = {})
    {
        // The section text follows the header, e.g. "Reconnect=1\n" gives "[Data
        // Plan]\nReconnect=1\n".
        PrepareData("[Data Plan]\n" + planSection);
        StartModem(demoOptions);
        dialupService = [] { return CreateDemoDialupService(); };
        MakeWindow();
        // Every modal dialog the program opens goes to this hook; without an answer it returns
        // QMessageBox::No, so no dialog blocks the test.
        modal.hook = answer ? answer : [](QDialog &) { return int(QMessageBox::No); };
        InstallUsageWindow(*context);
        tracker = session->Usage();
        ASSERT_NE(tracker, nullptr);
        window->show();
    }

    TTrafficGraph *Graph() const { return Control<TTrafficGraph>("trafficGraph"); }

    void ConnectWhenReady()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // Waits up to 60 s for both state reads to give 3 and both signal bars to show
                // some signal, then separately for the connect button to become enabled before
                // clicking it.
                return session->UMTSStateNow() == 3 && session->CDMAStateNow() == 3 &&
                       Control<TSignalBar>("progbrWCDMA")->position() > 0 && Control<TSignalBar>("progbrCDMA")->position() > 0;
            },
            60000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataConnection")->isEnabled(); }, 10000));
        Control<QPushButton>("btnMainDataConnection")->click();
    }

    bool WaitConnected(int timeoutMs = 20000)
    {
        // A call counts as up only when the status line reads exactly "Connected.".
        return QTest::qWaitFor([this] { return session->MessageLine() == QStringLiteral("Connected."); },
                               timeoutMs);
    }

    bool WaitCallDown()
    {
        // Down means the hang-up has finished and the connect button is shown again.
        return QTest::qWaitFor(
            [this] { return !session->DataCallHangingUp() && Control<QPushButton>("btnMainDataConnection")->isVisible(); }, 15000);
    }

    TDay Today() { return tracker->today(); }
    // Most of the allowance went in an earlier call today.
    void UseUpTheAllowance()
    {
        // Records 2 * 1024 * 1024 bytes against today as a call named "earlier" and closes it, so
        // with "Allowance MB=1" the cycle is over the allowance before the test dials.
        tracker->Ledger()->Record({{DayText(Today()), {2 * 1024 * 1024, 0}}}, {"earlier", 0, 0});
        tracker->Ledger()->CloseCall();
    }
    std::uint64_t UsedThisCycle()
    {
        // Sums the ledger from the start of the cycle holding today up to the next cycle's start.
        const TDay start = CycleStart(Today(), 1);
        return tracker->Ledger()->Used(start, NextCycleStart(start, 1));
    }

    TUsageTracker *tracker = nullptr;
};

TEST_F(UsageProgram, GraphAndUsageWindowFillDuringACallAndUsageDbKeepsIt)
{
    Start("");
    EXPECT_FALSE(Graph()->isVisible());  // off by default
    Control<QToolButton>("btnTrafficGraph")->click();
    EXPECT_TRUE(Graph()->isVisible());
    ConnectWhenReady();
    ASSERT_TRUE(WaitConnected()) << session->MessageLine().toStdString();

    Control<QToolButton>("btnDataUsage")->click();
    auto *usage = window->findChild<TfUsageWindow *>();
    ASSERT_NE(usage, nullptr);
    // Taken before traffic flows, so the wait below sees the label change once usage is counted.
    const QString before = usage->lblUsed->text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Graph()->History().Rates().size() >= 2; }, 10000));
    EXPECT_GT(Graph()->History().Peak(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return usage->lblUsed->text() != before; }, 10000));

    Control<QPushButton>("btnMainDataDisconnection")->click();
    ASSERT_TRUE(WaitCallDown());
    EXPECT_GT(UsedThisCycle(), 0u);
    // Hanging up must close the ledger's open call, and a hang-up the person asked for must not
    // start a redial.
    EXPECT_FALSE(tracker->Ledger()->OpenCall().has_value());
    EXPECT_FALSE(tracker->Reconnect().Active());  // asked for: no redial
    const TUsageSummary summary = SummariseUsage(*tracker->Ledger(), tracker->Meter()->Plan(), Today(), UsedThisCycle());
    // The summary's last day must total the same as the whole cycle, as all of this test's usage
    // fell on one day.
    EXPECT_EQ(summary.days.back().Total(), UsedThisCycle());
}

TEST_F(UsageProgram, ADroppedCallIsDialledAgainUntilThePersonDisconnects)
{
    // Reconnect=1 turns redial on; losing both modem ports below drops the call without the person
    // asking.
    Start("Reconnect=1\n");
    ConnectWhenReady();
    ASSERT_TRUE(WaitConnected()) << session->MessageLine().toStdString();

    // The modem ports go away under the call, and come back.
    demo->emulator().losePort(modemsim::DemoModem::kWcdmaModemPort);
    demo->emulator().losePort(modemsim::DemoModem::kCdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->Reconnect().Active(); }, 15000));
    // The redial waits 5000 ms between attempts.
    EXPECT_EQ(tracker->ReconnectTimer().interval(), 5000);
    demo->emulator().restorePort(modemsim::DemoModem::kWcdmaModemPort);
    demo->emulator().restorePort(modemsim::DemoModem::kCdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->Reconnect().Attempts() >= 1; }, 10000));
    ASSERT_TRUE(WaitConnected(30000)) << session->MessageLine().toStdString();
    // Once the call is back up the redial stops, and the later disconnect must leave both the
    // redial and its timer idle.
    EXPECT_FALSE(tracker->Reconnect().Active());

    Control<QPushButton>("btnMainDataDisconnection")->click();
    ASSERT_TRUE(WaitCallDown());
    EXPECT_FALSE(tracker->Reconnect().Active());
    EXPECT_FALSE(tracker->ReconnectTimer().isActive());
}

TEST_F(UsageProgram, CutOffHangsUpWithoutARedial)
{
    // The allowance is already used up with cut-off and redial on; the call must come up, be hung
    // up by the cut-off, and not be dialled again despite Reconnect=1.
    Start("Allowance MB=1\nCut Off=1\nReconnect=1\n");
    UseUpTheAllowance();
    ConnectWhenReady();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control<QPushButton>("btnMainDataDisconnection")->isVisible(); }, 20000));
    ASSERT_TRUE(WaitCallDown());
    EXPECT_FALSE(tracker->Reconnect().Active());
    EXPECT_FALSE(tracker->ReconnectTimer().isActive());
}

TEST_F(UsageProgram, TheOverrideKeepsTheCallUpPastTheAllowance)
{
    Start("Allowance MB=1\nCut Off=1\n");
    UseUpTheAllowance();
    // The override for today lets the call stay up although the allowance is spent.
    tracker->Meter()->OverrideCutOff(Today());
    ConnectWhenReady();
    ASSERT_TRUE(WaitConnected()) << session->MessageLine().toStdString();
    // Three more graph samples after connecting give the cut-off time to act if the override did
    // not hold.
    const std::uint32_t samplesBefore = static_cast<std::uint32_t>(Graph()->History().Rates().size());
    // A few samples later the call is still up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Graph()->History().Rates().size() >= samplesBefore + 3; }, 10000));
    EXPECT_TRUE(Control<QPushButton>("btnMainDataDisconnection")->isVisible());
    EXPECT_FALSE(session->DataCallHangingUp());
}

TEST_F(UsageProgram, TheButtonsTakeTheirTextsFromTheLanguageFileReadAtTheFirstShow)
{
    ASSERT_TRUE(dataDir.isValid());
    // The language file is written before Start because the button texts are read at the first
    // show.
    std::ofstream(dataDir.filePath(QStringLiteral("English.lng")).toStdString())
        << "[English]\nTN_USAGE_BUTTON=Usage from the file\nTN_GRAPH_TOGGLE=Graph from the file\n";
    Start("");
    auto *usage = window->findChild<QToolButton *>(QStringLiteral("btnDataUsage"));
    auto *graph = window->findChild<QToolButton *>(QStringLiteral("btnTrafficGraph"));
    ASSERT_TRUE(usage && graph);
    ASSERT_TRUE(QTest::qWaitFor([&] { return usage->text() == QStringLiteral("Usage from the file"); }, 10000))
        << usage->text().toStdString();
    EXPECT_EQ(graph->text(), QStringLiteral("Graph from the file"));
}

TEST_F(UsageProgram, PINDialogShowsTheTriesTheSIMHasLeft)
{
    QStringList shown;
    modemsim::DemoOptions asksForPin;
    // The demo SIM asks for a PIN, so the program opens the PIN dialog during start-up.
    asksForPin.simAsksForPin = true;
    Start("", asksForPin, [&](QDialog &dialog) {
        // Records the tries text if its label would be shown, an empty string otherwise, and
        // rejects the dialog so start-up goes on.
        if (auto *pin = qobject_cast<TfPINDlg *>(&dialog))
            shown << (pin->lblTries->isVisibleTo(pin) ? pin->lblTries->text() : QString());
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000));
    EXPECT_EQ(shown.first(), QStringLiteral("Tries left: 3"));
}

}  // namespace
