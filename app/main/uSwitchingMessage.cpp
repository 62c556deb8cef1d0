/*
 * Builds the prompt that offers to switch the data call to the other network kind: a borderless
 * read-only text area above a Switching and a Stay button. The buttons end the dialog with
 * QMessageBox::Yes and QMessageBox::No, so exec() returns those codes instead of Accepted.
 * SetDirection stores the direction that Direction() reports and picks the message. The dialog is
 * centred on the primary screen once, at construction.
 */
#include "uSwitchingMessage.h"

#include "QtText.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tessaro {

TfrmSwitchingMessage::TfrmSwitchingMessage(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSwitchingMessage"));
    // Kept above other windows so the prompt cannot be lost behind the main window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QLangText(LangKey::IDI_CONNECTION_MANAGER));

    memoSwitchingMessages = new QPlainTextEdit(this);
    memoSwitchingMessages->setReadOnly(true);
    memoSwitchingMessages->setFrameShape(QFrame::NoFrame);
    // With no frame and a transparent background, the read-only text area looks like a label but
    // can still scroll long messages.
    memoSwitchingMessages->setStyleSheet(QStringLiteral("background: transparent;"));
    memoSwitchingMessages->setFixedHeight(84);
    btnSwitching = new QPushButton(QLangText(LangKey::IDI_SWITCHING_BTN_SWITCHING), this);
    btnStay = new QPushButton(QLangText(LangKey::IDI_SWITCHING_BTN_STAY), this);
    // Return chooses Stay, so an accidental key press keeps the current network.
    btnStay->setDefault(true);
    memoSwitchingMessages->setObjectName(QStringLiteral("memoSwitchingMessages"));
    memoSwitchingMessages->setAccessibleName(windowTitle());
    btnSwitching->setObjectName(QStringLiteral("btnSwitching"));
    btnStay->setObjectName(QStringLiteral("btnStay"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSwitching);
    buttons->addWidget(btnStay);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(memoSwitchingMessages);
    layout->addLayout(buttons);
    setFixedWidth(420);

    // Escape still goes through reject() and ends with QDialog::Rejected, a result that is neither
    // Yes nor No.
    connect(btnSwitching, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(btnStay, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });

    // The size is computed before any text is set, at the fixed width of 420; without a primary
    // screen the window system places the dialog.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfrmSwitchingMessage::SetDirection(int direction)
{
    direction_ = direction;
    // Only 1 selects the first text; every other value, not just 0, selects the second one.
    const QString text = QLangText(direction == 1 ? LangKey::IDI_SYS_MODE_MSG_SWITCHING_UMTS
                                                  : LangKey::IDI_SYS_MODE_MSG_UMTS_TO_CDMA);
    // Each CR LF pair in the language text becomes a single newline before display.
    memoSwitchingMessages->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

}  // namespace tessaro
