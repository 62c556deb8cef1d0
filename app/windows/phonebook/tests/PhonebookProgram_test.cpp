// The phonebook window in the whole program against the demo modem: opened
// from the main window's button and from the SMS window's hand-over, its SIM
// write answered through the main window, closed when the UMTS port is lost.

#include "AppPaths.h"
#include "ConMain.h"
#include "DMUnit.h"
#include "DemoModem.h"
#include "PhonebookWindow.h"
#include "uPhoneBookView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace tessaro {
namespace {

class PhonebookProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString()) << "[Language]\nLanguage=1\n";
        demo = std::make_unique<modemsim::DemoModem>();
        demo->applyEnvironment();
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        window = std::make_unique<TfConMain>(options);
        InstallPhonebookWindow(*window);
        // Modal windows are shown without a loop of their own.
        window->runModal = [](QDialog &dialog) {
            dialog.show();
            return 0;
        };
    }
    void TearDown() override
    {
        window.reset();
        demo.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
        SetDataDirectoryOverride({});
    }
    bool CardHolds(std::uint32_t id)
    {
        for (const auto &entry : demo->wcdma().state().phonebook)
            if (entry.id == id)
                return true;
        return false;
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
};

TEST_F(PhonebookProgramTest, OpensWritesToTheSimThroughTheMainWindowAndClosesWithThePort)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->m_btnPhonebook->isEnabled(); }, 60000));
    window->m_btnPhonebook->click();
    auto *view = window->findChild<TfrmPhonebookview *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    std::vector<LangKey> told;
    view->showMessage = [&told](LangKey key) { told.push_back(key); };
    view->answerQuestion = [](LangKey) { return true; };

    // The SIM phonebook is read a little after start: until then the SIM takes nothing.
    view->m_CboGroup->setCurrentIndex(kSelectorUSIM);
    emit view->m_CboGroup->activated(kSelectorUSIM);
    if (view->m_stcCount->text() == QStringLiteral("0/0")) {
        view->m_edtUserName->setText(QStringLiteral("Early"));
        view->m_edtPhoneNo->setText(QStringLiteral("1"));
        view->m_btnOK->click();
        EXPECT_EQ(told, (std::vector<LangKey>{LangKey::IDI_PB_SIM_LOADING}));
        told.clear();
    }
    TDM &store = *window->Store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.GetUserInfoCountToGroupID(2) == 5; }, 60000));
    emit view->m_CboGroup->activated(kSelectorUSIM);
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("5/250"));  // the demo SIM's contacts
    view->m_edtUserName->setText(QStringLiteral("Łucja Zając"));
    view->m_edtPhoneNo->setText(QStringLiteral("+48605111222"));
    view->m_btnOK->click();
    EXPECT_FALSE(view->m_btnOK->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_btnOK->isEnabled(); }, 30000));  // result 7 arrived
    EXPECT_TRUE(CardHolds(3));
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("6/250"));
    EXPECT_TRUE(told.empty());
    view->close();

    // The SMS window's add-to-phonebook opens it with the number.
    window->OpenPhonebookWith(QStringLiteral("+48600700800"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
    EXPECT_EQ(view->m_edtPhoneNo->text(), QStringLiteral("+48600700800"));
    EXPECT_TRUE(view->m_edtUserName->text().isEmpty());
    EXPECT_EQ(window->findChildren<TfrmPhonebookview *>().size(), 1);  // created once

    window->HandleMessage(UM_UMTS_PORT_LOST, 0, 0);
    EXPECT_FALSE(view->isVisible());
    window->close();
}

}  // namespace
}  // namespace tessaro
