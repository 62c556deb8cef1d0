#pragma once

// TModemSession, the modem session: everything of the program that is not a
// window. It owns the library binding, port discovery, both controllers (and
// the lock their queries take), the data call with its dial-up service, the
// store, the configuration record and the usage accounting, and it is the
// controllers' TMainWindowLink: their window messages arrive here and become
// the session's state.
//
// What it offers, all on the GUI thread (the thread that created it):
// - State as properties, each with a change signal: per radio, the selected
//   network kind, the call, the battery, the ports, the message line, what the
//   user may do now, the instance's running state.
// - Operations: Start, Connect, Disconnect, the kind and automatic choices,
//   the configuration, the store.
// - Prompts as signals with answer calls. A prompt is open while its signal
//   is emitted; an answer given meanwhile (a modal dialog run inside the
//   slot) is taken, and a prompt that nobody answered is declined once the
//   signal returns, as a closed dialog would be. Without a window
//   (SetPromptsAwaitAnswers) no signal of a prompt is emitted: the prompt
//   stays open until an answer call, and a worker that asked waits for it
//   without holding anything else up. Either way the prompt asked now is
//   state (PromptNow, promptChanged), so that any client can show and answer
//   it; an answer given elsewhere while a dialog is open closes the dialog.
//
// It needs a Qt event loop but no display: it links Qt Core (and D-Bus for
// the suspend notice), never Qt Widgets.
//
// Threads. The link's members are called from the workers, the library's
// reader threads and port discovery's pass thread; whatever they touch is an
// atomic, sits behind a lock named beside it, or is handed to the GUI thread
// through the dispatcher (TGuiDispatcher). Everything else belongs to the
// GUI thread.

#include "AccessAdvice.h"
#include "CallEvents.h"
#include "ConfigInfo.h"
#include "DialupService.h"
#include "FirstRunSetup.h"
#include "MainWindowLink.h"
#include "StatusLogic.h"
#include "uDrvComm.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class TCDMAModule;
class TDataCall;
class TDM;
class TGuiDispatcher;
class TUMTSModule;
class TUMTSOperations;
class TUsageTracker;
struct TPBEntry;

// Waits of the session's own timers; tests shorten them.
struct TSessionTiming {
    // How long after a call came up (automatic mode) the better network
    // kind is looked for, and again while none is better.
    std::chrono::milliseconds switchCheck{5000};
    // Between two warnings of an empty battery.
    std::chrono::milliseconds lowBatteryRepeat{2000};
};

struct TSessionOptions {
    // Listen to logind's PrepareForSleep (tests leave the system bus alone).
    bool suspendHandling = true;
    // The dial-up service of the data call; empty: the pppd back end as the
    // environment configures it.
    std::function<std::unique_ptr<DialupService>()> dialupService;
    TSessionTiming timing;
};

class TModemSession : public QObject, public TMainWindowLink, public TModemNamesReceiver {
    Q_OBJECT

    // The radios: controller state (TControllerState), service (UMTS: the
    // status record's service status, 2 full service; CDMA: its service byte),
    // signal bars 0..5, network kind ("HSDPA", "EVDO", "-"), operator name,
    // PIN state with the tries the card has left (0 while unknown), port.
    Q_PROPERTY(int umtsState READ UMTSControllerState NOTIFY umtsChanged)
    Q_PROPERTY(int umtsService READ UMTSService NOTIFY umtsChanged)
    Q_PROPERTY(int umtsBars READ UMTSBars NOTIFY umtsChanged)
    Q_PROPERTY(QString umtsNetworkKind READ UMTSNetworkKind NOTIFY umtsChanged)
    Q_PROPERTY(QString umtsOperator READ UMTSOperator NOTIFY umtsChanged)
    Q_PROPERTY(PinState umtsPinState READ UMTSPinState NOTIFY umtsChanged)
    Q_PROPERTY(int umtsPinTries READ UMTSPinTries NOTIFY umtsChanged)
    Q_PROPERTY(PortState umtsPort READ UMTSPort NOTIFY umtsChanged)
    Q_PROPERTY(int cdmaState READ CDMAControllerState NOTIFY cdmaChanged)
    Q_PROPERTY(int cdmaService READ CDMAService NOTIFY cdmaChanged)
    Q_PROPERTY(int cdmaBars READ CDMABars NOTIFY cdmaChanged)
    Q_PROPERTY(QString cdmaNetworkKind READ CDMANetworkKind NOTIFY cdmaChanged)
    Q_PROPERTY(PinState cdmaPinState READ CDMAPinState NOTIFY cdmaChanged)
    Q_PROPERTY(int cdmaPinTries READ CDMAPinTries NOTIFY cdmaChanged)
    Q_PROPERTY(PortState cdmaPort READ CDMAPort NOTIFY cdmaChanged)

