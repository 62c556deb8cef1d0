// TModemSession: life cycle, the controllers' link and their window messages,
// and the prompts.

#include "ModemSession.h"

#include "AppPaths.h"
#include "Autostart.h"
#include "ConfigFile.h"
#include "DMUnit.h"
#include "DataCall.h"
#include "DebugOutput.h"
#include "DiscoveryTimer.h"
#include "GuiDispatcher.h"
#include "SessionInternal.h"
#include "SimPhonebookImport.h"
#include "ULanguageManager.h"
#include "UMTSOperations.h"
#include "UsageTracker.h"
#include "uCDMAModule.h"
#include "uHELMAPI.h"
#include "uUMTSModule.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace tessaro {

using session::Guarded;
using session::QLang;

namespace {

// Counts a PIN or PUK prompt as open while it runs.
class TPromptOpen {
public:
    // Raises the count for the object's lifetime, so PINPromptOpen stays true while the emitted
    // prompt signal is being handled.
    explicit TPromptOpen(int &count) : count_(count) { ++count_; }
    ~TPromptOpen() { --count_; }
    TPromptOpen(const TPromptOpen &) = delete;
    TPromptOpen &operator=(const TPromptOpen &) = delete;

private:
    int &count_;
};

// Stop and Information keep their kind; every other kind shows as a plain box.
TModemSession::BoxKind BoxKindOf(TMessageBoxKind kind)
{
    switch (kind) {
    case TMessageBoxKind::Stop: return TModemSession::BoxStop;
    case TMessageBoxKind::Information: return TModemSession::BoxInformation;
    default: return TModemSession::BoxPlain;
    }
}

constexpr const char *kDesktopFileName = "TessaroNet.desktop";

// The CDMA side maps to index 1 and any other value to 0 (UMTS). Prompts and answers are kept
// under this index.
int SideIndex(int side) { return side == TModemSession::kCDMASide ? 1 : 0; }

}  // namespace

// Builds in a fixed order: the dispatcher and operations, the data directory and RASBOOK, the data
// call, the library bind and discovery, then usage, timers and battery. started_ is still false,
// so ReportError holds back every error raised here until Start shows it.
TModemSession::TModemSession(TSessionOptions options, QObject *parent)
    : QObject(parent),
      options_(std::move(options)),
      portAccessNotice_(std::getenv("HELM_DEVICE_DIR") ? std::getenv("HELM_DEVICE_DIR") : "")
{
    setObjectName(QStringLiteral("modemSession"));
    qRegisterMetaType<TCallEvent>();
    dispatcher_ = std::make_unique<TGuiDispatcher>();
    operations_ = std::make_unique<TUMTSOperations>();
    connect(operations_.get(), &TUMTSOperations::simPhonebookRead, this,
            [this](TRequestId, const TArGet_list_type &entries) { OnSimPhonebookRead(entries); });
    connect(operations_.get(), &TUMTSOperations::serviceCentreWritten, this,
            [this] { ShowBalloon(QLang(LangKey::IDI_BLOOM_SET_SCA)); });
    trafficTexts_.fill(QStringLiteral("-"));

    // The data directory and the dial-up phonebook file.
    std::error_code error;
    EnsureDataDirectory(error);
    programDirectory_ = DataDirectory();
    rasbookPath_ = programDirectory_ / "RASBOOK";
    // RASBOOK is created empty only when it is missing; an existing file is left as it is.
    if (!std::filesystem::exists(rasbookPath_)) {
        std::ofstream create(rasbookPath_);
        if (!create)
            ReportError(rasbookPath_.string() + ": " + std::strerror(errno));
    }
    CreateDataCall();

    // A short pause, as the modem may still be settling after plug-in.
    WaitMs(200);

    // The modem interface library, then port discovery.
    try {
        // A failed bind is kept, not thrown on. The session then goes on without controllers or
        // port discovery, and Start shows bindError_ on the message line.
        libraryBound_ = HELMAPI().Bind();
    } catch (const THELMBindError &e) {
        libraryBound_ = false;
        bindError_ = e.what();
        ReportError(bindError_);
    }
    if (libraryBound_) {
        deviceSource_ = makeDeviceInstanceSource();
        // The discovery timer runs its passes on a thread of its own, and TDrvComm calls back into
        // this session. The link members hand that work over to the GUI thread through RunOnGui.
        drvComm_ = std::make_unique<TDrvComm>(HELMAPI(), *deviceSource_, std::make_unique<TQtDiscoveryTimer>(),
                                              *this);
    }

    CreateUsage();
    SetupTimers();
    ResetBattery();
    if (options_.suspendHandling)
        WatchForSleep();
}

TModemSession::~TModemSession()
{
    // Shutdown runs first, so the controllers and the data call are gone before discovery ends.
    // deviceSource_ is reset after drvComm_, which holds a reference to it.
    Shutdown();
    drvComm_.reset();
    deviceSource_.reset();
    if (sleepLock_ >= 0)
        ::close(sleepLock_);
}

