#pragma once

#include <QDialog>

class QLabel;
class QToolButton;

namespace tessaro {

// A small window with one line of text while the program waits for the modem
// (a network search, for instance).
class TfWaitingProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfWaitingProgressDlg(QWidget *parent = nullptr);
    void SetText(const QString &text);
    QLabel *lblText;
};

// The About window: the optional logo, the version and a close button.
class TfAboutDlg : public QDialog {
    Q_OBJECT
public:
    TfAboutDlg(const QString &versionText, const QString &logoPath, QWidget *parent = nullptr);
    QToolButton *btnClose;
};

}  // namespace tessaro
