/*
 * Implements the send-progress window over TSMSProgressLogic: Start, Advance and Finish update the
 * logic, then Refresh copies its percentage, status and button caption into the widgets. Start,
 * Finish and the button each call activeChanged, so the owner can follow the active flag. The
 * button, Escape and the window's close all run m_btnCancelClick, which reports stopped, ends the
 * logic's activity and hides the window.
 */
#include "uSMSProgress.h"

#include "QtText.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro {

TufrmSMSProgress::TufrmSMSProgress(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TufrmSMSProgress"));
    // The title bar gets no close button; the dialog ends through its own button or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    setMinimumWidth(340);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("m_progress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(true);
    m_stcDisp = new QLabel(this);
    m_stcDisp->setObjectName(QStringLiteral("m_stcDisp"));
    m_stcDisp->setAlignment(Qt::AlignCenter);
    m_stcDisp->setWordWrap(true);
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setDefault(true);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { m_btnCancelClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(m_stcDisp);
    layout->addWidget(m_progress);
    layout->addWidget(m_btnCancel, 0, Qt::AlignHCenter);
    Refresh();
}

void TufrmSMSProgress::Start(int total)
{
    logic_.Start(total);
    Refresh();
    if (activeChanged)
        activeChanged();
}

int TufrmSMSProgress::Advance(const std::string &displayName)
{
    const int remaining = logic_.Advance(displayName);
    Refresh();
    return remaining;
}

void TufrmSMSProgress::Finish(bool success)
{
    logic_.Finish(success);
    Refresh();
    m_btnCancel->show();
    m_btnCancel->setFocus();
    if (activeChanged)
        activeChanged();
}

void TufrmSMSProgress::ShowProgress()
{
    if (logic_.Total() == 0) {
        // A send with no parts has nothing to show: an error box appears instead and the window
        // stays hidden.
        QMessageBox::critical(parentWidget(), QLangText(LangKey::IDI_CONNECTION_MANAGER), QStringLiteral("error"));
        return;
    }
    Refresh();
    if (QWidget *owner = parentWidget()) {
        adjustSize();
        move(owner->frameGeometry().center() - rect().center());
    }
    show();
    raise();
}

void TufrmSMSProgress::Refresh()
{
    setWindowTitle(QLangText(LangKey::IDI_SMS_SENDING_MSG));
    // The value is capped at the bar's maximum of 100.
    m_progress->setValue(std::min(logic_.Percent(), 100));
    m_stcDisp->setText(QStd(logic_.StatusText()));
    m_btnCancel->setText(QStd(logic_.ButtonText()));
    m_progress->setAccessibleName(QLangText(LangKey::IDI_SMS_SENDING_MSG));
    m_stcDisp->setAccessibleName(QStd(logic_.StatusText()));
    m_btnCancel->setAccessibleName(m_btnCancel->text());
}

void TufrmSMSProgress::m_btnCancelClick()
{
    // stopped runs before the logic's flag is cleared, so its handler still sees the send as
    // active.
    if (stopped)
        stopped();
    logic_.Button();
    if (activeChanged)
        activeChanged();
    hide();
}

void TufrmSMSProgress::reject() { m_btnCancelClick(); }

}  // namespace tessaro
