#include "ConMain.h"

#include "ConMainInternal.h"

#include "AppPaths.h"
#include "Autostart.h"
#include "ConfigFile.h"
#include "DMUnit.h"
#include "DebugOutput.h"
#include "DiscoveryTimer.h"
#include "GuiDispatcher.h"
#include "QtText.h"
#include "SecondaryWindows.h"
#include "SimPhonebookImport.h"
#include "StatusWidgets.h"
#include "ULanguageManager.h"
#include "UMTSOperations.h"
#include "Version.h"
#include "uCDMAModule.h"
#include "uHELMAPI.h"
#include "uPINBlock.h"
#include "uPINDlg.h"
#include "uSMSMsgUtil.h"
#include "uSwitchingMessage.h"
#include "uUMTSModule.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSoundEffect>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace tessaro {

TfConMain *fConMain = nullptr;

namespace {

using conmain::Guarded;

// Counts a PIN or PUK prompt as open while it runs.
class TPromptOpen {
public:
    explicit TPromptOpen(int &count) : count_(count) { ++count_; }
    ~TPromptOpen() { --count_; }
    TPromptOpen(const TPromptOpen &) = delete;
    TPromptOpen &operator=(const TPromptOpen &) = delete;

private:
    int &count_;
};

QString VersionText()
{
    // Four numbers: major, minor, release, build.
    QStringList parts = QString::fromLatin1(TESSARONET_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return QStringLiteral("Version ") + parts.mid(0, 4).join(QLatin1Char('.'));
}

}  // namespace

TfConMain::TfConMain(TStartOptions options, QWidget *parent)
    : QWidget(parent),
      options_(std::move(options)),
      portAccessNotice_(std::getenv("HELM_DEVICE_DIR") ? std::getenv("HELM_DEVICE_DIR") : "")
{
    fConMain = this;
    setObjectName(QStringLiteral("TfConMain"));
    dispatcher_ = std::make_unique<TGuiDispatcher>();
    operations_ = std::make_unique<TUMTSOperations>();
    connect(operations_.get(), &TUMTSOperations::simPhonebookRead, this,
            [this](TRequestId, const TArGet_list_type &entries) { OnSimPhonebookRead(entries); });
    connect(operations_.get(), &TUMTSOperations::serviceCentreWritten, this,
            [this] { ShowBalloon(QLangText(LangKey::IDI_BLOOM_SET_SCA)); });
    runModal = [](QDialog &dialog) { return dialog.exec(); };

    // 1. State flags (the data call's start cleared).
    for (QTimer *t : {&tmrOpenPB, &tmrOpenSMS})
        t->stop();

    // 2. Look and controls; 3. the message-line lock is a member.
    BuildControls();
    ApplyLook();

    // 4. Version; 5. empty message line.
    versionText_ = VersionText();
    ShowMessageLine({});

    // 6. Paths and the dial-up phonebook file.
    std::error_code error;
    EnsureDataDirectory(error);
    programDirectory_ = DataDirectory();
    rasbookPath_ = programDirectory_ / "RASBOOK";
    if (!std::filesystem::exists(rasbookPath_)) {
        std::ofstream create(rasbookPath_);
        if (!create)
            ReportError(QStringLiteral("%1: %2").arg(QString::fromStdString(rasbookPath_.string()),
                                                     QString::fromLocal8Bit(std::strerror(errno))));
    }
    CreateDataCall();

    // 7. A short pause, as the modem may still be settling after plug-in.
    WaitMs(200);

    // 8. Signal and mode caches start empty (members).

    // 9. The modem interface library.
    try {
        libraryBound_ = HELMAPI().Bind();
    } catch (const THELMBindError &e) {
        libraryBound_ = false;
        bindError_ = e.what();
        ReportError(QString::fromStdString(bindError_));
    }

    if (libraryBound_) {
        // 10. Modem names; 11. port discovery.
        btnMainDataDisconnection->setEnabled(false);
        deviceSource_ = makeDeviceInstanceSource();
        drvComm_ = std::make_unique<TDrvComm>(HELMAPI(), *deviceSource_, std::make_unique<TQtDiscoveryTimer>(),
                                              *this);
    }

    // 12. The arrival sound (optional; no audio device is no error).
    const std::filesystem::path sound = ShareDirectory() / "msg.wav";
    if (std::filesystem::exists(sound)) {
        soundPath_ = QString::fromStdString(sound.string());
        try {
            MediaPlayer1 = new QSoundEffect(this);
            MediaPlayer1->setSource(QUrl::fromLocalFile(soundPath_));
        } catch (...) {
            DebugOutput("Connection Manager : MediaPlayer1.Open Except");
        }
    }

    // 13. Timers and the status pictures.
    Timer3.stop();
    Timer4.stop();
    imgExternalPower->hide();
    HideBatteryPictures();
    progbrWCDMA->setPosition(0);
    progbrCDMA->setPosition(0);
    ResetBattery();

    Timer1.setInterval(1000);
    Timer2.setInterval(300);
    Timer3.setInterval(500);
    Timer4.setInterval(300);
    tmrRasConnection.setInterval(1000);
    tmrConnectionCompleteCheck.setInterval(1000);
    tmrSwitchingProcessing.setInterval(5000);
    tmrConnectflag.setInterval(500);
    tmrRasDispMessage.setInterval(10000);
    tmrWarringMessageView.setInterval(40);
    tmrBatteryLowLevelSound.setInterval(500);
    BATWarningTimer.setInterval(300);
    tmrSMSSound.setInterval(1000);
    tmrPBinit.setInterval(10000);
    tmrOpenPB.setInterval(200);
    tmrOpenSMS.setInterval(200);

    auto on = [this](QTimer &timer, const char *name, void (TfConMain::*handler)()) {
        connect(&timer, &QTimer::timeout, this, [this, name, handler] { Guarded(name, [&] { (this->*handler)(); }); });
    };
    on(Timer2, "TfConMain.Timer2Timer", &TfConMain::Timer2Timer);
    on(Timer3, "TfConMain.Timer3Timer", &TfConMain::Timer3Timer);
    on(tmrRasConnection, "TfConMain.tmrRasConnectionTimer", &TfConMain::tmrRasConnectionTimer);
    on(tmrConnectionCompleteCheck, "TfConMain.tmrConnectionCompleteCheckTimer",
       &TfConMain::tmrConnectionCompleteCheckTimer);
    on(tmrSwitchingProcessing, "TfConMain.tmrSwitchingProcessingTimer", &TfConMain::tmrSwitchingProcessingTimer);
    on(tmrWarringMessageView, "TfConMain.tmrWarringMessageViewTimer", &TfConMain::tmrWarringMessageViewTimer);
    on(tmrBatteryLowLevelSound, "TfConMain.tmrBatteryLowLevelSoundTimer",
       &TfConMain::tmrBatteryLowLevelSoundTimer);
    on(BATWarningTimer, "TfConMain.BATWarningTimerTimer", &TfConMain::BATWarningTimerTimer);
    on(tmrSMSSound, "TfConMain.tmrSMSSoundTimer", &TfConMain::tmrSMSSoundTimer);
    on(tmrPBinit, "TfConMain.tmrPBinitTimer", &TfConMain::tmrPBinitTimer);
    ConnectDataCallTimers();
    connect(&tmrOpenPB, &QTimer::timeout, this, [this] {
        tmrOpenPB.stop();
        if (openPhonebook)
            Guarded("TfConMain.tmrOpenPBTimer", [this] { openPhonebook(pendingOpenText_); });
    });
    connect(&tmrOpenSMS, &QTimer::timeout, this, [this] {
        tmrOpenSMS.stop();
        if (openSMSWindow)
            Guarded("TfConMain.tmrOpenSMSTimer", [this] { openSMSWindow(pendingOpenText_); });
    });

    if (options_.suspendHandling)
        WatchForSleep();
}

TfConMain::~TfConMain()
{
    Shutdown();
    // 8. Port discovery; 9. tray icon.
    drvComm_.reset();
    deviceSource_.reset();
    delete TrayIcon1;
    TrayIcon1 = nullptr;
    if (sleepLock_ >= 0)
        ::close(sleepLock_);
    if (fConMain == this)
        fConMain = nullptr;
}

void TfConMain::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    // 1. From here on the message line and the handlers do nothing.
    destroying_ = true;
    // 2. Every timer.
    StopAllTimers();
    // 3. Media player; 4. waiting window.
    delete MediaPlayer1;
    MediaPlayer1 = nullptr;
    delete waiting_;
    // 5. A held data call is hung up on its own thread while events are served.
    CloseDataCall();
    // 6. Dialogs.
    delete switching_;
    delete about_;
    // 7. Controllers, UMTS first.
    FreeControllers();
    // The data call goes once no worker reads its flags.
    DestroyDataCall();
}

