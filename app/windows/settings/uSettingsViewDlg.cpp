/*
 * Runs a settings dialog that edits its own copy of the configuration (config_) and drives modem
 * requests through the host and TUMTSOperations. The constructor builds, styles and wires the
 * controls, and FormShow fills them on the first show only. Each modem request returns an id that
 * Issued records. The result signals reach the On… handlers only when issued_.Take accepts that
 * id, so answers arriving after done() clears the record are dropped. Long operations disable the
 * tab widget through SetBusy and open the host's waiting window, which a result handler or Timer1
 * closes. UMTS profiles go through umtsProfiles_ and the store; CDMA profiles live in config_.CDMA
 * and are edited through TCDMAProfileBook.
 */
#include "uSettingsViewDlg.h"

#include "DMUnit.h"
#include "DebugOutput.h"
#include "OperatorNameTable.h"
#include "PinEdit.h"
#include "QtText.h"
#include "SettingsHost.h"
#include "uCardOps.h"
#include "uNetworkOps.h"
#include "uPINDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cstring>

namespace tessaro {

using namespace settingsui;

namespace {

// A key without a built-in English text: its English words when no language
// file gives it one, so no control is left without a caption.
QString TextOr(LangKey key, const char *english)
{
    const QString text = QLangText(key);
    // An empty lookup counts as missing, so TextOr(IDI_SETTING_TAB_GENERAL, "General") gives
    // "General" whenever the language text is empty. The fallback goes through fromLatin1, so it
    // must be plain Latin-1 text.
    return text.isEmpty() ? QString::fromLatin1(english) : text;
}

}  // namespace

// ---------------------------------------------------------------- dialog

TfSettingsViewDlg::TfSettingsViewDlg(TSettingsHost &host, QWidget *parent)
    : QDialog(parent), host_(host), operators_(std::make_unique<OperatorNameTable>()),
      plmnList_(std::make_shared<TPLMNList>())
{
    // The stylesheet in ApplyLook selects QDialog#TfSettingsViewDlg, so without this name the
    // background rule would not apply.
    setObjectName(QStringLiteral("TfSettingsViewDlg"));
    // The list is zeroed before BuildControls hands it by reference to the network model, so the
    // model does not read uninitialised bytes.
    std::memset(plmnList_.get(), 0, sizeof(TPLMNList));
    // BuildControls must come first, because ApplyLook styles and ConnectHandlers dereferences the
    // page widgets it creates.
    BuildControls();
    ApplyLook();
    ConnectHandlers();
    // Timer1 is a one-shot 5 second wait. OnModePreferenceSet starts it after a confirmed type
    // change, and its timeout handler closes the waiting window.
    Timer1.setSingleShot(true);
    Timer1.setInterval(5000);
    // These are only the starting tabs; FormShow switches to the connection page on the first
    // show.
    pgCtrlUMTSAndCDMA->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
}

TfSettingsViewDlg::~TfSettingsViewDlg()
{
    // The PIN kept after a check is wiped here, so it does not outlive the dialog in memory.
    if (!verifiedPIN_.empty())
        WipeSecret(verifiedPIN_);
}

// These values only reach the tool page in FormShow, which runs once, so they show only when set
// before the first show. language_ is passed back unchanged by btntoolSaveClick.
void TfSettingsViewDlg::SetWindowOptions(bool trayEnable, bool windowsStartup, int language)
{
    trayEnable_ = trayEnable;
    windowsStartup_ = windowsStartup;
    language_ = language;
}

// The outer tab widget holds PageControl2 (General, Network, Connection) as tab 0, CDMA as tab 1
// and Tool as tab 2. Tab texts stay empty until ApplyCaptions sets them by index, so those indices
// follow this order of addTab calls.
void TfSettingsViewDlg::BuildControls()
{
    auto *outer = new QVBoxLayout(this);
    pgCtrlUMTSAndCDMA = Named(new QTabWidget(this), "pgCtrlUMTSAndCDMA");
    PageControl2 = Named(new QTabWidget(pgCtrlUMTSAndCDMA), "PageControl2");
    general = Named(new TGeneralPage(PageControl2), "tabGeneral");
    network = Named(new TNetworkPage(PageControl2), "tabNetwork");
    connection = Named(new TConnectionPage(PageControl2), "tabConnection");
    PageControl2->addTab(general, QString());
    PageControl2->addTab(network, QString());
    PageControl2->addTab(connection, QString());
    cdma = Named(new TCDMAPage(pgCtrlUMTSAndCDMA), "tabCDMA");
    tool = Named(new TToolPage(pgCtrlUMTSAndCDMA), "tabTool");
    pgCtrlUMTSAndCDMA->addTab(PageControl2, QString());
    pgCtrlUMTSAndCDMA->addTab(cdma, QString());
    pgCtrlUMTSAndCDMA->addTab(tool, QString());
    outer->addWidget(pgCtrlUMTSAndCDMA, 1);

    // The model reads plmnList_ and operators_ by reference. ClearNetworkList and
    // OnNetworkListRead overwrite that same storage and then call Reset so the view reads it
    // again.
    networkModel_ = new TNetworkListModel(*plmnList_, *operators_, this);
    network->lsvNetworkList->setModel(networkModel_);

    auto *buttons = new QHBoxLayout;
    // Button6 stays hidden, but its handler Button6Click also runs from OK to read the controls
    // back into config_.
    Button6 = Named(new QPushButton(this), "Button6");
    Button6->hide();
    OKBtn = Named(new QPushButton(this), "OKBtn");
    CancelBtn = Named(new QPushButton(this), "CancelBtn");
    // The default button answers Enter and takes the blue QPushButton:default look from the
    // stylesheet.
    OKBtn->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    outer->addLayout(buttons);
    setMinimumSize(520, 440);
}

// The main window's look: light background, white rounded panels, its blue.
void TfSettingsViewDlg::ApplyLook()
{
    // The rules for #TfSettingsViewDlg and #PageControl2 depend on the object names given in the
    // constructor and in BuildControls; renaming either widget drops its rule.
    setStyleSheet(QStringLiteral(R"(
        QDialog#TfSettingsViewDlg { background: #F4F6F9; }
        QTabWidget::pane { background: white; border: 1px solid #E1E6EC; border-radius: 8px; }
        QTabWidget#PageControl2::pane { border: none; border-top: 1px solid #E1E6EC; border-radius: 0; }
        QTabBar::tab { padding: 5px 14px; color: #5A6570; background: transparent; border: none;
                       border-bottom: 2px solid transparent; }
        QTabBar::tab:selected { color: #2B3440; font-weight: 600; border-bottom: 2px solid #65A3DF; }
        QTabBar::tab:focus { color: #23415F; }
        QGroupBox { border: 1px solid #E1E6EC; border-radius: 8px; margin-top: 14px; padding-top: 8px;
                    font-weight: 600; color: #2B3440; }
        QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }
        QCheckBox, QRadioButton, QLabel { color: #2B3440; font-weight: normal; }
        QPushButton { border: 1px solid #C3CDD8; border-radius: 6px; padding: 4px 14px; background: white;
                      color: #2B3440; }
        QPushButton:hover { background: #E9F1FA; }
        QPushButton:focus { border-color: #65A3DF; }
        QPushButton:default { background: #65A3DF; color: white; border-color: #65A3DF; }
        QPushButton:disabled { color: #A0AAB4; background: #F4F6F9; border-color: #E1E6EC; }
        QLineEdit, QComboBox, QListWidget, QTableView { border: 1px solid #C3CDD8; border-radius: 5px;
                      padding: 3px; background: white; selection-background-color: #C0C0C0;
                      selection-color: #1F2933; }
        QLineEdit:focus, QComboBox:focus, QListWidget:focus, QTableView:focus { border-color: #65A3DF; }
        QLineEdit:disabled { background: #F4F6F9; color: #8A949E; }
        QHeaderView::section { background: white; border: none; border-bottom: 1px solid #E1E6EC;
                               color: #8A949E; font-weight: 600; padding: 3px; }
    )"));
}

void TfSettingsViewDlg::ConnectHandlers()
{
    // guard wraps a body in a slot that ignores whatever the signal passes (auto&&...). It logs a
    // std::exception under the handler's name instead of letting it escape into Qt's event loop.
    // Exceptions not derived from std::exception are not caught.
    auto guard = [](const char *what, auto body) {
        return [what, body](auto &&...) {
            try {
                body();
            } catch (const std::exception &e) {
                DebugOutput(std::string("Connection Manager : TfSettingsViewDlg.") + what + " " + e.what());
            }
        };
    };
    // config_ is read back before accept(), so the caller sees the edited values once the dialog
    // is accepted. If Button6Click throws, accept is skipped and the dialog stays open.
    connect(OKBtn, &QPushButton::clicked, this, guard("OKBtnClick", [this] {
                Button6Click();
                accept();
            }));
    // Cancel skips Button6Click's read-back, but values that handlers already wrote into config_
    // (connection type, manual selection, CDMA profiles, tool options) stay there.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button6, &QPushButton::clicked, this, guard("Button6Click", [this] { Button6Click(); }));
    // This is the end of the wait after a confirmed type change: it re-enables the tabs and closes
    // the host's waiting window.
    connect(&Timer1, &QTimer::timeout, this, [this] {
        Timer1.stop();
        SetBusy(false);
        host_.CloseWaiting();
    });

    // General.
    connect(general->m_edtCenter, &QLineEdit::textEdited, this, [this](const QString &t) { CenterEdited(t); });
    // Button10 saves the SMS switches and the message centre number.
    connect(general->Button10, &QPushButton::clicked, this, guard("Button10Click", [this] { Button10Click(); }));
    // Network.
    connect(network->rbtnAutoNetworkSelection, &QRadioButton::toggled, this, [this](bool on) {
        // toggled fires for the button losing the check and for the one gaining it; only the
        // gaining one runs its handler, so each switch runs one handler.
        if (on)
            AutoSelected();
    });
    connect(network->rbtnManualNetworkSelection, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ManualSelected();
    });
    // activated fires only on a user choice, so picking an item clicks Select and sends a mode
    // change. The setCurrentIndex calls in FormShow and OnModePreferenceSet send nothing.
    connect(network->cbxConnectionType, &QComboBox::activated, network->btnConnectionTypeSelect,
            &QPushButton::click);
    connect(network->btnConnectionTypeSelect, &QPushButton::clicked, this,
            guard("btnConnectionTypeSelectClick", [this] { btnConnectionTypeSelectClick(); }));
    connect(network->btnNetworkSearch, &QPushButton::clicked, this,
            guard("btnNetworkSearchClick", [this] { btnNetworkSearchClick(); }));
    // Any change of the current row, by mouse or keyboard, re-evaluates whether Save may send that
    // row.
    connect(network->lsvNetworkList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { NetworkRowClicked(); });
    connect(network->btnNetworkSelectionSave, &QPushButton::clicked, this,
            guard("btnNetworkSelectionSaveClick", [this] { btnNetworkSelectionSaveClick(); }));
    // Connection.
    connect(connection->ConnList, &QListWidget::itemClicked, this, guard("ConnListClick", [this] { ConnListClick(); }));
    // Keyboard moves show the profile as well, but only while the list has focus. This keeps
    // setCurrentRow in FillUMTSLists from re-entering ConnListClick, and umtsNewMode_ keeps a
    // half-typed new profile from being replaced. Mouse clicks go through itemClicked and do leave
    // new mode.
    connect(connection->ConnList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && !umtsNewMode_ && connection->ConnList->hasFocus())
            ConnListClick();
    });
    connect(connection->btnChooseProvider, &QPushButton::clicked, this,
            guard("btnChooseProviderClick", [this] { btnChooseProviderClick(); }));
    connect(connection->btnCreateProfile, &QPushButton::clicked, this,
            guard("btnCreateProfileClick", [this] { btnCreateProfileClick(); }));
    connect(connection->btnSaveProfile, &QPushButton::clicked, this,
            guard("btnSaveProfileClick", [this] { btnSaveProfileClick(); }));
    connect(connection->btnDeleteProfile, &QPushButton::clicked, this,
            guard("btnDeleteProfileClick", [this] { btnDeleteProfileClick(); }));
    connect(connection->btnUMTSDefaultProfileSave, &QPushButton::clicked, this,
            guard("btnUMTSDefaultProfileSaveClick", [this] { btnUMTSDefaultProfileSaveClick(); }));
    // Choosing another default moves the profile in use at once, as its Save
    // button does, so the choice shown is always the profile a dial uses.
    connect(connection->optMSIEDefConn, &QComboBox::activated, this,
            guard("optMSIEDefConnChange", [this] { btnUMTSDefaultProfileSaveClick(); }));
    // CDMA.
    connect(cdma->lstCDMAProfileList, &QListWidget::itemClicked, this,
            guard("lstCDMAProfileListClick", [this] { lstCDMAProfileListClick(); }));
    // The focus check keeps FillCDMALists' setCurrentRow from re-entering the click handler. New
    // mode needs no check here because lstCDMAProfileListClick leaves it itself.
    connect(cdma->lstCDMAProfileList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && cdma->lstCDMAProfileList->hasFocus())
            lstCDMAProfileListClick();
    });
    connect(cdma->btnCDMANewProfile, &QPushButton::clicked, this,
            guard("btnCDMANewProfileClick", [this] { btnCDMANewProfileClick(); }));
    connect(cdma->btnCDMAUpdateProfile, &QPushButton::clicked, this,
            guard("btnCDMAUpdateProfileClick", [this] { btnCDMAUpdateProfileClick(); }));
    connect(cdma->btnCDMADeleteProfile, &QPushButton::clicked, this,
            guard("btnCDMADeleteProfileClick", [this] { btnCDMADeleteProfileClick(); }));
    connect(cdma->btnCDMADefaultProfileSave, &QPushButton::clicked, this,
            guard("btnCDMADefaultProfileSaveClick", [this] { btnCDMADefaultProfileSaveClick(); }));
    // shown_ keeps tab changes made while building the widgets from running CDMAPageEntered, which
    // clears the network list and resets the CDMA page.
    connect(pgCtrlUMTSAndCDMA, &QTabWidget::currentChanged, this, [this](int index) {
        if (shown_ && pgCtrlUMTSAndCDMA->widget(index) == cdma)
            CDMAPageEntered();
    });
    // Tool.
    connect(tool->chbNewPinInsertCheckU, &QCheckBox::clicked, this,
            guard("chbNewPinInsertCheckUClick", [this] { chbNewPinInsertCheckUClick(tool->chbNewPinInsertCheckU->isChecked()); }));
    // The change-PIN checkbox slot above passes isChecked() because guard's body takes no
    // arguments.
    connect(tool->btnNewPinSaveU, &QPushButton::clicked, this,
            guard("btnNewPinSaveUClick", [this] { btnNewPinSaveUClick(); }));
    // This slot is written out because it needs the toggled value. toggled also fires for
    // programmatic setChecked, which SetPinEnableQuietly and the pinEventGuard_ check in
    // cbxPinEnableUClick filter out.
    connect(tool->cbxPinEnableU, &QCheckBox::toggled, this, [this](bool checked) {
        try {
            cbxPinEnableUClick(checked);
        } catch (const std::exception &e) {
            DebugOutput(std::string("Connection Manager : TfSettingsViewDlg.cbxPinEnableUClick ") + e.what());
        }
    });
    connect(tool->btntoolSave, &QPushButton::clicked, this, guard("btntoolSaveClick", [this] { btntoolSaveClick(); }));
}

// Runs on each first show. The combo boxes are cleared and refilled, so cbxConnectionType's
// indices 0..2 are the three types that config_.UMTS.ConnectionType is clamped to, and
// m_cbxPDPType's 0/1 is the pdpType used by UMTSEdits.
void TfSettingsViewDlg::ApplyCaptions()
{
    setWindowTitle(QLangText(LangKey::IDI_TOOLTIP_SETTINGS_BUTTON));
    pgCtrlUMTSAndCDMA->setTabText(0, SettingsText("TN_SETTINGS_TAB_UMTS", "UMTS GSM"));
    pgCtrlUMTSAndCDMA->setTabText(1, SettingsText("TN_SETTINGS_TAB_CDMA", "CDMA"));
    pgCtrlUMTSAndCDMA->setTabText(2, SettingsText("TN_SETTINGS_TAB_TOOL", "Tool"));
    PageControl2->setTabText(0, TextOr(LangKey::IDI_SETTING_TAB_GENERAL, "General"));
    PageControl2->setTabText(1, QLangText(LangKey::IDI_SET_DLG_UMTS_SUB_TITLE_NETWORK));
    PageControl2->setTabText(2, QLangText(LangKey::IDI_SET_DLG_UMTS_SUB_TITLE_CONNECTION));
    Describe(pgCtrlUMTSAndCDMA, windowTitle());
    Describe(PageControl2, pgCtrlUMTSAndCDMA->tabText(0));
    SetText(OKBtn, QLangText(LangKey::IDI_SET_DLG_BTN_OK));
    SetText(CancelBtn, QLangText(LangKey::IDI_SET_DLG_BTN_CANCEL));
    SetText(Button6, SettingsText("TN_SETTINGS_PREVIOUS", "Previous"));

    general->grpSMS->setTitle(TextOr(LangKey::IDI_SETTING_SMS_GROUP, "SMS settings"));
    LabelFor(general->lblCenter, general->m_edtCenter, TextOr(LangKey::IDI_SETTING_SMS_SCA, "Message centre number"));
    SetText(general->CheckBox1, TextOr(LangKey::IDI_SETTING_SMS_DELEVERYTONE, "Play a sound when a message arrives"));
    SetText(general->CheckBox2, TextOr(LangKey::IDI_SETTING_SMS_DELEVERYWARN, "Show a notice when a message arrives"));
    SetText(general->CheckBox3, TextOr(LangKey::IDI_SETTING_SMS_DELEVERYREPORT, "Request a delivery report"));
    SetText(general->Button10, QLangText(LangKey::IDI_SET_DLG_BTN_SAVE));

    LabelFor(network->lblConnectionType, network->cbxConnectionType,
             QLangText(LangKey::IDI_SET_DLG_UMTS_NET_CONNECTION_TYPE));
    Describe(network->btnConnectionTypeSelect, network->lblConnectionType->text());
    // Clearing resets the current index, so FormShow has to set the connection type after
    // ApplyCaptions runs.
    network->cbxConnectionType->clear();
    network->cbxConnectionType->addItems({QLangText(LangKey::IDI_3G_PREFERRED), QLangText(LangKey::IDI_3G_ONLY),
                                          QLangText(LangKey::IDI_GPRS_ONLY)});
    network->gbxChooseNetwork->setTitle(QLangText(LangKey::IDI_SET_DLG_UMTS_NET_CHOOSE_NETWORK));
    SetText(network->rbtnAutoNetworkSelection, QLangText(LangKey::IDI_SET_DLG_UMTS_NET_AUTO_SELECTION));
    SetText(network->rbtnManualNetworkSelection, QLangText(LangKey::IDI_SET_DLG_UMTS_NET_MANUAL_SELECTION));
    SetText(network->btnNetworkSearch, QLangText(LangKey::IDI_SET_DLG_BTN_SEARCH));
    SetText(network->btnNetworkSelectionSave, QLangText(LangKey::IDI_SET_DLG_BTN_SAVE));
    Describe(network->lsvNetworkList, SettingsText("TN_SETTINGS_NETWORK_LIST", "Networks found"));

    LabelFor(connection->lblDefault, connection->optMSIEDefConn,
             QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_DEFAULT_CONN));
    LabelFor(connection->lblList, connection->ConnList, QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_PROFILE_LIST));
    LabelFor(connection->lblName, connection->entEntryName,
             QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_PROFILE_NAME));
    LabelFor(connection->lblUser, connection->entUsername, QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_USERNAME));
    LabelFor(connection->lblPassword, connection->ePassWord,
             QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_PASSWORD));
    LabelFor(connection->lblAPN, connection->edtStaticAPN,
             QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_APN_SETTING));
    LabelFor(connection->lblPDPType, connection->m_cbxPDPType, SettingsText("TN_SETTINGS_PDP_TYPE", "PDP type"));
    connection->m_cbxPDPType->clear();
    connection->m_cbxPDPType->addItems(
        {SettingsText("TN_SETTINGS_PDP_IP", "PDP Type IP"), SettingsText("TN_SETTINGS_PDP_PPP", "PDP Type PPP")});
    SetText(connection->btnChooseProvider, SettingsText("TN_SETTINGS_CHOOSE_PROVIDER", "Choose provider..."));
    SetText(connection->btnUMTSDefaultProfileSave, QLangText(LangKey::IDI_SET_DLG_BTN_SAVE));
    SetText(connection->btnCreateProfile, QLangText(LangKey::IDI_SET_DLG_BTN_NEW));
    SetText(connection->btnSaveProfile, QLangText(LangKey::IDI_SET_DLG_BTN_UPDATE));
    SetText(connection->btnDeleteProfile, QLangText(LangKey::IDI_SET_DLG_BTN_DELETE));

    LabelFor(cdma->lblDefault, cdma->cbxCDMADefaultProfileSelection, QLangText(LangKey::IDI_DEFAULT_PROFILE_SECTION));
    Describe(cdma->lstCDMAProfileList, QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_PROFILE_LIST));
    LabelFor(cdma->lblName, cdma->edtCDMAProfileName, QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_PROFILE_NAME));
    LabelFor(cdma->lblNumber, cdma->edtDialNumber, SettingsText("TN_SETTINGS_DIAL_NUMBER", "Dial number"));
    LabelFor(cdma->lblUser, cdma->edtUsername, QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_USERNAME));
    LabelFor(cdma->lblPassword, cdma->edtPassword, QLangText(LangKey::IDI_SET_DLG_UMTS_CONN_LABEL_PASSWORD));
    SetText(cdma->btnCDMADefaultProfileSave, QLangText(LangKey::IDI_SET_DLG_BTN_SAVE));
    SetText(cdma->btnCDMANewProfile, QLangText(LangKey::IDI_SET_DLG_BTN_NEW));
    SetText(cdma->btnCDMAUpdateProfile, QLangText(LangKey::IDI_SET_DLG_BTN_UPDATE));
    SetText(cdma->btnCDMADeleteProfile, QLangText(LangKey::IDI_SET_DLG_BTN_DELETE));

    tool->grpPIN->setTitle(QLangText(LangKey::IDI_TOOL_DLG_LABEL_PIN_MANAGEMENT));
    SetText(tool->cbxPinEnableU, QLangText(LangKey::IDI_TOOL_DLG_LABEL_ENABLE_PIN));
    SetText(tool->chbNewPinInsertCheckU, QLangText(LangKey::IDI_PIN_MANAGE_CHANGE_TITLE));
    LabelFor(tool->lblNewPinU, tool->edtNewPinCodeU, QLangText(LangKey::IDI_TOOL_DLG_LABEL_NEW_PIN));
    LabelFor(tool->lblConfirmPinU, tool->edtConfirmPinCodeU, QLangText(LangKey::IDI_TOOL_DLG_LABEL_CONFIRM_PIN));
    SetText(tool->btnNewPinSaveU, QLangText(LangKey::IDI_SET_DLG_BTN_SAVE));
    tool->grpWindow->setTitle(QLangText(LangKey::IDI_TOOL_DLG_LABEL_WIN_MANAGEMENT));
    SetText(tool->cbxMinimized, QLangText(LangKey::IDI_TOOL_DLG_LABEL_SYSTEM_MINIMIZE));
    SetText(tool->cbxLaunchWindow, QLangText(LangKey::IDI_TOOL_DLG_LABEL_LAUNCH_WINDOW));
    SetText(tool->btntoolSave, QLangText(LangKey::IDI_SET_DLG_BTN_APPLY));
}

// FormShow runs only for the first show of this dialog object; later shows keep what the controls
// hold. Its exceptions are logged so the dialog still appears.
void TfSettingsViewDlg::showEvent(QShowEvent *event)
{
    if (!shown_) {
        shown_ = true;
        try {
            FormShow();
        } catch (const std::exception &e) {
            DebugOutput(std::string("Connection Manager : TfSettingsViewDlg.FormShow ") + e.what());
        }
    }
    QDialog::showEvent(event);
}

void TfSettingsViewDlg::FormShow()
{
    // Captions come first because they refill the combo boxes whose indices the steps below set.
    ApplyCaptions();
    TUMTSOperations *umts = Operations();
    // Switching to PageControl2 while shown_ is already true does not count as entering the CDMA
    // page.
    pgCtrlUMTSAndCDMA->setCurrentWidget(PageControl2);
    PageControl2->setCurrentWidget(connection);

    // General.
    rememberedCentre_ = umts ? CentreText(umts->ServiceCentre()) : std::string();
    general->m_edtCenter->setText(QString::fromStdString(rememberedCentre_));
    general->CheckBox1->setChecked(config_.UMTS.SMSSound);
    general->CheckBox2->setChecked(config_.UMTS.SMSWarning);
    general->CheckBox3->setChecked(config_.UMTS.SMSDelivery);
    // Network.
    network->cbxConnectionType->setCurrentIndex(std::clamp<int>(config_.UMTS.ConnectionType, 0, 2));
    if (config_.UMTS.NetworkManualSelection)
        network->rbtnManualNetworkSelection->setChecked(true);
    else
        network->rbtnAutoNetworkSelection->setChecked(true);
    // The toggles do not fire for a button already checked.
    config_.UMTS.NetworkManualSelection ? ManualSelected() : AutoSelected();

    // CDMA profiles come from config_, UMTS profiles from the store. LoadUMTSProfiles leaves its
    // lists as they are when there is no connected store.
    LoadCDMAProfiles();
    LoadUMTSProfiles();
    connection->btnChooseProvider->setVisible(host_.CanChooseProvider());

    // Tool.
    tool->edtNewPinCodeU->clear();
    tool->edtConfirmPinCodeU->clear();
    tool->cbxMinimized->setChecked(trayEnable_);
    tool->cbxLaunchWindow->setChecked(windowsStartup_);
    // Passing false wipes any held PIN, clears the new-PIN fields and disables them. The change
    // box stays disabled until OnPINState or OnPINEnabled finds the PIN on.
    tool->chbNewPinInsertCheckU->setChecked(false);
    chbNewPinInsertCheckUClick(false);
    tool->chbNewPinInsertCheckU->setEnabled(false);
    // The PIN state arrives later through pinStateRead and OnPINState.
    if (umts)
        Issued(umts->ReadPINState());
    // From here on a user toggle of the PIN-enable box asks for the PIN; before this it is
    // ignored.
    pinEventGuard_ = true;

    // The parent's frame centre minus this dialog's own centre gives the top-left corner that
    // centres the dialog over the parent.
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
}

// Puts the profile buttons back to their normal captions in case the dialog closes while adding a
// profile, and stops a running wait.
void TfSettingsViewDlg::done(int result)
{
    connection->btnDeleteProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_DELETE));
    connection->btnCreateProfile->show();
    Timer1.stop();
    // Results of requests still running are no longer this window's.
    issued_.Clear();
    // Clearing issued_ before the base done() means no On… handler acts on this dialog after it
    // closes.
    QDialog::done(result);
}

