#pragma once

// TfConMain, the main window. It owns the two modem controllers, port
// discovery, the store and the configuration record, shows the status of
// both radios, and is the controllers' TMainWindowLink: their window
// messages arrive here, sent (blocking the worker until the handler has run
// on the GUI thread) or posted.

#include "AccessAdvice.h"
#include "CallEvents.h"
#include "ConfigInfo.h"
#include "DialupService.h"
#include "MainWindowLink.h"
#include "StatusLogic.h"
#include "uDrvComm.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSoundEffect;
class QToolButton;
class QMenu;
class QMessageBox;

namespace tessaro {

class TCDMAModule;
class TDataCall;
class TGuiDispatcher;
class TDM;
class TSignalBar;
class TUMTSModule;
class TUMTSOperations;
class TfAboutDlg;
class TfPINBlock;
class TfPINDlg;
class TfWaitingProgressDlg;
class TfrmSwitchingMessage;
struct TPBEntry;

struct TStartOptions {
    QString demoNote;              // non-empty: the window says it runs a demo
    // The demo note in the current language, when it has translations.
    std::function<QString()> demoNoteText;
    bool suspendHandling = true;   // listen to logind's PrepareForSleep
    bool messageBoxes = true;      // false in tests: errors go to the debug output only
    // The dial-up service of the data call; empty: the pppd back end as the
    // environment configures it.
    std::function<std::unique_ptr<DialupService>()> dialupService;
};

class TfConMain : public QWidget, public TMainWindowLink, public TModemNamesReceiver {
    Q_OBJECT
public:
    explicit TfConMain(TStartOptions options = {}, QWidget *parent = nullptr);
    ~TfConMain() override;

    // The tray menu's "Exit": closes the window, which ends the program.
    void Exit();
    // Hangs up a held call and stops the controllers and every timer. Call
    // it before the window is destroyed: the workers call into the window
    // through virtual functions, which must not race with its destruction.
    // The destructor calls it too; a second call does nothing.
    void Shutdown();

    // ---- TMainWindowLink -------------------------------------------------
    std::intptr_t Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
    void Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
    int CDMAPortNumber() override;
    void SetCDMAPortNumber(int number) override;
    int WCDMAPortNumber() override;
    void SetWCDMAPortNumber(int number) override;
    void SetUserMessage(const std::string &text, const std::string &secondary, int origin) override;
    std::string LanguageText(std::string_view key, std::string_view english) override;
    bool ManualMode() override { return manualMode_; }
    // The working manual mode (the next save writes it).
    void SetManualMode(bool manual) { manualMode_ = manual; }
    bool CDMASelected() override { return cdmaSelected_; }
    bool RUIMPresent() override { return ruimPresent_; }
    void SetRUIMPresent() override { ruimPresent_ = true; }
    void ShowBatteryState(std::uint8_t level, std::uint8_t powerState) override;
    void EnableTimer2() override;
    std::uint8_t CDMAState() override;
    bool CDMACardCheckPending() override;
    std::optional<bool> UMTSCardCheckPending() override;
    bool MessageWindowBusy() override { return messageWindowBusy && messageWindowBusy(); }
    bool WaitingDialogShowing() override { return waitingShowing_; }
    void ShowMessageBox(const std::string &text, TMessageBoxKind kind) override;
    void PostMessageBox(const std::string &text, TMessageBoxKind kind) override;
    void WaitPumping(const std::function<bool()> &done) override;

    // ---- TModemNamesReceiver (port discovery's thread) --------------------
    void SetCDMAModem(const std::string &deviceName, const std::string &portName) override;
    void SetWCDMAModem(const std::string &deviceName, const std::string &portName) override;
    // Tells the user (message line, and once a balloon) which group to join
    // when the modem's ports are there but this account may not open them.
    void PortsNotPermitted(const std::vector<std::string> &portNames) override;

    // ---- Operations other windows call -----------------------------------
    void ShowWaiting(const QString &text, bool modal);
    void CloseWaiting();
    void SaveSMSUniqueID();
    void OpenPhonebookWith(const QString &text);
    void OpenSMSWindowWith(const QString &text);
    // For the message window: the SMS button's highlight off; a tray balloon.
    void ClearSMSHighlight() { SetSMSHighlight(false); }
    void ShowTrayBalloon(const QString &text) { ShowBalloon(text); }
    // The start-up entry (the shipped .desktop file in the autostart directory).
    void WindowsStartupOn();
    void WindowsStartupOff();
    TConfigInfo_Type &Config() { return config_; }
    // Writes the record to Config.ini (the working manual mode with it) and
    // reads it back, as after every settings change.
    void SaveAndReloadConfiguration();
    // "Tray Enable" applied at once: the tray icon shown or hidden.
    void ApplyTrayEnable(bool enabled);