    // The battery: the mean level (0..4, 255 unknown), external power, and
    // the level picture to show now (-1 none; the empty-battery warning
    // blinks it).
    Q_PROPERTY(int batteryLevel READ BatteryLevel NOTIFY batteryChanged)
    Q_PROPERTY(bool externalPower READ ExternalPower NOTIFY batteryChanged)
    Q_PROPERTY(int batteryPicture READ BatteryPicture NOTIFY batteryChanged)

    // The network kind the data call uses, and the automatic choice of it.
    Q_PROPERTY(bool cdmaSelected READ CDMASelectedNow NOTIFY kindChanged)
    Q_PROPERTY(bool automaticMode READ AutomaticMode NOTIFY kindChanged)

    // The data call: its state, the progress step while dialling (the
    // dial-up service's DialState), the figures while it is up.
    Q_PROPERTY(CallState callState READ Call NOTIFY callChanged)
    Q_PROPERTY(int callStep READ CallStep NOTIFY callChanged)
    // Why the last dial or call ended by itself (empty while one is under way,
    // and after a hang-up that was asked for); told with callEnded.
    Q_PROPERTY(QString callEndReason READ CallEndReason NOTIFY callChanged)
    Q_PROPERTY(qint64 callDurationMs READ CallDurationMs NOTIFY trafficChanged)
    Q_PROPERTY(qint64 bytesSent READ BytesSent NOTIFY trafficChanged)
    Q_PROPERTY(qint64 bytesReceived READ BytesReceived NOTIFY trafficChanged)
    Q_PROPERTY(qint64 sendRate READ SendRate NOTIFY trafficChanged)
    Q_PROPERTY(qint64 receiveRate READ ReceiveRate NOTIFY trafficChanged)
    Q_PROPERTY(qint64 maxSendRate READ MaxSendRate NOTIFY trafficChanged)
    Q_PROPERTY(qint64 maxReceiveRate READ MaxReceiveRate NOTIFY trafficChanged)

    // No modem is plugged in: the last discovery pass listed no diagnostic
    // port of it. The session waits for one and takes it when it appears.
    Q_PROPERTY(bool modemMissing READ ModemMissing NOTIFY modemMissingChanged)

    Q_PROPERTY(QString messageLine READ MessageLine NOTIFY messageLineChanged)
    Q_PROPERTY(bool newMessageAlert READ NewMessageAlert NOTIFY newMessageAlertChanged)
    Q_PROPERTY(bool networkOperationWaiting READ NetworkOperationWaiting NOTIFY waitingChanged)
    Q_PROPERTY(RunState runState READ RunningState NOTIFY runStateChanged)
    Q_PROPERTY(bool trayEnabled READ TrayEnabled NOTIFY trayEnabledChanged)

    // What the user may do now (the status poll's rules and the events of
    // the controllers and the data call decide it).
    Q_PROPERTY(bool settingsAvailable READ SettingsAvailable NOTIFY actionsChanged)
    Q_PROPERTY(bool phonebookAvailable READ PhonebookAvailable NOTIFY actionsChanged)
    Q_PROPERTY(bool messagesAvailable READ MessagesAvailable NOTIFY actionsChanged)
    Q_PROPERTY(bool kindChoiceAvailable READ KindChoiceAvailable NOTIFY actionsChanged)
    Q_PROPERTY(bool automaticChoiceAvailable READ AutomaticChoiceAvailable NOTIFY actionsChanged)
    Q_PROPERTY(bool connectAvailable READ ConnectAvailable NOTIFY actionsChanged)
    Q_PROPERTY(bool disconnectAvailable READ DisconnectAvailable NOTIFY actionsChanged)
    Q_PROPERTY(bool hangUpOffered READ HangUpOffered NOTIFY actionsChanged)
    Q_PROPERTY(bool automaticBadge READ AutomaticBadge NOTIFY actionsChanged)

