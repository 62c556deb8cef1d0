// The phonebook window in the whole program against the demo modem: opened
// from the main window's button and, through the window directory, as the SMS
// window hands a number over; its SIM write answered through the session,
// closed when the UMTS port is lost.

#include "ProgramFixture.h"

#include "DMUnit.h"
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

class PhonebookProgramTest : public tessaro::testing::ProgramTest {
protected:
    void SetUp() override
    {
        Start();
        InstallPhonebookWindow(*context);
        // Modal windows are shown without a loop of their own.
        modal.hook = [](QDialog &dialog) {
            dialog.show();
            return 0;
        };
    }
    bool CardHolds(std::uint32_t id)
    {
        for (const auto &entry : demo->wcdma().state().phonebook)
            if (entry.id == id)
                return true;
        return false;
    }
};

TEST_F(PhonebookProgramTest, OpensWritesToTheSimThroughTheSessionAndClosesWithThePort)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control("m_btnPhonebook")->isEnabled(); }, 60000));
    Control<QToolButton>("m_btnPhonebook")->click();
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
    TDM &store = *session->Store();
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
    windows->OpenSoon(TWindowKind::Phonebook, QStringLiteral("+48600700800"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
    EXPECT_EQ(view->m_edtPhoneNo->text(), QStringLiteral("+48600700800"));
    EXPECT_TRUE(view->m_edtUserName->text().isEmpty());
    EXPECT_EQ(window->findChildren<TfrmPhonebookview *>().size(), 1);  // created once

    session->HandleMessage(UM_UMTS_PORT_LOST, 0, 0);
    EXPECT_FALSE(view->isVisible());
    window->close();
}

}  // namespace
}  // namespace tessaro