void TfSettingsViewDlg::StopBox(const QString &text)
{
    // The three message boxes run through host_.RunModal rather than exec, so the host decides how
    // each modal box runs.
    QMessageBox box(QMessageBox::Critical, QLangText(LangKey::IDI_CONNECTION_MANAGER), text, QMessageBox::Ok, this);
    host_.RunModal(box);
}

void TfSettingsViewDlg::InfoBox(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QLangText(LangKey::IDI_CONNECTION_MANAGER), text, QMessageBox::Ok,
                    this);
    host_.RunModal(box);
}

void TfSettingsViewDlg::PlainBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QLangText(LangKey::IDI_CONNECTION_MANAGER), text, QMessageBox::Ok, this);
    host_.RunModal(box);
}

// Returns null without a modem, and callers then skip their request. The result signals are
// connected the first time a given operations object appears. When the host returns another
// object, the old object's connections are cut first so a handler does not run twice.
TUMTSOperations *TfSettingsViewDlg::Operations()
{
    TUMTSOperations *umts = host_.UMTS();
    if (umts && connected_ != umts) {
        if (connected_)
            disconnect(connected_, nullptr, this, nullptr);
        connected_ = umts;
        // Each handler runs only for a request this window issued.
        const auto mine = [this](auto handler) {
            // The request id is checked and dropped, and the remaining signal values go to the
            // member handler. Whether the id belongs to this window is decided by issued_.Take.
            return [this, handler](TRequestId request, auto... values) {
                if (issued_.Take(request))
                    (this->*handler)(values...);
            };
        };
        connect(umts, &TUMTSOperations::modePreferenceSet, this, mine(&TfSettingsViewDlg::OnModePreferenceSet));
        connect(umts, &TUMTSOperations::networkSearchStarted, this, mine(&TfSettingsViewDlg::OnSearchStarted));
        connect(umts, &TUMTSOperations::networkSearchFinished, this, mine(&TfSettingsViewDlg::OnSearchFinished));
        // The list signal is connected by hand so the TPLMNList reaches OnNetworkListRead by const
        // reference.
        connect(umts, &TUMTSOperations::networkListRead, this,
                [this](TRequestId request, bool ok, const TPLMNList &list) {
                    if (issued_.Take(request))
                        OnNetworkListRead(ok, list);
                });
        connect(umts, &TUMTSOperations::networkSelected, this, mine(&TfSettingsViewDlg::OnNetworkSelected));
        connect(umts, &TUMTSOperations::pinVerified, this, mine(&TfSettingsViewDlg::OnPINVerified));
        connect(umts, &TUMTSOperations::pinEnabled, this, mine(&TfSettingsViewDlg::OnPINEnabled));
        connect(umts, &TUMTSOperations::pinDisabled, this, mine(&TfSettingsViewDlg::OnPINDisabled));
        connect(umts, &TUMTSOperations::pinStateRead, this, mine(&TfSettingsViewDlg::OnPINState));
    }
    return umts;
}

