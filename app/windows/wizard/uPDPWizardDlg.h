#pragma once

// TfPDPWizardDlg, the access-point wizard of the first run: APN and PDP type
// for UMTS/GSM, login and password for CDMA, automatic or manual choice of
// the network kind. The values come in with HandIn and go out with Values();
// the run's result is 1 (OK), 2 (Cancel) or 11 (Detail).
//
// Beside the specified fields, "Choose provider..." fills the access point
// (and for CDMA the login) from the provider database, and the plan of the
// registered network's provider, when known, is offered to be taken with
// one click. Nothing of a plan goes in until the user takes it.

#include "FirstRunSetup.h"
#include "PDPWizardLogic.h"
#include "ProviderChooserLogic.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessaro {

class TfPDPWizardDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfPDPWizardDlg(QWidget *parent = nullptr);

    // APN, login and password of the default CDMA profile, manual mode.
    void HandIn(const TPDPWizardValues &values);
    const TPDPWizardValues &Values() const { return logic_.Values(); }
    // What the chosen provider adds; the access point's login only while
    // the APN is still the chosen one.
    TWizardProviderExtras ProviderExtras() const;

    // Runs the provider step; empty: the button stays hidden.
    std::function<std::optional<TProviderChoice>()> chooseProvider;
    // Fills the fields from a chosen plan.
    void ApplyProviderChoice(const TProviderChoice &choice);
    // Offers a GSM/UMTS plan (btnUseSuggestion takes it).
    void SetSuggestion(const TProviderChoice &choice);

    void reject() override;  // Escape is Cancel

    // Controls (names of the window description).
    QLabel *m_imglogo, *lblPDPSetQuestion;
    QRadioButton *rbtnAutoSetting, *rbtnManualSetting;
    QGroupBox *gbxUMTSandGSM, *gbxCDMA;
    QLabel *lblAPNName, *m_stcPDPType, *lblLogIn, *lblPassword, *lblChosenProvider;
    QLineEdit *edtAPN, *edtLogin, *edtPassword;
    QComboBox *m_cbxPDPType;
    QPushButton *btnChooseProvider;
    QFrame *frmSuggestion;
    QLabel *lblSuggestion;
    QPushButton *btnUseSuggestion;
    QPushButton *btnOK, *OKBtn, *CancelBtn, *Button1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ApplyTexts();
    void SetFieldsEnabled(bool enabled);
    TPDPWizardControls Controls() const;
    void btnOKClick();
    void OKBtnClick();
    void btnChooseProviderClick();
    void btnUseSuggestionClick();

    TPDPWizardLogic logic_;
    std::optional<TProviderPlan> chosenUMTS_, chosenCDMA_;
    QString chosenUMTSProvider_;
    std::optional<TProviderChoice> suggestion_;
};

}  // namespace tessaro