    // What is being asked now (see PromptNow).
    Q_PROPERTY(PromptKind promptKind READ PromptKindNow NOTIFY promptChanged)

public:
    enum PinState { PinUnknown, PinReady, PinWanted, PukWanted, CardMissing };
    Q_ENUM(PinState)
    enum PortState { PortUnknown, PortPresent, PortLost };
    Q_ENUM(PortState)
    enum CallState { CallIdle, CallDialing, CallUp, CallHangingUp };
    Q_ENUM(CallState)
    enum RunState { Starting, Running, Closing };
    Q_ENUM(RunState)
    enum BoxKind { BoxPlain, BoxInformation, BoxWarning, BoxStop };
    Q_ENUM(BoxKind)
    enum PromptKind { PromptNone, PromptPin, PromptPuk, PromptSwitch, PromptFirstRun };
    Q_ENUM(PromptKind)
    // What a Connect came to.
    enum class ConnectOutcome {
        Started,    // a dial started
        Joined,     // a dial was under way: the request joins it
        AlreadyUp,  // the call is up already
        Busy,       // the call is being hung up
        Refused,    // the dial could not start (CallEndReason says why)
        NoService,  // automatic mode found no network kind with service
    };

    // Radio sides of the PIN and PUK prompts.
    static constexpr int kUMTSSide = 0;
    static constexpr int kCDMASide = 1;

    // An open prompt: the radio side and the card's tries left (0 while
    // unknown) of a PIN or PUK prompt, whether a remembered PIN was held back,
    // the direction of a switch offer (1: to CDMA, 0: to UMTS).
    struct TPrompt {
        PromptKind kind = PromptNone;
        int side = kUMTSSide;
        int tries = 0;
        bool rememberedWithheld = false;
        int direction = 0;
    };

    // Prepares the data directory and the dial-up phonebook, binds the
    // library and starts port discovery; the controllers start with Start().
    explicit TModemSession(TSessionOptions options = {}, QObject *parent = nullptr);
    // Shutdown() first, then discovery and the binding go.
    ~TModemSession() override;

    // The program's first show: the store, the configuration, the language,
    // both controllers, the status poll. A second call does nothing.
    void Start();
    // Hangs up a held call (serving events meanwhile), stops every timer and
    // both controllers. Call it before the session is destroyed; a second
    // call does nothing.
    void Shutdown();
    // Before the program closes: a running message fetch stops.
    void AbortFetch();
    // At close: the automatic choice and the kind go to Config.ini (once).
    void SaveOnClose();

    // ---- State (GUI thread) ------------------------------------------------
    int UMTSControllerState() const { return umtsStateShown_; }
    int UMTSService() const { return umtsServiceShown_; }
    int UMTSBars() const { return umtsBars_; }
    QString UMTSNetworkKind() const { return umtsKind_; }
    QString UMTSOperator() const { return umtsOperator_; }
    PinState UMTSPinState() const { return umtsPin_.state; }
    int UMTSPinTries() const { return umtsPin_.tries; }
    PortState UMTSPort() const { return umtsPort_; }
    int CDMAControllerState() const { return cdmaStateShown_; }
    int CDMAService() const { return cdmaServiceShown_; }
    int CDMABars() const { return cdmaBars_; }
    QString CDMANetworkKind() const { return cdmaKind_; }
    PinState CDMAPinState() const { return cdmaPin_.state; }
    int CDMAPinTries() const { return cdmaPin_.tries; }
    PortState CDMAPort() const { return cdmaPort_; }

    int BatteryLevel() const { return battery_.Mean(); }
    bool ExternalPower() const { return externalPowerShown_; }
    int BatteryPicture() const;

    bool CDMASelectedNow() const { return cdmaSelected_; }
    bool AutomaticMode() const { return automaticMode_; }

