// TfConMain: the message line, the battery, message alerts and the status poll.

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
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace tessaro {

namespace {

using conmain::Guarded;
using conmain::kBalloonMs;
using conmain::kOtherColour;
using conmain::kSelectedColour;

}  // namespace

void TfConMain::SetUserMessage(const std::string &text, const std::string &secondary, int origin)
{
    if (destroying_)
        return;
    std::lock_guard guard(messageLock_);
    TUserMessageContext context;
    context.dialing = Dialing();
    context.umtsState = UMTSStateNow();
    context.cdmaState = CDMAStateNow();
    context.rasMessageHold = RasMessageHold();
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
    conmain::ShowValue(m_stcMemo,
                       QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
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
    if (batteryHidden_ || !(unchanged && (BATWarningTimer.isActive() || shownVisible))) {
        batteryHidden_ = false;
        blinkVisible_ = true;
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

void TfConMain::HideBatteryUntilNextReport()
{
    batteryHidden_ = true;
    HideBatteryPictures();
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
    if (!blinkVisible_ && !batteryHidden_ && batteryLevelShown_ <= 4)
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
        if (CDMAStateNow() == csData && !DataCallHangingUp())
            OnRasDisconnect();
        if (UMTSStateNow() == csData && !DataCallHangingUp())
            OnRasDisconnect();
        break;
    }
}

void TfConMain::BATWarningTimerTimer()
{
    // Blinks the picture of the level shown while the warning runs.
    if (batteryLevelShown_ > 4 || batteryHidden_)
        return;
    blinkVisible_ = !blinkVisible_;
    imgBatLevel[batteryLevelShown_]->setVisible(blinkVisible_);
}

// ---------------------------------------------------------------- messages and alerts

bool TfConMain::OnNewMessage(const std::vector<std::uint8_t> &bytes, int remaining)
{
    // Runs on the UMTS worker; the store serialises its own use.
    if (remaining == 0 || destroying_ || !dm_ || !dm_->IsConnected())
        return false;
    const std::optional<TSMSPart> part = ReadSMSPart(bytes);
    if (!part)
        return false;
    try {
        const std::uint16_t total = part->partTotal;
        if (!dm_->InsertInboxMessage(*part, 0))
            return true;  // already held from an earlier fetch: announced then
        if (total != 0 && total != 1 &&
            !dm_->IsCompleteMultiPartMessage(part->reference, std::string(CallbackOf(*part))))
            return true;
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : OnNewMessage ") + e.what());
        return false;
    }
    RunOnGui([this] {
        if (!destroying_)
            AlertNewMessage();
    });
    return true;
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

// ---------------------------------------------------------------- status poll

void TfConMain::Timer3Timer()
{
    Timer3.stop();
    TPollInputs in;
    in.umtsState = UMTSStateNow();
    in.cdmaState = CDMAStateNow();
    in.dialing = Dialing();
    in.connectRequested = DataCallConnectRequested();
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
    operations_->ReadSimPhonebook();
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
        operations_->ReadSimPhonebook();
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
    // First run: the connection wizard (with the settings unit) sets up the
    // access point; without it the program goes on with the defaults.
    if (firstRunSetup) {
        firstRunSetup();
        // The modem went away while the wizard was open.
        if (MessageLineText() == QLangText(LangKey::IDI_MAIN_MSG_DISCONNECTED))
            return;
    }
    if (manualMode_) {
        if (settingLoad)
            settingLoad();
        cbxAutomaticMode->setChecked(false);
    } else {
        cbxAutomaticMode->setChecked(true);
    }
}

}  // namespace tessaro
