#include "HeadlessProgram.h"

#include "DebugOutput.h"
#include "ModemSession.h"
#include "QtText.h"
#include "TerminationSignals.h"

#include <QCoreApplication>

#include <string>

namespace tessaro {

namespace {

// What the window shows goes where a person without it can read it.
void ShowWithoutAWindow(TModemSession &session, QObject &context)
{
    // The session has written each box's text to the debug output already.
    QObject::connect(&session, &TModemSession::messageBox, &context,
                     [&session](const QString &text, TModemSession::BoxKind, bool) { session.ShowNotice(text); });
    QObject::connect(&session, &TModemSession::balloon, &context, [](const QString &text, const QString &title) {
        DebugOutput("Connection Manager : balloon: " + title.toStdString() + ": " + text.toStdString());
    });
    QObject::connect(&session, &TModemSession::soundWanted, &context,
                     [] { DebugOutput("Connection Manager : message sound"); });
    QObject::connect(&session, &TModemSession::settingsWanted, &context,
                     [] { DebugOutput("Connection Manager : manual mode chosen at the first run"); });
}

}  // namespace

int RunHeadless(TModemSession &session, const std::function<void()> &beforeShutdown)
{
    session.SetPromptsAwaitAnswers(true);
    QObject context;
    ShowWithoutAWindow(session, context);

    // As the window's Exit: a running fetch stops, the close-time values are
    // saved, the loop ends; the hang-up comes with Shutdown.
    bool closing = false;
    const auto close = [&session, &closing] {
        if (closing)
            return;
        closing = true;
        session.AbortFetch();
        session.SaveOnClose();
        QCoreApplication::quit();
    };
    TTerminationSignals terminationSignals([&close](int signal) {
        DebugOutput("TessaroNet: signal " + std::to_string(signal) + ", closing");
        close();
    });
    QObject::connect(&session, &TModemSession::closeRequested, &context, close);

    session.Start();
    // A close during the start came before the loop, when quit() does nothing.
    const int result = closing ? 0 : QCoreApplication::exec();
    beforeShutdown();
    session.Shutdown();
    return result;
}

QString AlreadyRunningText(TRunningWay running, bool startingHeadless)
{
    if (running == TRunningWay::WithWindow)
        return QExtraText("TN_INSTANCE_RUNS_WITH_WINDOW",
                          "TessaroNet already runs with its window; close it before starting TessaroNet headless.");
    if (startingHeadless)
        return QExtraText("TN_INSTANCE_RUNS_HEADLESS", "TessaroNet already runs without a window (headless).");
    return QExtraText("TN_INSTANCE_RUNS_HEADLESS_NO_WINDOW",
                      "TessaroNet already runs without a window (headless); the \"tessaro\" command reaches it. "
                      "To start it with its window, stop it first with \"systemctl --user stop "
                      "tessaronet-headless\" (or end its process).");
}

}  // namespace tessaro
