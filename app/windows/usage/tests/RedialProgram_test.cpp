// Redials as the main window runs them: the back-off of a flapping link and
// the balloon when the plan gives up, no redial while a modal window, a PIN
// prompt or a network operation holds the person, and, over the demo modem
// and its dial-up service, the redial on the kind the dropped call used.

#include "AppPaths.h"
#include "CallEvents.h"
#include "ConMain.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "MainWindowLink.h"
#include "StatusWidgets.h"
#include "UsageTracker.h"
#include "VendorModem.h"

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

TCallEvent CallEvent(TCallEvent::Kind kind, bool cdma = false)
{
    TCallEvent event;
    event.kind = kind;
    event.handle = 7;
    event.cdma = cdma;
    return event;
}

class RedialWindow : public ::testing::Test {
protected:
    void Start(std::function<std::unique_ptr<DialupService>()> dialup = {})
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString())
            << "[Language]\nLanguage=1\n[Data Plan]\nReconnect=1\n";
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        options.dialupService = std::move(dialup);
        window = std::make_unique<TfConMain>(options);
        window->runModal = [](QDialog &) { return int(QMessageBox::No); };
        InstallUsageWindow(*window);
        tracker = UsageTrackerOf(*window);
        ASSERT_NE(tracker, nullptr);
        tracker->now = [this] { return clock; };
        tracker->balloon = [this](const QString &text) { balloons << text; };
    }

    // Lets the redial timer run out now and waits for its handler.
    void RedialDue()
    {
        QTimer &timer = tracker->ReconnectTimer();
        ASSERT_TRUE(timer.isActive());
        timer.start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.isActive() || timer.interval() != 0; }, 5000));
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
    TReconnectPlan::Clock::time_point clock{};
    QStringList balloons;
};

// Without a modem every redial finds the modem not ready and fails.
TEST_F(RedialWindow, AFlappingLinkBacksOffAndTheLastFailedRedialSaysSo)
{
    Start();
    tracker->OnCallEvent(CallEvent(TCallEvent::Kind::Down));
    EXPECT_EQ(tracker->ReconnectTimer().interval(), 5000);
    RedialDue();
    EXPECT_EQ(tracker->Reconnect().Attempts(), 1);
    EXPECT_EQ(tracker->ReconnectTimer().interval(), 15000);

    // The redial's call comes up and drops half a minute later: no fresh start.
    tracker->OnCallEvent(CallEvent(TCallEvent::Kind::Up));
    EXPECT_FALSE(tracker->ReconnectTimer().isActive());
    clock += 30s;
    tracker->OnCallEvent(CallEvent(TCallEvent::Kind::Down));
    EXPECT_EQ(tracker->ReconnectTimer().interval(), 15000);

    for (int i = 1; i < TReconnectPlan::kMaxFailedRedials; ++i)
        RedialDue();
    EXPECT_TRUE(balloons.isEmpty());
    RedialDue();
    EXPECT_FALSE(tracker->ReconnectTimer().isActive());
    EXPECT_FALSE(tracker->Reconnect().Active());
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_TRUE(balloons[0].contains(QString::number(TReconnectPlan::kMaxFailedRedials))) << balloons[0].toStdString();
}

TEST_F(RedialWindow, NoRedialWhileAModalWindowAPINPromptOrANetworkOperationIsOpen)
{
    Start();
    tracker->OnCallEvent(CallEvent(TCallEvent::Kind::Down));

    QDialog modal(window.get());
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    RedialDue();
    modal.hide();
    EXPECT_EQ(tracker->Reconnect().Postponed(), 1);

    // The PIN prompt: the redial comes due while it runs.
    window->runModal = [this](QDialog &) {
        RedialDue();
        return int(QDialog::Rejected);
    };
    window->HandleMessage(UM_PIN_REQUEST, 0, 0);
    EXPECT_EQ(tracker->Reconnect().Postponed(), 2);

    window->ShowWaiting(QStringLiteral("searching"), false);
    RedialDue();
    window->CloseWaiting();
    EXPECT_EQ(tracker->Reconnect().Postponed(), 3);
    EXPECT_EQ(tracker->Reconnect().Attempts(), 0);
    EXPECT_EQ(tracker->ReconnectTimer().interval(), 5000);

    RedialDue();  // nobody busy: this one counts
    EXPECT_EQ(tracker->Reconnect().Attempts(), 1);
}