void TfSettingsViewDlg::ModemGone()
{
    Timer1.stop();
    SetBusy(false);
    setEnabled(true);
}

// Only the tab widget is disabled, so OK and Cancel stay usable while a request runs.
void TfSettingsViewDlg::SetBusy(bool busy) { pgCtrlUMTSAndCDMA->setEnabled(!busy); }

// ---------------------------------------------------------------- results

void TfSettingsViewDlg::OnModePreferenceSet(bool ok)
{
    // On success the waiting window stays for Timer1's 5 seconds. On failure the previous type
    // comes back, for example previous 0 and chosen 2 puts config_ and the combo back to 0.
    if (ok) {
        network->gbxChooseNetwork->show();
        Timer1.start();
        host_.ConnectionTypeConfirmed(network->cbxConnectionType->currentIndex());
    } else {
        // The modem kept the type it had.
        config_.UMTS.ConnectionType = static_cast<std::uint8_t>(previousConnectionType_);
        network->cbxConnectionType->setCurrentIndex(previousConnectionType_);
        Timer1.stop();
        SetBusy(false);
        host_.CloseWaiting();
    }
}

void TfSettingsViewDlg::OnSearchStarted(bool ok)
{
    // A started search is followed by a wait request whose answer comes to OnSearchFinished; a
    // failed start closes the waiting window and tells the user.
    if (ok) {
        if (TUMTSOperations *umts = Operations())
            Issued(umts->WaitForNetworkSearch());
    } else {
        host_.CloseWaiting();
        SetBusy(false);
        PlainBox(QLangText(LangKey::IDI_SEARCHING_FAIL));
    }
}

