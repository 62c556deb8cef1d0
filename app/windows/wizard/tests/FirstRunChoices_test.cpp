// What the first run starts with and what it stores: the wizard opens with
// the default access point "internet", the registered network's provider is
// only offered (its plan and login go in when the user takes it), and the
// UMTS profile it stores always has a name.

#include "FirstRunFixture.h"
#include "WizardStart.h"
#include "ProviderDatabase.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// Each call reads the fixture file afresh with English names, so every case and every Show gets
// its own database.
TProviderDatabase Providers() { return LoadProviderDatabase(QStringLiteral(PROVIDER_FIXTURE), QStringLiteral("en")); }

TEST(WizardStart, TheDefaultAccessPointWithTheNetworksProviderOnlyOffered)
{
    TConfigInfo_Type config;
    // Whatever network is reported, the wizard's login and password are expected to come from this
    // profile.
    config.CDMA.Profiles[0] = {"", "#777", "cdma-user", "cdma-pw"};
    struct Case {
        const char *network;
        const char *provider;  // nullptr: nothing offered
        const char *apn;
    };
    // The network column is passed as a name with no code: a numeric name is read as MCC and MNC
    // (23415 finds Vodafone in the United Kingdom), an unknown or empty name offers nothing, and a
    // provider whose plan is CDMA is found but dropped by WizardStartValues.
    const Case cases[] = {
        {"23415", "Vodafone", "wap.vodafone.co.uk"},
        {"26003", "Orange", "internet"},
        {"Tessaro", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"Verizon", nullptr, nullptr},  // a CDMA-only provider has no access point
    };
    for (const Case &c : cases) {
        // Manual mode on with default APN "internet" and no preferred country, so a name shared by
        // several countries would match nothing.
        const TWizardStart start = WizardStartValues(config, true, "internet", Providers(),
                                                     {std::nullopt, QString::fromLatin1(c.network)}, QString());
        EXPECT_EQ(start.values.apn, "internet") << c.network;
        EXPECT_EQ(start.values.login, "cdma-user") << c.network;
        EXPECT_EQ(start.values.password, "cdma-pw") << c.network;
        EXPECT_TRUE(start.values.manual) << c.network;
        // ASSERT ends the test on a mismatch, so the suggestion is never dereferenced when it is
        // empty.
        ASSERT_EQ(start.suggestion.has_value(), c.provider != nullptr) << c.network;
        if (c.provider) {
            EXPECT_EQ(start.suggestion->providerName, QString::fromLatin1(c.provider)) << c.network;
            EXPECT_EQ(start.suggestion->plan.apn, QString::fromLatin1(c.apn)) << c.network;
        }
    }
}

// The profile name is the first non-blank of the default CDMA profile's name, the provider's name
// and the APN, cut to twelve characters with trailing blanks dropped.
TEST(WizardProfileName, TheCDMAProfilesNameElseTheProviderElseTheAPNCutToTwelve)
{
    struct Case {
        const char *cdmaName;
        const char *provider;
        const char *apn;
        const char *name;
    };
    // "web.vodafone.de" keeps its first twelve characters, "web.vodafone"; "Mobile Data Plus" cut
    // at twelve is "Mobile Data " and loses the final blank; a name of blanks only counts as none
    // and falls through to the next source.
    const Case cases[] = {
        {"Home", "Vodafone", "internet", "Home"},
        {"", "Vodafone", "wap.vodafone.co.uk", "Vodafone"},
        {"", "", "internet", "internet"},
        {"  ", "", "internet", "internet"},
        {"", "", "web.vodafone.de", "web.vodafone"},
        {"", "Mobile Data Plus", "x", "Mobile Data"},  // no blank left at the cut
        {"", "Łączność Mobilna", "x", "Łączność Mob"},  // characters, not bytes
        {"My home network", "", "x", "My home netw"},
    };
    for (const Case &c : cases) {
        TConfigInfo_Type config;
        // Only profile 0 is named, so this relies on a fresh config's default CDMA profile being
        // the first one.
        config.CDMA.Profiles[0].ProfileName = c.cdmaName;
        config.UMTS.APN = c.apn;
        TWizardProviderExtras extras;
        extras.umtsProviderName = c.provider;
        EXPECT_EQ(WizardUMTSProfile(config, extras).profileName, c.name) << c.cdmaName << "/" << c.provider;
    }
}