void TfConMain::FreeControllers()
{
    operations_->Detach();
    std::unique_ptr<TUMTSModule> umts;
    {
        std::lock_guard guard(controllersLock_);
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

void TfConMain::StopAllTimers()
{
    for (QTimer *t : {&Timer1, &Timer2, &Timer3, &Timer4, &tmrRasConnection, &tmrConnectionCompleteCheck,
                      &tmrSwitchingProcessing, &tmrConnectflag, &tmrRasDispMessage, &tmrWarringMessageView,
                      &tmrBatteryLowLevelSound, &BATWarningTimer, &tmrSMSSound, &tmrPBinit, &tmrOpenPB,
                      &tmrOpenSMS})
        t->stop();
}

// ---------------------------------------------------------------- first show

void TfConMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!firstShowDone_) {
        firstShowDone_ = true;
        Guarded("TfConMain.FormShow", [this] { FormShow(); });
    }
}

void TfConMain::LoadConfiguration()
{
    tessaro::LoadConfiguration(ConfigFilePath(), config_);
    manualMode_ = config_.ManualMode;
    smsWarning_ = config_.UMTS.SMSWarning;
    smsSound_ = config_.UMTS.SMSSound;
}

void TfConMain::SaveAndReloadConfiguration()
{
    config_.ManualMode = manualMode_;
    if (!tessaro::SaveConfiguration(ConfigFilePath(), config_))
        DebugOutput("Connection Manager : SaveConfiguration failed");
    LoadConfiguration();
}