void TfSettingsViewDlg::OnSearchFinished(bool finished)
{
    // The tabs are re-enabled whether or not the search finished, but the list is read only when
    // it did.
    SetBusy(false);
    if (!finished)
        return;
    if (TUMTSOperations *umts = Operations())
        Issued(umts->ReadNetworkList());
}

void TfSettingsViewDlg::OnNetworkListRead(bool ok, const TPLMNList &list)
{
    if (!ok)
        return;
    *plmnList_ = list;
    // The model takes its row count from the list's entry count. With count 3 the model resets to
    // 3 rows and scrolls to the last; with count 0 the whole list is zeroed first.
    const int count = static_cast<int>(diagpkt::entryCount(*plmnList_));
    if (count < 1)
        std::memset(plmnList_.get(), 0, sizeof(TPLMNList));
    networkModel_->Reset(count);
    if (count > 0)
        network->lsvNetworkList->scrollToBottom();
}

void TfSettingsViewDlg::OnNetworkSelected(bool ok)
{
    if (ok) {
        // The manual flag in config_ follows the radio buttons only after the modem accepts the
        // selection.
        config_.UMTS.NetworkManualSelection = !network->rbtnAutoNetworkSelection->isChecked();
        PlainBox(QLangText(LangKey::IDI_NETWORK_SELECT_SUCCESS));
    } else {
        PlainBox(QLangText(LangKey::IDI_AUTOMATIC_SELECT_FAIL));
    }
}