void TModemSession::SetupTimers()
{
    // Timer1, Timer4, tmrConnectflag and tmrRasDispMessage only get their intervals here; no
    // handler is connected to them in this method.
    Timer1.setInterval(1000);
    Timer2.setInterval(300);
    Timer3.setInterval(500);
    Timer4.setInterval(300);
    tmrRasConnection.setInterval(1000);
    tmrConnectionCompleteCheck.setInterval(1000);
    tmrSwitchingProcessing.setInterval(static_cast<int>(options_.timing.switchCheck.count()));
    tmrConnectflag.setInterval(500);
    tmrRasDispMessage.setInterval(10000);
    tmrWarringMessageView.setInterval(40);
    tmrBatteryLowLevelSound.setInterval(500);
    BATWarningTimer.setInterval(300);
    tmrSMSSound.setInterval(1000);
    tmrPBinit.setInterval(10000);

    auto on = [this](QTimer &timer, const char *name, void (TModemSession::*handler)()) {
        // Each timeout runs its handler through Guarded under the given name.
        connect(&timer, &QTimer::timeout, this, [this, name, handler] { Guarded(name, [&] { (this->*handler)(); }); });
    };
    on(Timer2, "TfConMain.Timer2Timer", &TModemSession::Timer2Timer);
    on(Timer3, "TfConMain.Timer3Timer", &TModemSession::Timer3Timer);
    on(tmrRasConnection, "TfConMain.tmrRasConnectionTimer", &TModemSession::tmrRasConnectionTimer);
    on(tmrConnectionCompleteCheck, "TfConMain.tmrConnectionCompleteCheckTimer",
       &TModemSession::tmrConnectionCompleteCheckTimer);
    on(tmrSwitchingProcessing, "TfConMain.tmrSwitchingProcessingTimer",
       &TModemSession::tmrSwitchingProcessingTimer);
    on(tmrWarringMessageView, "TfConMain.tmrWarringMessageViewTimer", &TModemSession::tmrWarringMessageViewTimer);
    on(tmrBatteryLowLevelSound, "TfConMain.tmrBatteryLowLevelSoundTimer",
       &TModemSession::tmrBatteryLowLevelSoundTimer);
    on(BATWarningTimer, "TfConMain.BATWarningTimerTimer", &TModemSession::BATWarningTimerTimer);
    on(tmrSMSSound, "TfConMain.tmrSMSSoundTimer", &TModemSession::tmrSMSSoundTimer);
    on(tmrPBinit, "TfConMain.tmrPBinitTimer", &TModemSession::tmrPBinitTimer);
    ConnectDataCallTimers();
}

void TModemSession::Start()
{
    // Start runs only once; a second call does nothing.
    if (started_)
        return;
    started_ = true;
    // The store; then the configuration (with the id at 0 the stored "SMS
    // UniqueID" is taken over) and the language.
    OpenStore();
    config_.SMSUniqueID = 0;
    LoadConfiguration();
    SwitchLanguage(config_.Language);

    // Controllers are created only on the first start. When the bind failed, none exist and the
    // window still starts, with its mode buttons disabled.
    if (!umts_ && !cdma_) {
        SetModeButtonsEnabled(false);
        if (libraryBound_) {
            // Both controllers are built outside controllersLock_ and moved in under it, so the
            // state getters on other threads see either both or neither.
            auto cdma = std::make_unique<TCDMAModule>(*this);
            auto umts = std::make_unique<TUMTSModule>(*this);
            // The handler copies the part's bytes into a vector before it hands them to
            // OnNewMessage.
            umts->SetNewMessageEvent([this](const TSMSPartBytes &part, int remaining) {
                return OnNewMessage(std::vector<std::uint8_t>(part.begin(), part.end()), remaining);
            });
            std::lock_guard guard(controllersLock_);
            cdma_ = std::move(cdma);
            umts_ = std::move(umts);
            operations_->Attach(umts_.get());
        }
        umtsKind_ = cdmaKind_ = QStringLiteral("-");
        emit umtsChanged();
        emit cdmaChanged();
        TActions actions = actions_;
        // The kind choice is offered only in manual mode. Connect starts disabled until
        // UM_CONNECT_BUTTON with wParam 2 enables it.
        actions.kindChoice = manualMode_;
        actions.connect = false;
        SetActions(actions);
        Timer3.start();
        if (cdma_) {
            cdma_->StartWorker();
            // The UMTS worker follows 200 ms later, without holding up the
            // window's first appearance.
            QTimer::singleShot(200, this, [this] {
                // Checked again when the timer fires, because Shutdown may have freed umts_ or
                // begun closing within the 200 ms.
                if (umts_ && runState_ != Closing)
                    umts_->StartWorker();
            });
        }
        DataCall().ClearTrafficDisplay();
        RefreshCallState();

        // The network kind of the saved manual choice; WCDMA otherwise.
        SelectKind(config_.ManualMode && config_.ManualType == 2);
        emit kindChanged();

        // Only one start message is shown: the bind error comes first, then a missing modem, else
        // the connecting text.
        if (!libraryBound_)
            SetUserMessage(bindError_, {}, kOriginDataCall);
        else if (modemMissing_)
            TellModemMissing();
        else
            SetUserMessage(LangText(LangKey::IDI_TSN_START_CONNECTING_MODEM), {}, kOriginDataCall);
        BATWarningTimer.stop();
    }
    // SetRunState ignores Running once Closing is set, so a Start after Shutdown does not bring
    // the state back.
    SetRunState(Running);
    // Errors of the construction, told now that someone listens.
    std::vector<std::string> errors;
    // The swap empties the list, so each error from construction is shown exactly once.
    errors.swap(pendingErrors_);
    for (const std::string &error : errors)
        emit messageBox(QString::fromStdString(error), BoxStop, true);
}

