#pragma once

// TfSettingsViewDlg, the settings window: SMS switches and the service
// centre, connection type and network selection, the UMTS connection
// profiles (in the store), the CDMA dial profiles (in the configuration) and
// the SIM PIN with the window options. It edits a copy of the configuration
// record that the main window takes back on OK, and asks the UMTS controller
// for its operations through TUMTSOperations; the results of the requests it
// issued come back to its On... handlers.
//
// The pages are small widgets that hold their controls; the rules live in
// SettingsLogic. Control names are those of the window description.

#include "ConfigInfo.h"
#include "SettingsLogic.h"
#include "SettingsPages.h"
#include "UMTSOperations.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

class QPushButton;
class QTabWidget;

namespace tessaro {

class OperatorNameTable;
class TSettingsHost;

class TfSettingsViewDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfSettingsViewDlg(TSettingsHost &host, QWidget *parent = nullptr);
    ~TfSettingsViewDlg() override;

    // Before showing: the record copy and the window options.
    void SetConfig(const TConfigInfo_Type &config) { config_ = config; }
    const TConfigInfo_Type &Config() const { return config_; }
    void SetWindowOptions(bool trayEnable, bool windowsStartup, int language);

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

    // Message boxes (caption "Connection Manager").
    void StopBox(const QString &text);
    void InfoBox(const QString &text);
    void PlainBox(const QString &text);
    // The operations while there is a UMTS controller to take them, with this
    // window's handlers connected to their results; null otherwise.
    TUMTSOperations *Operations();
    // Keeps the id of a request whose result this window waits for; false
    // when no controller took it.
    bool Issued(TRequestId request) { return issued_.Add(request) != kNoRequest; }
    void SetBusy(bool busy);  // pgCtrlUMTSAndCDMA disabled while the modem works

    // Results of the requests this window issued.
    void OnModePreferenceSet(bool ok);
    void OnSearchStarted(bool ok);
    void OnSearchFinished(bool finished);
    void OnNetworkListRead(bool ok, const TPLMNList &list);
    void OnNetworkSelected(bool ok);
    void OnPINVerified(bool ok);
    void OnPINEnabled(bool ok);
    void OnPINDisabled(bool ok);
    void OnPINState(TPINState state);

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
    std::shared_ptr<TPLMNList> plmnList_;     // shown
    TNetworkListModel *networkModel_ = nullptr;
    QPointer<TUMTSOperations> connected_;     // the operations whose results reach this window
    TIssuedRequests issued_;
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
