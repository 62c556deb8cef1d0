#pragma once

#include <QDialog>

class QToolButton;

namespace tessaro {

// The About window: the optional logo, the version and a close button.
class TfAboutDlg : public QDialog {
    Q_OBJECT
public:
    TfAboutDlg(const QString &versionText, const QString &logoPath, QWidget *parent = nullptr);
    QToolButton *btnClose;
};

}  // namespace tessaro
