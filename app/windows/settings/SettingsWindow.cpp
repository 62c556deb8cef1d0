/*
 * Runs the settings window on top of the modem session. InstallSettingsWindow creates one shared
 * host, registers SettingLoad as the opener of the Settings window, and connects the session's
 * port-lost, waiting-ended and status-poll signals to the host. SettingLoad copies the session
 * configuration into the dialog, runs it modally, and on OK takes the result over and saves. While
 * the dialog runs, open_ lets ModemGone and the CDMA changes reach it. The waiting window is
 * created once and reused on later calls.
 */
#include "SettingsWindow.h"

#include "DebugOutput.h"
#include "ModalRunner.h"
#include "ModemSession.h"
#include "SettingsLogic.h"
#include "UMTSOperations.h"
#include "WaitingWindow.h"
#include "uSettingsViewDlg.h"

#include <memory>

namespace tessaro {

TSessionSettingsHost::TSessionSettingsHost(TWindowContext &context) : context_(context) {}

TSessionSettingsHost::~TSessionSettingsHost() = default;

TUMTSOperations *TSessionSettingsHost::UMTS()
{
    TUMTSOperations &operations = context_.session.Operations();
    // Gives null when the operations are not attached, so every caller has to check before use.
    return operations.Attached() ? &operations : nullptr;
}

TDM *TSessionSettingsHost::Store() { return context_.session.Store(); }

int TSessionSettingsHost::RunModal(QDialog &dialog) { return context_.modal.Run(dialog); }

void TSessionSettingsHost::ShowWaiting(const QString &text)
{
    // Modal over the settings window, so the user can close it to give up;
    // it returns once it is closed, by the user or by the controller.
    if (!waiting_)
        waiting_ = new TfWaitingProgressDlg(context_.parent);
    // exec blocks until the window closes; the shown flag is set before it and cleared by
    // CloseWaiting after it, whatever closed the window.
    waiting_->SetText(text);
    context_.session.SetWaitingShown(true);
    waiting_->exec();
    CloseWaiting();
}

void TSessionSettingsHost::CloseWaiting()
{
    // Closes only a visible window, so a second call, for example from waitingEnded after exec
    // returned, only clears the flag.
    if (waiting_ && waiting_->isVisible())
        waiting_->close();
    context_.session.SetWaitingShown(false);
}

void TSessionSettingsHost::RaiseWaiting()
{
    if (!waiting_ || !waiting_->isVisible())
        return;
    waiting_->raise();
    waiting_->activateWindow();
}

void TSessionSettingsHost::CDMAProfilesChanged() { TakeCDMAProfiles(); }

void TSessionSettingsHost::ConnectionTypeConfirmed(int type)
{
    // The type is narrowed to eight bits, so a value outside 0..255 wraps.
    context_.session.Config().UMTS.ConnectionType = static_cast<std::uint8_t>(type);
}

void TSessionSettingsHost::ApplyWindowOptions(bool trayEnable, bool windowsStartup, int language)
{
    TModemSession &session = context_.session;
    TConfigInfo_Type &config = session.Config();
    config.WindowsStartup = windowsStartup;
    config.Language = language;
    session.SetTrayEnable(trayEnable);
    session.SetStartWithDesktop(windowsStartup);
    // Kept at once: the start-up entry exists now, whatever the window's
    // OK or Cancel.
    session.SaveAndReloadConfiguration();
}

bool TSessionSettingsHost::CanChooseProvider() const
{
    return static_cast<bool>(context_.windows.chooseAccessPoint);
}

bool TSessionSettingsHost::ChooseProvider(QWidget *parent, TUMTSProfileEdits &edits)
{
    // Returns false without touching the edits when no chooser is registered or the user makes no
    // choice.
    if (!context_.windows.chooseAccessPoint)
        return false;
    // A chosen mobile-broadband plan fills the profile's access point and login.
    const std::optional<TAccessPointChoice> choice = context_.windows.chooseAccessPoint(parent);
    if (!choice)
        return false;
    // Only the access point and the login change; the profile's name and PDP type stay as typed.
    edits.apn = choice->apn;
    edits.userName = choice->userName;
    edits.password = choice->password;
    return true;
}

void TSessionSettingsHost::SettingLoad()
{
    TModemSession &session = context_.session;
    TfSettingsViewDlg dialog(*this, context_.parent);
    open_ = &dialog;
    const TConfigInfo_Type &config = session.Config();
    dialog.SetConfig(config);
    dialog.SetWindowOptions(config.TrayEnable, config.WindowsStartup, config.Language);
    const int result = RunModal(dialog);
    // Cleared before the early return, so port-lost and CDMA calls after the run cannot reach the
    // finished dialog.
    open_ = nullptr;
    if (result != QDialog::Accepted)
        return;
    // The configuration is saved on every OK, but the send-ok flag is cleared only when the
    // window's record changed.
    const bool changed = TakeOverSettings(session.Config(), dialog.Config());
    session.SaveAndReloadConfiguration();
    if (changed) {
        session.Operations().ClearSendOk();
    }
}

void TSessionSettingsHost::ModemGone()
{
    if (open_)
        open_->ModemGone();
}

void TSessionSettingsHost::TakeCDMAProfiles()
{
    if (!open_)
        return;
    // Only the CDMA part is copied and saved while the window is open; the rest waits for OK.
    context_.session.Config().CDMA = open_->Config().CDMA;
    context_.session.SaveAndReloadConfiguration();
}

void InstallSettingsWindow(TWindowContext &context)
{
    // The lambdas hold copies of the shared pointer, so the host lives as long as any registration
    // or connection that refers to it.
    auto host = std::make_shared<TSessionSettingsHost>(context);
    TModemSession &session = context.session;
    context.windows.Register(TWindowKind::Settings, [host](const QString &) { host->SettingLoad(); });
    // The connections end when the owner is destroyed; with no parent window, the session itself
    // is the owner.
    QObject *owner = context.parent ? static_cast<QObject *>(context.parent) : &session;
    QObject::connect(&session, &TModemSession::umtsPortLost, owner, [host] { host->ModemGone(); });
    // The controller ended the network operation the waiting window shows.
    QObject::connect(&session, &TModemSession::waitingEnded, owner, [host] { host->CloseWaiting(); });
    QObject::connect(&session, &TModemSession::statusPolled, owner, [host] { host->RaiseWaiting(); });
}

}  // namespace tessaro
