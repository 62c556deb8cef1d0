#pragma once

// The settings window over the modem session: the Settings button's exchange
// (copy in, modal run, take over, save and load), the waiting window of the
// network operations, and the CDMA profile changes the open window reports.

#include "SettingsHost.h"
#include "WindowDirectory.h"

#include <QPointer>

namespace tessaro {

class TfSettingsViewDlg;
class TfWaitingProgressDlg;

// The session as the settings window's host.
class TSessionSettingsHost : public TSettingsHost {
public:
    explicit TSessionSettingsHost(TWindowContext &context);
    ~TSessionSettingsHost() override;

    TUMTSOperations *UMTS() override;
    TDM *Store() override;
    int RunModal(QDialog &dialog) override;
    void ShowWaiting(const QString &text) override;
    void CloseWaiting() override;
    // A status-poll tick: the waiting window, while it shows, comes to the
    // front, so that another window cannot hide what the modem is doing.
    void RaiseWaiting();
    void CDMAProfilesChanged() override;
    void ConnectionTypeConfirmed(int type) override;
    void ApplyWindowOptions(bool trayEnable, bool windowsStartup, int language) override;
    bool CanChooseProvider() const override;
    bool ChooseProvider(QWidget *parent, TUMTSProfileEdits &edits) override;

    // SettingLoad: runs the window and takes its result over.
    void SettingLoad();
    // The UMTS port went away while the window is open.
    void ModemGone();

private:
    // The open window's CDMA part, saved and loaded.
    void TakeCDMAProfiles();

    TWindowContext context_;
    QPointer<TfSettingsViewDlg> open_;
    QPointer<TfWaitingProgressDlg> waiting_;
};

void InstallSettingsWindow(TWindowContext &context);

}  // namespace tessaro