    CallState Call() const { return callState_; }
    int CallStep() const { return callStep_; }
    QString CallEndReason() const;
    qint64 CallDurationMs() const { return figures_[0]; }
    qint64 BytesSent() const { return figures_[1]; }
    qint64 BytesReceived() const { return figures_[2]; }
    qint64 SendRate() const { return figures_[3]; }
    qint64 MaxSendRate() const { return figures_[4]; }
    qint64 ReceiveRate() const { return figures_[5]; }
    qint64 MaxReceiveRate() const { return figures_[6]; }
    // The seven traffic texts as shown (duration, totals sent and received,
    // current and highest rates sent, then received); "-" without a call.
    QString TrafficText(int index) const { return trafficTexts_[static_cast<std::size_t>(index)]; }
    static constexpr int kTrafficTexts = 7;

    bool ModemMissing() const { return modemMissing_; }
    QString MessageLine() const { return messageLine_; }
    bool NewMessageAlert() const { return newMessageAlert_; }
    bool NetworkOperationWaiting() const { return waitingShowing_; }
    RunState RunningState() const { return runState_; }
    bool TrayEnabled() const { return config_.TrayEnable; }

    bool SettingsAvailable() const { return actions_.settings; }
    bool PhonebookAvailable() const { return actions_.phonebook; }
    bool MessagesAvailable() const { return actions_.messages; }
    bool KindChoiceAvailable() const { return actions_.kindChoice; }
    bool AutomaticChoiceAvailable() const { return actions_.automaticChoice; }
    bool ConnectAvailable() const { return actions_.connect; }
    bool DisconnectAvailable() const { return actions_.disconnect; }
    bool HangUpOffered() const { return actions_.hangUpOffered; }
    bool AutomaticBadge() const { return actions_.automaticBadge; }

    // Whether the library could be bound (else BindError says why).
    bool LibraryBound() const { return libraryBound_; }
    // Whether a PIN or PUK prompt is open.
    bool PINPromptOpen() const;
    // The prompt asked now: the first of those open, in the order they were
    // asked; kind PromptNone when nothing is asked.
    TPrompt PromptNow() const;
    PromptKind PromptKindNow() const { return PromptNow().kind; }
    // Whether that prompt is open (the side counts for PIN and PUK prompts).
    bool PromptOpen(PromptKind kind, int side = kUMTSSide) const;
    // Without a window: prompts stay open until answered (see the top). Set
    // before Start.
    void SetPromptsAwaitAnswers(bool await) { promptsAwaitAnswers_ = await; }
    bool PromptsAwaitAnswers() const { return promptsAwaitAnswers_; }
    // Whether the check for a better network kind during the call is armed,
    // and whether a dial waits for a hang-up to end (after a switch).
    bool SwitchCheckArmed() const { return tmrSwitchingProcessing.isActive(); }
    bool DialAfterHangUpPending() const { return tmrRasConnection.isActive(); }
    // Whether the first-run check waits for the UMTS port.
    bool FirstRunCheckPending() const { return Timer2.isActive(); }
    // Whether a connection was asked for and its outcome is still to come,
    // and whether a hang-up runs.
    bool DataCallConnectRequested() const;
    bool DataCallHangingUp() const;

    // The controllers' states; any thread.
    virtual std::uint8_t UMTSStateNow() const;
    virtual std::uint8_t CDMAStateNow() const;
    bool ControllersExist() const;

