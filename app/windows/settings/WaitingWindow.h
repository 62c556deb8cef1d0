#pragma once

#include <QDialog>

class QLabel;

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

}  // namespace tessaro
