// TfConMain: the session's state shown.

#include "ConMain.h"

#include "ConMainInternal.h"

#include "CallEvents.h"
#include "ModemSession.h"
#include "StatusWidgets.h"
#include "TrafficGraph.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace tessaro {

using conmain::kOtherColour;
using conmain::kSelectedColour;

namespace {

// The bar count is capped at 5, and a value equal to the current position skips the repaint.
// setPosition raises negatives to 0.
void ShowBars(TSignalBar *bar, int bars)
{
    bars = std::min(bars, 5);
    if (bar->position() == bars)
        return;
    bar->setPosition(bars);
    bar->repaint();
}

// Labels are rewritten only when the text changes.
void ShowText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        conmain::ShowValue(label, text);
}

}  // namespace

void TfConMain::ShowRadios()
{
    ShowBars(progbrWCDMA, session_.UMTSBars());
    ShowBars(progbrCDMA, session_.CDMABars());
    ShowText(lblUmts_network, session_.UMTSNetworkKind());
    ShowText(lblCDMASysMode, session_.CDMANetworkKind());
}

// Exactly the battery image whose index equals BatteryPicture is shown; a value outside 0..4 hides
// all five.
void TfConMain::ShowBattery()
{
    const int picture = session_.BatteryPicture();
    for (int i = 0; i < 5; ++i)
        imgBatLevel[i]->setVisible(i == picture);
    imgExternalPower->setVisible(session_.ExternalPower());
}

void TfConMain::ShowKind()
{
    {
        // The session's choice shown; only a person's change goes back to it.
        const QSignalBlocker wcdma(rbtWCDMA), cdma(rbtCDMA), automatic(cbxAutomaticMode);
        (session_.CDMASelectedNow() ? rbtCDMA : rbtWCDMA)->setChecked(true);
        cbxAutomaticMode->setChecked(session_.AutomaticMode());
    }
    // This runs after the blockers go out of scope. Its colours come from the session, not from
    // the radios just set.
    ApplySelectedHighlight();
}

void TfConMain::ApplySelectedHighlight()
{
    // The kind comes from the session, so the colours and bar enabling follow it even if a radio
    // shows otherwise.
    const bool umtsSelected = !session_.CDMASelectedNow();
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

void TfConMain::ShowActions()
{
    btnMainSettingDlg->setEnabled(session_.SettingsAvailable());
    m_btnPhonebook->setEnabled(session_.PhonebookAvailable());
    m_btnSMS->setEnabled(session_.MessagesAvailable());
    // Both radios share the single KindChoiceAvailable flag.
    rbtWCDMA->setEnabled(session_.KindChoiceAvailable());
    rbtCDMA->setEnabled(session_.KindChoiceAvailable());
    cbxAutomaticMode->setEnabled(session_.AutomaticChoiceAvailable());
    btnMainDataConnection->setEnabled(session_.ConnectAvailable());
    btnMainDataDisconnection->setEnabled(session_.DisconnectAvailable());
    const bool hangUp = session_.HangUpOffered();
    // isVisibleTo(this) judges visibility relative to the main window, so the check holds even
    // while the window is hidden. When either button is out of step with hangUp, exactly one of
    // the two becomes visible.
    if (hangUp != btnMainDataDisconnection->isVisibleTo(this) || hangUp == btnMainDataConnection->isVisibleTo(this)) {
        btnMainDataDisconnection->setVisible(hangUp);
        btnMainDataConnection->setVisible(!hangUp);
    }
    imgAutomaticMode->setVisible(session_.AutomaticBadge());
}

void TfConMain::ShowTraffic()
{
    // The order must match TrafficText indexes. The array holds seven labels, so kTrafficTexts may
    // not exceed seven.
    QLabel *labels[] = {lblDurationValue, lblSentTotal, lblReceivedTotal, lblSentRate,
                        lblSentMax,       lblReceivedRate, lblReceivedMax};
    for (int i = 0; i < TModemSession::kTrafficTexts; ++i)
        ShowText(labels[i], session_.TrafficText(i));
}

void TfConMain::ShowMessageLine() { conmain::ShowValue(m_stcMemo, session_.MessageLine()); }

void TfConMain::ShowNewMessageAlert()
{
    m_btnSMS->setIcon(QIcon(session_.NewMessageAlert() ? QStringLiteral(":/icons/sms-new.svg")
                                                       : QStringLiteral(":/icons/sms.svg")));
}

void TfConMain::FollowCall(const TCallEvent &event)
{
    // Up clears the graph's history and Sample appends to it; other event kinds are ignored.
    if (event.kind == TCallEvent::Kind::Up)
        graph_->Restart();
    else if (event.kind == TCallEvent::Kind::Sample)
        graph_->AddSample(event.durationMs, event.bytesReceived, event.bytesSent);
}

}  // namespace tessaro
