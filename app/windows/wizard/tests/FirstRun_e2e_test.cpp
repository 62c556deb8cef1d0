// The first run of the whole program against the modem emulator: the real
// libHELM.so, both controllers, the main window and the wizard. What the
// user answers in the wizard must end up in Config.ini, in the modem's
// packet-data context and in the store.

#include "AppPaths.h"
#include "ConMain.h"
#include "ConfigFile.h"
#include "DMUnit.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "LanguageTexts.h"
#include "WizardWindow.h"
#include "uPDPWizardDlg.h"
#include "uUMTSModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace tessaro;

namespace {

// Notes what a dial is asked for and refuses it.
class RecordingDialup : public DialupService {
public:
    explicit RecordingDialup(std::shared_ptr<std::vector<DialParameters>> dials) : dials_(std::move(dials)) {}
    DialupHandle Dial(const DialParameters &parameters, DialProgressCallback, DialupError &error) override
    {
        dials_->push_back(parameters);
        error = DialupError::CannotStart;
        return 0;
    }
    DialupError HangUp(DialupHandle) override { return DialupError::None; }
    ConnectionStatus Status(DialupHandle) override
    {
        return {DialupError::InvalidHandle, DialState::OpenPort, {}, {}, {}};
    }
    std::optional<ConnectionStatistics> Statistics(DialupHandle) override { return std::nullopt; }
    std::vector<ActiveConnection> ActiveConnections() override { return {}; }

private:
    std::shared_ptr<std::vector<DialParameters>> dials_;
};

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        qputenv("TESSARO_PROVIDER_DATABASE", PROVIDER_FIXTURE);
        demo = std::make_unique<modemsim::DemoModem>();
        demo->applyEnvironment();
    }

    void TearDown() override
    {
        window.reset();
        demo.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
        qunsetenv("TESSARO_PROVIDER_DATABASE");
        SetDataDirectoryOverride({});
    }

    // A window with the wizard installed; `answer` plays the user.
    void StartWindow(std::function<int(TfPDPWizardDlg &)> answer)
    {
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        options.dialupService = [this] { return std::make_unique<RecordingDialup>(dials); };
        window = std::make_unique<TfConMain>(options);
        InstallWizardWindow(*window);
        window->runModal = [this, answer](QDialog &dialog) {
            auto *wizard = qobject_cast<TfPDPWizardDlg *>(&dialog);
            if (!wizard)
                return 0;
            ++wizardRuns;
            umtsStateAtWizard = window->UMTSStateNow();
            wizard->show();
            return answer(*wizard);
        };
        window->show();
    }

    std::filesystem::path Path(const char *name) const
    {
        return std::filesystem::path(dataDir.path().toStdString()) / name;
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
    int wizardRuns = 0;
    int umtsStateAtWizard = -1;
    std::shared_ptr<std::vector<DialParameters>> dials = std::make_shared<std::vector<DialParameters>>();
};

}  // namespace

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
    StartWindow([&](TfPDPWizardDlg &wizard) {
        apnShown = wizard.edtAPN->text();
        wizard.edtLogin->setText(QStringLiteral("  cdma-user "));
        wizard.edtPassword->setText(QStringLiteral("abc"));
        wizard.m_cbxPDPType->setCurrentIndex(kPDPTypePPP);
        wizard.btnOK->click();
        return wizard.result();
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 1; }, 60000)) << "no wizard";
    EXPECT_NE(umtsStateAtWizard, 1);
    EXPECT_NE(umtsStateAtWizard, 2);
    EXPECT_EQ(apnShown, QStringLiteral("web.vodafone.de")) << "the registered network's provider";

    // Config.ini.
    TConfigInfo_Type saved;
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_TRUE(saved.Initialization);
    EXPECT_EQ(saved.UMTS.APN, "web.vodafone.de");
    EXPECT_FALSE(saved.ManualMode);
    EXPECT_EQ(saved.DefaultProfileNumber, 1);
    EXPECT_EQ(saved.CDMA.Profiles[0].UserName, "cdma-user");
    EXPECT_EQ(saved.CDMA.Profiles[0].Password, "abc");
    EXPECT_TRUE(window->cbxAutomaticMode->isChecked());

    // The modem's context 1 (it refuses any other context number).
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            const modemsim::VendorState s = demo->wcdma().state();
            return s.apn == "web.vodafone.de" && s.pdpType == kPDPTypePPP;
        },
        15000))
        << demo->wcdma().state().apn;

    // The store: the new profile in use, the former one released.
    TDM *store = window->Store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(1), "Home");
    EXPECT_EQ(store->GetUMTSProfileNameToContextNumber(0), "Old");
    std::string user, password, apn;
    store->GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(apn, "web.vodafone.de");

    // A WCDMA dial sets the modem's context to the profile's access point.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->btnMainDataConnection->isEnabled(); }, 10000));
    window->cbxAutomaticMode->setChecked(false);
    window->rbtWCDMA->setChecked(true);
    ASSERT_FALSE(window->CDMASelected());
    window->btnMainDataConnection->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dials->empty(); }, 10000));
    EXPECT_EQ(dials->front().entry.name, "WCDMA");
    EXPECT_EQ(dials->front().apn, "web.vodafone.de");
    EXPECT_EQ(dials->front().pdpType, kPDPTypePPP);

    // The next start is no first run.
    window.reset();
    StartWindow([](TfPDPWizardDlg &) { return int(kPDPWizardCancel); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->UMTSStateNow() == 3; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->Timer2.isActive(); }, 5000));
    QTest::qWait(600);
    EXPECT_EQ(wizardRuns, 1);
}