    // The message line as shown, and the state the tests look at.
    QString MessageLineText() const;
    virtual std::uint8_t UMTSStateNow() const;
    virtual std::uint8_t CDMAStateNow() const;
    bool ControllersExist() const;
    // GUI thread only.
    TUMTSModule *UMTSModule() const { return umts_.get(); }
    // What the windows ask of the UMTS controller; lives as long as the window.
    TUMTSOperations &UMTSOperations() const { return *operations_; }
    TCDMAModule *CDMAModule() const { return cdma_.get(); }

    // The modem (MI_00) device and port found with the CDMA or the WCDMA
    // diagnostic port, for the dial-up entries; empty while unknown.
    struct TModemNames {
        std::string deviceName;
        std::string portName;
    };
    TModemNames ModemNames(bool cdma) const;

    // Runs the handler of a window message on the GUI thread.
    std::intptr_t HandleMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);

    // ---- Controls (names of the window description) ----------------------
    TSignalBar *progbrWCDMA, *progbrCDMA;
    QLabel *lblUmtsMode, *lblCdmaMode, *lblUmts_network, *lblCDMASysMode;
    QLabel *m_stcMemo;
    QLabel *imgBatLevel[5];
    QLabel *imgExternalPower, *imgAutomaticMode;
    QRadioButton *rbtWCDMA, *rbtCDMA;
    QCheckBox *cbxAutomaticMode;
    QPushButton *btnMainDataConnection, *btnMainDataDisconnection;
    QToolButton *m_btnPhonebook, *m_btnSMS, *btnMainSettingDlg, *btnMainAboutDlg, *btnMinimize, *btnClose;
    QLabel *lblDuration, *lblTrafficSummary, *lblCurrentTransferrate, *lblMaxTransferrate, *lblSent, *lblReceived;
    QLabel *lblDurationValue, *lblSentTotal, *lblReceivedTotal, *lblSentRate, *lblReceivedRate, *lblSentMax,
        *lblReceivedMax;
    QLabel *lblDemo;

    QTimer Timer1, Timer2, Timer3, Timer4;
    QTimer tmrRasConnection, tmrConnectionCompleteCheck, tmrSwitchingProcessing, tmrConnectflag,
        tmrRasDispMessage, tmrWarringMessageView, tmrBatteryLowLevelSound, BATWarningTimer, tmrSMSSound, tmrPBinit,
        tmrOpenPB, tmrOpenSMS;

    // Handlers the tests drive.
    void Timer3Timer();
    void tmrSwitchingProcessingTimer();
    void btnMainDataConnectionClick();
    void btnMainDataDisconnectionClick();
    // Dials again after a drop, on the kind the dropped call used (no
    // automatic choice of the kind, no switch offer).
    void RedialDataCall(bool cdma);
    // What a redial waits for (GUI thread): a modal window or a PIN or PUK
    // prompt is open.
    bool ModalWindowOpen() const;
    bool PINPromptOpen() const { return pinPromptsOpen_ > 0; }
    void OnRasDisconnect();
    void Timer2Timer();
    void tmrWarringMessageViewTimer();
    void tmrBatteryLowLevelSoundTimer();

    // How a modal window is run; tests replace it to answer without a user.
    std::function<int(QDialog &)> runModal;

    // Where the windows of later units plug in: the settings exchange, the
    // phonebook and SMS windows (opened with a search or recipient text, empty
    // from the buttons) and the reload of an open inbox on arrival.
    std::function<void()> settingLoad;
    // UM_CDMA_PROFILES_CHANGED: the open settings window changed a CDMA profile.
    std::function<void()> cdmaProfilesChanged;
    std::function<void()> firstRunSetup;  // the connection wizard of a first run
    std::function<void(const QString &)> openPhonebook;
    std::function<void(const QString &)> openSMSWindow;
    std::function<void()> refreshInbox;
    // Each window that must close when the modem goes away adds one.
    std::vector<std::function<void()>> closeMessagingWindows;
    // Controls other units add to this window take their texts here, once the
    // language has been applied (the window's own captions are set then too).
    std::vector<std::function<void()>> captionsApplied;
    // Whether the SMS window is sending; asked from the UMTS worker's thread,
    // so it must only read thread-safe state. Set before the controllers start.
    std::function<bool()> messageWindowBusy;
    // The data call's traffic (GUI thread): its coming up, each rate sample
    // and its end. Each window that follows it adds one.
    std::vector<std::function<void(const TCallEvent &)>> callEvents;