void TfConMain::ApplyTrayEnable(bool enabled)
{
    config_.TrayEnable = enabled;
    SetupTray();
}

void TfConMain::OpenStore()
{
    if (dm_)
        return;
    dm_ = std::make_unique<TDM>(programDirectory_ / kDatabaseFileName, programDirectory_);
    if (!dm_->IsConnected())
        ReportError(QString::fromStdString(dm_->StartupError()));
}

void TfConMain::FormShow()
{
    // 1. The store.
    OpenStore();
    // 2. Configuration; with the id at 0 the stored "SMS UniqueID" is taken over.
    config_.SMSUniqueID = 0;
    LoadConfiguration();
    // 3. Language texts and captions.
    SwitchLanguage(config_.Language);
    ApplyCaptions();

    // 4. Controllers.
    if (!umts_ && !cdma_) {
        SetModeButtonsEnabled(false);
        if (libraryBound_) {
            auto cdma = std::make_unique<TCDMAModule>(*this);
            auto umts = std::make_unique<TUMTSModule>(*this);
            umts->SetNewMessageEvent(
                [this](const TSMSPartBytes &part, int remaining) {
                    return OnNewMessage(std::vector<std::uint8_t>(part.begin(), part.end()), remaining);
                });
            std::lock_guard guard(controllersLock_);
            cdma_ = std::move(cdma);
            umts_ = std::move(umts);
            operations_->Attach(umts_.get());
        }
        conmain::ShowValue(lblUmts_network, QStringLiteral("-"));
        conmain::ShowValue(lblCDMASysMode, QStringLiteral("-"));
        rbtWCDMA->setEnabled(manualMode_);
        rbtCDMA->setEnabled(manualMode_);
        Timer3.start();
        if (cdma_) {
            cdma_->StartWorker();
            // The UMTS worker follows 200 ms later. A timer rather than a wait:
            // this runs while the window is being shown, and a wait here would
            // hold back its first appearance.
            QTimer::singleShot(200, this, [this] {
                if (umts_ && !formClosed_)
                    umts_->StartWorker();
            });
        }
        btnMainDataConnection->setEnabled(false);
        ClearTrafficDisplay();

        // Initial network kind.
        if (config_.ManualMode && config_.ManualType == 2) {
            rbtCDMA->setChecked(true);
            rbtCDMAClick();
        } else if (config_.ManualMode) {
            rbtWCDMA->setChecked(true);
            rbtWCDMAClick();
        } else {
            rbtWCDMA->setChecked(true);
        }
        ApplySelectedHighlight();

        SetupTray();
        if (libraryBound_)
            SetUserMessage(LangText(LangKey::IDI_TSN_START_CONNECTING_MODEM), {}, kOriginDataCall);
        else
            SetUserMessage(bindError_, {}, kOriginDataCall);
        if (!options_.demoNote.isEmpty())
            ShowBalloon(options_.demoNoteText ? options_.demoNoteText() : options_.demoNote);
        BATWarningTimer.setInterval(300);
        BATWarningTimer.stop();
    }
    adjustSize();
}