void TModemSession::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    // Closing is set before anything is torn down; from then on Start cannot set Running again.
    SetRunState(Closing);
    // From here on the message line and the handlers do nothing.
    destroying_ = true;
    StopAllTimers();
    // A held data call is hung up on its own thread while events are served.
    CloseDataCall();
    // Controllers, UMTS first; the data call goes once no worker reads its flags.
    FreeControllers();
    DestroyDataCall();
    // The prompts are cleared last and without answers, since the controllers that waited for them
    // are already gone.
    if (!prompts_.empty()) {
        prompts_.clear();
        emit promptChanged();
    }
}

void TModemSession::FreeControllers()
{
    // The operations let go of the UMTS controller before it is destroyed.
    operations_->Detach();
    std::unique_ptr<TUMTSModule> umts;
    {
        std::lock_guard guard(controllersLock_);
        // Moved out under the lock and destroyed outside it, so the state getters see null at once
        // instead of waiting for the whole stop.
        umts = std::move(umts_);
    }
    const bool hadUMTS = umts != nullptr;
    umts.reset();  // stops the worker, serving its sends meanwhile
    if (hadUMTS)
        WaitMs(300);
    std::unique_ptr<TCDMAModule> cdma;
    {
        std::lock_guard guard(controllersLock_);
        cdma = std::move(cdma_);
    }
    const bool hadCDMA = cdma != nullptr;
    cdma.reset();
    if (hadCDMA)
        WaitMs(300);
}

void TModemSession::StopAllTimers()
{
    for (QTimer *t : {&Timer1, &Timer2, &Timer3, &Timer4, &tmrRasConnection, &tmrConnectionCompleteCheck,
                      &tmrSwitchingProcessing, &tmrConnectflag, &tmrRasDispMessage, &tmrWarringMessageView,
                      &tmrBatteryLowLevelSound, &BATWarningTimer, &tmrSMSSound, &tmrPBinit})
        t->stop();
    // The redial of the usage tracker stops with the timers.
    if (usage_)
        usage_->StopRedial();
}

void TModemSession::AbortFetch()
{
    if (umts_)
        umts_->SetFetchAbort();
}

void TModemSession::SaveOnClose()
{
    // Runs once. ManualMode is the opposite of automaticMode_, and ManualType records the side
    // chosen, 2 for CDMA and 1 for WCDMA, for Start to read back.
    if (closeSaved_)
        return;
    closeSaved_ = true;
    SetRunState(Closing);
    DebugOutput("TfConMain.FormClose Function");
    config_.ManualMode = !automaticMode_;
    if (config_.ManualMode)
        config_.ManualType = cdmaSelected_ ? 2 : 1;
    if (!tessaro::SaveOnClose(ConfigFilePath(), config_))
        WarningOutput("Connection Manager : TfConMain.FormClose save failed");
}

void TModemSession::SetRunState(RunState state)
{
    // Closing is final: every later change is ignored, and setting the current state again emits
    // nothing.
    if (runState_ == state || runState_ == Closing)
        return;
    runState_ = state;
    emit runStateChanged();
}

// ---------------------------------------------------------------- configuration and store

void TModemSession::LoadConfiguration()
{
    // The tray flag is compared before and after loading, so trayEnabledChanged fires only when
    // the flag changed.
    const bool trayBefore = config_.TrayEnable;
    tessaro::LoadConfiguration(ConfigFilePath(), config_);
    manualMode_ = config_.ManualMode;
    smsWarning_ = config_.UMTS.SMSWarning;
    smsSound_ = config_.UMTS.SMSSound;
    if (config_.TrayEnable != trayBefore)
        emit trayEnabledChanged();
}

void TModemSession::SaveAndReloadConfiguration()
{
    // manualMode_ is written into the record before saving. The reload then refreshes manualMode_
    // and the cached SMS flags.
    config_.ManualMode = manualMode_;
    if (!tessaro::SaveConfiguration(ConfigFilePath(), config_))
        DebugOutput("Connection Manager : SaveConfiguration failed");
    LoadConfiguration();
}

void TModemSession::SaveSMSUniqueID() { tessaro::SaveSMSUniqueID(ConfigFilePath(), config_); }

void TModemSession::SetTrayEnable(bool enabled)
{
    config_.TrayEnable = enabled;
    emit trayEnabledChanged();
}

void TModemSession::SetStartWithDesktop(bool on)
{
    if (!on) {
        DisableAutostart(kDesktopFileName);
        return;
    }
    // Turning autostart on installs the desktop file from the share directory; a failure shows as
    // an error box.
    const AutostartResult result = EnableAutostart(ShareDirectory() / kDesktopFileName);
    if (!result.ok)
        ReportError("Error : " + result.error);
}

