#pragma once

// TfSettingsViewDlg, the settings window: SMS switches and the service
// centre, connection type and network selection, the UMTS connection
// profiles (in the store), the CDMA dial profiles (in the configuration) and
// the SIM PIN with the window options. It edits a copy of the configuration
// record that the main window takes back on OK, and drives UMTS operations
// through the controller's queue; their results arrive in OnSetMessage.
//
// The pages are small widgets that hold their controls; the rules live in
// SettingsLogic. Control names are those of the window description.

#include "ConfigInfo.h"
#include "SettingsLogic.h"
#include "SettingsPages.h"

#include <QDialog>
#include <QTimer>

#include <any>

#include <cstdint>
#include <memory>
#include <string>

class QPushButton;
class QTabWidget;

namespace tessaro {

class OperatorNameTable;
class TSettingsHost;
class TSettingsResultTarget;

class TfSettingsViewDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfSettingsViewDlg(TSettingsHost &host, QWidget *parent = nullptr);
    ~TfSettingsViewDlg() override;

    // Before showing: the record copy and the window options.
    void SetConfig(const TConfigInfo_Type &config) { config_ = config; }
    const TConfigInfo_Type &Config() const { return config_; }
    void SetWindowOptions(bool trayEnable, bool windowsStartup, int language);

    // UM_UMTS_RESULT from the UMTS controller.
    void OnSetMessage(std::intptr_t code, std::intptr_t value);
    // The modem's UMTS port went away: no result of a running operation is
    // to be waited for, so nothing stays disabled.
    void ModemGone();

    // The network list as shown.
    const TPLMNList &NetworkList() const { return *plmnList_; }
    const TUMTSProfileBook &UMTSProfiles() const { return umtsProfiles_; }

    QTabWidget *pgCtrlUMTSAndCDMA, *PageControl2;
    TGeneralPage *general;
    TNetworkPage *network;
    TConnectionPage *connection;
    TCDMAPage *cdma;
    TToolPage *tool;
    QPushButton *OKBtn, *CancelBtn, *Button6;
    QTimer Timer1;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    void ApplyLook();
    void ConnectHandlers();
    void ApplyCaptions();
    void FormShow();
    void Unregister();

    // Message boxes (caption "Connection Manager").
    void StopBox(const QString &text);
    void InfoBox(const QString &text);
    void PlainBox(const QString &text);
    // False when there is no UMTS controller to take it.
    bool Queue(std::uint16_t code, std::any data = {});
    void SetBusy(bool busy);  // pgCtrlUMTSAndCDMA disabled while the modem works

    // General page.
    void CenterEdited(const QString &text);
    void Button10Click();
    // Network page.
    void AutoSelected();
    void ManualSelected();
    void btnConnectionTypeSelectClick();
    void btnNetworkSearchClick();
    void NetworkRowClicked();
    void btnNetworkSelectionSaveClick();
    void ClearNetworkList();
    // Connection page.
    void LoadUMTSProfiles();
    void ShowUMTSProfile(int position);
    TUMTSProfileEdits UMTSEdits() const;
    void LeaveUMTSNewMode();
    void ConnListClick();
    void btnChooseProviderClick();
    void btnCreateProfileClick();
    void btnSaveProfileClick();
    void btnDeleteProfileClick();
    void btnUMTSDefaultProfileSaveClick();
    void WriteUMTSProfiles();
    void StoreUMTSProfiles(TDM &store);
    void FillUMTSLists(int selected);
    // CDMA page.
    void LoadCDMAProfiles();
    void ShowCDMAProfile(int position);
    void LeaveCDMANewMode();
    void lstCDMAProfileListClick();
    void btnCDMANewProfileClick();
    void btnCDMAUpdateProfileClick();
    void btnCDMADeleteProfileClick();
    void btnCDMADefaultProfileSaveClick();
    void FillCDMALists(int selected);
    void CDMAPageEntered();
    // Tool page.
    void chbNewPinInsertCheckUClick(bool checked);
    void ApplyNewPinControls();
    void btnNewPinSaveUClick();
    void cbxPinEnableUClick(bool checked);
    void SetPinEnableQuietly(bool checked);
    void btntoolSaveClick();
    bool AskPIN(std::string &pin);
    // Read back into the record (also on OK).
    void Button6Click();
    void ReadBackSwitches();

    TSettingsHost &host_;
    TConfigInfo_Type config_;
    std::unique_ptr<OperatorNameTable> operators_;
    std::shared_ptr<TPLMNList> plmnList_;     // shown; GUI thread only
    std::shared_ptr<TPLMNList> readBuffer_;   // handed to the worker for one read
    TNetworkListModel *networkModel_ = nullptr;
    std::shared_ptr<TSettingsResultTarget> resultTarget_;
    TUMTSProfileBook umtsProfiles_;
    std::string rememberedCentre_;
    std::string verifiedPIN_;
    bool umtsNewMode_ = false;
    bool cdmaNewMode_ = false;
    bool pinEventGuard_ = false;
    bool trayEnable_ = true, windowsStartup_ = false;
    int language_ = 0;
    int previousConnectionType_ = 0;
    bool shown_ = false;
};

}  // namespace tessaro
