/*
 * Implements the main window as a view driven by the modem session. The constructor builds the
 * controls, wires the session's signals to the Show* slots and to the prompt handlers, then calls
 * each Show* once so the window starts from the session's current state. The session itself starts
 * only on the first show, which also applies captions and sets up the tray. PIN, PUK and switch
 * prompts run as modal dialogs through the modal runner. QPointers track these dialogs and the
 * worker boxes so that withdrawn or elsewhere-answered prompts can reject them. Closing saves once
 * and emits closed.
 */
#include "ConMain.h"

#include "ConMainInternal.h"

#include "AppPaths.h"
#include "DebugOutput.h"
#include "ModalRunner.h"
#include "ModemOffer.h"
#include "ModemSession.h"
#include "QtText.h"
#include "SecondaryWindows.h"
#include "StatusWidgets.h"
#include "TrafficGraph.h"
#include "Version.h"
#include "WindowDirectory.h"
#include "uPINBlock.h"
#include "uPINDlg.h"
#include "uSwitchingMessage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSoundEffect>
#include <QToolButton>
#include <QUrl>

namespace tessaro {

namespace {

using conmain::Guarded;

QString VersionText()
{
    // Four numbers: major, minor, release, build.
    QStringList parts = QString::fromLatin1(TESSARONET_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return QStringLiteral("Version ") + parts.mid(0, 4).join(QLatin1Char('.'));
}

// Any kind other than the three listed gets no icon.
QMessageBox::Icon BoxIcon(int kind)
{
    switch (kind) {
    case TModemSession::BoxStop: return QMessageBox::Critical;
    case TModemSession::BoxInformation: return QMessageBox::Information;
    case TModemSession::BoxWarning: return QMessageBox::Warning;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

TfConMain::TfConMain(TModemSession &session, TWindowDirectory &windows, TModalRunner &modal, TStartOptions options,
                     QWidget *parent)
    : QWidget(parent), session_(session), windows_(windows), modal_(modal), options_(std::move(options))
{
    setObjectName(QStringLiteral("TfConMain"));
    BuildControls();
    ApplyLook();
    versionText_ = VersionText();

    // The arrival sound (optional; no audio device is no error).
    const std::filesystem::path sound = ShareDirectory() / "msg.wav";
    // Without the file, MediaPlayer1 stays null and PlayMessageSound does nothing.
    if (std::filesystem::exists(sound)) {
        try {
            MediaPlayer1 = new QSoundEffect(this);
            MediaPlayer1->setSource(QUrl::fromLocalFile(QString::fromStdString(sound.string())));
        } catch (...) {
            DebugOutput("Connection Manager : MediaPlayer1.Open Except");
        }
    }

    // A redial waits while a modal window holds the person.
    session_.SetUserBusyCheck([] { return QApplication::activeModalWidget() != nullptr; });
    // Signals report only later changes, so the Show* calls that follow paint the state the
    // session already holds.
    ConnectSession();
    ShowRadios();
    ShowBattery();
    ShowKind();
    ShowActions();
    ShowTraffic();
    ShowMessageLine();
    ShowModemOffer();
}

TfConMain::~TfConMain()
{
    // The session stops consulting the window's busy check once the window goes away.
    session_.SetUserBusyCheck({});
    // Deleting the tray icon explicitly removes it from the desktop before the widget is torn
    // down. Deleting a child also detaches it from this parent, so it is not deleted a second
    // time.
    delete TrayIcon1;
    TrayIcon1 = nullptr;
}

void TfConMain::ConnectSession()
{
    TModemSession *s = &session_;
    connect(s, &TModemSession::umtsChanged, this, &TfConMain::ShowRadios);
    connect(s, &TModemSession::cdmaChanged, this, &TfConMain::ShowRadios);
    connect(s, &TModemSession::batteryChanged, this, &TfConMain::ShowBattery);
    connect(s, &TModemSession::kindChanged, this, &TfConMain::ShowKind);
    connect(s, &TModemSession::actionsChanged, this, &TfConMain::ShowActions);
    connect(s, &TModemSession::trafficChanged, this, &TfConMain::ShowTraffic);
    connect(s, &TModemSession::messageLineChanged, this, &TfConMain::ShowMessageLine);
    connect(s, &TModemSession::modemMissingChanged, this, &TfConMain::ShowModemOffer);
    connect(s, &TModemSession::newMessageAlertChanged, this, &TfConMain::ShowNewMessageAlert);
    // Tray changes before the first show are ignored, because FormShow calls SetupTray itself.
    connect(s, &TModemSession::trayEnabledChanged, this, [this] {
        if (firstShowDone_)
            SetupTray();
    });
    // The waiting window keeps the main window's input while it shows.
    connect(s, &TModemSession::waitingChanged, this,
            [this] { content_->setEnabled(!session_.NetworkOperationWaiting()); });
    connect(s, &TModemSession::callEvent, this, &TfConMain::FollowCall);

    connect(s, &TModemSession::pinRequested, this, &TfConMain::OnPINRequest);
    connect(s, &TModemSession::pukRequested, this, &TfConMain::OnPUKRequest);
    connect(s, &TModemSession::switchOffered, this, &TfConMain::OfferSwitch);
    connect(s, &TModemSession::accessPointRequested, this, [this] {
        Guarded("TfConMain.FirstRunSetup", [this] { windows_.Open(TWindowKind::FirstRunWizard); });
    });
    connect(s, &TModemSession::settingsWanted, this, [this] {
        Guarded("TfConMain.SettingLoad", [this] { windows_.Open(TWindowKind::Settings); });
    });
    connect(s, &TModemSession::messageBox, this,
            [this](const QString &text, TModemSession::BoxKind kind, bool waits) { ShowWorkerBox(text, kind, waits); });
    connect(s, &TModemSession::balloon, this, &TfConMain::ShowBalloon);
    connect(s, &TModemSession::soundWanted, this, &TfConMain::PlayMessageSound);
    connect(s, &TModemSession::promptsWithdrawn, this, &TfConMain::CloseOpenDialogs);
    connect(s, &TModemSession::promptChanged, this, &TfConMain::CloseAnsweredDialogs);
    connect(s, &TModemSession::showRequested, this, &TfConMain::ShowMainWindow);
    connect(s, &TModemSession::closeRequested, this, [this] { close(); });
}

// ---------------------------------------------------------------- first show

void TfConMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window can be hidden to the tray and shown again; FormShow must run only once.
    if (!firstShowDone_) {
        firstShowDone_ = true;
        Guarded("TfConMain.FormShow", [this] { FormShow(); });
    }
}

void TfConMain::FormShow()
{
    // The session starts: the store, the configuration, the language texts,
    // the controllers.
    session_.Start();
    // Captions are applied after Start, which loads the language texts.
    ApplyCaptions();
    btnDataUsage->setVisible(windows_.Has(TWindowKind::Usage));
    SetupTray();
    if (!options_.demoNote.isEmpty())
        ShowBalloon(options_.demoNoteText ? options_.demoNoteText() : options_.demoNote, QLangText(LangKey::MainHint));
    adjustSize();
}

void TfConMain::SetupTray()
{
    // The icon and its menu are created once. Later calls only refresh the tooltip and the
    // visibility, so the method can run again whenever the tray setting changes.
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
    // The icon is hidden when the setting is off or the desktop has no tray.
    TrayIcon1->setVisible(session_.TrayEnabled() && QSystemTrayIcon::isSystemTrayAvailable());
}

// ---------------------------------------------------------------- prompts

void TfConMain::OnPINRequest(int side, int tries, bool withheld)
{
    // The dialog lives on the stack. pinDialog_ becomes null when the dialog is destroyed on
    // return, so CloseOpenDialogs never reaches a dead dialog. The side is kept for
    // CloseAnsweredDialogs.
    TfPINDlg dialog(this);
    pinDialog_ = &dialog;
    pinDialogSide_ = side;
    dialog.SetSide(side);
    dialog.SetTries(tries, withheld);
    // Any result other than Accepted declines, including a rejection by CloseOpenDialogs or
    // CloseAnsweredDialogs.
    if (modal_.Run(dialog) == QDialog::Accepted)
        session_.AnswerPIN(side, dialog.PIN());
    else
        session_.DeclinePIN(side);
}

void TfConMain::OnPUKRequest(int side, int tries)
{
    // Same pattern as the PIN dialog: the QPointer clears on return, and any result other than
    // Accepted declines.
    TfPINBlock dialog(this);
    pukDialog_ = &dialog;
    pukDialogSide_ = side;
    dialog.SetTries(tries);
    dialog.SetSide(side);
    if (modal_.Run(dialog) == QDialog::Accepted)
        session_.AnswerPUK(side, dialog.PUK(), dialog.NewPIN());
    else
        session_.DeclinePUK(side);
}

void TfConMain::OfferSwitch(int direction)
{
    TfrmSwitchingMessage dialog(this);
    switching_ = &dialog;
    dialog.SetDirection(direction);
    // Only Yes accepts the switch; a rejection counts as no.
    session_.AnswerSwitch(modal_.Run(dialog) == QMessageBox::Yes);
}

void TfConMain::ShowWorkerBox(const QString &text, int kind, bool workerWaits)
{
    // With message boxes off, the worker's text is not shown at all.
    if (!options_.messageBoxes)
        return;
    // Drops pointers to boxes already destroyed, so the list does not grow with every box.
    std::erase_if(workerBoxes_, [](const QPointer<QMessageBox> &b) { return b.isNull(); });
    // A waiting worker gets a blocking box; exec returns once the box is closed or rejected by
    // CloseOpenDialogs. The stack box's pointer then clears and is pruned on the next call.
    if (workerWaits) {
        QMessageBox box(BoxIcon(kind), QLangText(LangKey::IDI_CONNECTION_MANAGER), text, QMessageBox::Ok, this);
        workerBoxes_.emplace_back(&box);
        box.exec();
        return;
    }
    // A box nobody waits for is non-blocking; it is created on the heap and deletes itself when
    // closed.
    auto *box = new QMessageBox(BoxIcon(kind), QLangText(LangKey::IDI_CONNECTION_MANAGER), text, QMessageBox::Ok,
                                this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    workerBoxes_.emplace_back(box);
    box->open();
}

void TfConMain::ShowBalloon(const QString &text, const QString &title)
{
    // The balloon appears only while the tray icon shows; otherwise the text goes to the debug
    // output. "\r\n" is turned into "\n" for the tray.
    if (TrayIcon1 && TrayIcon1->isVisible())
        TrayIcon1->showMessage(title, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                               QSystemTrayIcon::Information, conmain::kBalloonMs);
    else
        DebugOutput("Connection Manager : balloon: " + title.toStdString() + ": " + text.toStdString());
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

void TfConMain::OfferModem()
{
    // The offer is made only during the demo and only once; later plug-ins are ignored.
    if (modemPlugged_ || options_.demoNote.isEmpty())
        return;
    modemPlugged_ = true;
    lblModemOffer->setText(
        QExtraText("TN_DEMO_MODEM_PLUGGED", "A modem was plugged in. Switch to it to end the demo."));
    btnUseModem->setAccessibleDescription(lblModemOffer->text());
    ShowModemOffer();
    ShowBalloon(lblModemOffer->text(), QLangText(LangKey::MainHint));
}

void TfConMain::ShowModemOffer()
{
    TModemOfferFacts facts;
    facts.demoRunning = !options_.demoNote.isEmpty();
    facts.demoAvailable = options_.demoAvailable;
    facts.modemMissing = session_.ModemMissing();
    facts.modemPlugged = modemPlugged_;
    // The label shows only with UseModem, and the whole bar hides when the offer is None.
    const TModemOffer offer = ModemOfferFor(facts);
    btnTryDemo->setVisible(offer == TModemOffer::TryDemo);
    btnUseModem->setVisible(offer == TModemOffer::UseModem);
    lblModemOffer->setVisible(offer == TModemOffer::UseModem);
    modemOfferBar_->setVisible(offer != TModemOffer::None);
}

void TfConMain::ShowMainWindow()
{
    // showNormal brings the window back from either the minimised or the hidden state.
    showNormal();
    raise();
    activateWindow();
}

void TfConMain::CloseOpenDialogs()
{
    if (pinDialog_)
        pinDialog_->reject();
    // A worker waiting on its box goes on.
    for (const QPointer<QMessageBox> &box : workerBoxes_) {
        // Queued rejection lets a worker blocked in exec go on.
        if (box)
            QMetaObject::invokeMethod(box.data(), &QDialog::reject, Qt::QueuedConnection);
    }
    // The PUK and About dialogs are also rejected through the event queue.
    for (QDialog *d : std::initializer_list<QDialog *>{pukDialog_, about_}) {
        if (d)
            QMetaObject::invokeMethod(d, &QDialog::reject, Qt::QueuedConnection);
    }
}

void TfConMain::CloseAnsweredDialogs()
{
    // Rejects a dialog only while it is visible and its prompt is no longer open in the session.
    const auto closeUnlessAsked = [](QDialog *dialog, bool asked) {
        if (dialog && dialog->isVisible() && !asked)
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    };
    closeUnlessAsked(pinDialog_, session_.PromptOpen(TModemSession::PromptPin, pinDialogSide_));
    closeUnlessAsked(pukDialog_, session_.PromptOpen(TModemSession::PromptPuk, pukDialogSide_));
    closeUnlessAsked(switching_, session_.PromptOpen(TModemSession::PromptSwitch));
}

// ---------------------------------------------------------------- controls

void TfConMain::btnMainDataConnectionClick() { session_.Connect(); }

void TfConMain::btnMainDataDisconnectionClick() { session_.Disconnect(); }

void TfConMain::btnMinimizeClick()
{
    // The same rule as minimising from the frame in changeEvent: go to the tray only when the tray
    // is enabled and shown.
    if (session_.TrayEnabled() && TrayIcon1 && TrayIcon1->isVisible())
        hide();
    else
        showMinimized();
}

void TfConMain::btnCloseClick()
{
    DebugOutput("Connection Manager : TfConMain.btnCloseClick");
    // A running fetch is aborted before the window closes.
    session_.AbortFetch();
    close();
}

void TfConMain::Exit() { Exit1Click(); }

void TfConMain::Exit1Click()
{
    DebugOutput("Connection Manager : TfConMain.Exit1Click ");
    session_.AbortFetch();
    close();
}

void TfConMain::btnMainAboutDlgClick()
{
    // The About dialog is created on first use and reused afterwards.
    if (!about_)
        about_ = new TfAboutDlg(versionText_, QStringLiteral("./logo.bmp"), this);
    modal_.Run(*about_);
}

void TfConMain::closeEvent(QCloseEvent *event)
{
    // SaveOnClose runs once even if closeEvent arrives more than once, but closed is emitted on
    // every close.
    if (!formClosed_) {
        formClosed_ = true;
        session_.SaveOnClose();
    }
    event->accept();
    QWidget::closeEvent(event);
    emit closed();
}

}  // namespace tessaro
