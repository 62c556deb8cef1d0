// The Settings button's exchange in the whole program against the demo modem:
// what the session takes over, writes to Config.ini and tells the UMTS
// controller.

#include "ProgramFixture.h"

#include "IniFile.h"
#include "SettingsWindow.h"
#include "uSettingsViewDlg.h"
#include "uUMTSModule.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tessaro;

namespace {

// Runs the whole program against the demo modem with its data in a temporary directory; each test
// sets userActions before pressing Settings.
class SettingLoadTest : public tessaro::testing::ProgramTest {
protected:
    void SetUp() override
    {
        PrepareData();
        // The start-up entry goes to a directory of the test's own.
        ::setenv("XDG_CONFIG_HOME", dataDir.path().toLocal8Bit().constData(), 1);
        StartModem();
        MakeWindow();
        InstallSettingsWindow(*context);
        // Stands in for the modal run: any other dialog is rejected at once, while the settings
        // window is shown, handed to userActions, and its result is returned as the modal answer.
        modal.hook = [this](QDialog &dialog) {
            auto *settings = qobject_cast<TfSettingsViewDlg *>(&dialog);
            if (!settings)
                return int(QDialog::Rejected);
            settings->show();
            userActions(*settings);
            settings->hide();
            return settings->result();
        };
        window->show();
        // Settings is opened only once the session's UMTS state reads 3, waiting up to thirty
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([this] { return session->UMTSStateNow() == 3; }, 30000));
    }
    void TearDown() override
    {
        if (window)
            window->close();
        ProgramTest::TearDown();
    }
    // The Settings button.
    void SettingLoad() { windows->Open(TWindowKind::Settings); }

    std::string ConfigPath() const { return (std::filesystem::path(dataDir.path().toStdString()) / "Config.ini"); }
    std::string Stored(const char *section, const char *key)
    {
        std::error_code error;
        const std::optional<IniFile> file = IniFile::Load(ConfigPath(), error);
        // Returns "<no file>" when Config.ini cannot be loaded and "<missing>" for an absent key,
        // so a failed expectation shows which case it was.
        return file ? file->ReadString(section, key, "<missing>") : "<no file>";
    }

    std::function<void(TfSettingsViewDlg &)> userActions;
};

TEST_F(SettingLoadTest, ChangedRecordIsTakenOverSavedAndClearsSendOkUnchangedOneIsNot)
{
    TUMTSModule *umts = session->UMTSModule();
    ASSERT_NE(umts, nullptr);

    // Nothing compared changed: saved, but the send-ok flag stays.
    umts->SetSendOk();
    // OK with nothing changed still writes Config.ini, as the Initialization key shows, but
    // send-ok stays set.
    userActions = [](TfSettingsViewDlg &dlg) { dlg.OKBtn->click(); };
    SettingLoad();
    EXPECT_TRUE(umts->SendOk());
    EXPECT_EQ(Stored("Setting", "Initialization"), "1");

    // The arrival sound switched off.
    userActions = [](TfSettingsViewDlg &dlg) {
        dlg.general->CheckBox1->setChecked(false);
        dlg.OKBtn->click();
    };
    SettingLoad();
    EXPECT_FALSE(session->Config().UMTS.SMSSound);
    EXPECT_EQ(Stored("UMTS", "SMS Swith"), "0");
    // A compared field changed, so the session takes the record over and clears send-ok.
    EXPECT_FALSE(umts->SendOk());

    // Cancel keeps the record.
    umts->SetSendOk();
    // The box is checked again, but Cancel discards it: the sound stays off and send-ok stays set.
    userActions = [](TfSettingsViewDlg &dlg) {
        dlg.general->CheckBox1->setChecked(true);
        dlg.CancelBtn->click();
    };
    SettingLoad();
    EXPECT_FALSE(session->Config().UMTS.SMSSound);
    EXPECT_TRUE(umts->SendOk());
}

TEST_F(SettingLoadTest, WindowOptionsApplyAtOnceAndStayAfterCancel)
{
    userActions = [](TfSettingsViewDlg &dlg) {
        dlg.pgCtrlUMTSAndCDMA->setCurrentWidget(dlg.tool);
        dlg.tool->cbxMinimized->setChecked(false);
        // The tool page's own save applies and stores the tray option before Cancel, which does
        // not undo it.
        dlg.tool->btntoolSave->click();
        dlg.CancelBtn->click();
    };
    SettingLoad();
    EXPECT_FALSE(session->Config().TrayEnable);
    EXPECT_EQ(Stored("Setting", "Tray Enable"), "0");
}

TEST_F(SettingLoadTest, ACDMAProfileChangeReachesConfigIniAtOnceWithItsPasswordEncoded)
{
    std::string storedWhileOpen;
    userActions = [&](TfSettingsViewDlg &dlg) {
        dlg.pgCtrlUMTSAndCDMA->setCurrentWidget(dlg.cdma);
        dlg.cdma->btnCDMANewProfile->click();
        dlg.cdma->edtCDMAProfileName->setText(QStringLiteral("Home"));
        dlg.cdma->edtDialNumber->setText(QStringLiteral("#777"));
        dlg.cdma->edtUsername->setText(QStringLiteral("user"));
        dlg.cdma->edtPassword->setText(QStringLiteral("abc"));
        dlg.cdma->btnCDMAUpdateProfile->click();
        // Read while the window is still open, which shows that the CDMA profile reaches
        // Config.ini at its update button and not at OK or Cancel.
        storedWhileOpen = Stored("CDMA PROFILE 01", "Password");
        dlg.CancelBtn->click();
    };
    SettingLoad();
    EXPECT_EQ(storedWhileOpen, "8E9EKE");
    EXPECT_EQ(Stored("CDMA PROFILE 01", "Profile Name"), "Home");
    EXPECT_EQ(session->Config().CDMA.Profiles[0].Password, "abc");
    EXPECT_EQ(session->Config().CDMA.Profiles[0].DialNumber, "#777");
}

}  // namespace
