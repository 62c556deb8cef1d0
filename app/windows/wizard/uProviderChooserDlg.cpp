/*
 * Shows the provider database as three linked combo boxes (country, provider and plan), with the
 * chosen plan's settings in read-only fields below. TProviderChooserLogic owns the database and
 * the selected indexes; the dialog only mirrors them. The constructor lets the logic preselect
 * from the network hint, then from the preferred country, then the first country, and only then
 * fills the boxes. A user change runs in one direction: the index goes to the logic, the boxes
 * below are refilled, and ShowPlan ends the chain. filling_ mutes the index signals raised while a
 * box is being refilled.
 */
#include "uProviderChooserDlg.h"

#include "QtText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tessaro {

namespace {

template <class W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The user can select and copy the plan's values but cannot edit them.
QLineEdit *ReadOnlyField(QWidget *parent, const char *name)
{
    auto *edit = Named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

// Takes the two letters after the underscore of the system locale name, in lower case: "pl_PL"
// gives "pl", "en_GB" gives "gb". Without an underscore (as with "C"), only a Polish configured
// language gives "pl"; otherwise the result is empty.
QString PreferredCountryCode(int configLanguage)
{
    const QString name = QLocale::system().name();  // "pl_PL"; "C" when unset
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore > 0)
        return name.mid(underscore + 1, 2).toLower();
    return LanguageCode(configLanguage) == QLatin1String("pl") ? QStringLiteral("pl") : QString();
}

TProviderChooserDlg::TProviderChooserDlg(TProviderDatabase database, const TNetworkHint &hint,
                                         const QString &preferredCountry, QWidget *parent)
    : QDialog(parent), logic_(std::move(database))
{
    setObjectName(QStringLiteral("TProviderChooserDlg"));
    setWindowTitle(QExtraText("TN_WIZARD_PROVIDER_TITLE", "Choose provider"));
    setModal(true);

    lblCountry = Named(new QLabel(QExtraText("TN_WIZARD_COUNTRY", "Country"), this), "lblCountry");
    lblProvider = Named(new QLabel(QExtraText("TN_WIZARD_PROVIDER", "Provider"), this), "lblProvider");
    lblPlan = Named(new QLabel(QExtraText("TN_WIZARD_PLAN", "Plan"), this), "lblPlan");
    cbxCountry = Named(new QComboBox(this), "cbxCountry");
    cbxProvider = Named(new QComboBox(this), "cbxProvider");
    cbxPlan = Named(new QComboBox(this), "cbxPlan");
    lblAPN = Named(new QLabel(QStringLiteral("APN"), this), "lblAPN");
    lblUserName = Named(new QLabel(QExtraText("TN_WIZARD_USER_NAME", "User name"), this), "lblUserName");
    lblPassword = Named(new QLabel(QLangText(LangKey::IDI_PDP_WIZARD_PASSWORD), this), "lblPassword");
    lblDialNumber = Named(new QLabel(QExtraText("TN_WIZARD_DIAL_NUMBER", "Dial number"), this), "lblDialNumber");
    edtAPN = ReadOnlyField(this, "edtAPN");
    edtUserName = ReadOnlyField(this, "edtUserName");
    edtPassword = ReadOnlyField(this, "edtPassword");
    edtDialNumber = ReadOnlyField(this, "edtDialNumber");
    lblMatch = Named(new QLabel(this), "lblMatch");
    lblMatch->setWordWrap(true);
    lblError = Named(new QLabel(this), "lblError");
    lblError->setWordWrap(true);
    lblError->setStyleSheet(QStringLiteral("color: #B03A2E;"));

    auto *box = new QDialogButtonBox(this);
    btnOK = Named(box->addButton(QLangText(LangKey::IDI_TOOLTIP_OK), QDialogButtonBox::AcceptRole), "btnOK");
    btnCancel =
        Named(box->addButton(QLangText(LangKey::IDI_TOOLTIP_CANCEL), QDialogButtonBox::RejectRole), "btnCancel");
    btnOK->setDefault(true);
    // OK ends with Accepted; Cancel and Escape go through reject() and end with Rejected.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(lblCountry, cbxCountry);
    form->addRow(lblProvider, cbxProvider);
    form->addRow(lblPlan, cbxPlan);
    form->addRow(lblAPN, edtAPN);
    form->addRow(lblUserName, edtUserName);
    form->addRow(lblPassword, edtPassword);
    form->addRow(lblDialNumber, edtDialNumber);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(lblMatch);
    layout->addWidget(lblError);
    layout->addLayout(form);
    layout->addWidget(box);
    setMinimumWidth(420);
    setStyleSheet(QStringLiteral(R"(
        QDialog#TProviderChooserDlg { background: #F4F6F9; }
        QLabel#lblMatch { background: #E9F1FA; color: #23415F; border-radius: 8px; padding: 6px 10px; }
        QLineEdit[readOnly="true"] { background: #F9FAFB; color: #1F2933; }
    )"));

    for (QLabel *l : {lblCountry, lblProvider, lblPlan, lblAPN, lblUserName, lblPassword, lblDialNumber})
        l->setAccessibleName(l->text());
    const std::pair<QWidget *, QLabel *> buddies[] = {{cbxCountry, lblCountry},   {cbxProvider, lblProvider},
                                                     {cbxPlan, lblPlan},         {edtAPN, lblAPN},
                                                     {edtUserName, lblUserName}, {edtPassword, lblPassword},
                                                     {edtDialNumber, lblDialNumber}};
    // The buddy lets the label's mnemonic move focus to the field, which is read out with the
    // label's text.
    for (const auto &[field, label] : buddies) {
        label->setBuddy(field);
        field->setAccessibleName(label->text());
    }
    btnOK->setAccessibleName(btnOK->text());
    btnCancel->setAccessibleName(btnCancel->text());
    setTabOrder(cbxCountry, cbxProvider);
    setTabOrder(cbxProvider, cbxPlan);
    setTabOrder(cbxPlan, btnOK);

    if (logic_.Database().Empty()) {
        const QString &error = logic_.Database().error;
        // A known error is added in parentheses, so an error text "x" gives the message followed
        // by " (x)".
        const QString why = error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error);
        lblError->setText(QExtraText("TN_WIZARD_NO_PROVIDERS",
                                     "The provider list cannot be read. Install the package "
                                     "mobile-broadband-provider-info, or type the access point by hand.") +
                          why);
    }
    // Hidden when there is no error, so it takes no room.
    lblError->setVisible(!lblError->text().isEmpty());
    lblError->setAccessibleName(lblError->text());

    // A match from the hint also shows lblMatch. Otherwise the preferred country is tried, then
    // the first country, or -1 for an empty database so every box stays empty.
    if (logic_.Preselect(hint, preferredCountry)) {
        lblMatch->setText(QExtraText("TN_WIZARD_PROVIDER_FOUND", "Found from the network the modem is registered on."));
    } else if (!logic_.SelectCountryCode(preferredCountry)) {
        logic_.SelectCountry(logic_.Database().Empty() ? -1 : 0);
    }
    lblMatch->setVisible(!lblMatch->text().isEmpty());
    lblMatch->setAccessibleName(lblMatch->text());

    // Filled before the slots are connected, so the first fill cannot overwrite the indexes the
    // logic preselected.
    FillCountries();
    connect(cbxCountry, &QComboBox::currentIndexChanged, this, [this](int index) {
        // clear() and the first addItem change the index. Without this check, those changes would
        // reset the logic's selection during a refill.
        if (filling_)
            return;
        logic_.SelectCountry(index);
        FillProviders();
    });
    connect(cbxProvider, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_)
            return;
        logic_.SelectProvider(index);
        FillPlans();
    });
    connect(cbxPlan, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_)
            return;
        logic_.SelectPlan(index);
        ShowPlan();
    });
    cbxCountry->setFocus();
}

