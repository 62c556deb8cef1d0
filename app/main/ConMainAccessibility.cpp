// TfConMain: accessible names in the user's language, the keyboard order, and
// minimising from the desktop's frame.

#include "ConMain.h"

#include "ConMainInternal.h"
#include "ModemSession.h"
#include "QtText.h"
#include "StatusLogic.h"
#include "StatusWidgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QWindowStateChangeEvent>

namespace tessaro {

namespace {

// "Duration", not "Duration:": a screen reader reads the name, then the value.
QString WithoutColon(QString text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

constexpr const char *kValueCaption = "valueCaption";

void RenewValueName(QLabel *label)
{
    const QString caption = label->property(kValueCaption).toString();
    label->setAccessibleName(
        QString::fromStdString(AccessibleValueName(caption.toStdString(), label->text().toStdString())));
}

}  // namespace

void conmain::SetValueCaption(QLabel *label, const QString &caption)
{
    label->setProperty(kValueCaption, caption);
    RenewValueName(label);
}

void conmain::ShowValue(QLabel *label, const QString &value)
{
    label->setText(value);
    RenewValueName(label);
}

void TfConMain::ApplyAccessibleNames()
{
    // Icon-only buttons carry their hint as their name.
    for (QToolButton *b : {btnMainSettingDlg, btnMainAboutDlg, btnMinimize, btnClose, m_btnPhonebook, m_btnSMS})
        b->setAccessibleName(b->toolTip());
    for (QToolButton *b : {btnTrafficGraph, btnDataUsage})
        b->setAccessibleName(b->toolTip());
    for (QPushButton *b : {btnMainDataConnection, btnMainDataDisconnection, btnTryDemo, btnUseModem})
        b->setAccessibleName(b->text());
    btnTryDemo->setAccessibleDescription(btnTryDemo->toolTip());
    btnUseModem->setAccessibleDescription(lblModemOffer->text());

    // The network kinds: the radio buttons have no text of their own.
    rbtWCDMA->setAccessibleName(lblUmtsMode->text());
    rbtCDMA->setAccessibleName(lblCdmaMode->text());
    progbrWCDMA->setAccessibleName(
        QExtraText("TN_A11Y_SIGNAL", "Signal strength") + QStringLiteral(" ") + lblUmtsMode->text());
    progbrCDMA->setAccessibleName(
        QExtraText("TN_A11Y_SIGNAL", "Signal strength") + QStringLiteral(" ") + lblCdmaMode->text());
    conmain::SetValueCaption(lblUmts_network, QExtraText("TN_A11Y_NETWORK_MODE", "Network mode") +
                                                  QStringLiteral(" ") + lblUmtsMode->text());
    conmain::SetValueCaption(lblCDMASysMode, QExtraText("TN_A11Y_NETWORK_MODE", "Network mode") +
                                                 QStringLiteral(" ") + lblCdmaMode->text());
    for (QLabel *level : imgBatLevel)
        level->setAccessibleName(QExtraText("TN_A11Y_BATTERY", "Battery level"));
    imgExternalPower->setAccessibleName(QExtraText("TN_A11Y_EXTERNAL_POWER", "External power"));
    imgExternalPower->setToolTip(imgExternalPower->accessibleName());
    imgAutomaticMode->setAccessibleName(QExtraText("TN_A11Y_AUTOMATIC_ACTIVE", "Automatic mode is active"));
    lblDemo->setAccessibleName(lblDemo->toolTip());
    conmain::SetValueCaption(m_stcMemo, QExtraText("TN_A11Y_MESSAGE_LINE", "Status message"));

    // Each traffic figure is named by its row and column, and read with its value.
    const QString sent = WithoutColon(lblSent->text());
    const QString received = WithoutColon(lblReceived->text());
    auto name = [](const QLabel *row, const QString &column) {
        return column.isEmpty() ? WithoutColon(row->text()) : WithoutColon(row->text()) + QStringLiteral(", ") + column;
    };
    conmain::SetValueCaption(lblDurationValue, name(lblDuration, {}));
    conmain::SetValueCaption(lblSentTotal, name(lblTrafficSummary, sent));
    conmain::SetValueCaption(lblReceivedTotal, name(lblTrafficSummary, received));
    conmain::SetValueCaption(lblSentRate, name(lblCurrentTransferrate, sent));
    conmain::SetValueCaption(lblReceivedRate, name(lblCurrentTransferrate, received));
    conmain::SetValueCaption(lblSentMax, name(lblMaxTransferrate, sent));
    conmain::SetValueCaption(lblReceivedMax, name(lblMaxTransferrate, received));

    // Keyboard order: what the window is for first, then the other windows.
    cbxAutomaticMode->setFocusPolicy(Qt::StrongFocus);
    for (QToolButton *b : {btnMainSettingDlg, btnMainAboutDlg, m_btnPhonebook, m_btnSMS})
        b->setFocusPolicy(Qt::StrongFocus);
    QWidget *order[] = {rbtWCDMA,      rbtCDMA,       cbxAutomaticMode,       btnTryDemo,
                        btnUseModem,   btnMainDataConnection, btnMainDataDisconnection, m_btnPhonebook,
                        m_btnSMS,      btnMainSettingDlg,     btnMainAboutDlg};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Start on the first control that can be used, not on a header button.
    if (!focusWidget())
        for (QWidget *w : order)
            if (w->isEnabled() && w->isVisibleTo(this)) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
}

void TfConMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
    // With the tray on, a minimised window lives in the tray only, as the
    // window's own minimise does; the tray menu shows it again.
    if (session_.TrayEnabled() && TrayIcon1 && TrayIcon1->isVisible())
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
}

}  // namespace tessaro
