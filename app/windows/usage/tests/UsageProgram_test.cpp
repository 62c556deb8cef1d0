// The usage side of the main window over the demo modem and the demo's
// dial-up service: the graph and the usage window fill during a call, a
// dropped call is dialled again, and the cut-off hangs up for good.

#include "AppPaths.h"
#include "ConMain.h"
#include "DemoModem.h"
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

using namespace tessaro;
using namespace std::chrono;

namespace {

class UsageProgram : public ::testing::Test {
protected:
    void Start(const std::string &planSection, modemsim::DemoOptions demoOptions = {},
               std::function<int(QDialog &)> modal = {})
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString())
            << "[Language]\nLanguage=1\n[Data Plan]\n" << planSection;
        demo = std::make_unique<modemsim::DemoModem>(demoOptions);
        demo->applyEnvironment();
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        options.dialupService = [] { return CreateDemoDialupService(); };
        window = std::make_unique<TfConMain>(options);
        window->runModal = modal ? modal : [](QDialog &) { return int(QMessageBox::No); };
        InstallUsageWindow(*window);
        tracker = UsageTrackerOf(*window);
        ASSERT_NE(tracker, nullptr);
        window->show();
    }

    void ConnectWhenReady()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return window->UMTSStateNow() == 3 && window->CDMAStateNow() == 3 &&
                       window->progbrWCDMA->position() > 0 && window->progbrCDMA->position() > 0;
            },
            60000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->btnMainDataConnection->isEnabled(); }, 10000));
        window->btnMainDataConnection->click();
    }

    bool WaitConnected(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return window->MessageLineText() == QStringLiteral("Connected."); },
                               timeoutMs);
    }

    bool WaitCallDown()
    {
        return QTest::qWaitFor(
            [this] { return !window->DataCallHangingUp() && window->btnMainDataConnection->isVisible(); }, 15000);
    }

    TDay Today() { return tracker->today(); }
    // Most of the allowance went in an earlier call today.
    void UseUpTheAllowance()
    {
        tracker->Ledger()->Record({{DayText(Today()), {2 * 1024 * 1024, 0}}}, {"earlier", 0, 0});
        tracker->Ledger()->CloseCall();
    }
    std::uint64_t UsedThisCycle()
    {
        const TDay start = CycleStart(Today(), 1);
        return tracker->Ledger()->Used(start, NextCycleStart(start, 1));
    }

    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
        demo.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
        SetDataDirectoryOverride({});
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
    TUsageTracker *tracker = nullptr;
};

TEST_F(UsageProgram, GraphAndUsageWindowFillDuringACallAndUsageDbKeepsIt)
{
    Start("");
    EXPECT_FALSE(tracker->Graph()->isVisible());  // off by default
    tracker->GraphToggle()->click();
    EXPECT_TRUE(tracker->Graph()->isVisible());
    ConnectWhenReady();
    ASSERT_TRUE(WaitConnected()) << window->MessageLineText().toStdString();

    tracker->UsageButton()->click();
    auto *usage = window->findChild<TfUsageWindow *>();
    ASSERT_NE(usage, nullptr);
    const QString before = usage->lblUsed->text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->Graph()->History().Rates().size() >= 2; }, 10000));
    EXPECT_GT(tracker->Graph()->History().Peak(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return usage->lblUsed->text() != before; }, 10000));

    window->btnMainDataDisconnection->click();
    ASSERT_TRUE(WaitCallDown());
    EXPECT_GT(UsedThisCycle(), 0u);
    EXPECT_FALSE(tracker->Ledger()->OpenCall().has_value());
    EXPECT_FALSE(tracker->Reconnect().Active());  // asked for: no redial
    const TUsageSummary summary = SummariseUsage(*tracker->Ledger(), tracker->Meter()->Plan(), Today(), UsedThisCycle());
    EXPECT_EQ(summary.days.back().Total(), UsedThisCycle());
}

TEST_F(UsageProgram, ADroppedCallIsDialledAgainUntilThePersonDisconnects)
{
    Start("Reconnect=1\n");
    ConnectWhenReady();
    ASSERT_TRUE(WaitConnected()) << window->MessageLineText().toStdString();

    // The modem ports go away under the call, and come back.
    demo->emulator().losePort(modemsim::DemoModem::kWcdmaModemPort);
    demo->emulator().losePort(modemsim::DemoModem::kCdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->Reconnect().Active(); }, 15000));
    EXPECT_EQ(tracker->ReconnectTimer().interval(), 5000);
    demo->emulator().restorePort(modemsim::DemoModem::kWcdmaModemPort);
    demo->emulator().restorePort(modemsim::DemoModem::kCdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->Reconnect().Attempts() >= 1; }, 10000));
    ASSERT_TRUE(WaitConnected(30000)) << window->MessageLineText().toStdString();
    EXPECT_FALSE(tracker->Reconnect().Active());

    window->btnMainDataDisconnection->click();
    ASSERT_TRUE(WaitCallDown());
    EXPECT_FALSE(tracker->Reconnect().Active());
    EXPECT_FALSE(tracker->ReconnectTimer().isActive());
}

TEST_F(UsageProgram, CutOffHangsUpWithoutARedial)
{
    Start("Allowance MB=1\nCut Off=1\nReconnect=1\n");
    UseUpTheAllowance();
    ConnectWhenReady();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->btnMainDataDisconnection->isVisible(); }, 20000));
    ASSERT_TRUE(WaitCallDown());
    EXPECT_FALSE(tracker->Reconnect().Active());
    EXPECT_FALSE(tracker->ReconnectTimer().isActive());
}

TEST_F(UsageProgram, TheOverrideKeepsTheCallUpPastTheAllowance)
{
    Start("Allowance MB=1\nCut Off=1\n");
    UseUpTheAllowance();
    tracker->Meter()->OverrideCutOff(Today());
    ConnectWhenReady();
    ASSERT_TRUE(WaitConnected()) << window->MessageLineText().toStdString();
    const std::uint32_t samplesBefore = static_cast<std::uint32_t>(tracker->Graph()->History().Rates().size());
    // A few samples later the call is still up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tracker->Graph()->History().Rates().size() >= samplesBefore + 3; }, 10000));
    EXPECT_TRUE(window->btnMainDataDisconnection->isVisible());
    EXPECT_FALSE(window->DataCallHangingUp());
}

TEST_F(UsageProgram, TheButtonsTakeTheirTextsFromTheLanguageFileReadAtTheFirstShow)
{
    ASSERT_TRUE(dataDir.isValid());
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
    asksForPin.simAsksForPin = true;
    Start("", asksForPin, [&](QDialog &dialog) {
        if (auto *pin = qobject_cast<TfPINDlg *>(&dialog))
            shown << (pin->lblTries->isVisibleTo(pin) ? pin->lblTries->text() : QString());
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000));
    EXPECT_EQ(shown.first(), QStringLiteral("Tries left: 3"));
}

}  // namespace
