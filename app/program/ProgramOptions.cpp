/*
 * Registers the program's command-line options on a parser and hands the same option objects back,
 * so the caller can ask that parser which ones were given. Builds the demo's note from up to two
 * translatable sentences. Installs a process-wide handler that sends Qt's messages to the debug or
 * warning output by severity.
 */
#include "ProgramOptions.h"

#include "DebugOutput.h"
#include "QtText.h"

#include <QCommandLineParser>
#include <QStringList>

namespace tessaro {

TProgramOptions AddProgramOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Connection manager for the dual-mode USB modem.\n\n"
        "Environment:\n"
        "  TESSARO_DEBUG=1   the same as --debug\n"
        "  XDG_CONFIG_HOME   the per-user files are kept in $XDG_CONFIG_HOME/TessaroNet"));
    parser.addHelpOption();
    // Fields are filled in declaration order, so this list must follow the struct's member order;
    // options given a third argument take a value, the others are plain flags.
    TProgramOptions o{
        QCommandLineOption(QStringLiteral("data-dir"),
                           QStringLiteral("Keep Config.ini, RASBOOK and the database in <dir>."),
                           QStringLiteral("dir")),
        QCommandLineOption(QStringLiteral("demo"), QStringLiteral("Run against the built-in modem emulator.")),
        QCommandLineOption(QStringLiteral("demo-pin"), QStringLiteral("Demo whose SIM asks for PIN 1234.")),
        QCommandLineOption(QStringLiteral("demo-refuse"),
                           QStringLiteral("Demo whose modem refuses every dial (NO CARRIER).")),
        QCommandLineOption(QStringLiteral("demo-without-modem"),
                           QStringLiteral("Run the demo when no modem is plugged in at start (scripts/run does).")),
        QCommandLineOption(QStringLiteral("no-demo"),
                           QStringLiteral("Never run the demo: wait for the modem (the default; it overrides "
                                          "--demo-without-modem).")),
        QCommandLineOption(QStringLiteral("debug"),
                           QStringLiteral("Write the developers' debug lines to standard error "
                                          "(warnings and errors are always written).")),
        QCommandLineOption(QStringLiteral("version"), QStringLiteral("Print the version.")),
        QCommandLineOption(QStringLiteral("screenshot"),
                           QStringLiteral("Save a picture of the window to <file> once it shows "
                                          "service, then exit."),
                           QStringLiteral("file")),
        QCommandLineOption(QStringLiteral("headless"),
                           QStringLiteral("Run without a window (no display needed); the \"tessaro\" command "
                                          "and the session bus reach it.")),
    };
    // Every field has to be listed here as well, or the parser does not recognize that option on
    // the command line.
    parser.addOptions(
        {o.dataDir, o.demo, o.demoPin, o.demoRefuse, o.demoWithoutModem, o.noDemo, o.debug, o.version, o.screenshot, o.headless});
    return o;
}

QString DemoNote(bool automatic, bool simAsksForPin)
{
    // For example, an automatic demo whose SIM asks for a PIN gives the automatic sentence, a
    // space, then the PIN sentence.
    QString note = automatic ? QExtraText("TN_DEMO_NOTE_AUTOMATIC",
                                          "No modem was found: this is a demo with an emulated modem.")
                             : QExtraText("TN_DEMO_NOTE", "Demo: an emulated modem stands in for the real one.");
    if (simAsksForPin)
        note += QLatin1Char(' ') + QExtraText("TN_DEMO_NOTE_PIN", "The SIM's PIN is 1234.");
    return note;
}

namespace {

void FilterQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category becomes a prefix only when it is set and not "default": a message in category
    // "qt.qpa.xcb" comes out as "Qt: qt.qpa.xcb: " followed by the text.
    const std::string category = context.category && std::string_view(context.category) != "default"
                                     ? std::string(context.category) + ": "
                                     : std::string();
    // Qt's warnings are mostly about its own plugins (no audio device, a
    // platform without some feature) and mean nothing to a user; they go with
    // the debug lines. Critical messages always go out.
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
    case QtWarningMsg:
        DebugOutput("Qt: " + category + message.toStdString());
        break;
    case QtCriticalMsg:
        WarningOutput("Qt: " + category + message.toStdString());
        break;
    // A fatal message is still written before the process ends, so the reason reaches standard
    // error.
    case QtFatalMsg:
        WarningOutput("Qt: " + category + message.toStdString());
        std::abort();
    }
}

}  // namespace

// The handler replaces Qt's default for the whole process; messages raised before this call go to
// Qt's own output.
void InstallQtMessageFilter() { qInstallMessageHandler(FilterQtMessage); }

}  // namespace tessaro
