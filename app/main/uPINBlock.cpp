/*
 * Builds the dialog for a blocked card: one field for the PUK, one for the new PIN and one to
 * confirm it, a title set per card side, and a tries label that stays hidden until there is a
 * count to show. Return moves focus from the PUK field to the new PIN and then to the
 * confirmation. Return in the confirmation does the same as OK: it passes all three entries to
 * CheckPUKEntry and either shows the problem it names or accepts. Whenever the dialog closes,
 * done() copies the PUK and new PIN into the members that PUK() and NewPIN() return.
 */
#include "uPINBlock.h"

#include "PinEdit.h"
#include "QtText.h"
#include "StatusLogic.h"
#include "uPINDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro {

TfPINBlock::TfPINBlock(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfPINBlock"));
    setWindowTitle(QLangText(LangKey::IDI_CONNECTION_MANAGER));
    // With no title bar, VsButton1 is the dialog's own close control.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    m_stcType = new QLabel(this);
    m_stcType->setObjectName(QStringLiteral("title"));
    VsButton1 = new QToolButton(this);
    VsButton1->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    VsButton1->setAutoRaise(true);
    VsButton1->setToolTip(QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    lblPuk = new QLabel(this);
    lblNewPin = new QLabel(this);
    lblConfirmPin = new QLabel(this);
    edtPukCode = new TPinEdit(this);
    edtNewPinCode = new TPinEdit(this);
    edtConfirmPinCode = new TPinEdit(this);
    btnOK = new QPushButton(this);
    // A dialog push button is auto-default, so Return in any field would also click OK. Turning
    // that off leaves Return to the returnPressed connections below, so the PUK and new-PIN fields
    // only move focus.
    btnOK->setAutoDefault(false);
    VsButton1->setObjectName(QStringLiteral("VsButton1"));
    // The button shows only an icon, so its tooltip doubles as the name a screen reader announces.
    VsButton1->setAccessibleName(VsButton1->toolTip());
    // Each field is named by its label (a screen reader reads the buddy).
    lblPuk->setBuddy(edtPukCode);
    lblNewPin->setBuddy(edtNewPinCode);
    lblConfirmPin->setBuddy(edtConfirmPinCode);
    edtPukCode->setObjectName(QStringLiteral("edtPukCode"));
    edtNewPinCode->setObjectName(QStringLiteral("edtNewPinCode"));
    edtConfirmPinCode->setObjectName(QStringLiteral("edtConfirmPinCode"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    lblTries = new QLabel(this);
    lblTries->setObjectName(QStringLiteral("lblTries"));
    // Stays hidden until SetTries is given a count that produces text.
    lblTries->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(m_stcType, 1);
    top->addWidget(VsButton1);
    auto *grid = new QGridLayout;
    grid->addWidget(lblPuk, 0, 0);
    grid->addWidget(edtPukCode, 0, 1);
    grid->addWidget(lblNewPin, 1, 0);
    grid->addWidget(edtNewPinCode, 1, 1);
    grid->addWidget(lblConfirmPin, 2, 0);
    grid->addWidget(edtConfirmPinCode, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblTries);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 8, 12, 14);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    // The box is modal and parented to the dialog; exec() blocks until it is dismissed, and the
    // PUK dialog stays open with the fields as they were typed.
    showError = [this](const QString &text) {
        QMessageBox box(QMessageBox::Critical, QLangText(LangKey::IDI_CONNECTION_MANAGER), text, QMessageBox::Ok,
                        this);
        box.raise();
        box.activateWindow();
        box.exec();
    };

    // Return walks the fields in grid order; only the last one submits.
    connect(edtPukCode, &QLineEdit::returnPressed, edtNewPinCode, qOverload<>(&QWidget::setFocus));
    connect(edtNewPinCode, &QLineEdit::returnPressed, edtConfirmPinCode, qOverload<>(&QWidget::setFocus));
    connect(edtConfirmPinCode, &QLineEdit::returnPressed, this, &TfPINBlock::btnOKClick);
    connect(btnOK, &QPushButton::clicked, this, &TfPINBlock::btnOKClick);
    // Closing rejects, which still goes through done(), so the typed text is stored for a cancel
    // too.
    connect(VsButton1, &QToolButton::clicked, this, &QDialog::reject);
}

void TfPINBlock::SetSide(int side) { m_stcType->setText(CardSideTitle(side)); }

void TfPINBlock::SetTries(int tries)
{
    const QString text = TriesLeftText(tries);
    lblTries->setText(text);
    lblTries->setAccessibleName(text);
    // Empty text, which is what SetTries gives while the count is unknown, hides the label instead
    // of leaving a blank gap.
    lblTries->setVisible(!text.isEmpty());
}

// Labels are reloaded from QLangText at every showing; the PUK label is a fixed literal. The
// fields are cleared and focus returns to the PUK, so a reused dialog never shows codes from an
// earlier showing.
void TfPINBlock::showEvent(QShowEvent *event)
{
    lblPuk->setText(QStringLiteral("PUK"));
    lblNewPin->setText(QLangText(LangKey::IDI_TOOL_DLG_LABEL_NEW_PIN));
    lblConfirmPin->setText(QLangText(LangKey::IDI_TOOL_DLG_LABEL_CONFIRM_PIN));
    btnOK->setText(QLangText(LangKey::IDI_STRING_OK));
    edtPukCode->clear();
    edtNewPinCode->clear();
    edtConfirmPinCode->clear();
    edtPukCode->setFocus();
    QDialog::showEvent(event);
}

void TfPINBlock::btnOKClick()
{
    // CheckPUKEntry decides the order of the checks; it returns a language key for the first
    // problem, or nothing when the entry passes.
    const auto problem = CheckPUKEntry(PinText(edtPukCode), PinText(edtNewPinCode), PinText(edtConfirmPinCode));
    if (problem)
        showError(QLangText(*problem));
    else
        accept();
}

// accept() and reject() both end here, so PUK() and NewPIN() hold the typed text whatever the
// result; callers must check the result. The confirmation field is not kept.
void TfPINBlock::done(int result)
{
    puk_ = PinText(edtPukCode);
    newPin_ = PinText(edtNewPinCode);
    QDialog::done(result);
}

}  // namespace tessaro
