/*
 * Builds and runs the first-run access-point dialog. The constructor creates named controls, lays
 * them out, styles them and wires the buttons, while TPDPWizardLogic holds the handed-in values
 * and decides what OK gives back. Every show refills the fields from the logic's values and resets
 * to automatic mode with PDP type IP, so edits from an earlier run are not kept. OK hands a
 * snapshot of the controls (Controls) to the logic; Cancel, Detail and Escape end with their codes
 * and leave the values alone. A provider choice, from the chooseProvider callback or an accepted
 * suggestion, is written into the fields and remembered so ProviderExtras can report its login and
 * dial number.
 */
#include "uPDPWizardDlg.h"

#include "QtText.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tessaro {

namespace {

// Sets the object name used by findChild in the tests and by the "#name" selectors of the style
// sheet. The widget is returned so the call can wrap new.
template <class W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// fromStdString reads the bytes as UTF-8.
QString Text(const std::string &text) { return QString::fromStdString(text); }

}  // namespace

TfPDPWizardDlg::TfPDPWizardDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfPDPWizardDlg"));
    setModal(true);

    m_imglogo = Named(new QLabel(this), "m_imglogo");
    // A relative path, resolved against the working directory. Without that file, the icon from
    // the resources is drawn at 40x40 for the screen's pixel ratio.
    const QString logo = QStringLiteral("./logo.bmp");
    if (QFileInfo::exists(logo))
        m_imglogo->setPixmap(QPixmap(logo));
    else
        m_imglogo->setPixmap(QIcon(QStringLiteral(":/icons/app.svg")).pixmap(QSize(40, 40), devicePixelRatioF()));
    lblPDPSetQuestion = Named(new QLabel(this), "lblPDPSetQuestion");
    lblPDPSetQuestion->setWordWrap(true);
    rbtnAutoSetting = Named(new QRadioButton(this), "rbtnAutoSetting");
    rbtnManualSetting = Named(new QRadioButton(this), "rbtnManualSetting");

    gbxUMTSandGSM = Named(new QGroupBox(this), "gbxUMTSandGSM");
    lblAPNName = Named(new QLabel(gbxUMTSandGSM), "lblAPNName");
    edtAPN = Named(new QLineEdit(gbxUMTSandGSM), "edtAPN");
    // setText is cut to this length too, so a longer APN from a provider plan arrives shortened.
    edtAPN->setMaxLength(kAPNMaxLength);
    m_stcPDPType = Named(new QLabel(gbxUMTSandGSM), "m_stcPDPType");
    m_cbxPDPType = Named(new QComboBox(gbxUMTSandGSM), "m_cbxPDPType");
    // The item order must match kPDPTypeIP and kPDPTypePPP, because the index itself is the PDP
    // type in Controls and showEvent.
    m_cbxPDPType->addItems({QStringLiteral("PDP Type IP"), QStringLiteral("PDP Type PPP")});
    btnChooseProvider = Named(new QPushButton(gbxUMTSandGSM), "btnChooseProvider");
    lblChosenProvider = Named(new QLabel(gbxUMTSandGSM), "lblChosenProvider");
    lblChosenProvider->setWordWrap(true);
    lblAPNName->setBuddy(edtAPN);
    m_stcPDPType->setBuddy(m_cbxPDPType);
    frmSuggestion = Named(new QFrame(gbxUMTSandGSM), "frmSuggestion");
    lblSuggestion = Named(new QLabel(frmSuggestion), "lblSuggestion");
    lblSuggestion->setWordWrap(true);
    btnUseSuggestion = Named(new QPushButton(frmSuggestion), "btnUseSuggestion");
    // The frame stays hidden until SetSuggestion offers a plan.
    frmSuggestion->hide();

    gbxCDMA = Named(new QGroupBox(this), "gbxCDMA");
    lblLogIn = Named(new QLabel(gbxCDMA), "lblLogIn");
    edtLogin = Named(new QLineEdit(gbxCDMA), "edtLogin");
    lblPassword = Named(new QLabel(gbxCDMA), "lblPassword");
    edtPassword = Named(new QLineEdit(gbxCDMA), "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    lblLogIn->setBuddy(edtLogin);
    lblPassword->setBuddy(edtPassword);

    btnOK = Named(new QPushButton(this), "btnOK");
    // Return in any line edit presses btnOK.
    btnOK->setDefault(true);
    CancelBtn = Named(new QPushButton(this), "CancelBtn");
    // The plain OK and Detail buttons of the form exist for callers that
    // press them; the window offers btnOK and Cancel.
    OKBtn = Named(new QPushButton(this), "OKBtn");
    // With autoDefault off, these hidden buttons can never take Return away from btnOK.
    OKBtn->setAutoDefault(false);
    OKBtn->hide();
    Button1 = Named(new QPushButton(this), "Button1");
    Button1->setAutoDefault(false);
    Button1->hide();

    // Layout.
    auto *umts = new QGridLayout(gbxUMTSandGSM);
    umts->addWidget(lblAPNName, 0, 0);
    umts->addWidget(edtAPN, 0, 1);
    umts->addWidget(btnChooseProvider, 0, 2);
    umts->addWidget(m_stcPDPType, 1, 0);
    umts->addWidget(m_cbxPDPType, 1, 1);
    auto *suggestion = new QHBoxLayout(frmSuggestion);
    suggestion->setContentsMargins(10, 6, 6, 6);
    suggestion->addWidget(lblSuggestion, 1);
    suggestion->addWidget(btnUseSuggestion, 0, Qt::AlignVCenter);
    // The frame and the chosen-provider label span all three columns under the PDP type row.
    umts->addWidget(frmSuggestion, 2, 0, 1, 3);
    umts->addWidget(lblChosenProvider, 3, 0, 1, 3);
    umts->setColumnStretch(1, 1);
    auto *cdma = new QGridLayout(gbxCDMA);
    cdma->addWidget(lblLogIn, 0, 0);
    cdma->addWidget(edtLogin, 0, 1);
    cdma->addWidget(lblPassword, 1, 0);
    cdma->addWidget(edtPassword, 1, 1);
    cdma->setColumnStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(m_imglogo, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addWidget(lblPDPSetQuestion, 1);
    auto *choices = new QHBoxLayout;
    choices->addWidget(rbtnAutoSetting);
    choices->addWidget(rbtnManualSetting);
    choices->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(btnOK);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addLayout(top);
    layout->addLayout(choices);
    layout->addWidget(gbxUMTSandGSM);
    layout->addWidget(gbxCDMA);
    layout->addLayout(buttons);
    setMinimumWidth(440);

    // Hidden widgets such as btnUseSuggestion stay in the chain; Qt skips them when tabbing.
    setTabOrder(rbtnAutoSetting, rbtnManualSetting);
    setTabOrder(rbtnManualSetting, edtAPN);
    setTabOrder(edtAPN, btnUseSuggestion);
    setTabOrder(btnUseSuggestion, btnChooseProvider);
    setTabOrder(btnChooseProvider, m_cbxPDPType);
    setTabOrder(m_cbxPDPType, edtLogin);
    setTabOrder(edtLogin, edtPassword);
    setTabOrder(edtPassword, btnOK);
    setTabOrder(btnOK, CancelBtn);

    // The selectors rely on the object names from Named; renaming a widget drops its style.
    setStyleSheet(QStringLiteral(R"(
        QDialog#TfPDPWizardDlg { background: #F4F6F9; }
        QLabel#lblPDPSetQuestion { font-size: 13px; font-weight: 600; color: #2B3440; }
        QGroupBox { background: white; border: 1px solid #E1E6EC; border-radius: 8px; margin-top: 14px;
                    padding: 8px; font-weight: 600; color: #2B3440; }
        QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }
        QLabel#lblChosenProvider { color: #5A6570; font-weight: normal; }
        QFrame#frmSuggestion { background: #EAF3FC; border: 1px solid #C9DFF4; border-radius: 6px; }
        QLabel#lblSuggestion { color: #23415F; font-weight: normal; }
    )"));

    // clicked fires only on a user click or click(), not on setChecked, which is why showEvent
    // calls SetFieldsEnabled itself.
    connect(rbtnAutoSetting, &QRadioButton::clicked, this, [this] { SetFieldsEnabled(true); });
    connect(rbtnManualSetting, &QRadioButton::clicked, this, [this] { SetFieldsEnabled(false); });
    connect(btnOK, &QPushButton::clicked, this, &TfPDPWizardDlg::btnOKClick);
    connect(OKBtn, &QPushButton::clicked, this, &TfPDPWizardDlg::OKBtnClick);
    // done() with the wizard's codes, so result() gives those codes rather than Accepted or
    // Rejected.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kPDPWizardCancel); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(kPDPWizardDetail); });
    connect(btnChooseProvider, &QPushButton::clicked, this, &TfPDPWizardDlg::btnChooseProviderClick);
    connect(btnUseSuggestion, &QPushButton::clicked, this, &TfPDPWizardDlg::btnUseSuggestionClick);
    // Running it here gives every control an accessible name before the first show.
    ApplyTexts();
}

// Only the logic is updated; the fields show the values at the next showEvent.
void TfPDPWizardDlg::HandIn(const TPDPWizardValues &values) { logic_.HandIn(values); }

// Visible texts are set first, because the accessible names below are copied from them.
void TfPDPWizardDlg::ApplyTexts()
{
    lblPDPSetQuestion->setText(QLangText(LangKey::IDI_PDP_WIZARD_QUESTION));
    rbtnAutoSetting->setText(QLangText(LangKey::IDI_PDP_WIZARD_AUTO));
    rbtnManualSetting->setText(QLangText(LangKey::IDI_PDP_WIZARD_MANUAL));
    gbxUMTSandGSM->setTitle(QLangText(LangKey::IDI_PDP_WIZARD_UMTS));
    gbxCDMA->setTitle(QLangText(LangKey::IDI_PDP_WIZARD_CDMA));
    lblAPNName->setText(QStringLiteral("APN"));
    lblLogIn->setText(QStringLiteral("Login"));
    lblPassword->setText(QLangText(LangKey::IDI_PDP_WIZARD_PASSWORD));
    m_stcPDPType->setText(QExtraText("TN_WIZARD_PDP_TYPE", "PDP type"));
    btnOK->setText(QLangText(LangKey::IDI_TOOLTIP_OK));
    OKBtn->setText(QLangText(LangKey::IDI_TOOLTIP_OK));
    CancelBtn->setText(QLangText(LangKey::IDI_TOOLTIP_CANCEL));
    Button1->setText(QExtraText("TN_WIZARD_DETAIL", "Detail"));
    btnChooseProvider->setText(QExtraText("TN_WIZARD_CHOOSE_PROVIDER", "Choose provider..."));
    btnUseSuggestion->setText(QExtraText("TN_WIZARD_USE_SUGGESTION", "Use"));
    // The label is built only once SetSuggestion has stored a plan. The plan's APN is shown
    // trimmed.
    if (suggestion_)
        lblSuggestion->setText(QExtraText("TN_WIZARD_SUGGESTION", "Suggested for your network: %1 (%2), APN %3")
                                   .arg(suggestion_->providerName, suggestion_->countryName,
                                        suggestion_->plan.apn.trimmed()));
    setWindowTitle(QLangText(LangKey::IDI_DATA_CON_SET));

    // Names for screen readers: the visible text, or what the control is for.
    for (QWidget *w : std::initializer_list<QWidget *>{rbtnAutoSetting, rbtnManualSetting, btnOK, OKBtn, CancelBtn,
                                                       Button1, btnChooseProvider, btnUseSuggestion}) {
        // Every control listed is a button. Mnemonic markers are removed, so "&OK" is read as
        // "OK".
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    }
    gbxUMTSandGSM->setAccessibleName(gbxUMTSandGSM->title());
    gbxCDMA->setAccessibleName(gbxCDMA->title());
    lblPDPSetQuestion->setAccessibleName(lblPDPSetQuestion->text());
    m_imglogo->setAccessibleName(QLangText(LangKey::IDI_WINDOW_TITLE));
    edtAPN->setAccessibleName(QStringLiteral("APN"));
    m_cbxPDPType->setAccessibleName(m_stcPDPType->text());
    edtLogin->setAccessibleName(QStringLiteral("Login"));
    edtPassword->setAccessibleName(lblPassword->text());
    for (QLabel *l : {lblAPNName, m_stcPDPType, lblLogIn, lblPassword})
        l->setAccessibleName(l->text());
    frmSuggestion->setAccessibleName(QExtraText("TN_WIZARD_SUGGESTION_GROUP", "Suggested provider"));
    // Before any suggestion the label is empty, and it takes the frame's name instead.
    lblSuggestion->setAccessibleName(lblSuggestion->text().isEmpty() ? frmSuggestion->accessibleName()
                                                                     : lblSuggestion->text());
    // The button alone says "Use"; a screen reader also hears what.
    btnUseSuggestion->setAccessibleDescription(lblSuggestion->text());
    // Before any provider is chosen the label is empty, and a generic "Provider" is used.
    const QString chosen = lblChosenProvider->text();
    lblChosenProvider->setAccessibleName(chosen.isEmpty() ? QExtraText("TN_WIZARD_PROVIDER", "Provider") : chosen);
}

// Runs on every show, including one after done() has hidden the dialog, so unsaved edits are
// replaced by the logic's values.
void TfPDPWizardDlg::showEvent(QShowEvent *event)
{
    ApplyTexts();
    const TPDPWizardValues &in = logic_.Values();
    edtAPN->setText(Text(in.apn));
    edtLogin->setText(Text(in.login));
    edtPassword->setText(Text(in.password));
    // setChecked does not emit clicked, so the fields are enabled explicitly on the next line.
    rbtnAutoSetting->setChecked(true);
    SetFieldsEnabled(true);
    m_cbxPDPType->setCurrentIndex(kPDPTypeIP);
    // The callback must be set before show for the button to appear.
    btnChooseProvider->setVisible(static_cast<bool>(chooseProvider));
    // The label keeps its text across shows, so an earlier choice is shown again.
    lblChosenProvider->setVisible(!lblChosenProvider->text().isEmpty());
    edtAPN->setFocus();
    QDialog::showEvent(event);
}

// Manual mode disables both groups, their fields and labels, the provider button and the
// suggestion frame together; automatic mode enables them again.
void TfPDPWizardDlg::SetFieldsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{edtAPN, edtLogin, edtPassword, gbxUMTSandGSM, gbxCDMA,
                                                       lblAPNName, lblLogIn, lblPassword, m_stcPDPType,
                                                       m_cbxPDPType, btnChooseProvider, frmSuggestion})
        w->setEnabled(enabled);
}