void TProviderChooserDlg::FillCountries()
{
    // Each Fill clears its flag before calling the next level, which sets the flag again for its
    // own box.
    filling_ = true;
    cbxCountry->clear();
    for (const TProviderCountry &country : logic_.Database().countries)
        cbxCountry->addItem(country.name, country.code);
    // An index of -1 leaves the box without a selection.
    cbxCountry->setCurrentIndex(logic_.Country());
    filling_ = false;
    FillProviders();
}

void TProviderChooserDlg::FillProviders()
{
    filling_ = true;
    cbxProvider->clear();
    if (const TProviderCountry *country = logic_.CurrentCountry())
        for (const TProvider &provider : country->providers)
            cbxProvider->addItem(provider.name);
    cbxProvider->setCurrentIndex(logic_.Provider());
    filling_ = false;
    FillPlans();
}

void TProviderChooserDlg::FillPlans()
{
    filling_ = true;
    cbxPlan->clear();
    if (const TProvider *provider = logic_.CurrentProvider())
        for (const TProviderPlan &plan : provider->plans)
            cbxPlan->addItem(plan.cdma ? QStringLiteral("CDMA: %1").arg(plan.name) : plan.name);
    cbxPlan->setCurrentIndex(logic_.Plan());
    filling_ = false;
    ShowPlan();
}

void TProviderChooserDlg::ShowPlan()
{
    // With no choice (an empty database or a provider without plans) a blank plan clears every
    // field.
    const std::optional<TProviderChoice> choice = logic_.Choice();
    const TProviderPlan plan = choice ? choice->plan : TProviderPlan{};
    edtAPN->setText(plan.apn);
    edtUserName->setText(plan.userName);
    edtPassword->setText(plan.password);
    edtDialNumber->setText(plan.dialNumber);
    // A CDMA plan shows the dial number instead of the APN; with no choice, the APN row is shown.
    const bool cdma = choice && plan.cdma;
    lblAPN->setVisible(!cdma);
    edtAPN->setVisible(!cdma);
    lblDialNumber->setVisible(cdma);
    edtDialNumber->setVisible(cdma);
    // OK is enabled only while the logic has a plan to return.
    btnOK->setEnabled(choice.has_value());
}

}  // namespace tessaro
