// Redials as the program runs them: the back-off of a flapping link and the
// balloon when the plan gives up, no redial while a modal window, a PIN
// prompt or a network operation holds the person, and, over the demo modem
// and its dial-up service, the redial on the kind the dropped call used.

#include "ProgramFixture.h"

#include "CallEvents.h"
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

class RedialWindow : public tessaro::testing::ProgramTest {
protected:
    // The program with the plan's redial on; without `withModem` no modem is
    // plugged in.
    void Start(std::function<std::unique_ptr<DialupService>()> dialup = {}, bool withModem = false)
    {
        PrepareData("[Data Plan]\nReconnect=1\n");
        if (withModem)
            StartModem();
        else
            NoModem();
        dialupService = std::move(dialup);
        MakeWindow();
        modal.hook = [](QDialog &) { return int(QMessageBox::No); };
        tracker = session->Usage();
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

    QDialog other(window.get());
    other.setWindowModality(Qt::ApplicationModal);
    other.show();
    RedialDue();
    other.hide();
    EXPECT_EQ(tracker->Reconnect().Postponed(), 1);

    // The PIN prompt: the redial comes due while it runs.
    modal.hook = [this](QDialog &) {
        RedialDue();
        return int(QDialog::Rejected);
    };
    session->HandleMessage(UM_PIN_REQUEST, 0, 0);
    EXPECT_EQ(tracker->Reconnect().Postponed(), 2);

    // A window waits for a network operation (the settings window's search).
    session->SetWaitingShown(true);
    RedialDue();
    session->SetWaitingShown(false);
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
    Start(
        [entries, lock] { return std::make_unique<RecordingDialup>(CreateDemoDialupService(), entries, lock); },
        true);
    tracker->now = [] { return TReconnectPlan::Clock::now(); };
    window->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return session->UMTSStateNow() == 3 && session->CDMAStateNow() == 3 && Control<TSignalBar>("progbrWCDMA")->position() > 0 &&
                   Control<TSignalBar>("progbrCDMA")->position() > 0 && Control<QPushButton>("btnMainDataConnection")->isEnabled() &&
                   Control<QCheckBox>("cbxAutomaticMode")->isChecked();
        },
        60000));
    const auto connected = [this] { return session->MessageLine() == QStringLiteral("Connected."); };
    Control<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor(connected, 20000)) << session->MessageLine().toStdString();
    ASSERT_EQ(dialled(), std::vector<std::string>{"WCDMA"});

    // The UMTS side falls back to GPRS: a fresh automatic choice would now
    // take the EV-DO network.
    const QString fast = Control<QLabel>("lblUmts_network")->text();
    demo->wcdma().update([](modemsim::VendorState &s) { s.systemMode = 3; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control<QLabel>("lblUmts_network")->text() != fast; }, 10000));

    demo->emulator().losePort(modemsim::DemoModem::kWcdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker->Reconnect().Active(); }, 15000));
    demo->emulator().restorePort(modemsim::DemoModem::kWcdmaModemPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialled().size() >= 2; }, 15000));
    EXPECT_EQ(dialled()[1], "WCDMA");
    ASSERT_TRUE(QTest::qWaitFor(connected, 30000)) << session->MessageLine().toStdString();
    for (const std::string &entry : dialled())
        EXPECT_EQ(entry, "WCDMA");
    EXPECT_TRUE(Control<QRadioButton>("rbtWCDMA")->isChecked());
}

}  // namespace
