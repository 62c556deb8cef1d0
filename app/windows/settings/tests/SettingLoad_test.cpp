// The Settings button's exchange in the whole program against the demo modem:
// what the main window takes over, writes to Config.ini and tells the UMTS
// controller.

#include "AppPaths.h"
#include "ConMain.h"
#include "DemoModem.h"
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

class SettingLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        // The start-up entry goes to a directory of the test's own.
        ::setenv("XDG_CONFIG_HOME", dataDir.path().toLocal8Bit().constData(), 1);
        std::ofstream(ConfigPath()) << "[Language]\nLanguage=1\n";
        demo = std::make_unique<modemsim::DemoModem>();
        demo->applyEnvironment();
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        window = std::make_unique<TfConMain>(options);
        InstallSettingsWindow(*window);
        window->runModal = [this](QDialog &dialog) {
            auto *settings = qobject_cast<TfSettingsViewDlg *>(&dialog);
            if (!settings)
                return int(QDialog::Rejected);
            settings->show();
            userActions(*settings);
            settings->hide();
            return settings->result();
        };
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->UMTSStateNow() == 3; }, 30000));
    }
    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
    }

    std::string ConfigPath() const { return (std::filesystem::path(dataDir.path().toStdString()) / "Config.ini"); }
    std::string Stored(const char *section, const char *key)
    {
        std::error_code error;
        const std::optional<IniFile> file = IniFile::Load(ConfigPath(), error);
        return file ? file->ReadString(section, key, "<missing>") : "<no file>";
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
    std::function<void(TfSettingsViewDlg &)> userActions;
};

TEST_F(SettingLoadTest, ChangedRecordIsTakenOverSavedAndClearsSendOkUnchangedOneIsNot)
{
    TUMTSModule *umts = window->UMTSModule();
    ASSERT_NE(umts, nullptr);

    // Nothing compared changed: saved, but the send-ok flag stays.
    umts->SetSendOk();
    userActions = [](TfSettingsViewDlg &dlg) { dlg.OKBtn->click(); };
    window->settingLoad();
    EXPECT_TRUE(umts->SendOk());
    EXPECT_EQ(Stored("Setting", "Initialization"), "1");

    // The arrival sound switched off.
    userActions = [](TfSettingsViewDlg &dlg) {
        dlg.general->CheckBox1->setChecked(false);
        dlg.OKBtn->click();
    };
    window->settingLoad();
    EXPECT_FALSE(window->Config().UMTS.SMSSound);
    EXPECT_EQ(Stored("UMTS", "SMS Swith"), "0");
    EXPECT_FALSE(umts->SendOk());

    // Cancel keeps the record.
    umts->SetSendOk();
    userActions = [](TfSettingsViewDlg &dlg) {
        dlg.general->CheckBox1->setChecked(true);
        dlg.CancelBtn->click();
    };
    window->settingLoad();
    EXPECT_FALSE(window->Config().UMTS.SMSSound);
    EXPECT_TRUE(umts->SendOk());
}

TEST_F(SettingLoadTest, WindowOptionsApplyAtOnceAndStayAfterCancel)
{
    userActions = [](TfSettingsViewDlg &dlg) {
        dlg.pgCtrlUMTSAndCDMA->setCurrentWidget(dlg.tool);
        dlg.tool->cbxMinimized->setChecked(false);
        dlg.tool->btntoolSave->click();
        dlg.CancelBtn->click();
    };
    window->settingLoad();
    EXPECT_FALSE(window->Config().TrayEnable);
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
        storedWhileOpen = Stored("CDMA PROFILE 01", "Password");
        dlg.CancelBtn->click();
    };
    window->settingLoad();
    EXPECT_EQ(storedWhileOpen, "8E9EKE");
    EXPECT_EQ(Stored("CDMA PROFILE 01", "Profile Name"), "Home");
    EXPECT_EQ(window->Config().CDMA.Profiles[0].Password, "abc");
    EXPECT_EQ(window->Config().CDMA.Profiles[0].DialNumber, "#777");
}

}  // namespace
