#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tessaro {

// Offers to move the data call to the other network kind. Direction 1 offers
// CDMA, 0 offers UMTS/GSM. "Switching" ends with Yes, "Stay" with No.
class TfrmSwitchingMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSwitchingMessage(QWidget *parent = nullptr);

    void SetDirection(int direction);
    int Direction() const { return direction_; }

    QPlainTextEdit *memoSwitchingMessages;
    QPushButton *btnSwitching;
    QPushButton *btnStay;

private:
    int direction_ = 0;
};

}  // namespace tessaro
