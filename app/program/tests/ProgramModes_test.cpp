// The program's runs as a person meets them, in-process with its windows
// offscreen: a start without a modem waits and offers the demo, "Try the
// demo" goes on with the demo modem, and a modem plugged in during the demo
// is announced and taken with "Use the modem".

#include "ConMain.h"
#include "DemoModem.h"
#include "ModemWatch.h"
#include "ProgramRun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tessaro;

namespace {

// The window's exact message line while no modem is listed. The steps compare for equality, so any
// wording change in the program must be made here too.
const QString kNoModemText = QStringLiteral(
    "No modem found. Check that it is plugged in, that the udev rule 90-tessaronet.rules is installed, and that "
    "your account is in the group dialout (sudo adduser \"$USER\" dialout, then log in again). The modem is taken "
    "as soon as it appears.");

// Steps taken inside the program's event loop, each once its condition
// holds; the window is closed when a step does not come in time.
class Script : public QObject {
public:
    // what names the step in a timeout message, ready is polled on each tick, and act runs once,
    // right after ready first returns true.
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // The timer starts at once, but it fires only inside an event loop, so the steps begin when
    // RunProgram runs its loop.
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps))
    {
        connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
        // The 50 ms period is also written into the timeout arithmetic in Tick.
        tick_.start(50);
    }
    // An empty step list counts as finished from the start.
    bool Finished() const { return next_ == steps_.size(); }
    std::string Failure() const { return failure_; }

private:
    // Only the current step is polled, so the steps run strictly in order, each at most once.
    void Tick()
    {
        if (Finished())
            return;
        Step &step = steps_[next_];
        if (step.ready()) {
            step.act();
            ++next_;
            // Resetting the tick count gives every step its own 60 seconds.
            since_ = 0;
            return;
        }
        // since_ counts ticks of 50 ms. At tick 1201, 1201 × 50 = 60050 exceeds 60000, so a step
        // fails after just over a minute of waiting.
        if (++since_ * 50 > 60000) {
            failure_ = "timed out: " + step.what;
            // Stopping the timer ensures no later step acts after a failure.
            tick_.stop();
            // Closes each active modal widget until none is left, then asks the visible main
            // window to exit, so RunProgram returns and the test can report the failure.
            while (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            if (TfConMain *window = Window())
                window->Exit();
        }
    }

public:
    // Returns the first visible TfConMain among the top-level widgets, or null when none is
    // visible. Steps therefore test it before using it.
    static TfConMain *Window()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TfConMain *>(w); window && window->isVisible())
                return window;
        return nullptr;
    }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int since_ = 0;
    std::string failure_;
    QTimer tick_;
};

// Null when no window is visible or it has no child of that object name and type.
template <class T = QWidget>
T *Control(const char *name)
{
    TfConMain *window = Script::Window();
    return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
}

// isVisibleTo judges visibility relative to the main window, so a hidden control inside the
// visible window reads as not shown.
bool Shown(const char *name)
{
    QWidget *control = Control(name);
    return control && control->isVisibleTo(Script::Window());
}

// Returns an empty string for a missing label, so text comparisons simply fail rather than
// dereference null.
QString Text(const char *name)
{
    auto *label = Control<QLabel>(name);
    return label ? label->text() : QString();
}

// Each test gets a temporary home with a data directory, an empty device directory and an empty
// device table. Environment variables point the program's device lookup at them.
class ProgramModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        dataDir = home.filePath(QStringLiteral("data"));
        devices = home.filePath(QStringLiteral("devices"));
        table = home.filePath(QStringLiteral("devices.tsv"));
        QDir().mkpath(dataDir);
        QDir().mkpath(devices);
        QFile config(QDir(dataDir).filePath(QStringLiteral("Config.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // English, and past the first run (no connection wizard).
        config.write("[Language]\nLanguage=1\n[Setting]\nInitialization=1\n");
        config.close();
        QFile empty(table);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        // No modem: the device list is an empty table, the ports would be in
        // `devices`.
        ::setenv("HELM_DEVICE_DIR", devices.toLocal8Bit().constData(), 1);
        ::setenv("TESSARO_DEVICE_TABLE", table.toLocal8Bit().constData(), 1);
        setup.dataDir = dataDir;
        setup.useSessionBus = false;
        setup.messageBoxes = false;
        setup.session.suspendHandling = false;
        // The program sees a plugged-in modem only after PlugIn has set the fixture's flag.
        setup.modemPlugged = [this] { return plugged; };
    }

    void TearDown() override
    {
        modem.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
    }

    // The modem is plugged in: its ports, then udev's list.
    void PlugIn()
    {
        modemsim::DemoOptions options;
        options.deviceDir = devices.toStdString();
        modem = std::make_unique<modemsim::DemoModem>(options);
        // QFile::copy does not overwrite an existing file, so the empty table is removed first.
        QFile::remove(table);
        QFile::copy(QString::fromStdString(modem->deviceTablePath()), table);
        // The flag is set last, after the ports and the table exist, so whoever sees it true also
        // finds both.
        plugged = true;
    }

    QTemporaryDir home;
    QString dataDir, devices, table;
    TProgramSetup setup;
    std::unique_ptr<modemsim::DemoModem> modem;
    bool plugged = false;
};

}  // namespace