    // ---- Operations (GUI thread) -------------------------------------------
    // The Connect button: in automatic mode the network kind is chosen first
    // (nothing happens without service); then the dial. A dial under way is
    // joined and a call that is up kept, without choosing the kind again. A
    // waiting redial ends.
    ConnectOutcome Connect();
    // The Disconnect button. A waiting redial ends.
    void Disconnect();
    // A person picked a network kind. A waiting redial ends.
    void ChooseKind(bool cdma);
    // The automatic choice on or off; nothing happens when it is as asked.
    void SetAutomaticMode(bool automatic);
    // Dials again after a drop, on the kind the dropped call used (no
    // automatic choice of the kind, no switch offer).
    void RedialDataCall(bool cdma);
    // During a call: looks now for a better network kind, as the check armed
    // after the dial does (the offer, or the check armed again).
    void CheckForBetterNetwork() { tmrSwitchingProcessingTimer(); }
    // The message window's alert is seen.
    void ClearNewMessageAlert();
    // Another part of the program (the D-Bus service) changed the store's
    // messages or phonebook entries: windows showing them reload.
    void TellMessagesChanged() { emit messagesChanged(); }
    void TellPhonebookChanged() { emit phonebookChanged(); }
    // Tells the user in a tray balloon (a debug line without a tray).
    void ShowBalloon(const QString &text, const QString &title = {});
    // Puts a notice on the message line (without a window, what a message box
    // would say); the controllers' next text replaces it.
    void ShowNotice(const QString &text);
    // A window waits for a network operation (network search, mode change);
    // the controller's UM_CLOSE_WAITING ends it too (waitingEnded).
    void SetWaitingShown(bool shown);
    // Whether the message window sends: read by the UMTS worker.
    std::shared_ptr<std::atomic<bool>> MessageSendingFlag() const { return messageSending_; }
    // Whether a modal window holds the person (GUI: any modal window is
    // open); the redial waits for it.
    void SetUserBusyCheck(std::function<bool()> check) { userBusy_ = std::move(check); }
    // Runs `job` on the GUI thread and returns once it has run; for workers
    // that deliver results.
    void SendToGui(const std::function<void()> &job);

    // Prompt answers. Secrets pass through here only, never a signal.
    void AnswerPIN(int side, const std::string &pin);
    void DeclinePIN(int side);
    void AnswerPUK(int side, const std::string &puk, const std::string &newPin);
    void DeclinePUK(int side);
    void AnswerSwitch(bool switchKind);
    // The first run's access point: the wizard's values are taken over into
    // the configuration, the modem's packet-data context and the profile in
    // use. Ignored when the modem went away while the prompt was open.
    void AnswerAccessPoint(const TPDPWizardValues &values, const TWizardProviderExtras &extras);
    void DeclineAccessPoint();
    // The first run's access point without the wizard: the wizard's start
    // values with `apn` ("" keeps the default). False (nothing taken) when
    // `apn` is no access point name (IsAccessPointName).
    bool AnswerFirstRun(const std::string &apn);
    // The access point the first run suggests.
    std::string DefaultAccessPointName();
    // Declines the prompt asked now, as closing its window would.
    void DeclinePrompt();

    // ---- Configuration and store -------------------------------------------
    TConfigInfo_Type &Config() { return config_; }
    // Writes the record to Config.ini (the working manual mode with it) and
    // reads it back, as after every settings change.
    void SaveAndReloadConfiguration();
    void SaveSMSUniqueID();
    // "Tray Enable" applied at once.
    void SetTrayEnable(bool enabled);
    // The start-up entry (the shipped .desktop file in the autostart directory).
    void SetStartWithDesktop(bool on);
    // The store: opened by Start (or earlier by a caller); null before.
    void OpenStore();
    TDM *Store() const { return dm_.get(); }
    // The usage accounting; null when Usage.db could not be opened.
    TUsageTracker *Usage() const { return usage_.get(); }

    // What the windows ask of the UMTS controller, as typed calls and result
    // signals; attached to the controller while it runs, for the session's
    // whole life.
    TUMTSOperations &Operations() const { return *operations_; }

    // The controllers (GUI thread; null before Start and after Shutdown).
    TUMTSModule *UMTSModule() const { return umts_.get(); }
    TCDMAModule *CDMAModule() const { return cdma_.get(); }

    // The modem (MI_00) device and port found with the CDMA or the WCDMA
    // diagnostic port, for the dial-up entries; empty while unknown.
    struct TModemNames {
        std::string deviceName;
        std::string portName;
    };
    TModemNames ModemNames(bool cdma) const;
    std::string BindError() const { return bindError_; }

    // The UMTS controller's arrival handler (worker thread): one message part
    // and the count of parts still to deliver (0: nothing to do). Returns
    // whether the part was stored; one that was not stays in the modem.
    bool OnNewMessage(const std::vector<std::uint8_t> &part, int remaining);