void TfSettingsViewDlg::OnPINVerified(bool ok)
{
    // A failed check unchecks the change box, wipes the held PIN and disables the new-PIN fields.
    if (!ok) {
        tool->chbNewPinInsertCheckU->setChecked(false);
        WipeSecret(verifiedPIN_);
        ApplyNewPinControls();
    }
    setEnabled(true);
}

void TfSettingsViewDlg::OnPINEnabled(bool ok)
{
    // On failure the user's toggle is undone quietly, so the undo does not ask for a PIN again.
    if (ok)
        tool->chbNewPinInsertCheckU->setEnabled(true);
    else
        SetPinEnableQuietly(!tool->cbxPinEnableU->isChecked());
    setEnabled(true);
}

void TfSettingsViewDlg::OnPINDisabled(bool ok)
{
    if (ok)
        tool->chbNewPinInsertCheckU->setEnabled(false);
    else
        SetPinEnableQuietly(!tool->cbxPinEnableU->isChecked());
    setEnabled(true);
}

void TfSettingsViewDlg::OnPINState(TPINState state)
{
    // Required or Given means the PIN is on. Other states leave the box as it was, and the change
    // box follows the box either way.
    if (state == TPINState::Required || state == TPINState::Given)
        SetPinEnableQuietly(true);
    tool->chbNewPinInsertCheckU->setEnabled(tool->cbxPinEnableU->isChecked());
}

// ---------------------------------------------------------------- general

void TfSettingsViewDlg::CenterEdited(const QString &text)
{
    // textEdited fires only for user edits, so the setText below does not run this handler again.
    // The cursor is kept but clamped: with a cursor at 4 and cleaned text of 3 characters it goes
    // to 3.
    const std::string clean = CleanCentreText(text.toStdString());
    if (QString::fromStdString(clean) != text) {
        const int cursor = general->m_edtCenter->cursorPosition();
        general->m_edtCenter->setText(QString::fromStdString(clean));
        general->m_edtCenter->setCursorPosition(std::min<int>(cursor, clean.size()));
    }
}

void TfSettingsViewDlg::ReadBackSwitches()
{
    config_.UMTS.SMSSound = general->CheckBox1->isChecked();
    config_.UMTS.SMSWarning = general->CheckBox2->isChecked();
    config_.UMTS.SMSDelivery = general->CheckBox3->isChecked();
}

void TfSettingsViewDlg::Button10Click()
{
    // The switches go into config_ on every click, but the modem is written only when the cleaned
    // centre text differs from the remembered one.
    ReadBackSwitches();
    const std::string text = CleanCentreText(general->m_edtCenter->text().toStdString());
    if (text == rememberedCentre_)
        return;
    if (TUMTSOperations *umts = Operations())
        umts->WriteServiceCentre(CentreFromText(text, umts->ServiceCentre()));
    rememberedCentre_ = text;
}

// ---------------------------------------------------------------- network

void TfSettingsViewDlg::ClearNetworkList()
{
    // Zeroes the storage the model reads and resets it to 0 rows, so no rows from an earlier
    // search stay in view.
    std::memset(plmnList_.get(), 0, sizeof(TPLMNList));
    networkModel_->Reset(0);
}

void TfSettingsViewDlg::AutoSelected()
{
    network->btnNetworkSearch->setEnabled(false);
    // Save stays enabled in automatic mode; pressing it sends an automatic selection request.
    network->btnNetworkSelectionSave->setEnabled(true);
    network->lsvNetworkList->setEnabled(false);
    ClearNetworkList();
    config_.UMTS.NetworkManualSelection = false;
}

void TfSettingsViewDlg::ManualSelected()
{
    network->btnNetworkSearch->setEnabled(true);
    network->btnNetworkSelectionSave->setEnabled(true);
    network->lsvNetworkList->setEnabled(true);
    ClearNetworkList();
    config_.UMTS.NetworkManualSelection = true;
}

void TfSettingsViewDlg::btnConnectionTypeSelectClick()
{
    // Without a modem the combo goes back to the stored type, so it does not show a type that was
    // never sent.
    TUMTSOperations *umts = Operations();
    if (!umts) {
        network->cbxConnectionType->setCurrentIndex(std::clamp<int>(config_.UMTS.ConnectionType, 0, 2));
        return;
    }
    SetBusy(true);
    ClearNetworkList();
    // The previous type is kept so OnModePreferenceSet can restore it; the chosen type goes into
    // config_ before the modem answers.
    previousConnectionType_ = std::clamp<int>(config_.UMTS.ConnectionType, 0, 2);
    const int chosen = network->cbxConnectionType->currentIndex();
    config_.UMTS.ConnectionType = static_cast<std::uint8_t>(chosen);
    // Queued first: the waiting window may run modally until the answer.
    Issued(umts->SetModePreference(ModePreferenceOf(chosen, previousConnectionType_)));
    host_.ShowWaiting(QLangText(LangKey::IDI_CONNECTION_TYPE_SELECT));
}

void TfSettingsViewDlg::btnNetworkSearchClick()
{
    TUMTSOperations *umts = Operations();
    if (!umts)
        return;
    ClearNetworkList();
    SetBusy(true);
    // The search mode comes from the connection type currently shown, not from config_.
    Issued(umts->StartNetworkSearch(ModeValueOf(network->cbxConnectionType->currentIndex())));
    host_.ShowWaiting(QLangText(LangKey::IDI_NETWORK_SEARCHING));
}

void TfSettingsViewDlg::NetworkRowClicked()
{
    // No current row gives -1, and Save is enabled only for rows that RowSelectable accepts.
    const int row = network->lsvNetworkList->currentIndex().row();
    network->btnNetworkSelectionSave->setEnabled(RowSelectable(*plmnList_, row));
}

void TfSettingsViewDlg::btnNetworkSelectionSaveClick()
{
    const bool manual = network->rbtnManualNetworkSelection->isChecked();
    TUMTSOperations *umts = Operations();
    // Automatic mode needs no row and sends the automatic selection at once.
    if (!manual) {
        if (umts)
            Issued(umts->SelectNetwork(AutomaticSelection()));
        return;
    }
    const QModelIndex current = network->lsvNetworkList->currentIndex();
    // A current row that is not selected also counts as no choice and shows the provider notice.
    if (!current.isValid() || !network->lsvNetworkList->selectionModel()->isSelected(current)) {
        InfoBox(QLangText(LangKey::IDI_PROVIDER_INFO));
        return;
    }
    // A forbidden network is never sent as the manual choice.
    if (!RowSelectable(*plmnList_, current.row()) || !umts)
        return;
    // The row indexes entries directly; the model's rows match the count set in OnNetworkListRead.
    Issued(umts->SelectNetwork(ManualSelection(plmnList_->entries[current.row()])));
}

// ---------------------------------------------------------------- UMTS profiles

