// TessaroNet: the program entry. One instance per user; options for the data
// directory and the demo modem. The modem session under the main window and
// the secondary windows.

#include "AppPaths.h"
#include "BusService.h"
#include "ConMain.h"
#include "DebugOutput.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "ModalRunner.h"
#include "ModemSession.h"
#include "ProgramOptions.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "Version.h"
#include "WindowDirectory.h"
#include "WindowsWiring.h"
#include "uDrvComm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro Network"));
    // No display name: the desktop would add it to every window title.
    QApplication::setApplicationVersion(QStringLiteral(TESSARONET_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    const TProgramOptions opt = AddProgramOptions(parser);
    parser.process(app);

    // The instance is taken before anything else touches the modem or the
    // data directory.
    TSingleInstance instance;
    switch (instance.Take()) {
    case TSingleInstance::TStart::First: break;
    case TSingleInstance::TStart::Activated:
        DebugOutput("TessaroNet: already running; its window was brought forward");
        return 0;
    case TSingleInstance::TStart::Unreachable:
        WarningOutput("TessaroNet: already running, but it did not answer");
        return 0;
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
        TBusService bus(session, {.headless = false, .demo = demoModem != nullptr});
        bus.Register(QDBusConnection::sessionBus());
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
        QObject::connect(&window, &TfConMain::closed, &app, [&] {
            if (looping)
                QCoreApplication::quit();
            else
                closedBeforeLoop = true;
        });
        window.show();
        if (parser.isSet(opt.screenshot))
            ScheduleScreenshot(session, window, parser.value(opt.screenshot));
        if (!closedBeforeLoop) {
            looping = true;
            result = app.exec();
        }
        instance.SetShowHandler({});
        bus.Unregister();
        session.Shutdown();
    }
    demoModem.reset();
    return result;
}
