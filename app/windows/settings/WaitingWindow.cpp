/*
 * Builds a dialog with one word-wrapping label under a translated caption; SetText replaces the
 * label's text and sets the same caption again each time.
 */
#include "WaitingWindow.h"

#include "QtText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tessaro {

TfWaitingProgressDlg::TfWaitingProgressDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfWaitingProgressDlg"));
    setWindowTitle(QLangText(LangKey::IDI_WAITING_FORM_CAPTION));
    resize(350, 70);
    lblText = new QLabel(this);
    lblText->setWordWrap(true);
    lblText->setObjectName(QStringLiteral("lblText"));
    // Giving the layout the dialog as parent installs it on the dialog, so no separate setLayout
    // call is needed.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
}

void TfWaitingProgressDlg::SetText(const QString &text)
{
    setWindowTitle(QLangText(LangKey::IDI_WAITING_FORM_CAPTION));
    lblText->setText(text);
}

}  // namespace tessaro