    // The store: opened at the first show (or earlier by a caller).
    void OpenStore();
    TDM *Store() const { return dm_.get(); }

    // The data call and what the window asks of it (GUI thread). The call's
    // header stays out of this one: its names meet the controllers' ones.
    TDataCall &DataCall();
    bool DataCallConnectRequested() const;
    bool DataCallHangingUp() const;

    // The UMTS controller's arrival handler (worker thread): one message part
    // and the count of parts still to deliver (0: nothing to do). Returns
    // whether the part was stored; one that was not stays in the modem.
    bool OnNewMessage(const std::vector<std::uint8_t> &part, int remaining);
    bool SMSHighlighted() const { return smsHighlighted_; }

Q_SIGNALS:
    // The window was closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Minimising from the desktop's frame follows "Tray Enable".
    void changeEvent(QEvent *event) override;

    // The states and status records the network-kind choice reads.
    virtual TNetworkSituation NetworkSituation() const;

private Q_SLOTS:
    // logind's PrepareForSleep: the program closes before the system sleeps.
    void OnPrepareForSleep(bool sleeping);

private:
    // Window creation and first show.
    void BuildControls();
    void ApplyLook();
    void FormShow();
    void ApplyCaptions();
    // Accessible names in the current language, and the keyboard order.
    void ApplyAccessibleNames();
    void SetupTray();
    void LoadConfiguration();

    // Message handlers.
    void OnUMTSPortLost();
    void OnCDMAPortLost();
    void OnUMTSSignal(std::uint8_t value);
    void OnCDMASignal(std::uint8_t value);
    void OnSelectModeRadio(std::intptr_t wParam);
    void OnSetUserMessageMessage(std::intptr_t wParam, std::intptr_t lParam);
    void OnSIMMissing();
    void OnExternalPower();
    void OnUMTSSystemMode(std::uint8_t code);
    void OnCDMASystemMode(std::uint8_t mode, std::uint8_t subMode);
    void OnPINRequest(int side, std::intptr_t info = 0);
    void OnPUKRequest(int side, std::intptr_t info = 0);
    void OnSimPhonebookRead(const std::vector<TPBEntry> &entries);
    void ShowMainWindow();

    // Status display.
    void ShowMessageLine(const std::string &text);
    void ApplyBatteryState(std::uint8_t level, std::uint8_t powerState);
    void HideBatteryPictures();
    // Port lost or SIM missing: no battery picture until the next report.
    void HideBatteryUntilNextReport();
    void ResetBattery();
    void StartBatteryWarning();
    void StopBatteryWarning();
    void BATWarningTimerTimer();
    void AlertNewMessage();
    void SetSMSHighlight(bool highlighted);
    void ShowBalloon(const QString &text, const QString &title = {});
    void PlayMessageSound();
    void tmrSMSSoundTimer();

    // Network kind.
    void rbtWCDMAClick();
    void rbtCDMAClick();
    void cbxAutomaticModeClick(bool checked);
    void ApplySelectedHighlight();
    bool ChooseNetworkKind();
    void ConnectDataCall();
    void OfferSwitch(int direction);
    void tmrConnectionCompleteCheckTimer();
    void tmrRasConnectionTimer();
    void SetModeButtonsEnabled(bool enabled);   // Settings, Phonebook, SMS, radios unless automatic
    void SetRadiosEnabledUnlessAutomatic(bool enabled);

    // Other timers and actions.
    void tmrPBinitTimer();
    void RequestSimPhonebook();
    void btnMinimizeClick();
    void btnCloseClick();
    void Exit1Click();
    void btnMainAboutDlgClick();
    void CloseOpenDialogs();
    void WatchForSleep();
    void WaitMs(int milliseconds);
    void ReportError(const QString &text);
    void StopAllTimers();
    void FreeControllers();
    int RunModal(QDialog &dialog);

