/*
 * Builds the frameless About dialog: a logo, the title and version texts beside it, and a close
 * button that accepts the dialog.
 */
#include "SecondaryWindows.h"

#include "QtText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro {

TfAboutDlg::TfAboutDlg(const QString &versionText, const QString &logoPath, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfAboutDlg"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto *logo = new QLabel(this);
    // An empty or missing logo path falls back to the bundled app icon at 56×56, rendered for the
    // screen's device pixel ratio.
    if (!logoPath.isEmpty() && QFileInfo::exists(logoPath))
        logo->setPixmap(QPixmap(logoPath));
    else
        logo->setPixmap(QIcon(QStringLiteral(":/icons/app.svg")).pixmap(QSize(56, 56), devicePixelRatioF()));
    auto *title = new QLabel(QLangText(LangKey::IDI_WINDOW_TITLE), this);
    title->setObjectName(QStringLiteral("title"));
    auto *version = new QLabel(versionText, this);
    btnClose = new QToolButton(this);
    btnClose->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    btnClose->setAutoRaise(true);
    btnClose->setToolTip(QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The accessible name is the translated tooltip, so a screen reader announces the same text as
    // the tooltip.
    btnClose->setAccessibleName(btnClose->toolTip());
    connect(btnClose, &QToolButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(version);
    texts->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    // The logo and the close button stay at the top, and the text column takes all stretch between
    // them.
    layout->setContentsMargins(16, 12, 8, 16);
    layout->addWidget(logo, 0, Qt::AlignTop);
    layout->addSpacing(10);
    layout->addLayout(texts, 1);
    layout->addWidget(btnClose, 0, Qt::AlignTop);
}

}  // namespace tessaro