TEST_F(FirstRunTest, CancelOrALostPortLeaveTheFirstRunUnsavedAndManualModeOpensTheSettings)
{
    StartWindow([](TfPDPWizardDlg &wizard) {
        wizard.CancelBtn->click();
        return wizard.result();
    });
    int settingsRuns = 0;
    window->settingLoad = [&settingsRuns] { ++settingsRuns; };
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 1; }, 60000));
    TConfigInfo_Type saved;
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_FALSE(saved.Initialization);
    EXPECT_EQ(settingsRuns, 0);
    EXPECT_EQ(window->Store()->GetUMTSProfileCount(), 0);
    window.reset();

    // The modem goes away while the wizard is open: its OK is not taken.
    StartWindow([this](TfPDPWizardDlg &wizard) {
        demo->emulator().losePort(modemsim::DemoModem::kWcdmaDiagPort);
        const QString released = QString::fromStdString(LangText(LangKey::IDI_MAIN_MSG_DISCONNECTED));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->MessageLineText() == released; }, 10000));
        wizard.rbtnManualSetting->click();
        wizard.btnOK->click();
        return wizard.result();
    });
    window->settingLoad = [&settingsRuns] { ++settingsRuns; };
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 2; }, 60000));
    QTest::qWait(300);
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_FALSE(saved.Initialization);
    EXPECT_EQ(settingsRuns, 0);
    window.reset();
    demo->emulator().restorePort(modemsim::DemoModem::kWcdmaDiagPort);

    // Manual settings: the wizard's mode is taken over and the settings
    // dialog follows.
    StartWindow([](TfPDPWizardDlg &wizard) {
        wizard.rbtnManualSetting->click();
        wizard.btnOK->click();
        return wizard.result();
    });
    window->settingLoad = [&settingsRuns] { ++settingsRuns; };
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizardRuns == 3; }, 60000))
        << "UMTS state " << int(window->UMTSStateNow()) << ", Timer2 " << window->Timer2.isActive();
    EXPECT_EQ(settingsRuns, 1);
    EXPECT_FALSE(window->cbxAutomaticMode->isChecked());
    EXPECT_TRUE(window->ManualMode());
    EXPECT_TRUE(window->rbtWCDMA->isEnabled());
    LoadConfiguration(Path("Config.ini"), saved);
    EXPECT_TRUE(saved.Initialization);
    EXPECT_TRUE(saved.ManualMode);
    EXPECT_EQ(saved.UMTS.APN, "internet");
}