    // The data call: created with the window, hung up and freed at close.
    class TDataCallSide;
    struct TDataCallSideDeleter {
        void operator()(TDataCallSide *side) const;
    };
    void CreateDataCall();
    void ConnectDataCallTimers();
    void CloseDataCall();          // hangs up a held call, serving events meanwhile
    // Returns at once; `whenDone` runs on the GUI thread once the call is down.
    void RasDisconnectThen(std::function<void()> whenDone);
    void DestroyDataCall();
    void ClearTrafficDisplay();
    bool Dialing() const;         // any thread
    bool RasMessageHold() const;  // any thread
    // The data call's controller: CDMA while selected, else UMTS.
    void SetSelectedControllerState(std::uint8_t state);
    void SetSelectedDataConnected();
    void SetSelectedDataReleased();

    // Thread marshalling.
    bool OnGuiThread() const;
    void RunOnGui(std::function<void()> job);

    TStartOptions options_;

    // Flags workers read.
    std::atomic<bool> cdmaSelected_{false};
    std::atomic<bool> manualMode_{false};
    std::atomic<bool> ruimPresent_{false};
    std::atomic<bool> waitingShowing_{false};
    std::atomic<bool> destroying_{false};
    bool shutDown_ = false;
    std::atomic<bool> smsWarning_{true};
    std::atomic<bool> smsSound_{true};
    std::atomic<bool> cdmaShowsEVDO_{false};

    bool simDataRequested_ = false;
    int pinPromptsOpen_ = 0;  // PIN and PUK prompts running (GUI thread)
    bool firstShowDone_ = false;
    bool formClosed_ = false;
    int sleepLock_ = -1;  // logind's delay lock for sleep
    std::string bindError_;
    bool libraryBound_ = false;
    bool smsHighlighted_ = false;
    QString versionText_;

    // Paths.
    std::filesystem::path programDirectory_;
    std::filesystem::path rasbookPath_;
    QString soundPath_;

    // Status display state.
    TSignalHistory umtsSignal_, cdmaSignal_;
    int umtsBars_ = 0, cdmaBars_ = 0;
    TSystemModeDisplay modes_;
    TBatteryHistory battery_;
    std::uint8_t batteryLevelShown_ = 0;
    int batteryWarningCount_ = 0;
    bool blinkVisible_ = true;
    bool batteryHidden_ = false;  // no picture until the next battery report

    // The message line: text and its lock.
    mutable std::mutex messageLock_;
    std::string messageText_;

    // Modem names of the dial-up entries (port discovery's thread writes).
    mutable std::mutex modemNamesLock_;
    std::string cdmaModemDevice_, cdmaModemPort_, wcdmaModemDevice_, wcdmaModemPort_;
    // Ports this account may not open: what was told (GUI thread).
    TPortAccessNotice portAccessNotice_;

    TConfigInfo_Type config_;
    QString pendingOpenText_;

    // Work from the other threads; outlives the controllers below.
    std::unique_ptr<TGuiDispatcher> dispatcher_;

    // Owned objects. The controllers are guarded for the workers' queries.
    mutable std::mutex controllersLock_;
    std::unique_ptr<TUMTSModule> umts_;
    // Attached to umts_ while it exists.
    std::unique_ptr<TUMTSOperations> operations_;
    std::unique_ptr<TCDMAModule> cdma_;
    std::unique_ptr<TDeviceInstanceSource> deviceSource_;
    std::unique_ptr<TDrvComm> drvComm_;
    std::unique_ptr<TDM> dm_;

    // The data call with its dial-up service and the window's side of it.
    std::unique_ptr<TDataCallSide, TDataCallSideDeleter> dataCallSide_;

    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *trayMenu_ = nullptr;
    QSoundEffect *MediaPlayer1 = nullptr;
    QFrame *content_ = nullptr;
    QPointer<TfWaitingProgressDlg> waiting_;
    QPointer<TfAboutDlg> about_;
    QPointer<TfPINDlg> pinDialog_;
    QPointer<TfPINBlock> pukDialog_;
    // Boxes the workers show, closed with the other dialogs.
    std::vector<QPointer<QMessageBox>> workerBoxes_;
    QPointer<TfrmSwitchingMessage> switching_;
};

// The one main window of the program (null before it exists and after).
extern TfConMain *fConMain;

}  // namespace tessaro
