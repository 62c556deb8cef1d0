// The first run of the whole program against the modem emulator: the real
// libHELM.so, both controllers, the session, the main window and the wizard. What the
// user answers in the wizard must end up in Config.ini, in the modem's
// packet-data context and in the store.

#include "FirstRunFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

TEST_F(FirstRunTest, TheWizardRunsOnceAndItsValuesReachTheFileTheModemAndTheStore)
{
    // No "Initialization" yet, but a named default CDMA profile, and a
    // profile in use from before.
    std::ofstream(Path("Config.ini")) << "[CDMA PROFILE 01]\nProfile Name=Home\nDial Number=#777\n";
    {
        TDM store(Path("UserDatabase.db"), Path(""));
        TUMTSProfileInfoList old;
        old.flag = 1;
        old.contextNumber = 1;
        old.apn = "old.apn";
        old.profileName = "Old";
        ASSERT_TRUE(store.SetUMTSProfileInfo(old));
    }
    // The modem names its network by code only: MCC 262, MNC 02.
    demo->wcdma().update([](modemsim::VendorState &s) { s.networkName = "26202"; });

    QString apnShown;
    bool suggested = false;
    StartWindow([&](TfPDPWizardDlg &wizard) {
        apnShown = wizard.edtAPN->text();
        // The registered network's provider is offered; the user takes it.
        suggested = wizard.frmSuggestion->isVisible();
        wizard.btnUseSuggestion->click();
        wizard.edtLogin->setText(QStringLiteral("  cdma-user "));
        wizard.edtPassword->setText(QStringLiteral("abc"));
        wizard.m_cbxPDPType->setCurrentIndex(kPDPTypePPP);
        wizard.btnOK->click();
        return wizard.result();
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 1; }, 60000)) << "no wizard";
    EXPECT_NE(umtsStateAtWizard, 1);
    EXPECT_NE(umtsStateAtWizard, 2);
    EXPECT_EQ(apnShown, QStringLiteral("internet"));
    EXPECT_TRUE(suggested) << "the registered network's provider";

    // Config.ini.
    TConfigInfo_Type saved;
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_TRUE(saved.Initialization);
    EXPECT_EQ(saved.UMTS.APN, "web.vodafone.de");
    EXPECT_FALSE(saved.ManualMode);
    EXPECT_EQ(saved.DefaultProfileNumber, 1);
    EXPECT_EQ(saved.CDMA.Profiles[0].UserName, "cdma-user");
    EXPECT_EQ(saved.CDMA.Profiles[0].Password, "abc");
    EXPECT_TRUE(Control<QCheckBox>("cbxAutomaticMode")->isChecked());

    // The modem's context 1 (it refuses any other context number).
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            const modemsim::VendorState s = demo->wcdma().state();
            return s.apn == "web.vodafone.de" && s.pdpType == kPDPTypePPP;
        },
        15000))
        << demo->wcdma().state().apn;

    // The store: the new profile in use, the former one released.
    TDM *store = session->Store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(1), "Home");
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(0), "Old");
    std::string user, password, apn;
    store->GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(apn, "web.vodafone.de");

    // A WCDMA dial sets the modem's context to the profile's access point.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataConnection")->isEnabled(); }, 10000));
    Control<QCheckBox>("cbxAutomaticMode")->setChecked(false);
    Control<QRadioButton>("rbtWCDMA")->setChecked(true);
    ASSERT_FALSE(session->CDMASelected());
    Control<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dials->empty(); }, 10000));
    EXPECT_EQ(dials->front().entry.name, "WCDMA");
    EXPECT_EQ(dials->front().apn, "web.vodafone.de");
    EXPECT_EQ(dials->front().pdpType, kPDPTypePPP);

    // The next start is no first run.
    StartWindow([](TfPDPWizardDlg &) { return int(kPDPWizardCancel); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->UMTSStateNow() == 3; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !session->FirstRunCheckPending(); }, 5000));
    QTest::qWait(600);
    EXPECT_EQ(wizardRuns, 1);
}

TEST_F(FirstRunTest, CancelOrALostPortLeaveTheFirstRunUnsavedAndManualModeOpensTheSettings)
{
    StartWindow([](TfPDPWizardDlg &wizard) {
        wizard.CancelBtn->click();
        return wizard.result();
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 1; }, 60000));
    TConfigInfo_Type saved;
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_FALSE(saved.Initialization);
    EXPECT_EQ(settingsRuns, 0);
    EXPECT_EQ(session->Store()->GetUMTSProfileCount(), 0);

    // The modem goes away while the wizard is open: its OK is not taken.
    StartWindow([this](TfPDPWizardDlg &wizard) {
        demo->emulator().losePort(modemsim::DemoModem::kWcdmaDiagPort);
        const QString released = QString::fromStdString(LangText(LangKey::IDI_MAIN_MSG_DISCONNECTED));
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->MessageLine() == released; }, 10000));
        wizard.rbtnManualSetting->click();
        wizard.btnOK->click();
        return wizard.result();
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 2; }, 60000));
    QTest::qWait(300);
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_FALSE(saved.Initialization);
    EXPECT_EQ(settingsRuns, 0);
    demo->emulator().restorePort(modemsim::DemoModem::kWcdmaDiagPort);

    // Manual settings: the wizard's mode is taken over and the settings
    // dialog follows.
    StartWindow([](TfPDPWizardDlg &wizard) {
        wizard.rbtnManualSetting->click();
        wizard.btnOK->click();
        return wizard.result();
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 3; }, 60000))
        << "UMTS state " << int(session->UMTSStateNow()) << ", Timer2 " << session->FirstRunCheckPending();
    EXPECT_EQ(settingsRuns, 1);
    EXPECT_FALSE(Control<QCheckBox>("cbxAutomaticMode")->isChecked());
    EXPECT_TRUE(session->ManualMode());
    EXPECT_TRUE(Control<QRadioButton>("rbtWCDMA")->isEnabled());
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_TRUE(saved.Initialization);
    EXPECT_TRUE(saved.ManualMode);
    EXPECT_EQ(saved.UMTS.APN, "internet");
}
