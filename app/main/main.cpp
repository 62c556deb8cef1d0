// TessaroNet: the program entry. One instance per user; options for the data
// directory and the demo modem.

#include "AppPaths.h"
#include "ConMain.h"
#include "DebugOutput.h"
#include "DemoModem.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "WindowsWiring.h"
#include "StatusWidgets.h"
#include "Version.h"
#include "uDrvComm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tessaro;

namespace {

// This runs before QApplication exists, so --version prints without starting the GUI. Only the
// exact argument "--version" matches.
bool AskedForVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

// True when no modem's diagnostic interface is plugged in.
bool NoModemPresent()
{
    // When TESSARO_DEVICE_TABLE is set, a modem counts as present, so the automatic demo never
    // starts.
    if (std::getenv("TESSARO_DEVICE_TABLE"))
        return false;
    const auto source = makeDeviceInstanceSource();
    return candidatePorts(source->instances()).count == 0;
}

// Saves a picture of the window once both radios show service (or after a
// while), then closes it.
void ScheduleScreenshot(TfConMain &window, const QString &file)
{
    // The poll timer belongs to the window. The clock lives on the heap until the poll stops.
    auto *poll = new QTimer(&window);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, clock, file] {
        // Ready needs both controllers at state 3, both bars at 3 or more, and battery image 3
        // shown. After 30 seconds the picture is taken regardless.
        const bool ready = window.UMTSStateNow() == 3 && window.CDMAStateNow() == 3 &&
                           window.progbrWCDMA->position() >= 3 && window.progbrCDMA->position() >= 3 &&
                           window.imgBatLevel[3]->isVisible();
        if (!ready && clock->elapsed() < 30000)
            return;
        poll->stop();
        delete clock;
        // Let the last texts settle before the picture is taken.
        QTimer::singleShot(1200, &window, [&window, file] {
            if (!window.grab().save(file))
                DebugOutput("TessaroNet: cannot write " + file.toStdString());
            // Closing emits closed, which quits the event loop through the handler in main.
            window.close();
        });
    });
    poll->start(200);
}

}  // namespace

int main(int argc, char **argv)
{
    if (AskedForVersion(argc, argv)) {
        std::printf("TessaroNet Version %s\n", TESSARONET_VERSION);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro Network"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaro Network"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARONET_VERSION));
    // Closing the last window does not end the program by itself; the closed handler below decides
    // when to quit.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Connection manager for the dual-mode USB modem."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Keep Config.ini, RASBOOK and the database in <dir>."),
                                     QStringLiteral("dir"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Run against the built-in modem emulator."));
    const QCommandLineOption demoPin(QStringLiteral("demo-pin"),
                                     QStringLiteral("Demo whose SIM asks for PIN 1234."));
    const QCommandLineOption noDemo(QStringLiteral("no-demo"),
                                    QStringLiteral("Wait for the modem even when none is plugged in."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the version."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window to <file> once it shows "
                                                       "service, then exit."),
                                        QStringLiteral("file"));
    parser.addOptions({dataDir, demo, demoPin, noDemo, version, screenshot});
    // process() prints help for --help and exits on an unknown option, before the instance is
    // taken.
    parser.process(app);

    // The instance is taken before anything else touches the modem or the
    // data directory.
    TSingleInstance instance;
    // Only the First outcome continues; both other outcomes end the program with 0.
    switch (instance.Take()) {
    case TSingleInstance::TStart::First: break;
    case TSingleInstance::TStart::Activated:
        DebugOutput("TessaroNet: already running; its window was brought forward");
        return 0;
    case TSingleInstance::TStart::Unreachable:
        DebugOutput("TessaroNet: already running, but it did not answer");
        return 0;
    }

    // Demo: asked for, or no modem plugged in.
    const bool demoAsked = parser.isSet(demo) || parser.isSet(demoPin);
    // The automatic demo needs no demo option, no --no-demo and no modem found.
    const bool demoAutomatic = !demoAsked && !parser.isSet(noDemo) && NoModemPresent();
    std::unique_ptr<modemsim::DemoModem> demoModem;
    std::unique_ptr<QTemporaryDir> demoData;
    TStartOptions options;
    if (demoAsked || demoAutomatic) {
        modemsim::DemoOptions demoOptions;
        demoOptions.simAsksForPin = parser.isSet(demoPin);
        demoModem = std::make_unique<modemsim::DemoModem>(demoOptions);
        demoModem->applyEnvironment();
        options.demoNote = demoAutomatic
                               ? QStringLiteral("No modem was found: this is a demo with an emulated modem.")
                               : QStringLiteral("Demo: an emulated modem stands in for the real one.");
        if (demoOptions.simAsksForPin)
            options.demoNote += QStringLiteral(" The SIM's PIN is 1234.");
        DebugOutput("TessaroNet: " + options.demoNote.toStdString());
        // The temporary directory lives as long as demoData, that is until main returns.
        if (!parser.isSet(dataDir)) {
            // The demo leaves the user's own settings alone.
            demoData = std::make_unique<QTemporaryDir>();
            SetDataDirectoryOverride(demoData->path().toStdString());
        }
    }
    // An explicit --data-dir is made absolute and replaces the demo's temporary directory as well.
    if (parser.isSet(dataDir))
        SetDataDirectoryOverride(QDir(parser.value(dataDir)).absolutePath().toStdString());

    int result = 0;
    {
        // The window lives in this block, so it is destroyed before demoModem is reset.
        TfConMain window(options);
        InstallSecondaryWindows(window);
        // A later start posts UM_SHOW_MAIN_WINDOW to this window.
        instance.SetShowHandler([&window] { window.Send(UM_SHOW_MAIN_WINDOW, 0, 0); });
        CloseOnTerminationSignals(window);
        // A close while the window is still being shown (a signal during the
        // first show) comes before the loop runs, when quit() does nothing.
        bool closedBeforeLoop = false;
        bool looping = false;
        // quit() takes effect only once exec() runs. Before that the close is only recorded.
        QObject::connect(&window, &TfConMain::closed, &app, [&] {
            if (looping)
                QCoreApplication::quit();
            else
                closedBeforeLoop = true;
        });
        window.show();
        if (parser.isSet(screenshot))
            ScheduleScreenshot(window, parser.value(screenshot));
        // A close during the first show skips exec(), and the result stays 0.
        if (!closedBeforeLoop) {
            looping = true;
            result = app.exec();
        }
        // The handler captures the window by reference, so it is cleared before the window shuts
        // down and goes out of scope.
        instance.SetShowHandler({});
        window.Shutdown();
    }
    // The emulator is torn down only after the window is gone.
    demoModem.reset();
    return result;
}
