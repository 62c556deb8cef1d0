// TfConMain: the network-kind choice, Connect and Disconnect, and the switch offer.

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
#include "uNetworkOps.h"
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

// While automatic mode is checked the radios are left as they are. cbxAutomaticModeClick has
// already disabled them, so a later enable never reopens the manual choice.
void TfConMain::SetRadiosEnabledUnlessAutomatic(bool enabled)
{
    if (!cbxAutomaticMode->isChecked()) {
        rbtWCDMA->setEnabled(enabled);
        rbtCDMA->setEnabled(enabled);
    }
}

// Settings, phonebook and SMS follow `enabled` directly; the radios follow it only in manual mode.
void TfConMain::SetModeButtonsEnabled(bool enabled)
{
    btnMainSettingDlg->setEnabled(enabled);
    m_btnPhonebook->setEnabled(enabled);
    m_btnSMS->setEnabled(enabled);
    SetRadiosEnabledUnlessAutomatic(enabled);
}

// cdmaSelected_ chooses the controller for the SetSelected* methods. ApplySelectedHighlight reads
// the radios instead, so callers check the matching radio first.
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

// Colours come from rbtWCDMA's check state: whenever it is unchecked CDMA counts as selected, even
// with neither radio checked.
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

// `checked` means automatic, so manualMode_ and config_.ManualMode store its inverse.
void TfConMain::cbxAutomaticModeClick(bool checked)
{
    manualMode_ = !checked;
    config_.ManualMode = !checked;
    if (checked) {
        rbtWCDMA->setEnabled(false);
        rbtCDMA->setEnabled(false);
        ApplySelectedHighlight();
        if (umts_) {
            const std::uint8_t u = umts_->GetState();
            // The preference is sent only when the UMTS controller is in neither csConnect nor
            // csInit. It is built from ConnectionType before the next step resets that value to 0,
            // so these two steps cannot swap.
            if (u != csConnect && u != csInit)
                operations_->SetModePreference(ModePreferenceOf(ctPrefer3G, config_.UMTS.ConnectionType));
        }
        config_.UMTS.ConnectionType = 0;
        return;
    }
    rbtWCDMA->setEnabled(true);
    rbtCDMA->setEnabled(true);
    // In manual mode a lone CDMA check is kept; otherwise WCDMA is chosen, and it is checked first
    // when neither radio was.
    if (!rbtWCDMA->isChecked() && rbtCDMA->isChecked()) {
        rbtCDMAClick();
        return;
    }
    if (!rbtWCDMA->isChecked() && !rbtCDMA->isChecked())
        rbtWCDMA->setChecked(true);
    rbtWCDMAClick();
}

// Modes and bars are read without the lock. Each controller's service value is read under
// controllersLock_. An absent controller leaves that field at its default.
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
        s.umtsServiceStatus = umts_->ServiceStatus();
    if (cdma_)
        s.cdmaServiceByte = cdma_->ServiceFlag();
    return s;
}

// Returns false only for NoService. Keep leaves the current radio untouched. The radio is checked
// before its click handler so the highlight reads the new kind.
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

// Only automatic mode asks ChooseNetworkKind, and a no-service answer returns before any button
// changes. tmrConnectionCompleteCheck also starts only in automatic mode.
void TfConMain::btnMainDataConnectionClick()
{
    const bool automatic = cbxAutomaticMode->isChecked();
    if (automatic && !ChooseNetworkKind())
        return;
    btnMainSettingDlg->setEnabled(false);
    SetRadiosEnabledUnlessAutomatic(false);
    ConnectDataCall();
    if (automatic)
        tmrConnectionCompleteCheck.start();
}

// Reconnects on the given kind without asking ChooseNetworkAtConnect and without starting
// tmrConnectionCompleteCheck.
void TfConMain::RedialDataCall(bool cdma)
{
    QRadioButton *kind = cdma ? rbtCDMA : rbtWCDMA;
    kind->setChecked(true);
    cdma ? rbtCDMAClick() : rbtWCDMAClick();
    btnMainSettingDlg->setEnabled(false);
    SetRadiosEnabledUnlessAutomatic(false);
    ConnectDataCall();
}

bool TfConMain::ModalWindowOpen() const { return QApplication::activeModalWidget() != nullptr; }

// The controller is chosen by cdmaSelected_ under controllersLock_. If that controller is absent
// nothing happens; the other one is never used instead.
void TfConMain::SetSelectedControllerState(std::uint8_t state)
{
    std::lock_guard guard(controllersLock_);
    if (cdmaSelected_) {
        if (cdma_)
            cdma_->SetState(state);
    } else if (umts_) {
        umts_->SetState(state);
    }
}

// Same choice of controller as SetSelectedControllerState, with nothing done when it is absent.
void TfConMain::SetSelectedDataConnected()
{
    std::lock_guard guard(controllersLock_);
    if (cdmaSelected_) {
        if (cdma_)
            cdma_->SetDataConnected();
    } else if (umts_) {
        umts_->SetDataConnected();
    }
}

// Same choice of controller as SetSelectedControllerState, with nothing done when it is absent.
void TfConMain::SetSelectedDataReleased()
{
    std::lock_guard guard(controllersLock_);
    if (cdmaSelected_) {
        if (cdma_)
            cdma_->SetDataReleased();
    } else if (umts_) {
        umts_->SetDataReleased();
    }
}

// The timer is stopped on entry and restarted only for a visible switch dialog or a Rearm result.
// Stop, or an offer, leaves it stopped until someone starts it again.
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
    // While the modal loop runs, switching_ points at this dialog, so a timer tick sees it visible
    // and rearms instead of offering again.
    switching_ = &dialog;
    dialog.SetDirection(direction);
    const int result = RunModal(dialog);
    if (result == QMessageBox::Yes) {
        // The kind changes once the call is down, so that the controller of
        // the call, not the new one, goes back to Idle.
        QRadioButton *target = direction == 1 ? rbtCDMA : rbtWCDMA;
        // After the disconnect the callback only checks the target radio and starts
        // tmrRasConnection, which does the reconnect.
        RasDisconnectThen([this, target] {
            target->setChecked(true);
            tmrRasConnection.start();
        });
    }
    // "Stay": no further offer during this call.
}

}  // namespace tessaro
