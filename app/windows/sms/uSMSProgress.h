#pragma once

// TufrmSMSProgress: follows the parts of a send and offers the one button
// that ends it (Cancel while sending, Close afterwards), which it reports
// through `stopped`; its rules are in TSMSProgressLogic.

#include "uSMSProgressLogic.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaro {

class TufrmSMSProgress : public QDialog {
    Q_OBJECT
public:
    explicit TufrmSMSProgress(QWidget *owner);

    void Start(int total);
    int Advance(const std::string &displayName);
    void Finish(bool success);
    bool IsActive() const { return logic_.Active(); }
    const TSMSProgressLogic &Logic() const { return logic_; }
    // Shows the dialog without waiting, centred on its owner.
    void ShowProgress();

    QProgressBar *m_progress;
    QLabel *m_stcDisp;
    QPushButton *m_btnCancel;

    // The button was pressed (before the dialog takes it over).
    std::function<void()> stopped;
    // Called whenever the active flag may have changed.
    std::function<void()> activeChanged;

protected:
    void reject() override;  // Escape and the window's close do what the button does

private:
    void m_btnCancelClick();
    void Refresh();

    TSMSProgressLogic logic_;
};

}  // namespace tessaro
