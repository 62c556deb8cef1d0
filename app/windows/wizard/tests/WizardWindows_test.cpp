// The wizard and the provider chooser as windows (offscreen).

#include "ProviderDatabase.h"
#include "uPDPWizardDlg.h"
#include "uProviderChooserDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessaro;

namespace {

// Each call reads the PROVIDER_FIXTURE file again and returns the database by value, so every
// chooser gets its own database.
TProviderDatabase Fixture() { return LoadProviderDatabase(QStringLiteral(PROVIDER_FIXTURE), QStringLiteral("en")); }

class WizardTest : public ::testing::Test {
protected:
    // The login has blanks at both ends so later tests can see them trimmed on OK. HandIn must
    // come before show, because showEvent copies the logic's values into the fields.
    void Show(const TPDPWizardValues &in = {"internet", " cdmauser ", "cdmapw", false, kPDPTypeIP})
    {
        wizard.HandIn(in);
        wizard.show();
        // Key and mouse events sent later need a window that is actually exposed, even on the
        // offscreen platform.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    }
    // GoogleTest builds a new fixture for each test, so every test starts with an unshown wizard.
    TfPDPWizardDlg wizard;
};

}  // namespace

TEST_F(WizardTest, ShowsTheHandedInValuesWithTheAutomaticChoiceAndTypeIP)
{
    // PPP is set before showing so the test proves that showEvent puts the type back to IP.
    wizard.m_cbxPDPType->setCurrentIndex(kPDPTypePPP);
    Show();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Data Network Connection Settings"));
    EXPECT_EQ(wizard.edtAPN->text(), QStringLiteral("internet"));
    // The field keeps the blanks; only Values() after OK has them trimmed (next test).
    EXPECT_EQ(wizard.edtLogin->text(), QStringLiteral(" cdmauser "));
    EXPECT_EQ(wizard.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(wizard.rbtnAutoSetting->isChecked());
    EXPECT_EQ(wizard.m_cbxPDPType->currentIndex(), kPDPTypeIP);
    EXPECT_EQ(wizard.m_cbxPDPType->currentText(), QStringLiteral("PDP Type IP"));
    // kAPNMaxLength, set by the constructor.
    EXPECT_EQ(wizard.edtAPN->maxLength(), 40);
    EXPECT_TRUE(wizard.btnOK->isDefault());
    // Every control can be found by name and by a screen reader.
    for (QWidget *w : wizard.findChildren<QWidget *>()) {
        // Unnamed widgets and Qt's own children (names starting with "qt_", such as the parts
        // inside a combo box) are skipped.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // On failure, the object name shows which control has no accessible name.
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(WizardTest, AnAPNTypedWithBlanksComesBackWithoutThem)
{
    Show();
    wizard.edtAPN->clear();
    // The blanks are typed at both ends so the test can check that they are trimmed.
    QTest::keyClicks(wizard.edtAPN, QStringLiteral("  web.example  "));
    wizard.m_cbxPDPType->setCurrentIndex(kPDPTypePPP);
    // Return in a line edit presses the dialog's default button, btnOK, which hands the controls
    // to the logic with true.
    QTest::keyClick(wizard.edtAPN, Qt::Key_Return);  // the default button
    EXPECT_EQ(wizard.result(), kPDPWizardOK);
    EXPECT_EQ(wizard.Values().apn, "web.example");
    EXPECT_EQ(wizard.Values().login, "cdmauser");
    // Through btnOK the PDP type chosen in the combo box is taken; OKBtn keeps the handed-in type
    // (see EachButtonEndsWithItsResult).
    EXPECT_EQ(wizard.Values().pdpType, kPDPTypePPP);
    EXPECT_FALSE(wizard.Values().manual);
}

TEST_F(WizardTest, EnterOnAFocusedButtonPressesThatButton)
{
    Show();
    wizard.activateWindow();
    // setFocus only takes effect in an active window, so the test waits for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    wizard.CancelBtn->setFocus();
    // A focused push button in a dialog becomes the default for the moment, so Return presses
    // Cancel rather than btnOK.
    QTest::keyClick(wizard.CancelBtn, Qt::Key_Return);
    EXPECT_EQ(wizard.result(), kPDPWizardCancel);
}

TEST_F(WizardTest, ManualSettingsLockTheFieldsAndReturnTheHandedInValues)
{
    Show();
    // The clicked signal runs SetFieldsEnabled(false).
    QTest::mouseClick(wizard.rbtnManualSetting, Qt::LeftButton);
    for (QWidget *w : std::initializer_list<QWidget *>{wizard.edtAPN, wizard.edtLogin, wizard.edtPassword,
                                                       wizard.gbxUMTSandGSM, wizard.gbxCDMA, wizard.m_cbxPDPType,
                                                       wizard.lblAPNName, wizard.lblLogIn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Keys sent to disabled fields are ignored, so the handed-in login and password must come
    // back.
    QTest::keyClicks(wizard.edtLogin, QStringLiteral("typed"));
    QTest::keyClicks(wizard.edtPassword, QStringLiteral("typed"));
    wizard.btnOK->click();
    EXPECT_EQ(wizard.result(), kPDPWizardOK);
    EXPECT_TRUE(wizard.Values().manual);
    // Even in manual mode the handed-in " cdmauser " comes back trimmed.
    EXPECT_EQ(wizard.Values().login, "cdmauser");
    EXPECT_EQ(wizard.Values().password, "cdmapw");
    EXPECT_EQ(wizard.Values().apn, "internet");

    // Back to the automatic choice: editable again.
    Show();
    wizard.rbtnManualSetting->click();
    // The clicked signal of the automatic button alone has to re-enable the fields.
    wizard.rbtnAutoSetting->click();
    EXPECT_TRUE(wizard.edtAPN->isEnabled());
    EXPECT_TRUE(wizard.m_cbxPDPType->isEnabled());
}

TEST_F(WizardTest, EachButtonEndsWithItsResult)
{
    // Each case gives the button's object name (or "Escape"), the expected result, whether the
    // edited APN ends up in Values(), and the PDP type expected afterwards.
    struct Case {
        const char *button;
        int result;
        bool valuesTaken;
        std::int32_t pdpType;
    };
    // Both OK buttons take the edited APN, but only btnOK takes the PPP type. Cancel, Detail and
    // Escape keep every handed-in value.
    const Case cases[] = {{"btnOK", kPDPWizardOK, true, kPDPTypePPP},
                          {"OKBtn", kPDPWizardOK, true, kPDPTypeIP},
                          {"CancelBtn", kPDPWizardCancel, false, kPDPTypeIP},
                          {"Button1", kPDPWizardDetail, false, kPDPTypeIP},
                          {"Escape", kPDPWizardCancel, false, kPDPTypeIP}};
    for (const Case &c : cases) {
        // A new dialog for each case, so no result or value carries over.
        TfPDPWizardDlg dialog;
        dialog.HandIn({"internet", "u", "p", false, kPDPTypeIP});
        dialog.show();
        // The APN and type are edited before the press, so valuesTaken shows whether the press
        // took them.
        dialog.edtAPN->setText(QStringLiteral("changed"));
        dialog.m_cbxPDPType->setCurrentIndex(kPDPTypePPP);
        // Escape goes through the overridden reject(), which ends with kPDPWizardCancel.
        if (std::string(c.button) == "Escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(dialog.result(), c.result) << c.button;
        EXPECT_EQ(dialog.Values().apn, c.valuesTaken ? "changed" : "internet") << c.button;
        EXPECT_EQ(dialog.Values().pdpType, c.pdpType) << c.button;
    }
}

TEST_F(WizardTest, TheProviderStepFillsTheFieldsFromTheRegisteredNetworksProvider)
{
    int chooserRuns = 0;
    // The callback stands in for running the chooser. The first run checks the preselection from
    // the hint's network code, and the second picks a CDMA plan by hand.
    wizard.chooseProvider = [&]() -> std::optional<TProviderChoice> {
        ++chooserRuns;
        // The chooser is never executed; Choice() reads the state its constructor and the combo
        // boxes set. The hint's match wins over the preferred country "de".
        TProviderChooserDlg chooser(Fixture(), {TNetworkCode{260, 3}, {}}, QStringLiteral("de"), &wizard);
        if (chooserRuns == 1) {
            EXPECT_EQ(chooser.cbxCountry->currentText(), QStringLiteral("Poland"));
            EXPECT_EQ(chooser.cbxProvider->currentText(), QStringLiteral("Orange"));
            EXPECT_EQ(chooser.cbxPlan->currentText(), QStringLiteral("Standard access"));
            EXPECT_EQ(chooser.edtAPN->text(), QStringLiteral("internet"));
            EXPECT_EQ(chooser.edtUserName->text(), QStringLiteral("internet"));
            EXPECT_TRUE(chooser.lblMatch->isVisibleTo(&chooser));
        } else {
            // The user picks a CDMA provider.
            chooser.cbxCountry->setCurrentIndex(chooser.cbxCountry->findText(QStringLiteral("United States")));
            EXPECT_EQ(chooser.cbxProvider->currentText(), QStringLiteral("Verizon"));
            EXPECT_EQ(chooser.edtDialNumber->text(), QStringLiteral("#777"));
            // A CDMA plan hides the APN row and shows the dial number.
            EXPECT_FALSE(chooser.edtAPN->isVisibleTo(&chooser));
        }
        return chooser.Choice();
    };
    // Login and password are handed in empty, so any text in them must come from the CDMA plan.
    Show({"internet", "", "", false, kPDPTypeIP});
    // The button is shown only because chooseProvider was set before Show.
    ASSERT_TRUE(wizard.btnChooseProvider->isVisible());
    wizard.btnChooseProvider->click();
    // The GSM plan fills only the APN; the login stays empty.
    EXPECT_EQ(wizard.edtAPN->text(), QStringLiteral("internet"));
    EXPECT_TRUE(wizard.lblChosenProvider->text().contains(QStringLiteral("Orange")));
    // The second run fills login and password from the CDMA plan and leaves the APN from the first
    // run.
    wizard.btnChooseProvider->click();
    EXPECT_EQ(wizard.edtLogin->text(), QStringLiteral("user@vzw3g.com"));
    EXPECT_EQ(wizard.edtPassword->text(), QStringLiteral("vzw"));
    EXPECT_EQ(chooserRuns, 2);

    // Both plans are remembered: the login of the access point and the CDMA dial number.
    TWizardProviderExtras extras = wizard.ProviderExtras();
    EXPECT_EQ(extras.umtsUserName, "internet");
    EXPECT_EQ(extras.umtsPassword, "internet");
    EXPECT_EQ(extras.cdmaDialNumber, "#777");
    // An access point typed over the chosen one drops that plan's login.
    wizard.edtAPN->setText(QStringLiteral("my.apn"));
    extras = wizard.ProviderExtras();
    EXPECT_EQ(extras.umtsUserName, "");
    EXPECT_EQ(extras.cdmaDialNumber, "#777");
    wizard.btnOK->click();
    // OK takes the login that the CDMA plan wrote into the field.
    EXPECT_EQ(wizard.Values().login, "user@vzw3g.com");
}

TEST(ProviderChooserWindow, WithoutAMatchItOpensOnThePreferredCountryAndWithoutAListItSaysSo)
{
    // The hint has no network code, so nothing matches. lblMatch stays empty and the chooser falls
    // back to the preferred country "gb" and its first provider.
    TProviderChooserDlg chooser(Fixture(), {std::nullopt, QStringLiteral("Tessaro")}, QStringLiteral("gb"));
    EXPECT_EQ(chooser.cbxCountry->currentText(), QStringLiteral("United Kingdom"));
    EXPECT_EQ(chooser.cbxProvider->currentText(), QStringLiteral("Vodafone"));
    EXPECT_TRUE(chooser.lblMatch->text().isEmpty());
    EXPECT_TRUE(chooser.btnOK->isEnabled());

    // A missing file gives an empty database that carries an error text.
    TProviderChooserDlg none(LoadProviderDatabase(QStringLiteral("/nonexistent.xml"), QStringLiteral("en")), {},
                             QStringLiteral("pl"));
    EXPECT_EQ(none.cbxCountry->count(), 0);
    // With no country there is no plan, and ShowPlan disables OK.
    EXPECT_FALSE(none.btnOK->isEnabled());
    EXPECT_TRUE(none.lblError->text().contains(QStringLiteral("mobile-broadband-provider-info")));
    // The chooser does not override reject(), so Escape gives QDialog::Rejected.
    QTest::keyClick(&none, Qt::Key_Escape);
    EXPECT_EQ(none.result(), QDialog::Rejected);
}
