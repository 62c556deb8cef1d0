#include "ProgramRun.h"

#include "AppPaths.h"
#include "BusService.h"
#include "ConMain.h"
#include "ConfigFile.h"
#include "DebugOutput.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "HeadlessProgram.h"
#include "ModalRunner.h"
#include "ModemWatch.h"
#include "ProgramOptions.h"
#include "QtText.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "ULanguageManager.h"
#include "WindowDirectory.h"
#include "WindowsWiring.h"
#include "uDrvComm.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QPoint>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tessaro {

namespace {

// How a run ended: the program closes, or goes on with the demo modem or
// with the real one.
enum class TRunEnd { Closed, DemoWanted, ModemWanted };

// The variables the demo modem sets, as the program found them at start: a
// run on the real modem gets them back.
class TModemEnvironment {
public:
    TModemEnvironment()
    {
        for (Variable &v : variables_)
            if (const char *value = std::getenv(v.name))
                v.value = value;
    }
    void Restore() const
    {
        for (const Variable &v : variables_) {
            if (v.value)
                ::setenv(v.name, v.value->c_str(), 1);
            else
                ::unsetenv(v.name);
        }
    }

private:
    struct Variable {
        const char *name;
        std::optional<std::string> value;
    };
    Variable variables_[2] = {{"HELM_DEVICE_DIR", {}}, {"TESSARO_DEVICE_TABLE", {}}};
};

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
int RunWithWindow(TModemSession &session, const TProgramSetup &setup, const TStartOptions &options,
                  std::optional<QPoint> &place, TRunEnd &end, const std::function<void()> &beforeShutdown)
{
    int result = 0;
    TModalRunner modal;
    TWindowDirectory windows;
    TfConMain window(session, windows, modal, options);
    TWindowContext context{session, windows, modal, &window};
    InstallSecondaryWindows(context);
    if (setup.instance)
        setup.instance->SetShowHandler([&session] { session.Send(UM_SHOW_MAIN_WINDOW, 0, 0); });
    CloseOnTerminationSignals(window);
    // During the demo a real modem plugged in is offered.
    if (!options.demoNote.isEmpty()) {
        auto *watch = new TModemWatch(setup.modemPlugged, &window);
        QObject::connect(watch, &TModemWatch::modemPlugged, &window, &TfConMain::OfferModem);
    }
    const auto switchTo = [&window, &end](TRunEnd next) {
        end = next;
        window.Exit();
    };
    QObject::connect(&window, &TfConMain::demoWanted, &window, [&switchTo] { switchTo(TRunEnd::DemoWanted); });
    QObject::connect(&window, &TfConMain::modemWanted, &window, [&switchTo] { switchTo(TRunEnd::ModemWanted); });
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
    if (place)
        window.move(*place);
    window.show();
    if (!setup.screenshot.isEmpty())
        ScheduleScreenshot(session, window, setup.screenshot);
    if (!closedBeforeLoop) {
        looping = true;
        result = QApplication::exec();
    }
    place = window.pos();
    if (setup.instance)
        setup.instance->SetShowHandler({});
    beforeShutdown();
    session.Shutdown();
    return result;
}

// The session headless: a real modem plugged in during a demo only goes to
// the journal.
int RunWithoutWindow(TModemSession &session, const TProgramSetup &setup, bool demo,
                     const std::function<void()> &beforeShutdown)
{
    std::unique_ptr<TModemWatch> watch;
    if (demo) {
        watch = std::make_unique<TModemWatch>(setup.modemPlugged);
        QObject::connect(watch.get(), &TModemWatch::modemPlugged, watch.get(), [] {
            WarningOutput("TessaroNet: a modem was plugged in; the demo goes on. Start TessaroNet without a demo "
                          "option to use the modem.");
        });
    }
    return RunHeadless(session, beforeShutdown);
}

// One run on the demo modem or the real one.
int RunOnce(const TProgramSetup &setup, const TDemoChoice &demo, const TModemEnvironment &environment,
            std::optional<QPoint> &place, TRunEnd &end)
{
    end = TRunEnd::Closed;
    std::unique_ptr<modemsim::DemoModem> demoModem;
    std::unique_ptr<QTemporaryDir> demoData;
    TSessionOptions sessionOptions = setup.session;
    TStartOptions options;
    options.messageBoxes = setup.messageBoxes;
    environment.Restore();
    if (demo.run) {
        modemsim::DemoOptions demoOptions;
        demoOptions.simAsksForPin = demo.simAsksForPin;
        demoOptions.refuseDials = demo.refuseDials;
        demoOptions.sampleMessages = true;
        demoModem = std::make_unique<modemsim::DemoModem>(demoOptions);
        demoModem->applyEnvironment();
        options.demoNote = DemoNote(demo.automatic, demoOptions.simAsksForPin);
        options.demoNoteText = [automatic = demo.automatic, pin = demoOptions.simAsksForPin] {
            return DemoNote(automatic, pin);
        };
        // The demo's calls never reach pppd: no root rights or kernel PPP needed.
        sessionOptions.dialupService = [] { return CreateDemoDialupService(); };
        DebugOutput("TessaroNet: " + options.demoNote.toStdString());
        // The demo leaves the user's own settings alone.
        if (setup.dataDir.isEmpty())
            demoData = std::make_unique<QTemporaryDir>();
    } else {
        // The window offers the demo while no modem is plugged in.
        options.demoAvailable = !setup.headless;
    }
    SetDataDirectoryOverride(!setup.dataDir.isEmpty() ? QDir(setup.dataDir).absolutePath().toStdString()
                             : demoData                ? demoData->path().toStdString()
                                                       : std::string());

    int result = 0;
    {
        TModemSession session(sessionOptions);
        // The session on the user's session bus, for tessaro and scripts; the
        // program runs on without it when there is no bus or the name is taken.
        TBusService bus(session, {.headless = setup.headless, .demo = demoModem != nullptr});
        const bool onBus = setup.useSessionBus && bus.Register(QDBusConnection::sessionBus());
        if (!onBus && setup.headless) {
            TellHeadlessNeedsBus();
            return 1;
        }
        const auto beforeShutdown = [&bus] { bus.Unregister(); };
        result = setup.headless ? RunWithoutWindow(session, setup, demo.run, beforeShutdown)
                                : RunWithWindow(session, setup, options, place, end, beforeShutdown);
    }
    demoModem.reset();
    return result;
}

}  // namespace

bool ModemListed() { return candidatePorts(makeDeviceInstanceSource()->instances()).count > 0; }

int RunProgram(const TProgramSetup &setup)
{
    const TModemEnvironment environment;
    std::optional<QPoint> place;
    TDemoChoice demo = setup.demo;
    for (;;) {
        TRunEnd end = TRunEnd::Closed;
        const int result = RunOnce(setup, demo, environment, place, end);
        switch (end) {
        case TRunEnd::Closed: return result;
        case TRunEnd::DemoWanted:
            DebugOutput("TessaroNet: the demo was asked for in the window");
            demo = TDemoChoice{.run = true};
            break;
        case TRunEnd::ModemWanted:
            DebugOutput("TessaroNet: leaving the demo for the modem");
            demo = TDemoChoice{};
            break;
        }
    }
}

}  // namespace tessaro
