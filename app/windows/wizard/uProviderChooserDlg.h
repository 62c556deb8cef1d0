#pragma once

// TProviderChooserDlg: country, provider and plan from the provider
// database, with what the plan fills in. Opened from the access-point wizard
// and from the settings dialog's Connection page.

#include "ProviderChooserLogic.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessaro {

class TProviderChooserDlg : public QDialog {
    Q_OBJECT
public:
    // Selects the registered network's provider when the hint names one,
    // otherwise the country `preferredCountry` (an ISO code, e.g. the
    // user's locale).
    TProviderChooserDlg(TProviderDatabase database, const TNetworkHint &hint, const QString &preferredCountry,
                        QWidget *parent = nullptr);

    // The chosen plan; nullopt when none is selected.
    std::optional<TProviderChoice> Choice() const { return logic_.Choice(); }
    const TProviderChooserLogic &Logic() const { return logic_; }

    QComboBox *cbxCountry, *cbxProvider, *cbxPlan;
    QLabel *lblCountry, *lblProvider, *lblPlan, *lblMatch, *lblError;
    QLabel *lblAPN, *lblUserName, *lblPassword, *lblDialNumber;
    QLineEdit *edtAPN, *edtUserName, *edtPassword, *edtDialNumber;
    QPushButton *btnOK, *btnCancel;

private:
    void FillCountries();
    void FillProviders();
    void FillPlans();
    void ShowPlan();

    TProviderChooserLogic logic_;
    bool filling_ = false;
};

// The user's country as an ISO code ("pl"): the locale's, or without one
// Poland for the Polish texts.
QString PreferredCountryCode(int configLanguage);
// Two-letter code of the configuration's language: 1 English, else Polish.
inline QString LanguageCode(int configLanguage)
{
    return configLanguage == 1 ? QStringLiteral("en") : QStringLiteral("pl");
}

}  // namespace tessaro
