#include "SettingsWindow.h"

#include "ConMain.h"
#include "DebugOutput.h"
#include "SettingsLogic.h"
#include "UMTSOperations.h"
#include "uSettingsViewDlg.h"

#ifdef TESSARO_PROVIDER_CHOOSER
#include "WizardWindow.h"
#endif

namespace tessaro {

TMainWindowSettingsHost::TMainWindowSettingsHost(TfConMain &window) : window_(window) {}

TMainWindowSettingsHost::~TMainWindowSettingsHost() = default;

TUMTSOperations *TMainWindowSettingsHost::UMTS()
{
    TUMTSOperations &operations = window_.UMTSOperations();
    return operations.Attached() ? &operations : nullptr;
}

TDM *TMainWindowSettingsHost::Store() { return window_.Store(); }

int TMainWindowSettingsHost::RunModal(QDialog &dialog)
{
    return window_.runModal ? window_.runModal(dialog) : dialog.exec();
}

void TMainWindowSettingsHost::ShowWaiting(const QString &text)
{
    // Modal over the settings window, so the user can close it to give up;
    // it returns once it is closed, by the user or by the controller.
    window_.ShowWaiting(text, true);
    window_.CloseWaiting();
}

void TMainWindowSettingsHost::CloseWaiting() { window_.HandleMessage(UM_CLOSE_WAITING, 0, 0); }

void TMainWindowSettingsHost::CDMAProfilesChanged() { window_.HandleMessage(UM_CDMA_PROFILES_CHANGED, 0, 0); }

void TMainWindowSettingsHost::ConnectionTypeConfirmed(int type)
{
    window_.Config().UMTS.ConnectionType = static_cast<std::uint8_t>(type);
}

void TMainWindowSettingsHost::ApplyWindowOptions(bool trayEnable, bool windowsStartup, int language)
{
    TConfigInfo_Type &config = window_.Config();
    config.WindowsStartup = windowsStartup;
    config.Language = language;
    window_.ApplyTrayEnable(trayEnable);
    if (windowsStartup)
        window_.WindowsStartupOn();
    else
        window_.WindowsStartupOff();
    // Kept at once: the start-up entry exists now, whatever the window's
    // OK or Cancel.
    window_.SaveAndReloadConfiguration();
}

bool TMainWindowSettingsHost::ChooseProvider(QWidget *parent, TUMTSProfileEdits &edits)
{
    return chooseProvider && chooseProvider(parent, edits);
}

void TMainWindowSettingsHost::SettingLoad()
{
    TfSettingsViewDlg dialog(*this, &window_);
    open_ = &dialog;
    const TConfigInfo_Type &config = window_.Config();
    dialog.SetConfig(config);
    dialog.SetWindowOptions(config.TrayEnable, config.WindowsStartup, config.Language);
    const int result = RunModal(dialog);
    open_ = nullptr;
    if (result != QDialog::Accepted)
        return;
    const bool changed = TakeOverSettings(window_.Config(), dialog.Config());
    window_.SaveAndReloadConfiguration();
    if (changed) {
        window_.setEnabled(false);
        window_.UMTSOperations().ClearSendOk();
        window_.setEnabled(true);
    }
}

void TMainWindowSettingsHost::ModemGone()
{
    if (open_)
        open_->ModemGone();
}

void TMainWindowSettingsHost::TakeCDMAProfiles()
{
    if (!open_)
        return;
    window_.Config().CDMA = open_->Config().CDMA;
    window_.SaveAndReloadConfiguration();
}

void InstallSettingsWindow(TfConMain &window)
{
    auto host = std::make_shared<TMainWindowSettingsHost>(window);
    window.settingLoad = [host] { host->SettingLoad(); };
    window.cdmaProfilesChanged = [host] { host->TakeCDMAProfiles(); };
    window.closeMessagingWindows.push_back([host] { host->ModemGone(); });
#ifdef TESSARO_PROVIDER_CHOOSER
    // The Connection page's "Choose provider": a chosen mobile-broadband plan
    // fills the profile's access point and login.
    host->chooseProvider = [&window](QWidget *parent, TUMTSProfileEdits &edits) {
        const std::optional<TProviderChoice> choice = ChooseProvider(window, parent);
        if (!choice || choice->plan.cdma)
            return false;
        edits.apn = choice->plan.apn.toStdString();
        edits.userName = choice->plan.userName.toStdString();
        edits.password = choice->plan.password.toStdString();
        return true;
    };
#endif
}

}  // namespace tessaro