    // Runs the handler of a window message on the GUI thread.
    std::intptr_t HandleMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);

    // ---- TMainWindowLink ---------------------------------------------------
    std::intptr_t Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
    void Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
    int CDMAPortNumber() override;
    void SetCDMAPortNumber(int number) override;
    int WCDMAPortNumber() override;
    void SetWCDMAPortNumber(int number) override;
    void SetUserMessage(const std::string &text, const std::string &secondary, int origin) override;
    std::string LanguageText(std::string_view key, std::string_view english) override;
    bool ManualMode() override { return manualMode_; }
    bool CDMASelected() override { return cdmaSelected_; }
    bool RUIMPresent() override { return ruimPresent_; }
    void SetRUIMPresent() override { ruimPresent_ = true; }
    void ShowBatteryState(std::uint8_t level, std::uint8_t powerState) override;
    void EnableTimer2() override;
    std::uint8_t CDMAState() override;
    bool CDMACardCheckPending() override;
    std::optional<bool> UMTSCardCheckPending() override;
    bool MessageWindowBusy() override { return messageSending_->load(); }
    bool WaitingDialogShowing() override { return waitingShowing_; }
    void ShowMessageBox(const std::string &text, TMessageBoxKind kind) override;
    void PostMessageBox(const std::string &text, TMessageBoxKind kind) override;
    void WaitPumping(const std::function<bool()> &done) override;

    // ---- TModemNamesReceiver (port discovery's thread) ---------------------
    void SetCDMAModem(const std::string &deviceName, const std::string &portName) override;
    void SetWCDMAModem(const std::string &deviceName, const std::string &portName) override;
    // Tells the user (message line, and once a balloon) which group to join
    // when the modem's ports are there but this account may not open them.
    void PortsNotPermitted(const std::vector<std::string> &portNames) override;
    // Whether a modem is plugged in (see modemMissing).
    void CandidatesListed(int count) override;

Q_SIGNALS:
    void umtsChanged();
    void cdmaChanged();
    void batteryChanged();
    void kindChanged();
    void callChanged();
    void trafficChanged();
    void messageLineChanged();
    void modemMissingChanged();
    void newMessageAlertChanged();
    void waitingChanged();
    void runStateChanged();
    void trayEnabledChanged();
    void actionsChanged();

    // Prompts (see the top of this file).
    void pinRequested(int side, int tries, bool rememberedWithheld);
    void pukRequested(int side, int tries);
    // 1: the CDMA network is better now, 0: the UMTS network.
    void switchOffered(int direction);
    // The first run: the access point of the packet-data context.
    void accessPointRequested();

    // A message box from a worker; `workerWaits`: the worker goes on once the
    // slot returns (a modal box), else it has gone on already.
    void messageBox(const QString &text, tessaro::TModemSession::BoxKind kind, bool workerWaits);
    void balloon(const QString &text, const QString &title);
    // The message sound (a message arrived, the battery is empty).
    void soundWanted();
    // The modem went away (or the system sleeps): open dialogs close.
    void promptsWithdrawn();
    // A prompt opened or closed (PromptNow).
    void promptChanged();
    // The UMTS port went away: windows that need it close.
    void umtsPortLost();
    // The controller ended the network operation a window waits for.
    void waitingEnded();
    // A second start of the program asked for the window.
    void showRequested();
    // The system is about to sleep: the program closes.
    void closeRequested();
    // The first run in manual mode goes on in the settings.
    void settingsWanted();
    // A message was stored (complete): an open inbox reloads.
    void newMessageArrived();
    // Messages or phonebook entries changed outside the windows.
    void messagesChanged();
    void phonebookChanged();
    // The data call's traffic: its coming up, each rate sample, its end.
    void callEvent(const tessaro::TCallEvent &event);
    // A dial came to its end and nothing of it is left (refused before it
    // started, failed, or the call it brought up ended); `reason` is
    // CallEndReason(), empty when the end was asked for.
    void callEnded(const QString &reason);
    // One tick of the status poll (every 500 ms while the program runs).
    void statusPolled();