// The demo's dial-up service, noting the entry of every dial.
class RecordingDialup : public DialupService {
public:
    RecordingDialup(std::unique_ptr<DialupService> inner, std::shared_ptr<std::vector<std::string>> entries,
                    std::shared_ptr<std::mutex> lock)
        : inner_(std::move(inner)), entries_(std::move(entries)), lock_(std::move(lock))
    {
    }
    DialupHandle Dial(const DialParameters &parameters, DialProgressCallback callback, DialupError &error) override
    {
        {
            std::lock_guard guard(*lock_);
            entries_->push_back(parameters.entry.name);
        }
        return inner_->Dial(parameters, std::move(callback), error);
    }
    DialupError HangUp(DialupHandle handle) override { return inner_->HangUp(handle); }
    ConnectionStatus Status(DialupHandle handle) override { return inner_->Status(handle); }
    std::optional<ConnectionStatistics> Statistics(DialupHandle handle) override
    {
        return inner_->Statistics(handle);
    }
    std::vector<ActiveConnection> ActiveConnections() override { return inner_->ActiveConnections(); }

private:
    std::unique_ptr<DialupService> inner_;
    std::shared_ptr<std::vector<std::string>> entries_;
    std::shared_ptr<std::mutex> lock_;
};

TEST_F(RedialWindow, AutomaticModeRedialsTheKindOfTheDroppedCall)
{
    auto entries = std::make_shared<std::vector<std::string>>();
    auto lock = std::make_shared<std::mutex>();
    const auto dialled = [&] {
        std::lock_guard guard(*lock);
        return *entries;
    };
    demo = std::make_unique<modemsim::DemoModem>();
    demo->applyEnvironment();
    Start([entries, lock] {
        return std::make_unique<RecordingDialup>(CreateDemoDialupService(), entries, lock);
    });
    tracker->now = [] { return TReconnectPlan::Clock::now(); };
    window->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return window->UMTSStateNow() == 3 && window->CDMAStateNow() == 3 && window->progbrWCDMA->position() > 0 &&
                   window->progbrCDMA->position() > 0 && window->btnMainDataConnection->isEnabled() &&
                   window->cbxAutomaticMode->isChecked();
        },
        60000));
    const auto connected = [this] { return window->MessageLineText() == QStringLiteral("Connected."); };
    window->btnMainDataConnection->click();
    ASSERT_TRUE(QTest::qWaitFor(connected, 20000)) << window->MessageLineText().toStdString();
    ASSERT_EQ(dialled(), std::vector<std::string>{"WCDMA"});

    // The UMTS side falls back to GPRS: a fresh automatic choice would now
    // take the EV-DO network.
    const QString fast = window->lblUmts_network->text();
    demo->wcdma().update([](modemsim::VendorState &s) { s.systemMode = 3; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblUmts_network->text() != fast; }, 10000));

    demo->emulator().losePort(modemsim::DemoModem::kWcdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->Reconnect().Active(); }, 15000));
    demo->emulator().restorePort(modemsim::DemoModem::kWcdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialled().size() >= 2; }, 15000));
    EXPECT_EQ(dialled()[1], "WCDMA");
    ASSERT_TRUE(QTest::qWaitFor(connected, 30000)) << window->MessageLineText().toStdString();
    for (const std::string &entry : dialled())
        EXPECT_EQ(entry, "WCDMA");
    EXPECT_TRUE(window->rbtWCDMA->isChecked());
}

}  // namespace