void TfSettingsViewDlg::LoadUMTSProfiles()
{
    TDM *store = host_.Store();
    if (!store || !store->IsConnected())
        return;
    int count = 0;
    // A failed info read counts as zero profiles.
    if (!store->GetUMTSProfileInfoList(count))
        count = 0;
    umtsProfiles_.Load(store->UMTSProfileList(), count);
    // The list opens on the profile in use; the default choice shows it, or
    // nothing when no profile holds context 1.
    const int position = std::max(0, umtsProfiles_.InUse());
    FillUMTSLists(position);
    if (umtsProfiles_.Count())
        ShowUMTSProfile(position);
    else
        connection->btnSaveProfile->setEnabled(false);
    connection->btnDeleteProfile->setEnabled(position > 0);
}

void TfSettingsViewDlg::FillUMTSLists(int selected)
{
    // Both lists are rebuilt from the same names, so a row index means the same profile in
    // ConnList and optMSIEDefConn.
    connection->ConnList->clear();
    connection->optMSIEDefConn->clear();
    for (const auto &name : umtsProfiles_.Names()) {
        connection->ConnList->addItem(QString::fromStdString(name));
        connection->optMSIEDefConn->addItem(QString::fromStdString(name));
    }
    // The default combo shows InUse, so -1 leaves it blank.
    connection->optMSIEDefConn->setCurrentIndex(umtsProfiles_.InUse());
    connection->ConnList->setCurrentRow(selected);
}

void TfSettingsViewDlg::ShowUMTSProfile(int position)
{
    // A position out of range leaves the fields as they were.
    if (position < 0 || position >= umtsProfiles_.Count())
        return;
    const TUMTSProfileEdits edits = umtsProfiles_.EditsOf(position);
    connection->entEntryName->setText(QString::fromStdString(edits.name));
    connection->entUsername->setText(QString::fromStdString(edits.userName));
    connection->ePassWord->setText(QString::fromStdString(edits.password));
    connection->edtStaticAPN->setText(QString::fromStdString(edits.apn));
    connection->m_cbxPDPType->setCurrentIndex(std::clamp(edits.pdpType, 0, 1));
    connection->btnSaveProfile->setEnabled(true);
    for (QWidget *w : std::initializer_list<QWidget *>{connection->entEntryName, connection->entUsername,
                                                       connection->ePassWord, connection->edtStaticAPN,
                                                       connection->m_cbxPDPType})
        w->setEnabled(true);
    connection->btnDeleteProfile->setEnabled(position > 0);
}

TUMTSProfileEdits TfSettingsViewDlg::UMTSEdits() const
{
    // Name and APN are trimmed, while user name and password stay as typed. Any PDP index other
    // than 1 is saved as 0.
    return {connection->entEntryName->text().trimmed().toStdString(), connection->entUsername->text().toStdString(),
            connection->ePassWord->text().toStdString(), connection->edtStaticAPN->text().trimmed().toStdString(),
            connection->m_cbxPDPType->currentIndex() == 1 ? 1 : 0};
}

void TfSettingsViewDlg::btnChooseProviderClick()
{
    TUMTSProfileEdits edits = UMTSEdits();
    // The host fills user name, password, APN and PDP type; the typed profile name is kept.
    if (!host_.ChooseProvider(this, edits))
        return;
    connection->entUsername->setText(QString::fromStdString(edits.userName));
    connection->ePassWord->setText(QString::fromStdString(edits.password));
    connection->edtStaticAPN->setText(QString::fromStdString(edits.apn));
    connection->m_cbxPDPType->setCurrentIndex(std::clamp(edits.pdpType, 0, 1));
}

// Restores the Delete, Update and Create buttons that btnCreateProfileClick changed for adding.
void TfSettingsViewDlg::LeaveUMTSNewMode()
{
    umtsNewMode_ = false;
    connection->btnDeleteProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_DELETE));
    connection->btnSaveProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_UPDATE));
    connection->btnCreateProfile->show();
}

void TfSettingsViewDlg::ConnListClick()
{
    // A click while adding drops the unsaved new profile form.
    LeaveUMTSNewMode();
    const int position = connection->ConnList->currentRow();
    ShowUMTSProfile(position);
    connection->btnDeleteProfile->setEnabled(position > 0);
}

void TfSettingsViewDlg::btnCreateProfileClick()
{
    // Only a full book stops here. Name checks wait for Add in btnSaveProfileClick.
    if (umtsProfiles_.CanCreate() == TProfileRefusal::Full) {
        StopBox(QLangText(LangKey::IDI_PROFILE_FULL));
        return;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{connection->entEntryName, connection->entUsername,
                                                       connection->ePassWord, connection->edtStaticAPN,
                                                       connection->m_cbxPDPType, connection->btnSaveProfile,
                                                       connection->btnDeleteProfile})
        w->setEnabled(true);
    connection->entEntryName->clear();
    connection->entUsername->clear();
    connection->ePassWord->clear();
    connection->edtStaticAPN->setText(QLangText(LangKey::IDI_DEFAULT_APN_NAME));
    connection->btnCreateProfile->hide();
    // While adding, Delete acts as Cancel and Save acts as Add; btnSaveProfileClick and
    // btnDeleteProfileClick branch on umtsNewMode_.
    connection->btnDeleteProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_CANCEL));
    connection->btnSaveProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_ADD));
    umtsNewMode_ = true;
    connection->entEntryName->setFocus();
}

void TfSettingsViewDlg::btnSaveProfileClick()
{
    const TUMTSProfileEdits edits = UMTSEdits();
    int saved = -1;
    if (umtsNewMode_) {
        const TProfileRefusal refusal = umtsProfiles_.Add(edits);
        // A refused add leaves new mode and shows the selected row again, so the typed values are
        // dropped.
        if (refusal != TProfileRefusal::None) {
            LeaveUMTSNewMode();
            if (refusal == TProfileRefusal::EmptyName)
                StopBox(QLangText(LangKey::IDI_INSERT_PROFILE_NAME));
            else if (refusal == TProfileRefusal::SameName)
                InfoBox(QLangText(LangKey::IDI_SAME_PROFILE_NAME));
            else
                StopBox(QLangText(LangKey::IDI_PROFILE_FULL));
            ShowUMTSProfile(connection->ConnList->currentRow());
            return;
        }
        // A new profile goes to the end, so with three profiles the fourth is saved at position 3.
        saved = umtsProfiles_.Count() - 1;
        FillUMTSLists(saved);
        LeaveUMTSNewMode();
        // The first profile ever added also becomes the default, and the lists are filled again so
        // the default combo shows it.
        if (umtsProfiles_.Count() == 1) {
            // The only profile is the one in use.
            umtsProfiles_.SetDefault(0);
            FillUMTSLists(saved);
        }
    } else {
        const int position = connection->ConnList->currentRow();
        if (position < 0) {
            StopBox(QLangText(LangKey::IDI_ITEM_NO_SELECT));
            return;
        }
        // Unchanged edits write nothing.
        if (!umtsProfiles_.Differs(position, edits))
            return;
        umtsProfiles_.Update(position, edits);
        saved = position;
        FillUMTSLists(saved);
    }
    // Only a change to the profile in use is written to the modem. With InUse 0, saving the
    // profile at 3 rewrites the store only.
    if (saved == umtsProfiles_.InUse()) {
        WriteUMTSProfiles();
    } else if (TDM *store = host_.Store()) {
        // Kept in the store as well, so a profile is not lost with the window.
        StoreUMTSProfiles(*store);
    }
    ShowUMTSProfile(saved);
}

void TfSettingsViewDlg::btnDeleteProfileClick()
{
    // While adding, this button is Cancel and drops the form.
    if (umtsNewMode_) {
        LeaveUMTSNewMode();
        ShowUMTSProfile(connection->ConnList->currentRow());
        return;
    }
    const int position = connection->ConnList->currentRow();
    const TProfileRefusal refusal = umtsProfiles_.Remove(position);
    if (refusal == TProfileRefusal::NoSelection) {
        StopBox(QLangText(LangKey::IDI_ITEM_NO_SELECT));
        return;
    }
    if (refusal == TProfileRefusal::BasicProfile) {
        StopBox(QLangText(LangKey::IDI_NDEL_BASIC_PROFILE));
        ShowUMTSProfile(0);
        return;
    }
    // The profile in use went with its record's context number; the lists
    // follow it.
    FillUMTSLists(position - 1);
    ShowUMTSProfile(position - 1);
    connection->btnDeleteProfile->setEnabled(umtsProfiles_.Count() > 1 && position - 1 > 0);
    WriteUMTSProfiles();
}