TEST_F(ProgramModes, WithoutAModemTheWindowOffersTheDemoAndADemoOffersTheModemPluggedInDuringIt)
{
    TfConMain *demo = nullptr;
    QString demoDevices;
    Script script({
        {"the window waits for a modem and offers the demo",
         [] { return Script::Window() && Text("messageLine") == kNoModemText && Shown("btnTryDemo"); },
         [&] {
             EXPECT_FALSE(Shown("demoBadge"));
             EXPECT_FALSE(Shown("btnUseModem"));
             auto *tryDemo = Control<QPushButton>("btnTryDemo");
             EXPECT_EQ(tryDemo->accessibleName(), QStringLiteral("Try the demo"));
             EXPECT_FALSE(tryDemo->accessibleDescription().isEmpty());
             tryDemo->click();
         }},
        {"the demo's window shows the demo modem's radios",
         [&] {
             return Shown("demoBadge") && Text("lblUmts_network") == QLatin1String("HSDPA");
         },
         [&] {
             demo = Script::Window();
             // During the demo HELM_DEVICE_DIR names the demo modem's own directory, which must
             // differ from the fixture's.
             demoDevices = QString::fromLocal8Bit(std::getenv("HELM_DEVICE_DIR"));
             EXPECT_NE(demoDevices, devices);
             EXPECT_FALSE(Shown("btnTryDemo"));
             EXPECT_FALSE(Shown("btnUseModem"));
             PlugIn();
             auto *watch = demo->findChild<TModemWatch *>(QStringLiteral("modemWatch"));
             ASSERT_NE(watch, nullptr);
             // Check is called directly so the newly plugged modem is seen now, not at the watch's
             // own pace.
             watch->Check();
         }},
        {"the plugged-in modem is offered",
         [] { return Shown("btnUseModem") && Shown("lblModemOffer"); },
         [&] {
             EXPECT_EQ(Text("lblModemOffer"), QStringLiteral("A modem was plugged in. Switch to it to end the demo."));
             auto *use = Control<QPushButton>("btnUseModem");
             EXPECT_EQ(use->accessibleName(), QStringLiteral("Use the modem"));
             use->click();
         }},
        {"the modem's window shows its radios",
         [&] {
             return Script::Window() && !Shown("demoBadge") && Text("lblUmts_network") == QLatin1String("HSDPA");
         },
         [&] {
             // Switching to the real modem points HELM_DEVICE_DIR back at the fixture's device
             // directory.
             EXPECT_EQ(QString::fromLocal8Bit(std::getenv("HELM_DEVICE_DIR")), devices);
             EXPECT_FALSE(Shown("btnTryDemo"));
             EXPECT_FALSE(Shown("modemOfferBar"));
             EXPECT_NE(Text("messageLine"), kNoModemText);
             Script::Window()->Exit();
         }},
    });
    // RunProgram runs the event loop in which the script ticks. It returns once the last step's
    // Exit closes the window.
    EXPECT_EQ(RunProgram(setup), 0);
    EXPECT_TRUE(script.Finished()) << script.Failure();
    // After the run, no visible main window may remain.
    EXPECT_EQ(Script::Window(), nullptr) << "a window is left";
}

// A modem already plugged in when the demo starts must not be offered when the watch checks later.
TEST_F(ProgramModes, TheDemoAskedForAtStartOffersNoModemPluggedInBeforeIt)
{
    // Plugged in before the demo began: not news.
    PlugIn();
    setup.demo.run = true;
    Script script({
        {"the demo's window shows its radios",
         [] { return Shown("demoBadge") && Text("lblUmts_network") == QLatin1String("HSDPA"); },
         [] {
             auto *watch = Script::Window()->findChild<TModemWatch *>(QStringLiteral("modemWatch"));
             ASSERT_NE(watch, nullptr);
             watch->Check();
         }},
        {"a while later", [] { return true; },
         [] {
             // Waits 300 ms inside the step, giving any wrongly raised offer time to appear before
             // the check.
             QTest::qWait(300);
             EXPECT_FALSE(Shown("modemOfferBar"));
             Script::Window()->Exit();
         }},
    });
    EXPECT_EQ(RunProgram(setup), 0);
    EXPECT_TRUE(script.Finished()) << script.Failure();
}
