#pragma once

// The settings window in the main window: the Settings button's exchange
// (copy in, modal run, take over, save and load) and the CDMA profile changes
// the open window reports.

#include "SettingsHost.h"

#include <QPointer>

#include <memory>

namespace tessaro {

class TfConMain;
class TfSettingsViewDlg;

// The main window as the settings window's host.
class TMainWindowSettingsHost : public TSettingsHost {
public:
    explicit TMainWindowSettingsHost(TfConMain &window);
    ~TMainWindowSettingsHost() override;

    TUMTSOperations *UMTS() override;
    TDM *Store() override;
    int RunModal(QDialog &dialog) override;
    void ShowWaiting(const QString &text) override;
    void CloseWaiting() override;
    void CDMAProfilesChanged() override;
    void ConnectionTypeConfirmed(int type) override;
    void ApplyWindowOptions(bool trayEnable, bool windowsStartup, int language) override;
    bool CanChooseProvider() const override { return static_cast<bool>(chooseProvider); }
    bool ChooseProvider(QWidget *parent, TUMTSProfileEdits &edits) override;

    // Set where the connection wizard's window is linked (see
    // InstallSettingsWindow); empty: the Connection page hides its button.
    std::function<bool(QWidget *parent, TUMTSProfileEdits &edits)> chooseProvider;

    // SettingLoad: runs the window and takes its result over.
    void SettingLoad();
    // UM_CDMA_PROFILES_CHANGED: the open window's CDMA part, saved and loaded.
    void TakeCDMAProfiles();
    // The UMTS port went away while the window is open.
    void ModemGone();

private:
    TfConMain &window_;
    QPointer<TfSettingsViewDlg> open_;
};

void InstallSettingsWindow(TfConMain &window);

}  // namespace tessaro
