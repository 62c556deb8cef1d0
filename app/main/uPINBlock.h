#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tessaro {

// Asks for the PUK and a new PIN of a blocked card. OK checks the entry in a
// fixed order and names the first problem in a message box; when the dialog
// closes, the typed PUK and new PIN are kept.
class TfPINBlock : public QDialog {
    Q_OBJECT
public:
    explicit TfPINBlock(QWidget *parent = nullptr);

    void SetSide(int side);
    // Shows the PUK tries the card has left; nothing while unknown.
    void SetTries(int tries);
    const std::string &PUK() const { return puk_; }
    const std::string &NewPIN() const { return newPin_; }

    // How a refusal is shown; a message box unless a test replaces it.
    std::function<void(const QString &)> showError;

    QLabel *m_stcType;
    QLabel *lblPuk, *lblNewPin, *lblConfirmPin;
    QLabel *lblTries;
    QLineEdit *edtPukCode, *edtNewPinCode, *edtConfirmPinCode;
    QPushButton *btnOK;
    QToolButton *VsButton1;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOKClick();

    std::string puk_;
    std::string newPin_;
};

}  // namespace tessaro
