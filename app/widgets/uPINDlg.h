#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tessaro {

// Asks for the PIN of the SIM (side 0) or of the R-UIM (side 1). OK closes
// the dialog only when at least four digits were typed; whatever the result,
// the typed text is kept as the dialog's PIN when it closes.
class TfPINDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfPINDlg(QWidget *parent = nullptr);

    void SetSide(int side);
    // Shows the tries the card has left (none shown while unknown) and, when
    // `withheld`, that a remembered PIN was not sent again on the last try.
    void SetTries(int tries, bool withheld);
    const std::string &PIN() const { return pin_; }

    QLabel *m_stcType;
    QLabel *lblTries;
    QLineEdit *Edit1;
    QPushButton *btnOK;
    QToolButton *VsButton2;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOKClick();

    std::string pin_;
};

// The type label of a card side: "HSPA - SIM" or "CDMA - UIM".
QString CardSideTitle(int side);
// "Tries left: N" in the current language; empty while the count is unknown.
QString TriesLeftText(int tries);

}  // namespace tessaro