void TfSettingsViewDlg::btnUMTSDefaultProfileSaveClick()
{
    // -1 means the combo is empty and nothing is set.
    const int position = connection->optMSIEDefConn->currentIndex();
    if (position < 0)
        return;
    umtsProfiles_.SetDefault(position);
    WriteUMTSProfiles();
}

void TfSettingsViewDlg::WriteUMTSProfiles()
{
    // The modem gets the context of the profile a dial will read.
    const int position = umtsProfiles_.InUse();
    // The combo is set to InUse so it shows the profile just written. The contexts are read back
    // from the modem after the write.
    connection->optMSIEDefConn->setCurrentIndex(position);
    TUMTSOperations *umts = Operations();
    if (position >= 0 && umts) {
        umts->WritePDPContext(TUMTSProfileBook::ContextOf(umtsProfiles_.Profiles()[position]));
        umts->ReadPDPContexts();
    }
    if (TDM *store = host_.Store(); store && store->IsConnected())
        StoreUMTSProfiles(*store);
}

// The store takes the whole list or keeps the rows it had; the user hears
// which.
void TfSettingsViewDlg::StoreUMTSProfiles(TDM &store)
{
    // RewriteUMTSProfiles reports failure with false, and the box tells the user the earlier rows
    // remain. Its caller in btnSaveProfileClick does not check IsConnected first.
    if (!RewriteUMTSProfiles(store, umtsProfiles_.Profiles()))
        StopBox(QExtraText("TN_SETTINGS_PROFILES_NOT_SAVED",
                           "The connection profiles cannot be saved. The profiles saved before are kept."));
}

// ---------------------------------------------------------------- CDMA profiles

void TfSettingsViewDlg::FillCDMALists(int selected)
{
    // The default combo's index is saved before clearing and clamped to the new count. Index 4
    // with three names left becomes 2; -1 stays -1.
    TCDMAProfileBook book(config_.CDMA);
    const int defaultPosition = cdma->cbxCDMADefaultProfileSelection->currentIndex();
    cdma->lstCDMAProfileList->clear();
    cdma->cbxCDMADefaultProfileSelection->clear();
    for (const auto &name : book.Names()) {
        cdma->lstCDMAProfileList->addItem(QString::fromStdString(name));
        cdma->cbxCDMADefaultProfileSelection->addItem(QString::fromStdString(name));
    }
    cdma->cbxCDMADefaultProfileSelection->setCurrentIndex(
        std::min(defaultPosition, cdma->cbxCDMADefaultProfileSelection->count() - 1));
    cdma->lstCDMAProfileList->setCurrentRow(selected);
}

void TfSettingsViewDlg::LoadCDMAProfiles()
{
    TCDMAProfileBook book(config_.CDMA);
    const std::optional<int> position = book.DefaultPosition();
    // The combo is set to -1 first so FillCDMALists does not carry over an old default, and the
    // stored default is set after it.
    cdma->cbxCDMADefaultProfileSelection->setCurrentIndex(-1);
    FillCDMALists(position.value_or(-1));
    cdma->cbxCDMADefaultProfileSelection->setCurrentIndex(position.value_or(-1));
    cdma->btnCDMADeleteProfile->setEnabled(position.value_or(-1) > 0);
    // With no default, position -1 clears the fields.
    ShowCDMAProfile(position.value_or(-1));
}

void TfSettingsViewDlg::ShowCDMAProfile(int position)
{
    // An out-of-range position, including -1 or an empty list, clears the fields instead of
    // showing a profile.
    if (position < 0 || position >= cdma->lstCDMAProfileList->count()) {
        for (QLineEdit *e : {cdma->edtCDMAProfileName, cdma->edtDialNumber, cdma->edtUsername, cdma->edtPassword})
            e->clear();
        return;
    }
    const TCDMAProfile &p = TCDMAProfileBook(config_.CDMA).At(position);
    cdma->edtCDMAProfileName->setText(QString::fromStdString(p.ProfileName));
    cdma->edtDialNumber->setText(QString::fromStdString(p.DialNumber));
    cdma->edtUsername->setText(QString::fromStdString(p.UserName));
    cdma->edtPassword->setText(QString::fromStdString(p.Password));
}

void TfSettingsViewDlg::LeaveCDMANewMode()
{
    cdmaNewMode_ = false;
    cdma->btnCDMANewProfile->show();
    cdma->btnCDMAUpdateProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_UPDATE));
    cdma->btnCDMADeleteProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_DELETE));
}

void TfSettingsViewDlg::lstCDMAProfileListClick()
{
    const int position = cdma->lstCDMAProfileList->currentRow();
    // Delete is enabled only for rows after the first.
    cdma->btnCDMADeleteProfile->setEnabled(position > 0);
    if (cdmaNewMode_)
        LeaveCDMANewMode();
    ShowCDMAProfile(position);
}

void TfSettingsViewDlg::btnCDMANewProfileClick()
{
    // Only a full book stops here; name checks wait for Store.
    if (TCDMAProfileBook(config_.CDMA).CanCreate() == TProfileRefusal::Full) {
        StopBox(QLangText(LangKey::IDI_PROFILE_FULL));
        return;
    }
    for (QLineEdit *e : {cdma->edtCDMAProfileName, cdma->edtDialNumber, cdma->edtUsername, cdma->edtPassword}) {
        e->setEnabled(true);
        e->clear();
    }
    cdma->btnCDMANewProfile->hide();
    // While adding, Update acts as OK and Delete acts as Cancel; both handlers branch on
    // cdmaNewMode_.
    cdma->btnCDMAUpdateProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_OK));
    cdma->btnCDMADeleteProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_CANCEL));
    cdma->btnCDMADeleteProfile->setEnabled(true);
    cdmaNewMode_ = true;
    cdma->edtCDMAProfileName->setFocus();
}

void TfSettingsViewDlg::btnCDMAUpdateProfileClick()
{
    const TCDMAProfile profile{cdma->edtCDMAProfileName->text().trimmed().toStdString(),
                               cdma->edtDialNumber->text().toStdString(), cdma->edtUsername->text().toStdString(),
                               cdma->edtPassword->text().toStdString()};
    TCDMAProfileBook book(config_.CDMA);
    // -1 asks Store to add a new profile; otherwise the selected row is replaced.
    const int position = cdmaNewMode_ ? -1 : cdma->lstCDMAProfileList->currentRow();
    if (!cdmaNewMode_ && position < 0) {
        StopBox(QLangText(LangKey::IDI_ITEM_NO_SELECT));
        return;
    }
    TProfileRefusal refusal = TProfileRefusal::None;
    // Store returns the stored position, or nothing with the reason in refusal. An add to two
    // profiles returns 2, which FillCDMALists then selects.
    const std::optional<int> stored = book.Store(position, profile, refusal);
    if (!stored) {
        if (refusal == TProfileRefusal::EmptyName)
            StopBox(QLangText(LangKey::IDI_INPUT_PROFILE_NAME));
        else if (refusal == TProfileRefusal::Full)
            StopBox(QLangText(LangKey::IDI_PROFILE_FULL));
        else
            StopBox(QLangText(LangKey::IDI_ITEM_NO_SELECT));
        return;
    }
    FillCDMALists(*stored);
    // The host is told after every stored change to the CDMA profiles.
    host_.CDMAProfilesChanged();
    LeaveCDMANewMode();
    cdma->btnCDMADeleteProfile->setEnabled(*stored > 0);
}