// Takes a snapshot of the controls for the logic. An empty combo box has index -1, which is
// clamped to 0 (IP).
TPDPWizardControls TfPDPWizardDlg::Controls() const
{
    return {edtAPN->text().toStdString(), edtLogin->text().toStdString(), edtPassword->text().toStdString(),
            rbtnManualSetting->isChecked(), std::max(0, m_cbxPDPType->currentIndex())};
}

// btnOK passes true. As the tests show, the false from OKBtn keeps the handed-in PDP type while
// still taking the typed APN.
void TfPDPWizardDlg::btnOKClick() { done(logic_.TakeOK(Controls(), true)); }

void TfPDPWizardDlg::OKBtnClick() { done(logic_.TakeOK(Controls(), false)); }

// Escape and closing the window both arrive here.
void TfPDPWizardDlg::reject() { done(kPDPWizardCancel); }

// An empty optional (the chooser was cancelled) leaves every field unchanged.
void TfPDPWizardDlg::btnChooseProviderClick()
{
    if (!chooseProvider)
        return;
    if (const std::optional<TProviderChoice> choice = chooseProvider())
        ApplyProviderChoice(*choice);
}

// CDMA plans are not offered. ApplyTexts rebuilds the suggestion text from the stored plan before
// the frame is shown.
void TfPDPWizardDlg::SetSuggestion(const TProviderChoice &choice)
{
    if (choice.plan.cdma)
        return;
    suggestion_ = choice;
    ApplyTexts();
    frmSuggestion->show();
}