// Shows the real wizard window with the offer for a named network, so these tests need a display
// and window activation.
class WizardSuggestion : public ::testing::Test {
protected:
    void Show(TfPDPWizardDlg &wizard, const char *network)
    {
        TProviderChooserLogic match(Providers());
        // An ASSERT here returns from Show only, not from the calling test.
        ASSERT_TRUE(match.Preselect({std::nullopt, QString::fromLatin1(network)}));
        // The wizard starts as on a first run: APN "internet", no login, automatic mode, IP type;
        // the offer is set afterwards.
        wizard.HandIn({"internet", "", "", false, kPDPTypeIP});
        wizard.SetSuggestion(*match.Choice());
        wizard.show();
        wizard.activateWindow();
        // Tab navigation and QApplication::focusWidget below depend on the window being active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    }
};

TEST_F(WizardSuggestion, NothingOfTheOfferedPlanGoesInUntilTheUserTakesIt)
{
    TfPDPWizardDlg left;
    // Declining the offer: Enter in the APN field accepts the dialog with the start values, and
    // the provider extras stay empty.
    Show(left, "23415");
    EXPECT_EQ(left.edtAPN->text().toStdString(), "internet");
    ASSERT_TRUE(left.frmSuggestion->isVisible());
    EXPECT_TRUE(left.lblSuggestion->text().contains(QStringLiteral("Vodafone (United Kingdom)")));
    EXPECT_TRUE(left.lblSuggestion->text().contains(QStringLiteral("wap.vodafone.co.uk")));
    // The accept button's accessible description repeats the offer's text, so assistive tools read
    // out the same plan.
    EXPECT_EQ(left.btnUseSuggestion->accessibleDescription(), left.lblSuggestion->text());
    QTest::keyClick(left.edtAPN, Qt::Key_Return);
    EXPECT_EQ(left.result(), kPDPWizardOK);
    EXPECT_EQ(left.Values().apn, "internet");
    const TWizardProviderExtras none = left.ProviderExtras();
    EXPECT_EQ(none.umtsUserName, "");
    EXPECT_EQ(none.umtsPassword, "");
    EXPECT_EQ(none.umtsProviderName, "");

    // Taken from the keyboard: Tab from the access point, then Enter.
    TfPDPWizardDlg taken;
    Show(taken, "23415");
    taken.edtAPN->setFocus();
    // Tab order puts the accept button directly after the APN field.
    QTest::keyClick(taken.edtAPN, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), taken.btnUseSuggestion);
    QTest::keyClick(taken.btnUseSuggestion, Qt::Key_Return);
    // Enter on the focused offer button takes the offer rather than triggering the dialog's OK.
    EXPECT_TRUE(taken.isVisible()) << "Enter on the offer takes it and leaves the window open";
    EXPECT_EQ(taken.edtAPN->text().toStdString(), "wap.vodafone.co.uk");
    EXPECT_FALSE(taken.frmSuggestion->isVisible());
    EXPECT_TRUE(taken.lblChosenProvider->text().contains(QStringLiteral("Vodafone")));
    // Taking the offer puts the plan's login and password and the provider's name into the extras
    // and its APN into the field.
    const TWizardProviderExtras extras = taken.ProviderExtras();
    EXPECT_EQ(extras.umtsUserName, "wap");
    EXPECT_EQ(extras.umtsPassword, "wap");
    EXPECT_EQ(extras.umtsProviderName, "Vodafone");
    taken.btnOK->click();
    EXPECT_EQ(taken.Values().apn, "wap.vodafone.co.uk");

    // Manual settings lock the offer with the fields.
    TfPDPWizardDlg manual;
    Show(manual, "23415");
    manual.rbtnManualSetting->click();
    EXPECT_FALSE(manual.btnUseSuggestion->isEnabled());
}

// As a new user meets it: the network's provider is known, the user keeps
// "internet", and the settings show a named profile in use with no login.
TEST_F(FirstRunTest, KeepingTheDefaultStoresANamedProfileWithoutAPlansLogin)
{
    // The emulator reports the network by its numeric name only, so the provider is found by MCC
    // and MNC.
    demo->wcdma().update([](modemsim::VendorState &s) { s.networkName = "23415"; });
    QString apnShown;
    bool offered = false;
    StartWindow([&](TfPDPWizardDlg &wizard) {
        apnShown = wizard.edtAPN->text();
        offered = wizard.frmSuggestion->isVisible();
        wizard.btnOK->click();
        return wizard.result();
    });
    // wizardRuns is counted by the fixture's modal hook, which calls the answer above; up to a
    // minute is allowed for the program to reach the first-run prompt.
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 1; }, 60000)) << "no wizard";
    EXPECT_EQ(apnShown.toStdString(), "internet");
    EXPECT_TRUE(offered);

    TConfigInfo_Type saved;
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_EQ(saved.UMTS.APN, "internet");
    // With the CDMA profile unnamed and no provider taken, the stored UMTS profile is named after
    // the APN, "internet", as checked below.
    EXPECT_EQ(saved.CDMA.Profiles[0].ProfileName, "");

    TDM *store = session->Store();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->GetUMTSProfileCount() == 1; }, 10000));
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(1), "internet");
    // Seeded with "?" so outputs the call leaves untouched fail the empty checks instead of
    // passing them.
    std::string user = "?", password = "?", apn;
    store->GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(apn, "internet");
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
    // The emulator's context must carry the kept APN too, so the answer has reached the modem and
    // not only the files.
    EXPECT_TRUE(QTest::qWaitFor([this] { return demo->wcdma().state().apn == "internet"; }, 15000))
        << demo->wcdma().state().apn;
}

}  // namespace