protected:
    // The states and status records the network-kind choice reads.
    virtual TNetworkSituation NetworkSituation() const;

private Q_SLOTS:
    // logind's PrepareForSleep: the program closes before the system sleeps.
    void OnPrepareForSleep(bool sleeping);

private:
    struct TActions {
        bool settings = false, phonebook = false, messages = false, kindChoice = false, automaticChoice = false;
        bool connect = false, disconnect = false, hangUpOffered = false, automaticBadge = false;
        friend bool operator==(const TActions &, const TActions &) = default;
    };
    struct TPinStatus {
        PinState state = PinUnknown;
        int tries = 0;
    };
    class TDataCallSide;
    struct TDataCallSideDeleter {
        void operator()(TDataCallSide *side) const;
    };
    friend class TDataCallSide;
    class TUsageSide;
    struct TUsageSideDeleter {
        void operator()(TUsageSide *side) const;
    };

    void SetupTimers();
    void LoadConfiguration();
    void CreateDataCall();
    void CreateUsage();
    void ConnectDataCallTimers();
    void CloseDataCall();
    void DestroyDataCall();
    void FreeControllers();
    void StopAllTimers();
    void WatchForSleep();
    void WaitMs(int milliseconds);
    void ReportError(const std::string &text);
    bool OnGuiThread() const;
    void RunOnGui(std::function<void()> job);

    // Message handlers.
    void OnUMTSPortLost();
    void OnCDMAPortLost();
    void OnUMTSSignal(std::uint8_t value);
    void OnCDMASignal(std::uint8_t value);
    void OnUMTSSystemMode(std::uint8_t code);
    void OnCDMASystemMode(std::uint8_t mode, std::uint8_t subMode);
    void OnSelectModeRadio(std::intptr_t wParam);
    void OnSetUserMessageMessage(std::intptr_t wParam, std::intptr_t lParam);
    void OnSIMMissing();
    void OnExternalPower();
    std::intptr_t OnPINRequest(int side, std::intptr_t info);
    std::intptr_t OnPUKRequest(int side, std::intptr_t info);
    template <class Give>
    void AnswerPrompt(PromptKind kind, int side, Give &&give);
    void OpenPrompt(const TPrompt &prompt);
    // Closes the prompt; false when it was not open.
    bool ClosePrompt(PromptKind kind, int side = kUMTSSide);
    void OnPromptWithdrawn(int side);
    void OnSimPhonebookRead(const std::vector<TPBEntry> &entries);
    void CloseWaiting();

    // State kept and told.
    void SetActions(const TActions &actions);
    void SetModeButtonsEnabled(bool enabled);  // settings, phonebook, messages, kinds unless automatic
    void SetKindChoiceUnlessAutomatic(bool enabled);
    void SelectKind(bool cdma);
    void SetMessageLineShown(const std::string &text);
    void SetModemMissing(bool missing);
    void TellModemMissing();
    void SetNewMessageAlert(bool alert);
    void SetPort(bool cdma, PortState state);
    void SetPin(bool cdma, TPinStatus status);
    void SetRunState(RunState state);
    // Reads the controllers' states and service into the properties.
    void RefreshRadios();
    void RefreshCallState();

    // Battery.
    void ApplyBatteryState(std::uint8_t level, std::uint8_t powerState);
    void HideBatteryPictures();
    void HideBatteryUntilNextReport();
    void ResetBattery();
    void StartBatteryWarning();
    void StopBatteryWarning();
    void ShowPicture(int index, bool visible);
    void TellBattery();

    // Timers (the names of the window description).
    void Timer2Timer();
    void Timer3Timer();
    void tmrWarringMessageViewTimer();
    void tmrBatteryLowLevelSoundTimer();
    void BATWarningTimerTimer();
    void tmrSMSSoundTimer();
    void tmrPBinitTimer();
    void tmrSwitchingProcessingTimer();
    void tmrConnectionCompleteCheckTimer();
    void tmrRasConnectionTimer();

    void AlertNewMessage();
    void RequestSimPhonebook();
    void BeginFirstRunSetup();
    void EndFirstRunSetup();
    bool ChooseNetworkKind();
    ConnectOutcome ConnectDataCall();
    void OfferSwitch(int direction);
    void EndSwitchOffer();
    void OnRasDisconnect();
    void RasDisconnectThen(std::function<void()> whenDone);
    void StopRedial();
    TDataCall &DataCall();
    bool Dialing() const;         // any thread
    bool RasMessageHold() const;  // any thread
    void SetSelectedControllerState(std::uint8_t state);
    void SetSelectedDataConnected();
    void SetSelectedDataReleased();

    TSessionOptions options_;

    // Flags workers read.
    std::atomic<bool> cdmaSelected_{false};
    std::atomic<bool> manualMode_{false};
    std::atomic<bool> ruimPresent_{false};
    std::atomic<bool> waitingShowing_{false};
    std::atomic<bool> destroying_{false};
    std::atomic<bool> smsWarning_{true};
    std::atomic<bool> smsSound_{true};
    std::atomic<bool> cdmaShowsEVDO_{false};
    std::shared_ptr<std::atomic<bool>> messageSending_ = std::make_shared<std::atomic<bool>>(false);

    bool shutDown_ = false;
    bool started_ = false;
    bool closeSaved_ = false;
    bool automaticMode_ = false;
    bool simDataRequested_ = false;
    int pinPromptsOpen_ = 0;
    int sleepLock_ = -1;  // logind's delay lock for sleep
    std::string bindError_;
    bool libraryBound_ = false;
    RunState runState_ = Starting;
    std::function<bool()> userBusy_;
    std::vector<std::string> pendingErrors_;  // told once Start has run

    // Prompts open now, in the order asked (GUI thread).
    std::vector<TPrompt> prompts_;
    bool promptsAwaitAnswers_ = false;
    std::optional<bool> switchAnswer_;
    bool switchOfferOpen_ = false;
    int switchDirection_ = 0;
    bool accessPointPromptOpen_ = false;
    bool accessPointPortLost_ = false;
    bool accessPointAnswered_ = false;

    // Paths.
    std::filesystem::path programDirectory_;
    std::filesystem::path rasbookPath_;

    // Status shown (GUI thread).
    TSignalHistory umtsSignal_, cdmaSignal_;
    int umtsBars_ = 0, cdmaBars_ = 0;
    TSystemModeDisplay modes_;
    QString umtsKind_ = QStringLiteral("-"), cdmaKind_ = QStringLiteral("-"), umtsOperator_;
    int umtsStateShown_ = 0, cdmaStateShown_ = 0, umtsServiceShown_ = 0, cdmaServiceShown_ = 0;
    TPinStatus umtsPin_, cdmaPin_;
    PortState umtsPort_ = PortUnknown, cdmaPort_ = PortUnknown;
    TActions actions_;
    bool newMessageAlert_ = false;
    bool modemMissing_ = false;
    bool modemMissingWarned_ = false;  // the journal was told this time
    QString messageLine_;
    CallState callState_ = CallIdle;
    int callStep_ = 0;
    std::array<qint64, kTrafficTexts> figures_{};
    std::array<QString, kTrafficTexts> trafficTexts_;

    // Battery: the history, the level shown, which picture is shown.
    TBatteryHistory battery_;
    std::uint8_t batteryLevelShown_ = 0;
    std::array<bool, 5> pictureShown_{};
    bool externalPowerShown_ = false;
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

    // Timers.
    QTimer Timer1, Timer2, Timer3, Timer4;
    QTimer tmrRasConnection, tmrConnectionCompleteCheck, tmrSwitchingProcessing, tmrConnectflag, tmrRasDispMessage,
        tmrWarringMessageView, tmrBatteryLowLevelSound, BATWarningTimer, tmrSMSSound, tmrPBinit;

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
    std::unique_ptr<TUsageSide, TUsageSideDeleter> usageSide_;
    std::unique_ptr<TUsageTracker> usage_;

    // The data call with its dial-up service and the session's side of it.
    std::unique_ptr<TDataCallSide, TDataCallSideDeleter> dataCallSide_;
};

}  // namespace tessaro

Q_DECLARE_METATYPE(tessaro::TCallEvent)