void TfSettingsViewDlg::btnCDMADeleteProfileClick()
{
    // While adding, this button is Cancel: it leaves new mode and shows the selected row again.
    if (cdmaNewMode_) {
        LeaveCDMANewMode();
        const int position = cdma->lstCDMAProfileList->currentRow();
        ShowCDMAProfile(position);
        cdma->btnCDMADeleteProfile->setEnabled(position > 0);
        return;
    }
    const int position = cdma->lstCDMAProfileList->currentRow();
    const TProfileRefusal refusal = TCDMAProfileBook(config_.CDMA).Remove(position);
    if (refusal == TProfileRefusal::NoSelection) {
        StopBox(QLangText(LangKey::IDI_ITEM_NO_SELECT));
        return;
    }
    if (refusal == TProfileRefusal::BasicProfile) {
        StopBox(QLangText(LangKey::IDI_NDEL_BASIC_PROFILE));
        // Row 0 is selected and shown, and Delete is disabled for it.
        cdma->lstCDMAProfileList->setCurrentRow(0);
        ShowCDMAProfile(0);
        cdma->btnCDMADeleteProfile->setEnabled(false);
        return;
    }
    // The default is read after the removal, because removing may move it. FillCDMALists would
    // otherwise keep only a clamped old index.
    const std::optional<int> defaultPosition = TCDMAProfileBook(config_.CDMA).DefaultPosition();
    FillCDMALists(position - 1);
    cdma->cbxCDMADefaultProfileSelection->setCurrentIndex(defaultPosition.value_or(-1));
    ShowCDMAProfile(position - 1);
    cdma->btnCDMADeleteProfile->setEnabled(position - 1 > 0 && cdma->lstCDMAProfileList->count() > 1);
    host_.CDMAProfilesChanged();
}

void TfSettingsViewDlg::btnCDMADefaultProfileSaveClick()
{
    const int position = cdma->cbxCDMADefaultProfileSelection->currentIndex();
    if (position < 0)
        return;
    // The default is written into config_ at once, before OK.
    TCDMAProfileBook(config_.CDMA).SetDefaultPosition(position);
    host_.CDMAProfilesChanged();
}

void TfSettingsViewDlg::CDMAPageEntered()
{
    // Entering the CDMA tab drops any network search results and leaves CDMA new mode.
    ClearNetworkList();
    if (cdmaNewMode_)
        LeaveCDMANewMode();
    cdma->lstCDMAProfileList->setCurrentRow(cdma->lstCDMAProfileList->count() ? 0 : -1);
    cdma->btnCDMADeleteProfile->setEnabled(false);
    // Shows profile 0, or clears the fields when the list is empty.
    ShowCDMAProfile(0);
}

// ---------------------------------------------------------------- tool

bool TfSettingsViewDlg::AskPIN(std::string &pin)
{
    // The PIN dialog runs through the host like the message boxes. Rejecting it, or accepting it
    // with an empty PIN, counts as no PIN.
    TfPINDlg dialog(this);
    dialog.SetSide(0);
    dialog.setWindowTitle(QLangText(LangKey::IDI_SIM_CHECK_TITLE));
    if (host_.RunModal(dialog) != QDialog::Accepted)
        return false;
    pin = dialog.PIN();
    return !pin.empty();
}

void TfSettingsViewDlg::ApplyNewPinControls()
{
    // One checkbox drives both labels, both fields and the save button together.
    const bool on = tool->chbNewPinInsertCheckU->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{tool->lblNewPinU, tool->lblConfirmPinU, tool->edtNewPinCodeU,
                                                       tool->edtConfirmPinCodeU, tool->btnNewPinSaveU})
        w->setEnabled(on);
}

void TfSettingsViewDlg::chbNewPinInsertCheckUClick(bool checked)
{
    if (checked) {
        std::string pin;
        // The PIN is asked only when a modem exists. The local copy is wiped once verifiedPIN_
        // holds it.
        if (Operations() && AskPIN(pin)) {
            verifiedPIN_ = pin;
            WipeSecret(pin);
            if (TUMTSOperations *umts = Operations())
                Issued(umts->VerifyPIN(verifiedPIN_));
        } else {
            tool->chbNewPinInsertCheckU->setChecked(false);
            WipeSecret(verifiedPIN_);
        }
    } else {
        WipeSecret(verifiedPIN_);
        tool->edtNewPinCodeU->clear();
        tool->edtConfirmPinCodeU->clear();
    }
    ApplyNewPinControls();
}

void TfSettingsViewDlg::btnNewPinSaveUClick()
{
    if (!tool->chbNewPinInsertCheckU->isChecked())
        return;
    std::string newPin = PinText(tool->edtNewPinCodeU);
    std::string confirmPin = PinText(tool->edtConfirmPinCodeU);
    // The confirm copy is wiped straight after the check, and the new PIN is wiped below on every
    // path.
    const TNewPINRefusal refusal = CheckNewPIN(newPin, confirmPin);
    WipeSecret(confirmPin);
    switch (refusal) {
    case TNewPINRefusal::Empty: StopBox(QLangText(LangKey::IDI_INPUT_PIN_CODE)); break;
    case TNewPINRefusal::Different: StopBox(QLangText(LangKey::IDI_PIN_CODE_DIFFERENT)); break;
    case TNewPINRefusal::TooShort: StopBox(QLangText(LangKey::IDI_PIN_CODE_FOUR_NUMBERS)); break;
    case TNewPINRefusal::None: {
        // Its result changes nothing here: the card's boxes tell the user.
        if (TUMTSOperations *umts = Operations())
            umts->ChangePIN(verifiedPIN_, newPin);
        // After sending, the change box is reset, which wipes the held PIN and clears the fields.
        tool->chbNewPinInsertCheckU->setChecked(false);
        chbNewPinInsertCheckUClick(false);
        break;
    }
    }
    WipeSecret(newPin);
}

void TfSettingsViewDlg::SetPinEnableQuietly(bool checked)
{
    // The old guard value is restored instead of being set to true, so nested quiet calls keep the
    // outer setting.
    const bool guard = pinEventGuard_;
    pinEventGuard_ = false;
    tool->cbxPinEnableU->setChecked(checked);
    pinEventGuard_ = guard;
}

void TfSettingsViewDlg::cbxPinEnableUClick(bool checked)
{
    // A lowered guard means a programmatic change, which asks nothing.
    if (!pinEventGuard_)
        return;
    std::string pin;
    if (Operations() && AskPIN(pin)) {
        // The dialog stays disabled until OnPINEnabled, OnPINDisabled or ModemGone enables it
        // again.
        setEnabled(false);
        if (TUMTSOperations *umts = Operations())
            Issued(checked ? umts->EnablePIN(pin) : umts->DisablePIN(pin));
        WipeSecret(pin);
    } else {
        // Without a PIN the box flips back quietly, so the state shown matches the card.
        SetPinEnableQuietly(!checked);
    }
    // With PIN off the change path is reset, wiping any held PIN.
    if (!tool->cbxPinEnableU->isChecked()) {
        tool->chbNewPinInsertCheckU->setChecked(false);
        chbNewPinInsertCheckUClick(false);
    }
}

void TfSettingsViewDlg::btntoolSaveClick()
{
    // Window options go into config_ and to the host at once, without waiting for OK.
    trayEnable_ = tool->cbxMinimized->isChecked();
    windowsStartup_ = tool->cbxLaunchWindow->isChecked();
    config_.TrayEnable = trayEnable_;
    config_.WindowsStartup = windowsStartup_;
    host_.ApplyWindowOptions(trayEnable_, windowsStartup_, language_);
}

// ---------------------------------------------------------------- read back

void TfSettingsViewDlg::Button6Click()
{
    // The default profile number comes from the profile book, and the manual flag from the radio
    // buttons.
    config_.DefaultProfileNumber = umtsProfiles_.DefaultProfileNumber();
    config_.UMTS.NetworkManualSelection = !network->rbtnAutoNetworkSelection->isChecked();
    ReadBackSwitches();
    // The Delete caption and the Create button are put back as in done().
    connection->btnDeleteProfile->setText(QLangText(LangKey::IDI_SET_DLG_BTN_DELETE));
    connection->btnCreateProfile->show();
}

}  // namespace tessaro
