// TessaroNet: the program entry. One instance per user, with its window or
// headless; options for the data directory and the demo modem. The modem
// session under the main window and the secondary windows, or alone.

#include "ConfigFile.h"
#include "DebugOutput.h"
#include "HeadlessProgram.h"
#include "ProgramOptions.h"
#include "ProgramRun.h"
#include "SingleInstance.h"
#include "ULanguageManager.h"
#include "Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>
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

    // The demo runs only when asked for: by a demo option, or, for a start
    // that wants it (scripts/run), when no modem is plugged in.
    TProgramSetup setup;
    setup.headless = headless;
    setup.instance = &instance;
    setup.dataDir = parser.isSet(opt.dataDir) ? parser.value(opt.dataDir) : QString();
    setup.screenshot = parser.value(opt.screenshot);
    const bool demoAsked = parser.isSet(opt.demo) || parser.isSet(opt.demoPin) || parser.isSet(opt.demoRefuse);
    setup.demo.automatic =
        !demoAsked && parser.isSet(opt.demoWithoutModem) && !parser.isSet(opt.noDemo) && !ModemListed();
    setup.demo.run = demoAsked || setup.demo.automatic;
    setup.demo.simAsksForPin = parser.isSet(opt.demoPin);
    setup.demo.refuseDials = parser.isSet(opt.demoRefuse);
    return RunProgram(setup);
}