void TModemSession::OpenStore()
{
    // The store is opened only once. A failed connection is reported but leaves dm_ set, so
    // callers test IsConnected.
    if (dm_)
        return;
    dm_ = std::make_unique<TDM>(programDirectory_ / kDatabaseFileName, programDirectory_);
    if (!dm_->IsConnected())
        ReportError(dm_->StartupError());
}

void TModemSession::ReportError(const std::string &text)
{
    DebugOutput("Connection Manager : " + text);
    // Before Start the text is kept for Start to show; after it, the text shows at once as a stop
    // box.
    if (started_)
        emit messageBox(QString::fromStdString(text), BoxStop, true);
    else
        pendingErrors_.push_back(text);
}

// ---------------------------------------------------------------- thread marshalling

bool TModemSession::OnGuiThread() const { return QThread::currentThread() == thread(); }

// Post's result is dropped, so a job posted after the dispatcher has closed is lost silently.
void TModemSession::RunOnGui(std::function<void()> job) { dispatcher_->Post(std::move(job)); }

void TModemSession::SendToGui(const std::function<void()> &job) { dispatcher_->Send(job); }

// Blocks the calling worker until HandleMessage has run on the GUI thread, and returns its result;
// on the GUI thread it runs directly. If the dispatcher refuses the job, the result stays 0.
std::intptr_t TModemSession::Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    std::intptr_t result = 0;
    dispatcher_->Send([&] { result = HandleMessage(message, wParam, lParam); });
    return result;
}

void TModemSession::Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    // The parameters are copied. Where wParam is read as a pointer (UM_SET_USER_MESSAGE,
    // UM_UMTS_RESULT), the data it points to must outlive the posted job.
    RunOnGui([this, message, wParam, lParam] { HandleMessage(message, wParam, lParam); });
}

