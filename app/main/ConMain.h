#pragma once

// TfConMain, the main window: a view over the modem session. It shows the
// session's state (both radios, the battery, the message line, the call and
// its traffic), turns the controls into the session's operations, answers
// the session's prompts with its dialogs (PIN, PUK, the switch offer), shows
// the workers' message boxes and the tray's balloons, and opens the other
// windows through the window directory.

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QMessageBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QSoundEffect;
class QToolButton;

namespace tessaro {

class TModalRunner;
class TModemSession;
class TSignalBar;
class TTrafficGraph;
class TWindowDirectory;
class TfAboutDlg;
class TfPINBlock;
class TfPINDlg;
class TfrmSwitchingMessage;
struct TCallEvent;

struct TStartOptions {
    QString demoNote;  // non-empty: the window says it runs a demo
    // The demo note in the current language, when it has translations.
    std::function<QString()> demoNoteText;
    bool messageBoxes = true;  // false in tests: errors go to the debug output only
    // The program can start the demo from the window: while no modem is
    // plugged in, "Try the demo" is offered (demoWanted).
    bool demoAvailable = false;
};

class TfConMain : public QWidget {
    Q_OBJECT
public:
    TfConMain(TModemSession &session, TWindowDirectory &windows, TModalRunner &modal, TStartOptions options = {},
              QWidget *parent = nullptr);
    ~TfConMain() override;

    // The tray menu's "Exit": closes the window, which ends the program.
    void Exit();
    // During the demo: a real modem was plugged in. The window says so and
    // offers to switch to it (modemWanted).
    void OfferModem();

Q_SIGNALS:
    // The window was closed: the program ends.
    void closed();
    // "Try the demo": the program is to go on with the demo modem.
    void demoWanted();
    // "Use the modem": the program is to leave the demo for the real modem.
    void modemWanted();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Minimising from the desktop's frame follows "Tray Enable".
    void changeEvent(QEvent *event) override;

private:
    // Window creation and first show.
    void BuildControls();
    void ApplyLook();
    void FormShow();
    void ApplyCaptions();
    // Accessible names in the current language, and the keyboard order.
    void ApplyAccessibleNames();
    void SetupTray();
    void ConnectSession();

    // The session's state shown.
    void ShowRadios();
    void ShowBattery();
    void ShowKind();
    void ShowActions();
    void ShowTraffic();
    void ShowMessageLine();
    void ShowNewMessageAlert();
    void ShowModemOffer();
    void ApplySelectedHighlight();
    void FollowCall(const TCallEvent &event);

    // The session's prompts and notices.
    void OnPINRequest(int side, int tries, bool withheld);
    void OnPUKRequest(int side, int tries);
    void OfferSwitch(int direction);
    void ShowWorkerBox(const QString &text, int kind, bool workerWaits);
    void ShowBalloon(const QString &text, const QString &title);
    void PlayMessageSound();
    void ShowMainWindow();
    void CloseOpenDialogs();
    // A prompt answered elsewhere (over the bus): its dialog closes.
    void CloseAnsweredDialogs();

    // Controls (the handlers of the window description).
    void btnMainDataConnectionClick();
    void btnMainDataDisconnectionClick();
    void btnMinimizeClick();
    void btnCloseClick();
    void Exit1Click();
    void btnMainAboutDlgClick();

    TModemSession &session_;
    TWindowDirectory &windows_;
    TModalRunner &modal_;
    TStartOptions options_;
    bool firstShowDone_ = false;
    bool formClosed_ = false;
    QString versionText_;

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
    // Below the message line: the demo offered while no modem is plugged
    // in, the real modem offered once one is plugged in during the demo.
    QFrame *modemOfferBar_;
    QLabel *lblModemOffer;
    QPushButton *btnTryDemo, *btnUseModem;
    bool modemPlugged_ = false;
    // The live graph of the call's traffic and the usage window's button.
    QToolButton *btnTrafficGraph, *btnDataUsage;
    TTrafficGraph *graph_;

    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *trayMenu_ = nullptr;
    QSoundEffect *MediaPlayer1 = nullptr;
    QFrame *content_ = nullptr;
    QPointer<TfAboutDlg> about_;
    QPointer<TfPINDlg> pinDialog_;
    QPointer<TfPINBlock> pukDialog_;
    int pinDialogSide_ = 0, pukDialogSide_ = 0;
    QPointer<TfrmSwitchingMessage> switching_;
    // Boxes the workers show, closed with the other dialogs.
    std::vector<QPointer<QMessageBox>> workerBoxes_;
};

}  // namespace tessaro
