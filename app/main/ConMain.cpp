#include "ConMain.h"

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
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace tessaro {

TfConMain *fConMain = nullptr;

namespace {

// Colour 14656101 of the selected network kind (red 0x65, green 0xA3, blue 0xDF).
const QColor kSelectedColour(0x65, 0xA3, 0xDF);
const QColor kOtherColour(Qt::black);
constexpr int kBalloonMs = 10000;

QString VersionText()
{
    // Four numbers: major, minor, release, build.
    QStringList parts = QString::fromLatin1(TESSARONET_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return QStringLiteral("Version ") + parts.mid(0, 4).join(QLatin1Char('.'));
}

QLabel *PictureLabel(const QString &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(QIcon(icon).pixmap(QSize(size, size), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QToolButton *IconButton(const QString &icon, const char *name, QWidget *parent, int size = 22)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void Guarded(const char *what, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : ") + what + " " + e.what());
    } catch (...) {
        DebugOutput(std::string("Connection Manager : ") + what);
    }
}

}  // namespace

TfConMain::TfConMain(TStartOptions options, QWidget *parent) : QWidget(parent), options_(std::move(options))
{
    fConMain = this;
    setObjectName(QStringLiteral("TfConMain"));
    dispatcher_ = std::make_unique<TGuiDispatcher>();
    runModal = [](QDialog &dialog) { return dialog.exec(); };

    // 1. State flags.
    dialing_ = false;
    connectRequested_ = false;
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
    rasMessageHold_ = false;
    hangingUp_ = false;
    imgExternalPower->hide();
    HideBatteryPictures();
    progbrWCDMA->setPosition(0);
    progbrCDMA->setPosition(0);
    dialPending_ = false;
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
    connect(&tmrConnectflag, &QTimer::timeout, this, [this] {
        tmrConnectflag.stop();
        dialing_ = false;
    });
    connect(&tmrRasDispMessage, &QTimer::timeout, this, [this] {
        tmrRasDispMessage.stop();
        rasMessageHold_ = false;
    });
    connect(&Timer4, &QTimer::timeout, this, [this] { Timer4.stop(); });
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
    // 1. From here on the message line and the handlers do nothing.
    destroying_ = true;
    // 2. Every timer.
    StopAllTimers();
    // 3. Media player; 4. waiting window.
    delete MediaPlayer1;
    MediaPlayer1 = nullptr;
    delete waiting_;
    // 5. A held data call is hung up by the data-call unit (none yet).
    // 6. Dialogs.
    delete switching_;
    delete about_;
    // 7. Controllers, UMTS first.
    FreeControllers();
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

void TfConMain::FreeControllers()
{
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

// ---------------------------------------------------------------- controls

void TfConMain::BuildControls()
{
    setWindowTitle(QLangText(LangKey::IDI_WINDOW_TITLE));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));

    // Header: title, demo badge, settings, help, minimise, close.
    auto *logo = PictureLabel(QStringLiteral(":/icons/app.svg"), 26, this);
    auto *title = new QLabel(QStringLiteral("Tessaro Network"), this);
    title->setObjectName(QStringLiteral("appTitle"));
    lblDemo = new QLabel(this);
    lblDemo->setObjectName(QStringLiteral("demoBadge"));
    lblDemo->setVisible(!options_.demoNote.isEmpty());
    lblDemo->setText(QStringLiteral("DEMO"));
    lblDemo->setToolTip(options_.demoNote);
    lblDemo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnMainSettingDlg = IconButton(QStringLiteral(":/icons/settings.svg"), "btnMainSettingDlg", this);
    btnMainAboutDlg = IconButton(QStringLiteral(":/icons/help.svg"), "btnMainAboutDlg", this);
    btnMinimize = IconButton(QStringLiteral(":/icons/minimize.svg"), "btnMinimize", this);
    btnClose = IconButton(QStringLiteral(":/icons/close.svg"), "btnClose", this);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(logo);
    header->addWidget(title);
    header->addWidget(lblDemo);
    header->addStretch(1);
    header->addWidget(btnMainSettingDlg);
    header->addWidget(btnMainAboutDlg);
    header->addSpacing(6);
    header->addWidget(btnMinimize);
    header->addWidget(btnClose);

    content_ = new QFrame(this);
    content_->setObjectName(QStringLiteral("content"));

    // Network panel: one row per kind, then the automatic-mode box.
    auto *network = new QFrame(content_);
    network->setObjectName(QStringLiteral("panel"));
    rbtWCDMA = new QRadioButton(network);
    rbtCDMA = new QRadioButton(network);
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(rbtWCDMA);
    kinds->addButton(rbtCDMA);
    lblUmtsMode = new QLabel(QStringLiteral("UMTS"), network);
    lblCdmaMode = new QLabel(network);
    for (QLabel *l : {lblUmtsMode, lblCdmaMode})
        l->setObjectName(QStringLiteral("kindName"));
    progbrWCDMA = new TSignalBar(network);
    progbrCDMA = new TSignalBar(network);
    lblUmts_network = new QLabel(QStringLiteral("-"), network);
    lblCDMASysMode = new QLabel(QStringLiteral("-"), network);
    for (QLabel *l : {lblUmts_network, lblCDMASysMode}) {
        l->setObjectName(QStringLiteral("modeText"));
        l->setMinimumWidth(84);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int i = 0; i < 5; ++i) {
        imgBatLevel[i] = PictureLabel(QStringLiteral(":/icons/battery-%1.svg").arg(i), 28, network);
        imgBatLevel[i]->setObjectName(QStringLiteral("imgBatLevel%1").arg(i));
    }
    imgExternalPower = PictureLabel(QStringLiteral(":/icons/power.svg"), 28, network);
    imgExternalPower->setToolTip(QStringLiteral("External power"));
    cbxAutomaticMode = new QCheckBox(network);
    imgAutomaticMode = new QLabel(QStringLiteral("AUTO"), network);
    imgAutomaticMode->setObjectName(QStringLiteral("autoBadge"));
    imgAutomaticMode->hide();

    auto *grid = new QGridLayout(network);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(rbtWCDMA, 0, 0);
    grid->addWidget(lblUmtsMode, 0, 1);
    grid->addWidget(progbrWCDMA, 0, 2);
    grid->addWidget(lblUmts_network, 0, 3);
    grid->addWidget(rbtCDMA, 1, 0);
    grid->addWidget(lblCdmaMode, 1, 1);
    grid->addWidget(progbrCDMA, 1, 2);
    grid->addWidget(lblCDMASysMode, 1, 3);
    auto *batteryBox = new QHBoxLayout;
    batteryBox->setSpacing(0);
    for (QLabel *l : imgBatLevel)
        batteryBox->addWidget(l);
    batteryBox->addWidget(imgExternalPower);
    grid->addLayout(batteryBox, 0, 4, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    auto *autoRow = new QHBoxLayout;
    autoRow->addWidget(cbxAutomaticMode);
    autoRow->addStretch(1);
    autoRow->addWidget(imgAutomaticMode);
    grid->addLayout(autoRow, 2, 0, 1, 5);
    grid->setColumnStretch(3, 1);

    // Message line.
    m_stcMemo = new QLabel(content_);
    m_stcMemo->setObjectName(QStringLiteral("messageLine"));
    m_stcMemo->setWordWrap(true);
    m_stcMemo->setMinimumHeight(40);
    m_stcMemo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Traffic panel: duration, then sent and received columns.
    auto *traffic = new QFrame(content_);
    traffic->setObjectName(QStringLiteral("panel"));
    auto mk = [traffic](const char *name, const char *objectName = "caption") {
        auto *l = new QLabel(QString::fromLatin1(name), traffic);
        l->setObjectName(QLatin1String(objectName));
        return l;
    };
    lblDuration = mk("");
    lblTrafficSummary = mk("");
    lblCurrentTransferrate = mk("");
    lblMaxTransferrate = mk("");
    lblSent = mk("", "columnHead");
    lblReceived = mk("", "columnHead");
    lblDurationValue = mk("-", "value");
    lblSentTotal = mk("-", "value");
    lblReceivedTotal = mk("-", "value");
    lblSentRate = mk("-", "value");
    lblReceivedRate = mk("-", "value");
    lblSentMax = mk("-", "value");
    lblReceivedMax = mk("-", "value");
    for (QLabel *l : {lblSent, lblReceived, lblDurationValue, lblSentTotal, lblReceivedTotal, lblSentRate,
                      lblReceivedRate, lblSentMax, lblReceivedMax})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *tg = new QGridLayout(traffic);
    tg->setContentsMargins(12, 8, 12, 10);
    tg->setHorizontalSpacing(14);
    tg->setVerticalSpacing(5);
    tg->addWidget(lblDuration, 0, 0);
    tg->addWidget(lblDurationValue, 0, 1, 1, 2);
    tg->addWidget(lblSent, 1, 1);
    tg->addWidget(lblReceived, 1, 2);
    tg->addWidget(lblTrafficSummary, 2, 0);
    tg->addWidget(lblSentTotal, 2, 1);
    tg->addWidget(lblReceivedTotal, 2, 2);
    tg->addWidget(lblCurrentTransferrate, 3, 0);
    tg->addWidget(lblSentRate, 3, 1);
    tg->addWidget(lblReceivedRate, 3, 2);
    tg->addWidget(lblMaxTransferrate, 4, 0);
    tg->addWidget(lblSentMax, 4, 1);
    tg->addWidget(lblReceivedMax, 4, 2);
    tg->setColumnStretch(0, 1);
    tg->setColumnMinimumWidth(1, 78);
    tg->setColumnMinimumWidth(2, 78);

    // Bottom row: phonebook, SMS, and the connect / disconnect button.
    m_btnPhonebook = IconButton(QStringLiteral(":/icons/phonebook.svg"), "m_btnPhonebook", content_, 26);
    m_btnSMS = IconButton(QStringLiteral(":/icons/sms.svg"), "m_btnSMS", content_, 26);
    btnMainDataConnection = new QPushButton(QIcon(QStringLiteral(":/icons/connect.svg")), QString(), content_);
    btnMainDataConnection->setObjectName(QStringLiteral("btnMainDataConnection"));
    btnMainDataDisconnection = new QPushButton(QIcon(QStringLiteral(":/icons/disconnect.svg")), QString(), content_);
    btnMainDataDisconnection->setObjectName(QStringLiteral("btnMainDataDisconnection"));
    for (QPushButton *b : {btnMainDataConnection, btnMainDataDisconnection}) {
        b->setIconSize(QSize(22, 22));
        b->setMinimumSize(150, 40);
        b->setCursor(Qt::PointingHandCursor);
    }
    btnMainDataDisconnection->hide();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_btnPhonebook);
    bottom->addWidget(m_btnSMS);
    bottom->addStretch(1);
    bottom->addWidget(btnMainDataConnection);
    bottom->addWidget(btnMainDataDisconnection);

    auto *contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    contentLayout->addWidget(network);
    contentLayout->addWidget(m_stcMemo);
    contentLayout->addWidget(traffic);
    contentLayout->addLayout(bottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(content_);
    setFixedWidth(440);

    connect(rbtWCDMA, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            Guarded("TfConMain.rbtWCDMAClick", [this] { rbtWCDMAClick(); });
    });
    connect(rbtCDMA, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            Guarded("TfConMain.rbtCDMAClick", [this] { rbtCDMAClick(); });
    });
    connect(cbxAutomaticMode, &QCheckBox::toggled, this, [this](bool checked) {
        Guarded("TfConMain.cbxAutomaticModeClick", [&] { cbxAutomaticModeClick(checked); });
    });
    connect(btnMainDataConnection, &QPushButton::clicked, this,
            [this] { Guarded("TfConMain.btnMainDataConnectionClick", [this] { btnMainDataConnectionClick(); }); });
    connect(btnMainDataDisconnection, &QPushButton::clicked, this, [this] {
        Guarded("TfConMain.btnMainDataDisconnectionClick", [this] { btnMainDataDisconnectionClick(); });
    });
    connect(btnMinimize, &QToolButton::clicked, this, [this] { btnMinimizeClick(); });
    connect(btnClose, &QToolButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnMainAboutDlg, &QToolButton::clicked, this,
            [this] { Guarded("TfConMain.btnMainAboutDlgClick", [this] { btnMainAboutDlgClick(); }); });
    connect(m_btnSMS, &QToolButton::clicked, this, [this] {
        SetSMSHighlight(false);
        if (openSMSWindow)
            Guarded("TfConMain.m_btnSMSClick", [this] { openSMSWindow({}); });
    });
    connect(m_btnPhonebook, &QToolButton::clicked, this, [this] {
        if (openPhonebook)
            Guarded("TfConMain.m_btnPhonebookClick", [this] { openPhonebook({}); });
    });
    connect(btnMainSettingDlg, &QToolButton::clicked, this, [this] {
        if (settingLoad)
            Guarded("TfConMain.SettingLoad", [this] { settingLoad(); });
    });
}

void TfConMain::ApplyLook()
{
    setStyleSheet(QStringLiteral(R"(
        TfConMain { background: #F4F6F9; }
        QLabel#appTitle { font-size: 15px; font-weight: 600; color: #2B3440; }
        QLabel#demoBadge { background: #F2B233; color: #3A2A00; border-radius: 7px; padding: 1px 7px;
                           font-size: 10px; font-weight: 700; }
        QLabel#autoBadge { background: #65A3DF; color: white; border-radius: 7px; padding: 1px 7px;
                           font-size: 10px; font-weight: 700; }
        QFrame#panel { background: white; border: 1px solid #E1E6EC; border-radius: 10px; }
        QLabel#kindName { font-weight: 600; font-size: 13px; }
        QLabel#modeText { font-size: 13px; font-weight: 600; }
        QLabel#messageLine { background: #E9F1FA; color: #23415F; border-radius: 8px; padding: 6px 10px;
                             font-size: 12px; }
        QLabel#caption { color: #5A6570; }
        QLabel#columnHead { color: #8A949E; font-size: 11px; font-weight: 600; }
        QLabel#value { color: #1F2933; font-weight: 600; font-family: monospace; }
        QToolButton { border-radius: 6px; padding: 3px; }
        QToolButton:hover { background: #E3E8EE; }
        QToolButton:disabled { background: transparent; }
        QPushButton#btnMainDataConnection, QPushButton#btnMainDataDisconnection {
            border-radius: 20px; font-size: 14px; font-weight: 600; padding: 6px 18px; color: white; }
        QPushButton#btnMainDataConnection { background: #2E9E57; }
        QPushButton#btnMainDataConnection:hover { background: #2A8F4F; }
        QPushButton#btnMainDataConnection:disabled { background: #B7C3CE; color: #F4F6F9; }
        QPushButton#btnMainDataDisconnection { background: #D64541; }
        QPushButton#btnMainDataDisconnection:hover { background: #C13C38; }
        QPushButton#btnMainDataDisconnection:disabled { background: #E5B1AF; }
        QDialog#TfPINDlg, QDialog#TfPINBlock, QDialog#TfrmSwitchingMessage, QDialog#TfAboutDlg {
            background: white; border: 1px solid #C3CDD8; border-radius: 6px; }
        QDialog QLabel#title { font-size: 14px; font-weight: 600; color: #2B3440; }
    )"));
}

void TfConMain::ApplyCaptions()
{
    cbxAutomaticMode->setText(QLangText(LangKey::IDI_SETTINGS_CTL_AUTOMATIC));
    lblCdmaMode->setText(QLangText(LangKey::IDI_PDP_WIZARD_CDMA));
    lblDuration->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_DURATION_TXT));
    lblTrafficSummary->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_TOTAL_AMOUNT_TXT));
    lblCurrentTransferrate->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_CURRENT_SPEED_TXT));
    lblMaxTransferrate->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_MAX_SPEED_TXT));
    lblSent->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_SENT_TXT));
    lblReceived->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_RECEIVE_TXT));
    btnMainSettingDlg->setToolTip(QLangText(LangKey::IDI_TOOLTIP_SETTINGS_BUTTON));
    btnMainAboutDlg->setToolTip(QLangText(LangKey::IDI_TOOLTIP_HELP_BUTTON));
    btnMinimize->setToolTip(QLangText(LangKey::IDI_TOOLTIP_MINIMIZE));
    btnClose->setToolTip(QLangText(LangKey::IDI__TOOLTIP_MAIN_CLOSE));
    btnMainDataConnection->setToolTip(QLangText(LangKey::IDI_TOOLTIP_INTERNET_CONNECT_BUTTON));
    btnMainDataDisconnection->setToolTip(QStringLiteral("Disconnect"));
    m_btnPhonebook->setToolTip(QLangText(LangKey::IDI_PB_TITLE));
    m_btnSMS->setToolTip(QLangText(LangKey::IDI_SMS_TITLE));
    // The big button carries its hint as its caption too.
    btnMainDataConnection->setText(btnMainDataConnection->toolTip());
    btnMainDataDisconnection->setText(btnMainDataDisconnection->toolTip());
    if (!options_.demoNote.isEmpty())
        setWindowTitle(QLangText(LangKey::IDI_WINDOW_TITLE) + QStringLiteral(" - demo"));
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
                    OnNewMessage(std::vector<std::uint8_t>(part.begin(), part.end()), remaining);
                });
            std::lock_guard guard(controllersLock_);
            cdma_ = std::move(cdma);
            umts_ = std::move(umts);
        }
        lblUmts_network->setText(QStringLiteral("-"));
        lblCDMASysMode->setText(QStringLiteral("-"));
        rbtWCDMA->setEnabled(manualMode_);
        rbtCDMA->setEnabled(manualMode_);
        Timer3.start();
        if (cdma_) {
            cdma_->StartWorker();
            WaitMs(200);
            if (umts_)
                umts_->StartWorker();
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
            ShowBalloon(options_.demoNote);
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

template <typename F>
void TfConMain::RunOnGui(F &&f)
{
    dispatcher_->Post(std::forward<F>(f));
}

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

void TfConMain::ShowMessageBox(const std::string &text, TMessageBoxKind kind)
{
    auto show = [this, text, kind] {
        DebugOutput("Connection Manager : message box: " + text);
        if (!options_.messageBoxes || destroying_)
            return;
        const QMessageBox::Icon icon = kind == TMessageBoxKind::Stop          ? QMessageBox::Critical
                                       : kind == TMessageBoxKind::Information ? QMessageBox::Information
                                                                              : QMessageBox::NoIcon;
        QMessageBox box(icon, QLangText(LangKey::IDI_CONNECTION_MANAGER), QString::fromStdString(text),
                        QMessageBox::Ok, this);
        box.exec();
    };
    dispatcher_->Send(show);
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
        case UM_PIN_REQUEST: OnPINRequest(static_cast<int>(wParam)); break;
        case UM_PUK_REQUEST: OnPUKRequest(static_cast<int>(wParam)); break;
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
        case UM_CDMA_PROFILES_CHANGED: break;  // only with a settings dialog open
        case UM_EXTERNAL_POWER: OnExternalPower(); break;
        case UM_UMTS_SYSTEM_MODE: OnUMTSSystemMode(low(wParam)); break;
        case UM_CDMA_SYSTEM_MODE: OnCDMASystemMode(low(wParam), low(lParam)); break;
        case UM_SHOW_MAIN_WINDOW: ShowMainWindow(); break;
        case UM_UMTS_RESULT: OnUMTSMessage(wParam, lParam); break;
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
    if (closeMessagingWindows)
        closeMessagingWindows();
    simDataRequested_ = false;
    SetModeButtonsEnabled(false);
    HideBatteryPictures();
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
        lblUmts_network->setText(QStd(*text));
}

void TfConMain::OnCDMASystemMode(std::uint8_t mode, std::uint8_t subMode)
{
    if (const auto text = modes_.OnCDMAMode(mode, subMode)) {
        lblCDMASysMode->setText(QStd(*text));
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
    HideBatteryPictures();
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

void TfConMain::OnPINRequest(int side)
{
    TfPINDlg dialog(this);
    pinDialog_ = &dialog;
    dialog.SetSide(side);
    const bool ok = RunModal(dialog) == QDialog::Accepted;
    if (side == 1) {
        if (cdma_)
            ok ? cdma_->SetPINAnswer(dialog.PIN()) : cdma_->ClearPINAnswer();
    } else if (umts_) {
        ok ? umts_->SetPINAnswer(dialog.PIN()) : umts_->ClearPINAnswer();
    }
}

void TfConMain::OnPUKRequest(int side)
{
    TfPINBlock dialog(this);
    pukDialog_ = &dialog;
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

void TfConMain::OnUMTSMessage(std::intptr_t code, std::intptr_t)
{
    if (!umts_)
        return;
    if (code == 6) {
        if (dm_ && dm_->IsConnected()) {
            if (ImportSimPhonebook(*dm_, umts_->PhonebookEntries()) == TSimImportResult::InsertFailed) {
                if (options_.messageBoxes)
                    QMessageBox::warning(this, QLangText(LangKey::IDI_CONNECTION_MANAGER),
                                         QLangText(LangKey::IDI_PB_INSERT_FAIL));
                umts_->SetPhonebookEntries({});
            }
        }
        ShowBalloon(QLangText(LangKey::IDI_BLOOM_PB_LOADING));
        m_btnPhonebook->setEnabled(true);
    } else if (code == 3) {
        ShowBalloon(QLangText(LangKey::IDI_BLOOM_SET_SCA));
    }
}

void TfConMain::ShowMainWindow()
{
    showNormal();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- message line

void TfConMain::SetUserMessage(const std::string &text, const std::string &secondary, int origin)
{
    if (destroying_)
        return;
    std::lock_guard guard(messageLock_);
    TUserMessageContext context;
    context.dialing = dialing_;
    context.umtsState = UMTSStateNow();
    context.cdmaState = CDMAStateNow();
    context.rasMessageHold = rasMessageHold_;
    context.cdmaShowsEVDO = cdmaShowsEVDO_;
    context.currentText = messageText_;
    const TUserMessageDecision decision = DecideUserMessage(context, text, secondary, origin);
    if (!decision.debugLine.empty())
        DebugOutput(decision.debugLine);
    if (!decision.show)
        return;
    messageText_ = decision.text;
    if (OnGuiThread()) {
        ShowMessageLine(messageText_);
    } else {
        RunOnGui([this] {
            std::lock_guard latest(messageLock_);
            ShowMessageLine(messageText_);
        });
    }
}

void TfConMain::ShowMessageLine(const std::string &text)
{
    m_stcMemo->setText(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString TfConMain::MessageLineText() const { return m_stcMemo->text(); }

// ---------------------------------------------------------------- battery

void TfConMain::ShowBatteryState(std::uint8_t level, std::uint8_t powerState)
{
    if (OnGuiThread())
        ApplyBatteryState(level, powerState);
    else
        RunOnGui([this, level, powerState] {
            if (!destroying_)
                Guarded("ShowBatteryState", [&] { ApplyBatteryState(level, powerState); });
        });
}

void TfConMain::ApplyBatteryState(std::uint8_t level, std::uint8_t powerState)
{
    const std::uint8_t mean = battery_.Push(level);
    if (powerState == kPowerExternal) {
        StopBatteryWarning();
        Send(UM_EXTERNAL_POWER, 0, 0);
        return;
    }
    imgExternalPower->hide();
    const bool unchanged = mean == batteryLevelShown_;
    const bool shownVisible = batteryLevelShown_ <= 4 && !imgBatLevel[batteryLevelShown_]->isHidden();
    if (!(unchanged && (BATWarningTimer.isActive() || shownVisible))) {
        HideBatteryPictures();
        imgBatLevel[BatteryPictureForMean(mean)]->show();
        batteryLevelShown_ = mean;
    }
    if (BatteryWarningWanted(mean))
        StartBatteryWarning();
    else
        StopBatteryWarning();
}

void TfConMain::HideBatteryPictures()
{
    for (QLabel *l : imgBatLevel)
        l->hide();
}

void TfConMain::ResetBattery()
{
    StopBatteryWarning();
    batteryLevelShown_ = 0;
    battery_.Reset();
}

void TfConMain::StartBatteryWarning()
{
    if (tmrWarringMessageView.isActive())
        return;
    imgExternalPower->hide();
    tmrWarringMessageView.setInterval(40);
    tmrWarringMessageView.start();
}

void TfConMain::StopBatteryWarning()
{
    if (!tmrWarringMessageView.isActive())
        return;
    if (!blinkVisible_ && batteryLevelShown_ <= 4)
        imgBatLevel[batteryLevelShown_]->show();  // the blink may have left it hidden
    blinkVisible_ = true;
    batteryLevelShown_ = 0;
    imgExternalPower->hide();
    tmrBatteryLowLevelSound.stop();
    tmrWarringMessageView.stop();
    BATWarningTimer.stop();
}

void TfConMain::tmrWarringMessageViewTimer()
{
    tmrBatteryLowLevelSound.setInterval(500);
    batteryWarningCount_ = 0;
    tmrBatteryLowLevelSound.start();
    BATWarningTimer.start();
    tmrWarringMessageView.setInterval(120000);
    if (battery_.Mean() == kBatteryUnknown)
        ShowBalloon(QLangText(LangKey::IDI_BATTERY_EMPTY), QLangText(LangKey::IDI_BATTERY_WARNING));
}

void TfConMain::tmrBatteryLowLevelSoundTimer()
{
    tmrBatteryLowLevelSound.stop();
    switch (LowBatteryTick(battery_.Mean(), batteryWarningCount_)) {
    case TLowBatteryAction::Nothing:
        break;
    case TLowBatteryAction::Warn:
        tmrBatteryLowLevelSound.setInterval(2000);
        PlayMessageSound();
        ShowBalloon(QLangText(LangKey::IDI_CONNECT_ADAPTOR), QLangText(LangKey::IDI_BATTERY_WARNING));
        tmrBatteryLowLevelSound.start();
        break;
    case TLowBatteryAction::LastWarning:
        ShowBalloon(QLangText(LangKey::IDI_BATTERY_EMPTY), QLangText(LangKey::IDI_BATTERY_WARNING));
        PlayMessageSound();
        if (CDMAStateNow() == csData && !hangingUp_)
            OnRasDisconnect();
        if (UMTSStateNow() == csData && !hangingUp_)
            OnRasDisconnect();
        break;
    }
}

void TfConMain::BATWarningTimerTimer()
{
    // Blinks the picture of the level shown while the warning runs.
    if (batteryLevelShown_ > 4)
        return;
    blinkVisible_ = !blinkVisible_;
    imgBatLevel[batteryLevelShown_]->setVisible(blinkVisible_);
}

// ---------------------------------------------------------------- messages and alerts

void TfConMain::OnNewMessage(const std::vector<std::uint8_t> &bytes, int remaining)
{
    // Runs on the UMTS worker; the store serialises its own use.
    if (remaining == 0 || destroying_ || !dm_)
        return;
    const std::optional<TSMSPart> part = ReadSMSPart(bytes);
    if (!part)
        return;
    try {
        const std::uint16_t total = part->partTotal;
        dm_->InsertInboxMessage(*part, 0);
        if (total != 0 && total != 1 &&
            !dm_->IsCompleteMultiPartMessage(part->reference, std::string(CallbackOf(*part))))
            return;
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : OnNewMessage ") + e.what());
        return;
    }
    RunOnGui([this] {
        if (!destroying_)
            AlertNewMessage();
    });
}

void TfConMain::AlertNewMessage()
{
    if (smsWarning_) {
        ShowBalloon(QLangText(LangKey::IDI_SMS_RECV_MSG));
        SetSMSHighlight(true);
    }
    if (smsSound_) {
        tmrSMSSound.stop();
        tmrSMSSound.start();
    }
    if (refreshInbox)
        refreshInbox();
}

void TfConMain::SetSMSHighlight(bool highlighted)
{
    smsHighlighted_ = highlighted;
    m_btnSMS->setIcon(QIcon(highlighted ? QStringLiteral(":/icons/sms-new.svg") : QStringLiteral(":/icons/sms.svg")));
}

void TfConMain::tmrSMSSoundTimer()
{
    tmrSMSSound.stop();
    if (umts_ && !umts_->FetchAborted())
        PlayMessageSound();
}

void TfConMain::PlayMessageSound()
{
    if (!MediaPlayer1)
        return;
    try {
        MediaPlayer1->play();
    } catch (...) {
        DebugOutput("Connection Manager : MediaPlayer1.open or play  Except");
    }
}

void TfConMain::ShowBalloon(const QString &text, const QString &title)
{
    const QString heading = title.isEmpty() ? QLangText(LangKey::MainHint) : title;
    if (TrayIcon1 && TrayIcon1->isVisible())
        TrayIcon1->showMessage(heading, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                               QSystemTrayIcon::Information, kBalloonMs);
    else
        DebugOutput("Connection Manager : balloon: " + heading.toStdString() + ": " + text.toStdString());
}

void TfConMain::ClearTrafficDisplay()
{
    Timer1.stop();
    for (QLabel *l : {lblDurationValue, lblSentTotal, lblReceivedTotal, lblSentRate, lblReceivedRate, lblSentMax,
                      lblReceivedMax})
        l->setText(QStringLiteral("-"));
}

// ---------------------------------------------------------------- status poll

void TfConMain::Timer3Timer()
{
    Timer3.stop();
    TPollInputs in;
    in.umtsState = UMTSStateNow();
    in.cdmaState = CDMAStateNow();
    in.dialing = dialing_;
    in.connectRequested = connectRequested_;
    in.automaticChecked = cbxAutomaticMode->isChecked();
    in.simDataRequested = simDataRequested_;
    in.callUp = Timer1.isActive();
    in.manualMode = manualMode_;
    in.connectEnabled = btnMainDataConnection->isEnabled();
    const TPollOutcome out = StatusPollOutcome(in);

    const auto apply = [](QWidget *w, std::optional<bool> v) {
        if (v)
            w->setEnabled(*v);
    };
    if (out.requestSimPhonebook)
        RequestSimPhonebook();
    apply(btnMainSettingDlg, out.settings);
    apply(m_btnPhonebook, out.phonebook);
    apply(m_btnSMS, out.sms);
    apply(rbtWCDMA, out.radios);
    apply(rbtCDMA, out.radios);
    apply(cbxAutomaticMode, out.automaticBox);
    apply(btnMainDataConnection, out.connectEnabled);
    apply(btnMainDataDisconnection, out.disconnectEnabled);
    if (out.showConnectButton) {
        btnMainDataConnection->show();
        btnMainDataDisconnection->hide();
    }
    if (out.automaticPicture)
        imgAutomaticMode->setVisible(*out.automaticPicture);

    // The waiting window keeps the main window's input while it shows.
    const bool waiting = waiting_ && waiting_->isVisible();
    waitingShowing_ = waiting;
    if (waiting)
        waiting_->raise();
    content_->setEnabled(!waiting);
    Timer3.start();
}

void TfConMain::RequestSimPhonebook()
{
    if (!umts_)
        return;
    if (smsWarning_ && dm_ && dm_->IsConnected()) {
        try {
            if (dm_->GetUnreadSMSCount() > 0) {
                ShowBalloon(QLangText(LangKey::IDI_SMS_RECV_MSG));
                SetSMSHighlight(true);
            }
        } catch (const std::exception &e) {
            DebugOutput(std::string("Connection Manager : GetUnreadSMSCount ") + e.what());
        }
    }
    umts_->SetResultWindow(okPhonebook, nullptr);
    umts_->SetResultWindow(okMessage, nullptr);
    umts_->PostRequest(okPhonebook, 1);
    tmrPBinit.start();
    simDataRequested_ = true;
}

void TfConMain::tmrPBinitTimer()
{
    tmrPBinit.stop();
    if (!umts_ || umts_->FetchAborted())
        return;
    if (!umts_->PhonebookRead()) {
        DebugOutput("CM_PB_STATE is not executed set schedule again");
        umts_->PostRequest(okPhonebook, 1);
        tmrPBinit.start();
    } else {
        DebugOutput("CM_PB_STATE has executed already terminate timer");
    }
}

void TfConMain::Timer2Timer()
{
    if (config_.Initialization) {
        Timer2.stop();
        cbxAutomaticMode->setChecked(!config_.ManualMode);
        return;
    }
    const std::uint8_t u = UMTSStateNow();
    if (u == csConnect || u == csInit)
        return;
    Timer2.stop();
    if (config_.Initialization)
        return;
    // First run: the connection wizard comes with the settings unit; until
    // then the program goes on with the defaults it loaded.
    cbxAutomaticMode->setChecked(!manualMode_);
}

// ---------------------------------------------------------------- network kind

void TfConMain::SetRadiosEnabledUnlessAutomatic(bool enabled)
{
    if (!cbxAutomaticMode->isChecked()) {
        rbtWCDMA->setEnabled(enabled);
        rbtCDMA->setEnabled(enabled);
    }
}

void TfConMain::SetModeButtonsEnabled(bool enabled)
{
    btnMainSettingDlg->setEnabled(enabled);
    m_btnPhonebook->setEnabled(enabled);
    m_btnSMS->setEnabled(enabled);
    SetRadiosEnabledUnlessAutomatic(enabled);
}

void TfConMain::rbtCDMAClick()
{
    cdmaSelected_ = true;
    progbrCDMA->setEnabled(true);
    progbrWCDMA->setEnabled(false);
    ApplySelectedHighlight();
}

void TfConMain::rbtWCDMAClick()
{
    cdmaSelected_ = false;
    progbrWCDMA->setEnabled(true);
    progbrCDMA->setEnabled(false);
    ApplySelectedHighlight();
}

void TfConMain::ApplySelectedHighlight()
{
    const bool umtsSelected = rbtWCDMA->isChecked();
    const auto colourOf = [](bool selected) { return selected ? kSelectedColour : kOtherColour; };
    const auto paint = [](QLabel *l, const QColor &c) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, c);
        l->setPalette(p);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    };
    paint(lblUmtsMode, colourOf(umtsSelected));
    paint(lblUmts_network, colourOf(umtsSelected));
    paint(lblCdmaMode, colourOf(!umtsSelected));
    paint(lblCDMASysMode, colourOf(!umtsSelected));
    progbrWCDMA->setEnabled(umtsSelected);
    progbrCDMA->setEnabled(!umtsSelected);
    progbrWCDMA->setLevelColour(colourOf(umtsSelected));
    progbrCDMA->setLevelColour(colourOf(!umtsSelected));
}

void TfConMain::cbxAutomaticModeClick(bool checked)
{
    manualMode_ = !checked;
    config_.ManualMode = !checked;
    if (checked) {
        rbtWCDMA->setEnabled(false);
        rbtCDMA->setEnabled(false);
        ApplySelectedHighlight();
        if (umts_) {
            umts_->SetResultWindow(okSettings, nullptr);
            const std::uint8_t u = umts_->GetState();
            if (u != csConnect && u != csInit) {
                const std::uint8_t order = config_.UMTS.ConnectionType == 2 ? 1 : 2;
                umts_->PostRequest(okSettings, 1, TModePreference{19, order});
            }
        }
        config_.UMTS.ConnectionType = 0;
        return;
    }
    rbtWCDMA->setEnabled(true);
    rbtCDMA->setEnabled(true);
    if (!rbtWCDMA->isChecked() && rbtCDMA->isChecked()) {
        rbtCDMAClick();
        return;
    }
    if (!rbtWCDMA->isChecked() && !rbtCDMA->isChecked())
        rbtWCDMA->setChecked(true);
    rbtWCDMAClick();
}

TNetworkSituation TfConMain::NetworkSituation() const
{
    TNetworkSituation s;
    s.umtsMode = modes_.UMTSMode();
    s.umtsBars = umtsBars_;
    s.cdmaMode = modes_.CDMAMode();
    s.cdmaSubMode = modes_.CDMASubMode();
    s.cdmaBars = cdmaBars_;
    std::lock_guard guard(controllersLock_);
    if (umts_)
        s.umtsServiceStatus = umts_->StatusRecord().serviceStatus;
    if (cdma_)
        s.cdmaServiceByte = cdma_->StatusRecord().serviceFlag;
    return s;
}

bool TfConMain::ChooseNetworkKind()
{
    switch (ChooseNetworkAtConnect(NetworkSituation())) {
    case TNetworkChoice::NoService: return false;
    case TNetworkChoice::WCDMA:
        cdmaSelected_ = false;
        rbtWCDMA->setChecked(true);
        rbtWCDMAClick();
        break;
    case TNetworkChoice::CDMA:
        cdmaSelected_ = true;
        rbtCDMA->setChecked(true);
        rbtCDMAClick();
        break;
    case TNetworkChoice::Keep: break;
    }
    return true;
}

void TfConMain::btnMainDataConnectionClick()
{
    const bool automatic = cbxAutomaticMode->isChecked();
    if (automatic && !ChooseNetworkKind())
        return;
    btnMainSettingDlg->setEnabled(false);
    SetRadiosEnabledUnlessAutomatic(false);
    connectRequested_ = true;
    StartDial();
    if (automatic)
        tmrConnectionCompleteCheck.start();
}

bool TfConMain::StartDial()
{
    SetUserMessage(LangText(LangKey::IDI_ERR_NOT_IMPLEMENTED), {}, kOriginDataCall);
    connectRequested_ = false;
    return false;
}

void TfConMain::btnMainDataDisconnectionClick()
{
    tmrSwitchingProcessing.stop();
    if (!hangingUp_)
        OnRasDisconnect();
}

void TfConMain::OnRasDisconnect()
{
    hangingUp_ = true;
    // Without a data call handle only the selected controller goes back to Idle.
    {
        std::lock_guard guard(controllersLock_);
        if (cdmaSelected_) {
            if (cdma_)
                cdma_->SetState(csIdle);
        } else if (umts_) {
            umts_->SetState(csIdle);
        }
    }
    tmrRasDispMessage.start();
    dialPending_ = false;
    hangingUp_ = false;
}

void TfConMain::tmrConnectionCompleteCheckTimer()
{
    tmrConnectionCompleteCheck.stop();
    if (dialPending_)
        tmrConnectionCompleteCheck.start();
    else
        tmrSwitchingProcessing.start();
}

void TfConMain::tmrSwitchingProcessingTimer()
{
    tmrSwitchingProcessing.stop();
    if (switching_ && switching_->isVisible()) {
        tmrSwitchingProcessing.start();
        return;
    }
    switch (CheckNetworkSwitch(NetworkSituation(), UMTSStateNow(), CDMAStateNow())) {
    case TSwitchCheck::OfferCDMA: OfferSwitch(1); break;
    case TSwitchCheck::OfferUMTS: OfferSwitch(0); break;
    case TSwitchCheck::Rearm: tmrSwitchingProcessing.start(); break;
    case TSwitchCheck::Stop: break;
    }
}

void TfConMain::OfferSwitch(int direction)
{
    TfrmSwitchingMessage dialog(this);
    switching_ = &dialog;
    dialog.SetDirection(direction);
    const int result = RunModal(dialog);
    if (result == QMessageBox::Yes) {
        OnRasDisconnect();
        (direction == 1 ? rbtCDMA : rbtWCDMA)->setChecked(true);
        tmrRasConnection.start();
    }
    // "Stay": no further offer during this call.
}

void TfConMain::tmrRasConnectionTimer()
{
    tmrRasConnection.stop();
    if (hangingUp_) {
        tmrRasConnection.start();
        return;
    }
    StartDial();
    tmrConnectionCompleteCheck.start();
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
            DebugOutput("Connection Manager : TfConMain.FormClose save failed");
    }
    event->accept();
    QWidget::closeEvent(event);
    emit closed();
}

}  // namespace tessaro