void TfPDPWizardDlg::btnUseSuggestionClick()
{
    // suggestion_ is not cleared after use; only the frame is hidden.
    if (!suggestion_)
        return;
    ApplyProviderChoice(*suggestion_);
    frmSuggestion->hide();
    // The window gives back the offer's room once its layout has settled.
    QTimer::singleShot(0, this, [this] {
        const int height = heightForWidth(width());
        resize(width(), height > 0 ? height : sizeHint().height());
    });
    edtAPN->setFocus();
}

// A CDMA plan writes login and password and leaves the APN; any other plan writes the trimmed APN
// and keeps the provider's name. Each kind is remembered in its own slot, so choosing one after
// the other keeps both.
void TfPDPWizardDlg::ApplyProviderChoice(const TProviderChoice &choice)
{
    if (choice.plan.cdma) {
        chosenCDMA_ = choice.plan;
        edtLogin->setText(choice.plan.userName);
        edtPassword->setText(choice.plan.password);
    } else {
        chosenUMTS_ = choice.plan;
        chosenUMTSProvider_ = choice.providerName;
        edtAPN->setText(choice.plan.apn.trimmed());
    }
    // For example "Provider (Country): Plan".
    lblChosenProvider->setText(
        QStringLiteral("%1 (%2): %3").arg(choice.providerName, choice.countryName, choice.plan.name));
    // ApplyTexts runs only on show and SetSuggestion, so the accessible name is refreshed here.
    lblChosenProvider->setAccessibleName(lblChosenProvider->text());
    lblChosenProvider->setVisible(true);
}

// The dial number is reported whenever a CDMA plan was chosen. The UMTS login, password and
// provider name are reported only while the trimmed APN field equals the plan's trimmed APN: a
// plan APN " internet " matches a field holding "internet", while "my.apn" gives empty extras.
TWizardProviderExtras TfPDPWizardDlg::ProviderExtras() const
{
    TWizardProviderExtras extras;
    if (chosenCDMA_)
        extras.cdmaDialNumber = chosenCDMA_->dialNumber.toStdString();
    if (chosenUMTS_ && TrimBlanks(edtAPN->text().toStdString()) == chosenUMTS_->apn.trimmed().toStdString()) {
        extras.umtsUserName = chosenUMTS_->userName.toStdString();
        extras.umtsPassword = chosenUMTS_->password.toStdString();
        extras.umtsProviderName = chosenUMTSProvider_.toStdString();
    }
    return extras;
}

}  // namespace tessaro
