/*
 * Builds the frameless PIN prompt: a title naming the card side, a close button that rejects, a
 * masked PIN edit with OK, and a tries label hidden until it has text. OK and Return both go
 * through btnOKClick, which accepts only once PINLongEnough passes. Every way of closing goes
 * through done, which copies the edit's text into pin_, so PIN() holds what was typed even after a
 * reject. showEvent sets the OK text and clears the edit at each showing.
 */
#include "uPINDlg.h"

#include "PinEdit.h"
#include "QtText.h"
#include "StatusLogic.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro {

QString CardSideTitle(int side)
{
    return QLangText(side == 1 ? LangKey::IDI_UIM_CHECK_TITLE : LangKey::IDI_SIM_CHECK_TITLE);
}

QString TriesLeftText(int tries)
{
    // Zero or negative counts are treated as unknown: the text is empty, and SetTries then hides
    // the label.
    if (tries <= 0)
        return {};
    return QExtraText("TN_PIN_TRIES_LEFT", "Tries left: %1").arg(tries);
}

TfPINDlg::TfPINDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfPINDlg"));
    setWindowTitle(QLangText(LangKey::IDI_CONNECTION_MANAGER));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    m_stcType = new QLabel(this);
    m_stcType->setObjectName(QStringLiteral("title"));
    VsButton2 = new QToolButton(this);
    VsButton2->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    VsButton2->setAutoRaise(true);
    VsButton2->setToolTip(QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    auto *pinLabel = new QLabel(QStringLiteral("PIN"), this);
    Edit1 = new TPinEdit(this);
    btnOK = new QPushButton(this);
    btnOK->setDefault(true);
    VsButton2->setObjectName(QStringLiteral("VsButton2"));
    VsButton2->setAccessibleName(VsButton2->toolTip());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("PIN"));
    pinLabel->setBuddy(Edit1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    lblTries = new QLabel(this);
    lblTries->setObjectName(QStringLiteral("lblTries"));
    lblTries->setWordWrap(true);
    lblTries->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(m_stcType, 1);
    top->addWidget(VsButton2);
    auto *row = new QHBoxLayout;
    row->addWidget(pinLabel);
    row->addWidget(Edit1, 1);
    row->addWidget(btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 8, 12, 14);
    layout->addLayout(top);
    layout->addLayout(row);
    layout->addWidget(lblTries);
    setMinimumWidth(300);

    connect(btnOK, &QPushButton::clicked, this, &TfPINDlg::btnOKClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfPINDlg::btnOKClick);
    connect(VsButton2, &QToolButton::clicked, this, &QDialog::reject);
}

void TfPINDlg::SetSide(int side) { m_stcType->setText(CardSideTitle(side)); }

void TfPINDlg::SetTries(int tries, bool withheld)
{
    // The withheld note goes on its own line below the tries text, or alone when the count is
    // unknown; with neither, the label is hidden.
    QString text = TriesLeftText(tries);
    if (withheld)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                QExtraText("TN_PIN_LAST_TRY", "The saved PIN was not sent again: one wrong PIN now blocks the card.");
    lblTries->setText(text);
    lblTries->setAccessibleName(text);
    lblTries->setVisible(!text.isEmpty());
}

void TfPINDlg::showEvent(QShowEvent *event)
{
    // The OK text is taken from the language current at each showing, and the edit is cleared so
    // an earlier entry never reappears.
    btnOK->setText(QLangText(LangKey::IDI_STRING_OK));
    Edit1->clear();
    Edit1->setFocus();
    QDialog::showEvent(event);
}

void TfPINDlg::btnOKClick()
{
    // A PIN too short leaves the dialog open with no message.
    if (PINLongEnough(PinText(Edit1)))
        accept();
}

void TfPINDlg::done(int result)
{
    // QDialog routes both accept and reject through done, so the text is captured whichever way
    // the dialog closes.
    pin_ = PinText(Edit1);
    QDialog::done(result);
}

}  // namespace tessaro