void TModemSession::WaitPumping(const std::function<bool()> &done)
{
    if (!OnGuiThread()) {
        // Off the GUI thread this polls `done` once a millisecond without pumping events.
        while (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    // A short timer wakes the loop so that `done` is looked at again even
    // when no event arrives.
    QTimer wake;
    wake.start(2);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TModemSession::WaitMs(int milliseconds)
{
    // A nested event loop: queued dispatcher jobs, timers and signals run during the wait, so
    // handlers can re-enter the session meanwhile.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---------------------------------------------------------------- link members

int TModemSession::CDMAPortNumber() { return drvComm_ ? drvComm_->GetCDMAPort() : -1; }
void TModemSession::SetCDMAPortNumber(int number)
{
    if (drvComm_)
        drvComm_->SetCDMAPort(number);
}
// -1 when the library did not bind and there is no discovery.
int TModemSession::WCDMAPortNumber() { return drvComm_ ? drvComm_->GetWCDMAPort() : -1; }
void TModemSession::SetWCDMAPortNumber(int number)
{
    if (drvComm_)
        drvComm_->SetWCDMAPort(number);
}

void TModemSession::SetCDMAModem(const std::string &deviceName, const std::string &portName)
{
    // The same lock guards ModemNames, so a reader always gets a device and port that belong
    // together.
    std::lock_guard guard(modemNamesLock_);
    cdmaModemDevice_ = deviceName;
    cdmaModemPort_ = portName;
}

void TModemSession::SetWCDMAModem(const std::string &deviceName, const std::string &portName)
{
    std::lock_guard guard(modemNamesLock_);
    wcdmaModemDevice_ = deviceName;
    wcdmaModemPort_ = portName;
}

void TModemSession::PortsNotPermitted(const std::vector<std::string> &portNames)
{
    // portNames is copied into the job, because the job runs later on the GUI thread. The notice
    // decides per pass whether to tell the user; without a notice nothing is shown.
    RunOnGui([this, portNames] {
        if (destroying_)
            return;
        Guarded("TfConMain.PortsNotPermitted", [&] {
            const std::optional<TPortAccessNotice::Notice> notice = portAccessNotice_.OnPass(portNames);
            if (!notice)
                return;
            DebugOutput("Connection Manager : no permission to open " + portNames.front() + " (group " +
                        notice->group + ")");
            SetUserMessage(notice->text, {}, kOriginDataCall);
            if (notice->balloon)
                ShowBalloon(QString::fromStdString(notice->text));
        });
    });
}

void TModemSession::CandidatesListed(int count)
{
    // A pass with no candidates marks the modem missing, and any candidate clears that.
    RunOnGui([this, count] {
        if (!destroying_)
            SetModemMissing(count == 0);
    });
}

void TModemSession::SetModemMissing(bool missing)
{
    // Only a change acts, so repeated passes with the same outcome show nothing new.
    if (missing == modemMissing_)
        return;
    modemMissing_ = missing;
    emit modemMissingChanged();
    if (missing) {
        // Before the first show the start message would hide it: told then.
        if (started_)
            TellModemMissing();
    } else {
        if (started_ && libraryBound_)
            SetUserMessage(LangText(LangKey::IDI_TSN_START_CONNECTING_MODEM), {}, kOriginDataCall);
        // The plug-in goes to the journal only after the absence was journaled, so each absence
        // and return are logged once.
        if (modemMissingWarned_) {
            modemMissingWarned_ = false;
            WarningOutput("TessaroNet: a modem was plugged in");
        }
    }
}

// On the message line, and in the journal once each time the modem goes
// missing: a program the user unit started before the modem enumerated says
// why it has nothing to do.
void TModemSession::TellModemMissing()
{
    const std::string text = ExtraText(
        "TN_NO_MODEM",
        "No modem found. Check that it is plugged in, that the udev rule 90-tessaronet.rules is installed, and "
        "that your account is in the group dialout (sudo adduser \"$USER\" dialout, then log in again). "
        "The modem is taken as soon as it appears.");
    SetUserMessage(text, {}, kOriginDataCall);
    // The journal entry is written once per absence; SetModemMissing(false) resets the flag.
    if (!modemMissingWarned_) {
        modemMissingWarned_ = true;
        WarningOutput("TessaroNet: " + text);
    }
}

TModemSession::TModemNames TModemSession::ModemNames(bool cdma) const
{
    std::lock_guard guard(modemNamesLock_);
    return cdma ? TModemNames{cdmaModemDevice_, cdmaModemPort_} : TModemNames{wcdmaModemDevice_, wcdmaModemPort_};
}

std::string TModemSession::LanguageText(std::string_view key, std::string_view english)
{
    // An unknown key falls back to the English text given.
    if (const auto found = FindLanguageKey(key))
        return LangText(*found);
    return std::string(english);
}

std::uint8_t TModemSession::UMTSStateNow() const
{
    // 0 without a controller. The lock keeps FreeControllers from moving the controller out during
    // the read.
    std::lock_guard guard(controllersLock_);
    return umts_ ? umts_->GetState() : 0;
}

std::uint8_t TModemSession::CDMAStateNow() const
{
    std::lock_guard guard(controllersLock_);
    return cdma_ ? cdma_->GetState() : 0;
}

bool TModemSession::ControllersExist() const
{
    std::lock_guard guard(controllersLock_);
    return umts_ || cdma_;
}

std::uint8_t TModemSession::CDMAState() { return CDMAStateNow(); }

bool TModemSession::CDMACardCheckPending()
{
    std::lock_guard guard(controllersLock_);
    return cdma_ && cdma_->IsCardCheckPending();
}

std::optional<bool> TModemSession::UMTSCardCheckPending()
{
    std::lock_guard guard(controllersLock_);
    // nullopt sets "no UMTS controller" apart from "no card check pending".
    if (!umts_)
        return std::nullopt;
    return umts_->IsCardCheckPending();
}

void TModemSession::EnableTimer2()
{
    // Called from the UMTS worker; marking the port present and starting Timer2 is handed over to
    // the GUI thread.
    RunOnGui([this] {
        if (destroying_)
            return;
        // The UMTS controller opened its port.
        SetPort(false, PortPresent);
        Timer2.start();
    });
}

void TModemSession::ShowMessageBox(const std::string &text, TMessageBoxKind kind)
{
    // Waits until the box signal has been emitted on the GUI thread. It differs from
    // PostMessageBox only in that wait and in the last messageBox argument.
    dispatcher_->Send([this, text, kind] {
        DebugOutput("Connection Manager : message box: " + text);
        if (!destroying_)
            emit messageBox(QString::fromStdString(text), BoxKindOf(kind), true);
    });
}

void TModemSession::PostMessageBox(const std::string &text, TMessageBoxKind kind)
{
    dispatcher_->Post([this, text, kind] {
        DebugOutput("Connection Manager : message box: " + text);
        if (!destroying_)
            emit messageBox(QString::fromStdString(text), BoxKindOf(kind), false);
    });
}

// ---------------------------------------------------------------- window messages

std::intptr_t TModemSession::HandleMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    // Every message is ignored once destroying_ is set, and 0 is returned.
    if (destroying_)
        return 0;
    // Keeps the low byte only. For example, 0x1F4 gives 0xF4, and the -1 sent for an unknown mode
    // or signal arrives as 0xFF.
    const auto low = [](std::intptr_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    // Exceptions from handlers are logged with the message number and not passed on, so the
    // worker's Send gets 0.
    try {
        switch (message) {
        // The PIN and PUK handlers' return value goes back to the worker that sent the request.
        case UM_PIN_REQUEST: return OnPINRequest(static_cast<int>(wParam), lParam);
        case UM_PUK_REQUEST: return OnPUKRequest(static_cast<int>(wParam), lParam);
        case UM_PROMPT_WITHDRAWN: OnPromptWithdrawn(static_cast<int>(wParam)); break;
        case UM_CLOSE_WAITING: CloseWaiting(); break;
        case UM_UMTS_PORT_LOST: OnUMTSPortLost(); break;
        case UM_CDMA_PORT_LOST: OnCDMAPortLost(); break;
        case UM_TRAFFIC_REFRESH:
            if (!Timer4.isActive())
                Timer4.start();
            break;
        case UM_UMTS_SIGNAL: OnUMTSSignal(low(wParam)); break;
        case UM_CDMA_SIGNAL: OnCDMASignal(low(wParam)); break;
        case UM_UMTS_OPERATOR: RefreshRadios(); break;
        case UM_SELECT_MODE_RADIO: OnSelectModeRadio(wParam); break;
        case UM_SET_USER_MESSAGE: OnSetUserMessageMessage(wParam, lParam); break;
        case UM_CONNECT_BUTTON:
            // wParam 2 enables connect and 3 disables it; other values are ignored.
            if (wParam == 2 || wParam == 3) {
                TActions actions = actions_;
                actions.connect = wParam == 2;
                SetActions(actions);
            }
            break;
        case UM_CARD_BLOCKED:
            if (umts_)
                umts_->CardRefresh();
            break;
        case UM_SIM_MISSING: OnSIMMissing(); break;
        case UM_EXTERNAL_POWER: OnExternalPower(); break;
        case UM_UMTS_SYSTEM_MODE: OnUMTSSystemMode(low(wParam)); break;
        case UM_CDMA_SYSTEM_MODE: OnCDMASystemMode(low(wParam), low(lParam)); break;
        case UM_SHOW_MAIN_WINDOW: emit showRequested(); break;
        case UM_UMTS_RESULT:
            // wParam points to a TUMTSResult that is read here on the GUI thread, so it must stay
            // alive until this handler has run.
            if (wParam != 0)
                operations_->Deliver(*reinterpret_cast<const TUMTSResult *>(wParam));
            break;
        // UM_CDMA_PROFILES_CHANGED: the settings window takes its CDMA
        // profiles over itself.
        default: break;
        }
    } catch (const std::exception &e) {
        DebugOutput("Connection Manager : TfConMain message " + std::to_string(message) + " " + e.what());
    } catch (...) {
        DebugOutput("Connection Manager : TfConMain message " + std::to_string(message));
    }
    return 0;
}

void TModemSession::OnSetUserMessageMessage(std::intptr_t wParam, std::intptr_t lParam)
{
    std::string text;
    try {
        // wParam carries a C string and lParam the origin, 0 or 1. The text is copied into a
        // std::string before SetUserMessage uses it.
        if (wParam == 0) {
            DebugOutput("Connection Manager : ConMain SetUserMessage wParam Error !!! ");
            return;
        }
        if (lParam != 0 && lParam != 1) {
            DebugOutput("Connection Manager : ConMain SetUserMessage LParam Error !!! ");
            return;
        }
        text = reinterpret_cast<const char *>(wParam);
    } catch (...) {
        DebugOutput("Connection Manager : ConMain SetUserMessage W/LParam Unknown Error !!! ");
        return;
    }
    try {
        SetUserMessage(text, {}, static_cast<int>(lParam));
    } catch (...) {
        DebugOutput("Connection Manager : ConMain Line 3142 SetUserMessage Error !!! ");
    }
}

void TModemSession::CloseWaiting()
{
    // exchange clears the flag and returns its former value, so waitingChanged fires only on a
    // real change, while waitingEnded fires every time.
    if (waitingShowing_.exchange(false))
        emit waitingChanged();
    emit waitingEnded();
}

void TModemSession::SetWaitingShown(bool shown)
{
    if (waitingShowing_.exchange(shown) != shown)
        emit waitingChanged();
}

void TModemSession::OnUMTSPortLost()
{
    SetUserMessage(LangText(LangKey::IDI_MAIN_MSG_DISCONNECTED), {}, kOriginDataCall);
    // On the GUI thread Send runs HandleMessage directly, so mode and signal reset to unknown
    // before the port is marked lost.
    Send(UM_UMTS_SYSTEM_MODE, -1, 0);
    umtsSignal_.FillUnknown();
    Send(UM_UMTS_SIGNAL, TSignalHistory::kUnknown, 0);
    SetPort(false, PortLost);
    RefreshRadios();  // the controller's state and service without the port, told at once
    emit umtsPortLost();
    simDataRequested_ = false;
    SetModeButtonsEnabled(false);
    HideBatteryUntilNextReport();
    ResetBattery();
    externalPowerShown_ = false;
    TellBattery();
    // Pumps events for a second before the prompts are withdrawn.
    WaitMs(1000);
    emit promptsWithdrawn();
    // The other radio takes over: a stopped CDMA worker restarts once the UMTS port is gone.
    if (cdma_ && cdma_->GetState() == csStopped)
        cdma_->StartWorker();
}

void TModemSession::OnCDMAPortLost()
{
    SetUserMessage(LangText(LangKey::IDI_MAIN_MSG_DISCONNECTED), {}, kOriginDataCall);
    cdmaSignal_.FillUnknown();
    Send(UM_CDMA_SIGNAL, TSignalHistory::kUnknown, 0);
    Send(UM_CDMA_SYSTEM_MODE, -1, 0);
    SetPort(true, PortLost);
    RefreshRadios();
    // Likewise, a stopped UMTS worker restarts once the CDMA port is gone.
    if (umts_ && umts_->GetState() == csStopped)
        umts_->StartWorker();
}

void TModemSession::OnUMTSSignal(std::uint8_t value)
{
    // The reading goes into the signal history, and what Push returns sets the bars. umtsChanged
    // fires only when the bar count changes.
    const int bars = UMTSBarsForMean(umtsSignal_.Push(value));
    if (bars != umtsBars_) {
        umtsBars_ = bars;
        emit umtsChanged();
    }
}

void TModemSession::OnCDMASignal(std::uint8_t value)
{
    const int bars = CDMABarsForMean(cdmaSignal_.Push(value));
    if (bars != cdmaBars_) {
        cdmaBars_ = bars;
        emit cdmaChanged();
    }
}

void TModemSession::OnUMTSSystemMode(std::uint8_t code)
{
    // An empty result leaves the shown kind and the radios as they are.
    if (const auto text = modes_.OnUMTSMode(code)) {
        umtsKind_ = QString::fromStdString(*text);
        RefreshRadios();
        emit umtsChanged();
    }
}

void TModemSession::OnCDMASystemMode(std::uint8_t mode, std::uint8_t subMode)
{
    if (const auto text = modes_.OnCDMAMode(mode, subMode)) {
        cdmaKind_ = QString::fromStdString(*text);
        cdmaShowsEVDO_ = modes_.CDMAIsEVDO();
        RefreshRadios();
        emit cdmaChanged();
    }
}

void TModemSession::OnSelectModeRadio(std::intptr_t wParam)
{
    TActions actions = actions_;
    actions.kindChoice = true;
    SetActions(actions);
    // wParam 1 selects CDMA, as SelectKind(true) does in Start.
    SelectKind(wParam == 1);
}

void TModemSession::OnSIMMissing()
{
    // A data call on either radio is hung up before the displays reset.
    if (UMTSStateNow() == csData || CDMAStateNow() == csData)
        OnRasDisconnect();
    Send(UM_UMTS_SYSTEM_MODE, -1, 0);
    Send(UM_UMTS_SIGNAL, TSignalHistory::kUnknown, 0);
    HideBatteryUntilNextReport();
    Send(UM_CDMA_SIGNAL, TSignalHistory::kUnknown, 0);
    Send(UM_CDMA_SYSTEM_MODE, -1, 0);
    // false selects the UMTS side, as in OnPINRequest, where index 1 is CDMA.
    SetPin(false, {CardMissing, 0});
    if (umts_)
        umts_->CardRefresh();
    if (cdma_)
        cdma_->CardRefresh();
}

void TModemSession::OnExternalPower()
{
    HideBatteryPictures();
    externalPowerShown_ = true;
    TellBattery();
}

// The SIM phonebook as read goes into the store's mirror of the SIM.
void TModemSession::OnSimPhonebookRead(const std::vector<TPBEntry> &entries)
{
    if (dm_ && dm_->IsConnected()) {
        // A failed insert warns and clears the operation's entries. The balloon and the phonebook
        // action follow either way, even without a store.
        if (ImportSimPhonebook(*dm_, entries) == TSimImportResult::InsertFailed) {
            emit messageBox(QLang(LangKey::IDI_PB_INSERT_FAIL), BoxWarning, true);
            operations_->ForgetSimPhonebookEntries();
        }
    }
    ShowBalloon(QLang(LangKey::IDI_BLOOM_PB_LOADING));
    TActions actions = actions_;
    actions.phonebook = true;
    SetActions(actions);
}

// ---------------------------------------------------------------- prompts

bool TModemSession::PINPromptOpen() const
{
    // Counts both the listed prompts and those whose signal is being handled right now.
    return pinPromptsOpen_ > 0 || std::ranges::any_of(prompts_, [](const TPrompt &prompt) {
               return prompt.kind == PromptPin || prompt.kind == PromptPuk;
           });
}

// The front prompt is the one shown; an empty list gives a default TPrompt.
TModemSession::TPrompt TModemSession::PromptNow() const { return prompts_.empty() ? TPrompt{} : prompts_.front(); }

bool TModemSession::PromptOpen(PromptKind kind, int side) const
{
    // Only PIN and PUK prompts are told apart by side; a switch or first-run prompt matches on its
    // kind alone.
    const bool sided = kind == PromptPin || kind == PromptPuk;
    return std::ranges::any_of(prompts_, [kind, side, sided](const TPrompt &prompt) {
        return prompt.kind == kind && (!sided || prompt.side == side);
    });
}

void TModemSession::OpenPrompt(const TPrompt &prompt)
{
    ClosePrompt(prompt.kind, prompt.side);  // a prompt asked again replaces the earlier one
    prompts_.push_back(prompt);
    emit promptChanged();
}

bool TModemSession::ClosePrompt(PromptKind kind, int side)
{
    const bool sided = kind == PromptPin || kind == PromptPuk;
    const auto erased = std::erase_if(prompts_, [kind, side, sided](const TPrompt &prompt) {
        return prompt.kind == kind && (!sided || prompt.side == side);
    });
    // Nothing was open, so no signal is emitted and the caller gets false.
    if (erased == 0)
        return false;
    // Without a window the poll paused under a PUK prompt resumes once it closes.
    if (promptsAwaitAnswers_ && kind == PromptPuk && !destroying_)
        Timer3.start();
    emit promptChanged();
    return true;
}

// Either the prompt stays listed and the worker gets kPromptAnswerPending, waiting for AnswerPIN
// or DeclinePIN, or pinRequested is emitted, a slot answers during the emit, and any prompt still
// open is declined afterwards.
std::intptr_t TModemSession::OnPINRequest(int side, std::intptr_t info)
{
    const int index = SideIndex(side);
    SetPin(index == 1, {PinWanted, PromptTries(info)});
    OpenPrompt({PromptPin, index, PromptTries(info), PromptPINWithheld(info)});
    if (promptsAwaitAnswers_)
        return kPromptAnswerPending;
    {
        const TPromptOpen open(pinPromptsOpen_);
        emit pinRequested(side, PromptTries(info), PromptPINWithheld(info));
    }
    DeclinePIN(side);  // nothing when it was answered meanwhile
    return 0;
}

// The one answer of the open prompt of `side` goes to that radio's
// controller, and a worker waiting for it goes on; nothing when no such
// prompt is open (it has its answer, or it was withdrawn).
template <class Give>
void TModemSession::AnswerPrompt(PromptKind kind, int side, Give &&give)
{
    const int index = SideIndex(side);
    // The open check makes a second answer, or one after a withdrawal, do nothing.
    if (!PromptOpen(kind, index))
        return;
    const auto answer = [&give](auto &controller) {
        give(controller);
        // SettlePrompt follows the answer, so the controller holds the answer before its waiting
        // worker goes on.
        controller.SettlePrompt();
    };
    if (index == 1) {
        if (cdma_)
            answer(*cdma_);
    } else if (umts_) {
        answer(*umts_);
    }
    // The prompt closes even when that side has no controller.
    ClosePrompt(kind, index);
}

void TModemSession::AnswerPIN(int side, const std::string &pin)
{
    AnswerPrompt(PromptPin, side, [&pin](auto &controller) { controller.SetPINAnswer(pin); });
}

void TModemSession::DeclinePIN(int side)
{
    AnswerPrompt(PromptPin, side, [](auto &controller) { controller.ClearPINAnswer(); });
}

std::intptr_t TModemSession::OnPUKRequest(int side, std::intptr_t info)
{
    const int index = SideIndex(side);
    // Same two ways as OnPINRequest, but the poll is paused and the mode buttons are disabled
    // while the PUK is asked for.
    SetPin(index == 1, {PukWanted, PromptTries(info)});
    Timer3.stop();  // the poll would make the modem's actions available again under the prompt
    SetModeButtonsEnabled(false);
    OpenPrompt({PromptPuk, index, PromptTries(info)});
    if (promptsAwaitAnswers_)
        return kPromptAnswerPending;
    {
        const TPromptOpen open(pinPromptsOpen_);
        emit pukRequested(side, PromptTries(info));
    }
    DeclinePUK(side);
    // The poll resumes only when the session is not being torn down.
    if (!destroying_)
        Timer3.start();
    return 0;
}

void TModemSession::AnswerPUK(int side, const std::string &puk, const std::string &newPin)
{
    AnswerPrompt(PromptPuk, side, [&puk, &newPin](auto &controller) { controller.SetPUKAnswer(puk, newPin); });
}

void TModemSession::DeclinePUK(int side)
{
    AnswerPrompt(PromptPuk, side, [](auto &controller) { controller.ClearPUKAnswers(); });
}

// The worker stopped waiting (its stop, the port's loss).
void TModemSession::OnPromptWithdrawn(int side)
{
    // Both kinds are closed for that side; closing a PUK prompt may restart the poll.
    ClosePrompt(PromptPin, SideIndex(side));
    ClosePrompt(PromptPuk, SideIndex(side));
}

void TModemSession::DeclinePrompt()
{
    // Only the front prompt, the one shown, is declined. A switch prompt is answered no.
    const TPrompt prompt = PromptNow();
    switch (prompt.kind) {
    case PromptPin: DeclinePIN(prompt.side); break;
    case PromptPuk: DeclinePUK(prompt.side); break;
    case PromptSwitch: AnswerSwitch(false); break;
    case PromptFirstRun: DeclineAccessPoint(); break;
    case PromptNone: break;
    }
}

// ---------------------------------------------------------------- suspend

void TModemSession::WatchForSleep()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;  // no system bus: no suspend handling
    const QString service = QStringLiteral("org.freedesktop.login1");
    const QString path = QStringLiteral("/org/freedesktop/login1");
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    // PrepareForSleep(true) arrives before a suspend and false after the resume; only true acts.
    bus.connect(service, path, manager, QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
    // A delay lock gives the program the moment it needs to close before the
    // system sleeps; it is released when the program ends.
    QDBusInterface login(service, path, manager, bus);
    const QDBusReply<QDBusUnixFileDescriptor> lock =
        login.call(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("Tessaro Network"),
                   QStringLiteral("Closing the modem connection"), QStringLiteral("delay"));
    if (lock.isValid())
        sleepLock_ = ::dup(lock.value().fileDescriptor());
}

void TModemSession::OnPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        return;
    // Prompts are withdrawn before the close is asked for, so no open dialog stands in its way.
    emit promptsWithdrawn();
    DebugOutput("Connection Manager : TfConMain.OnPowerManager Susbpand Close");
    emit closeRequested();
}

}  // namespace tessaro