void TfConMain::SetupTray()
{
    if (!TrayIcon1) {
        TrayIcon1 = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/app.svg")), this);
        trayMenu_ = new QMenu(this);
        QAction *show = trayMenu_->addAction(QStringLiteral("&Show window"), this, [this] { ShowMainWindow(); });
        trayMenu_->setDefaultAction(show);
        trayMenu_->addAction(QStringLiteral("&Hide window"), this, [this] { hide(); });
        trayMenu_->addSeparator();
        trayMenu_->addAction(QStringLiteral("E&xit"), this, [this] { Exit1Click(); });
        TrayIcon1->setContextMenu(trayMenu_);
        connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                ShowMainWindow();
        });
    }
    TrayIcon1->setToolTip(QLangText(LangKey::MainHint));
    TrayIcon1->setVisible(config_.TrayEnable && QSystemTrayIcon::isSystemTrayAvailable());
}

// ---------------------------------------------------------------- thread marshalling

bool TfConMain::OnGuiThread() const { return QThread::currentThread() == thread(); }

void TfConMain::RunOnGui(std::function<void()> job) { dispatcher_->Post(std::move(job)); }

std::intptr_t TfConMain::Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    std::intptr_t result = 0;
    dispatcher_->Send([&] { result = HandleMessage(message, wParam, lParam); });
    return result;
}

void TfConMain::Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    RunOnGui([this, message, wParam, lParam] { HandleMessage(message, wParam, lParam); });
}

