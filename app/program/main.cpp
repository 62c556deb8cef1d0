// TessaroNet: the program entry. One instance per user, with its window or
// headless; options for the data directory and the demo modem. The modem
// session under the main window and the secondary windows, or alone.

#include "AppPaths.h"
#include "BusService.h"
#include "ConMain.h"
#include "ConfigFile.h"
#include "DebugOutput.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "HeadlessProgram.h"
#include "ModalRunner.h"
#include "ModemSession.h"
#include "ProgramOptions.h"
#include "QtText.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "ULanguageManager.h"
#include "Version.h"
#include "WindowDirectory.h"
#include "WindowsWiring.h"
#include "uDrvComm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tessaro;

namespace {

bool AskedFor(int argc, char **argv, const char *option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// True when no modem's diagnostic interface is plugged in.
bool NoModemPresent()
{
    if (std::getenv("TESSARO_DEVICE_TABLE"))
        return false;
    const auto source = makeDeviceInstanceSource();
    return candidatePorts(source->instances()).count == 0;
}

// Saves a picture of the window once both radios show service (or after a
// while), then closes it.
void ScheduleScreenshot(TModemSession &session, TfConMain &window, const QString &file)
{
    auto *poll = new QTimer(&window);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, &window, [&session, &window, poll, clock, file] {
        const bool ready = session.UMTSControllerState() == 3 && session.CDMAControllerState() == 3 &&
                           session.UMTSBars() >= 3 && session.CDMABars() >= 3 && session.BatteryPicture() == 3;
        if (!ready && clock->elapsed() < 30000)
            return;
        poll->stop();
        delete clock;
        // Let the last texts settle before the picture is taken.
        QTimer::singleShot(1200, &window, [&window, file] {
            if (!window.grab().save(file))
                WarningOutput("TessaroNet: cannot write " + file.toStdString());
            window.close();
        });
    });
    poll->start(200);
}

// Tells why this start ends: on standard error, and in a box for a start
// with a window.
void TellAlreadyRunning(TRunningWay running, bool startingHeadless)
{
    // The user's language, as far as the default Config.ini names one.
    TConfigInfo_Type config;
    LoadConfiguration(ConfigFilePath(), config);
    SwitchLanguage(config.Language);
    const QString text = AlreadyRunningText(running, startingHeadless);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (!startingHeadless)
        QMessageBox::information(nullptr, QStringLiteral("TessaroNet"), text);
}

// Without a window the bus is the only way to answer the program or to learn
// what it does: a headless start that cannot serve it ends.
void TellHeadlessNeedsBus()
{
    TConfigInfo_Type config;
    LoadConfiguration(ConfigFilePath(), config);
    SwitchLanguage(config.Language);
    const QString text = QExtraText("TN_HEADLESS_NO_BUS",
                                    "TessaroNet cannot run without a window here: the user's session bus cannot be "
                                    "reached, or another program holds its name, so nothing could answer it.");
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The session under its main window and the secondary windows.
int RunWithWindow(TModemSession &session, const TStartOptions &options, TSingleInstance &instance,
                  const QString &screenshot, const std::function<void()> &beforeShutdown)
{
    int result = 0;
    TModalRunner modal;
    TWindowDirectory windows;
    TfConMain window(session, windows, modal, options);
    TWindowContext context{session, windows, modal, &window};
    InstallSecondaryWindows(context);
    instance.SetShowHandler([&session] { session.Send(UM_SHOW_MAIN_WINDOW, 0, 0); });
    CloseOnTerminationSignals(window);
    // A close while the window is still being shown (a signal during the
    // first show) comes before the loop runs, when quit() does nothing.
    bool closedBeforeLoop = false;
    bool looping = false;
    QObject::connect(&window, &TfConMain::closed, qApp, [&] {
        if (looping)
            QCoreApplication::quit();
        else
            closedBeforeLoop = true;
    });
    window.show();
    if (!screenshot.isEmpty())
        ScheduleScreenshot(session, window, screenshot);
    if (!closedBeforeLoop) {
        looping = true;
        result = QApplication::exec();
    }
    instance.SetShowHandler({});
    beforeShutdown();
    session.Shutdown();
    return result;
}

}  // namespace

int main(int argc, char **argv)
{
    if (AskedFor(argc, argv, "--version")) {
        std::printf("TessaroNet Version %s\n", TESSARONET_VERSION);
        return 0;
    }
    // Before anything that may want to say something.
    SetDebugOutputEnabled(DebugRequestedByEnvironment() || AskedFor(argc, argv, "--debug"));
    InstallQtMessageFilter();

    // Without a window no display is needed: Qt Core's application alone.
    const bool headless = AskedFor(argc, argv, "--headless");
    const std::unique_ptr<QCoreApplication> app =
        headless ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro Network"));
    // No display name: the desktop would add it to every window title.
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARONET_VERSION));
    if (!headless)
        QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    const TProgramOptions opt = AddProgramOptions(parser);
    parser.process(*app);

    // The instance is taken before anything else touches the modem or the
    // data directory. A window started while one runs brings that one's
    // window forward; a headless start only asks which way it runs.
    TSingleInstance instance;
    instance.SetHeadless(headless);
    switch (instance.Take(TSingleInstance::ServerName(), 10000,
                          headless ? TSingleInstance::TAsk::WhichWay : TSingleInstance::TAsk::ShowWindow)) {
    case TSingleInstance::TStart::First: break;
    case TSingleInstance::TStart::Activated:
        DebugOutput("TessaroNet: already running; its window was brought forward");
        return 0;
    case TSingleInstance::TStart::RunsHeadless:
        TellAlreadyRunning(TRunningWay::Headless, headless);
        return 1;
    case TSingleInstance::TStart::RunsWithWindow:
        TellAlreadyRunning(TRunningWay::WithWindow, headless);
        return 1;
    case TSingleInstance::TStart::Unreachable:
        WarningOutput("TessaroNet: already running, but it did not answer");
        return headless ? 1 : 0;
    }

    // Demo: asked for, or no modem plugged in.
    const bool demoAsked = parser.isSet(opt.demo) || parser.isSet(opt.demoPin) || parser.isSet(opt.demoRefuse);
    const bool demoAutomatic = !demoAsked && !parser.isSet(opt.noDemo) && NoModemPresent();
    std::unique_ptr<modemsim::DemoModem> demoModem;
    std::unique_ptr<QTemporaryDir> demoData;
    TSessionOptions sessionOptions;
    TStartOptions options;
    if (demoAsked || demoAutomatic) {
        modemsim::DemoOptions demoOptions;
        demoOptions.simAsksForPin = parser.isSet(opt.demoPin);
        demoOptions.refuseDials = parser.isSet(opt.demoRefuse);
        demoOptions.sampleMessages = true;
        demoModem = std::make_unique<modemsim::DemoModem>(demoOptions);
        demoModem->applyEnvironment();
        options.demoNote = DemoNote(demoAutomatic, demoOptions.simAsksForPin);
        options.demoNoteText = [demoAutomatic, pin = demoOptions.simAsksForPin] { return DemoNote(demoAutomatic, pin); };
        // The demo's calls never reach pppd: no root rights or kernel PPP needed.
        sessionOptions.dialupService = [] { return CreateDemoDialupService(); };
        DebugOutput("TessaroNet: " + options.demoNote.toStdString());
        if (!parser.isSet(opt.dataDir)) {
            // The demo leaves the user's own settings alone.
            demoData = std::make_unique<QTemporaryDir>();
            SetDataDirectoryOverride(demoData->path().toStdString());
        }
    }
    if (parser.isSet(opt.dataDir))
        SetDataDirectoryOverride(QDir(parser.value(opt.dataDir)).absolutePath().toStdString());

    int result = 0;
    {
        TModemSession session(sessionOptions);
        // The session on the user's session bus, for tessaro and scripts; the
        // program runs on without it when there is no bus or the name is taken.
        TBusService bus(session, {.headless = headless, .demo = demoModem != nullptr});
        if (!bus.Register(QDBusConnection::sessionBus()) && headless) {
            TellHeadlessNeedsBus();
            return 1;
        }
        const auto beforeShutdown = [&bus] { bus.Unregister(); };
        result = headless ? RunHeadless(session, beforeShutdown)
                          : RunWithWindow(session, options, instance, parser.value(opt.screenshot), beforeShutdown);
    }
    demoModem.reset();
    return result;
}