void TfConMain::WaitPumping(const std::function<bool()> &done)
{
    if (!OnGuiThread()) {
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

void TfConMain::WaitMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

int TfConMain::RunModal(QDialog &dialog) { return runModal(dialog); }

// ---------------------------------------------------------------- link members

int TfConMain::CDMAPortNumber() { return drvComm_ ? drvComm_->GetCDMAPort() : -1; }
void TfConMain::SetCDMAPortNumber(int number)
{
    if (drvComm_)
        drvComm_->SetCDMAPort(number);
}
int TfConMain::WCDMAPortNumber() { return drvComm_ ? drvComm_->GetWCDMAPort() : -1; }
void TfConMain::SetWCDMAPortNumber(int number)
{
    if (drvComm_)
        drvComm_->SetWCDMAPort(number);
}

void TfConMain::SetCDMAModem(const std::string &deviceName, const std::string &portName)
{
    std::lock_guard guard(modemNamesLock_);
    cdmaModemDevice_ = deviceName;
    cdmaModemPort_ = portName;
}

void TfConMain::SetWCDMAModem(const std::string &deviceName, const std::string &portName)
{
    std::lock_guard guard(modemNamesLock_);
    wcdmaModemDevice_ = deviceName;
    wcdmaModemPort_ = portName;
}

void TfConMain::PortsNotPermitted(const std::vector<std::string> &portNames)
{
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

TfConMain::TModemNames TfConMain::ModemNames(bool cdma) const
{
    std::lock_guard guard(modemNamesLock_);
    return cdma ? TModemNames{cdmaModemDevice_, cdmaModemPort_} : TModemNames{wcdmaModemDevice_, wcdmaModemPort_};
}

std::string TfConMain::LanguageText(std::string_view key, std::string_view english)
{
    if (const auto found = FindLanguageKey(key))
        return LangText(*found);
    return std::string(english);
}

std::uint8_t TfConMain::UMTSStateNow() const
{
    std::lock_guard guard(controllersLock_);
    return umts_ ? umts_->GetState() : 0;
}

std::uint8_t TfConMain::CDMAStateNow() const
{
    std::lock_guard guard(controllersLock_);
    return cdma_ ? cdma_->GetState() : 0;
}

bool TfConMain::ControllersExist() const
{
    std::lock_guard guard(controllersLock_);
    return umts_ || cdma_;
}

std::uint8_t TfConMain::CDMAState() { return CDMAStateNow(); }

bool TfConMain::CDMACardCheckPending()
{
    std::lock_guard guard(controllersLock_);
    return cdma_ && cdma_->IsCardCheckPending();
}

std::optional<bool> TfConMain::UMTSCardCheckPending()
{
    std::lock_guard guard(controllersLock_);
    if (!umts_)
        return std::nullopt;
    return umts_->IsCardCheckPending();
}

void TfConMain::EnableTimer2()
{
    RunOnGui([this] {
        if (!destroying_)
            Timer2.start();
    });
}

namespace {

QMessageBox::Icon BoxIcon(TMessageBoxKind kind)
{
    switch (kind) {
    case TMessageBoxKind::Stop: return QMessageBox::Critical;
    case TMessageBoxKind::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

void TfConMain::ShowMessageBox(const std::string &text, TMessageBoxKind kind)
{
    auto show = [this, text, kind] {
        DebugOutput("Connection Manager : message box: " + text);
        if (!options_.messageBoxes || destroying_)
            return;
        QMessageBox box(BoxIcon(kind), QLangText(LangKey::IDI_CONNECTION_MANAGER), QString::fromStdString(text),
                        QMessageBox::Ok, this);
        workerBoxes_.emplace_back(&box);
        box.exec();
        std::erase_if(workerBoxes_, [](const QPointer<QMessageBox> &b) { return b.isNull(); });
    };
    dispatcher_->Send(show);
}

void TfConMain::PostMessageBox(const std::string &text, TMessageBoxKind kind)
{
    dispatcher_->Post([this, text, kind] {
        DebugOutput("Connection Manager : message box: " + text);
        if (!options_.messageBoxes || destroying_)
            return;
        auto *box = new QMessageBox(BoxIcon(kind), QLangText(LangKey::IDI_CONNECTION_MANAGER),
                                    QString::fromStdString(text), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        std::erase_if(workerBoxes_, [](const QPointer<QMessageBox> &b) { return b.isNull(); });
        workerBoxes_.emplace_back(box);
        box->open();
    });
}

void TfConMain::ReportError(const QString &text)
{
    DebugOutput("Connection Manager : " + text.toStdString());
    if (options_.messageBoxes)
        QMessageBox::critical(this, QLangText(LangKey::IDI_CONNECTION_MANAGER), text);
}

// ---------------------------------------------------------------- messages

std::intptr_t TfConMain::HandleMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    if (destroying_)
        return 0;
    const auto low = [](std::intptr_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    try {
        switch (message) {
        case UM_PIN_REQUEST: OnPINRequest(static_cast<int>(wParam), lParam); break;
        case UM_PUK_REQUEST: OnPUKRequest(static_cast<int>(wParam), lParam); break;
        case UM_CLOSE_WAITING: CloseWaiting(); break;
        case UM_UMTS_PORT_LOST: OnUMTSPortLost(); break;
        case UM_CDMA_PORT_LOST: OnCDMAPortLost(); break;
        case UM_TRAFFIC_REFRESH:
            if (!Timer4.isActive())
                Timer4.start();
            break;
        case UM_UMTS_SIGNAL: OnUMTSSignal(low(wParam)); break;
        case UM_CDMA_SIGNAL: OnCDMASignal(low(wParam)); break;
        case UM_UMTS_OPERATOR: break;
        case UM_SELECT_MODE_RADIO: OnSelectModeRadio(wParam); break;
        case UM_SET_USER_MESSAGE: OnSetUserMessageMessage(wParam, lParam); break;
        case UM_CONNECT_BUTTON:
            if (wParam == 2)
                btnMainDataConnection->setEnabled(true);
            else if (wParam == 3)
                btnMainDataConnection->setEnabled(false);
            break;
        case UM_CARD_BLOCKED:
            if (umts_)
                umts_->CardRefresh();
            break;
        case UM_SIM_MISSING: OnSIMMissing(); break;
        case UM_CDMA_PROFILES_CHANGED:
            if (cdmaProfilesChanged)
                cdmaProfilesChanged();
            break;
        case UM_EXTERNAL_POWER: OnExternalPower(); break;
        case UM_UMTS_SYSTEM_MODE: OnUMTSSystemMode(low(wParam)); break;
        case UM_CDMA_SYSTEM_MODE: OnCDMASystemMode(low(wParam), low(lParam)); break;
        case UM_SHOW_MAIN_WINDOW: ShowMainWindow(); break;
        case UM_UMTS_RESULT:
            if (wParam != 0)
                operations_->Deliver(*reinterpret_cast<const TUMTSResult *>(wParam));
            break;
        default: break;
        }
    } catch (const std::exception &e) {
        DebugOutput("Connection Manager : TfConMain message " + std::to_string(message) + " " + e.what());
    } catch (...) {
        DebugOutput("Connection Manager : TfConMain message " + std::to_string(message));
    }
    return 0;
}

void TfConMain::OnSetUserMessageMessage(std::intptr_t wParam, std::intptr_t lParam)
{
    std::string text;
    try {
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

void TfConMain::OnUMTSPortLost()
{
    SetUserMessage(LangText(LangKey::IDI_MAIN_MSG_DISCONNECTED), {}, kOriginDataCall);
    Send(UM_UMTS_SYSTEM_MODE, -1, 0);
    umtsSignal_.FillUnknown();
    Send(UM_UMTS_SIGNAL, TSignalHistory::kUnknown, 0);
    for (const auto &closeWindow : closeMessagingWindows)
        closeWindow();
    simDataRequested_ = false;
    SetModeButtonsEnabled(false);
    HideBatteryUntilNextReport();
    ResetBattery();
    imgExternalPower->hide();
    WaitMs(1000);
    CloseOpenDialogs();
    if (cdma_ && cdma_->GetState() == csStopped)
        cdma_->StartWorker();
}

void TfConMain::OnCDMAPortLost()
{
    SetUserMessage(LangText(LangKey::IDI_MAIN_MSG_DISCONNECTED), {}, kOriginDataCall);
    cdmaSignal_.FillUnknown();
    Send(UM_CDMA_SIGNAL, TSignalHistory::kUnknown, 0);
    Send(UM_CDMA_SYSTEM_MODE, -1, 0);
    if (umts_ && umts_->GetState() == csStopped)
        umts_->StartWorker();
}

void TfConMain::OnUMTSSignal(std::uint8_t value)
{
    const int bars = UMTSBarsForMean(umtsSignal_.Push(value));
    if (bars != umtsBars_) {
        umtsBars_ = bars;
        progbrWCDMA->setPosition(std::min(bars, 5));
        progbrWCDMA->repaint();
    }
}

void TfConMain::OnCDMASignal(std::uint8_t value)
{
    const int bars = CDMABarsForMean(cdmaSignal_.Push(value));
    if (bars != cdmaBars_) {
        cdmaBars_ = bars;
        progbrCDMA->setPosition(std::min(bars, 5));
        progbrCDMA->repaint();
    }
}

void TfConMain::OnUMTSSystemMode(std::uint8_t code)
{
    if (const auto text = modes_.OnUMTSMode(code))
        conmain::ShowValue(lblUmts_network, QStd(*text));
}

void TfConMain::OnCDMASystemMode(std::uint8_t mode, std::uint8_t subMode)
{
    if (const auto text = modes_.OnCDMAMode(mode, subMode)) {
        conmain::ShowValue(lblCDMASysMode, QStd(*text));
        cdmaShowsEVDO_ = modes_.CDMAIsEVDO();
    }
}

void TfConMain::OnSelectModeRadio(std::intptr_t wParam)
{
    rbtWCDMA->setEnabled(true);
    rbtCDMA->setEnabled(true);
    // Checking an unchecked button runs its click action.
    if (wParam == 1)
        rbtCDMA->setChecked(true);
    else
        rbtWCDMA->setChecked(true);
}

void TfConMain::OnSIMMissing()
{
    if (UMTSStateNow() == csData || CDMAStateNow() == csData)
        OnRasDisconnect();
    Send(UM_UMTS_SYSTEM_MODE, -1, 0);
    Send(UM_UMTS_SIGNAL, TSignalHistory::kUnknown, 0);
    HideBatteryUntilNextReport();
    Send(UM_CDMA_SIGNAL, TSignalHistory::kUnknown, 0);
    Send(UM_CDMA_SYSTEM_MODE, -1, 0);
    if (umts_)
        umts_->CardRefresh();
    if (cdma_)
        cdma_->CardRefresh();
}

void TfConMain::OnExternalPower()
{
    HideBatteryPictures();
    imgExternalPower->show();
}

void TfConMain::OnPINRequest(int side, std::intptr_t info)
{
    TfPINDlg dialog(this);
    pinDialog_ = &dialog;
    const TPromptOpen open(pinPromptsOpen_);
    dialog.SetSide(side);
    dialog.SetTries(PromptTries(info), PromptPINWithheld(info));
    const bool ok = RunModal(dialog) == QDialog::Accepted;
    if (side == 1) {
        if (cdma_)
            ok ? cdma_->SetPINAnswer(dialog.PIN()) : cdma_->ClearPINAnswer();
    } else if (umts_) {
        ok ? umts_->SetPINAnswer(dialog.PIN()) : umts_->ClearPINAnswer();
    }
}

void TfConMain::OnPUKRequest(int side, std::intptr_t info)
{
    TfPINBlock dialog(this);
    pukDialog_ = &dialog;
    const TPromptOpen open(pinPromptsOpen_);
    dialog.SetTries(PromptTries(info));
    Timer3.stop();  // the poll would enable the buttons again under the dialog
    SetModeButtonsEnabled(false);
    dialog.SetSide(side);
    const bool ok = RunModal(dialog) == QDialog::Accepted;
    if (side == 1) {
        if (cdma_)
            ok ? cdma_->SetPUKAnswer(dialog.PUK(), dialog.NewPIN()) : cdma_->ClearPUKAnswers();
    } else if (umts_) {
        ok ? umts_->SetPUKAnswer(dialog.PUK(), dialog.NewPIN()) : umts_->ClearPUKAnswers();
    }
    Timer3.start();
}

// The SIM phonebook as read goes into the store's mirror of the SIM.
void TfConMain::OnSimPhonebookRead(const TArGet_list_type &entries)
{
    if (dm_ && dm_->IsConnected()) {
        if (ImportSimPhonebook(*dm_, entries) == TSimImportResult::InsertFailed) {
            if (options_.messageBoxes)
                QMessageBox::warning(this, QLangText(LangKey::IDI_CONNECTION_MANAGER),
                                     QLangText(LangKey::IDI_PB_INSERT_FAIL));
            operations_->ForgetSimPhonebookEntries();
        }
    }
    ShowBalloon(QLangText(LangKey::IDI_BLOOM_PB_LOADING));
    m_btnPhonebook->setEnabled(true);
}

void TfConMain::ShowMainWindow()
{
    showNormal();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- other actions

void TfConMain::ShowWaiting(const QString &text, bool modal)
{
    if (!waiting_)
        waiting_ = new TfWaitingProgressDlg(this);
    waiting_->SetText(text);
    waitingShowing_ = true;
    if (modal)
        waiting_->exec();
    else
        waiting_->show();
}

void TfConMain::CloseWaiting()
{
    if (waiting_ && waiting_->isVisible())
        waiting_->close();
    waitingShowing_ = false;
}

void TfConMain::SaveSMSUniqueID() { tessaro::SaveSMSUniqueID(ConfigFilePath(), config_); }

void TfConMain::OpenPhonebookWith(const QString &text)
{
    pendingOpenText_ = text;
    tmrOpenPB.start();
}

void TfConMain::OpenSMSWindowWith(const QString &text)
{
    pendingOpenText_ = text;
    tmrOpenSMS.start();
}

namespace {
constexpr const char *kDesktopFileName = "TessaroNet.desktop";
}

void TfConMain::WindowsStartupOn()
{
    const AutostartResult result = EnableAutostart(ShareDirectory() / kDesktopFileName);
    if (!result.ok)
        ReportError(QStringLiteral("Error : ") + QString::fromStdString(result.error));
}

void TfConMain::WindowsStartupOff() { DisableAutostart(kDesktopFileName); }

void TfConMain::btnMinimizeClick()
{
    if (config_.TrayEnable && TrayIcon1 && TrayIcon1->isVisible())
        hide();
    else
        showMinimized();
}

void TfConMain::btnCloseClick()
{
    DebugOutput("Connection Manager : TfConMain.btnCloseClick");
    if (umts_)
        umts_->SetFetchAbort();
    close();
}

void TfConMain::Exit() { Exit1Click(); }

void TfConMain::Exit1Click()
{
    DebugOutput("Connection Manager : TfConMain.Exit1Click ");
    if (umts_)
        umts_->SetFetchAbort();
    close();
}

void TfConMain::btnMainAboutDlgClick()
{
    if (!about_)
        about_ = new TfAboutDlg(versionText_, QStringLiteral("./logo.bmp"), this);
    RunModal(*about_);
}

void TfConMain::CloseOpenDialogs()
{
    if (pinDialog_)
        pinDialog_->reject();
    // A worker waiting on its box goes on.
    for (const QPointer<QMessageBox> &box : workerBoxes_) {
        if (box)
            QMetaObject::invokeMethod(box.data(), &QDialog::reject, Qt::QueuedConnection);
    }
    for (QDialog *d : std::initializer_list<QDialog *>{pukDialog_, about_}) {
        if (d)
            QMetaObject::invokeMethod(d, &QDialog::reject, Qt::QueuedConnection);
    }
}

void TfConMain::WatchForSleep()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;  // no system bus: no suspend handling
    const QString service = QStringLiteral("org.freedesktop.login1");
    const QString path = QStringLiteral("/org/freedesktop/login1");
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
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

void TfConMain::OnPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        return;
    CloseOpenDialogs();
    DebugOutput("Connection Manager : TfConMain.OnPowerManager Susbpand Close");
    close();
}

void TfConMain::closeEvent(QCloseEvent *event)
{
    if (!formClosed_) {
        formClosed_ = true;
        DebugOutput("TfConMain.FormClose Function");
        config_.ManualMode = !cbxAutomaticMode->isChecked();
        if (config_.ManualMode)
            config_.ManualType = rbtCDMA->isChecked() && !rbtWCDMA->isChecked() ? 2 : 1;
        if (!SaveOnClose(ConfigFilePath(), config_))
            WarningOutput("Connection Manager : TfConMain.FormClose save failed");
    }
    event->accept();
    QWidget::closeEvent(event);
    emit closed();
}

}  // namespace tessaro
