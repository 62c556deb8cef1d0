// The settings window's default UMTS profile against the store and the
// emulated modem: the choice shown is the profile holding context 1, a new
// choice moves it and programs the modem, and OK reports its number.

#include "SettingsWindowFixture.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class DefaultProfileWindow : public SettingsWindow {
protected:
    void StoreProfiles(int inUse)
    {
        const char *names[] = {"Basic", "Work", "Home"};
        for (int i = 0; i < 3; ++i) {
            TUMTSProfileInfoList p{};
            p.flag = 1;
            p.contextNumber = i == inUse ? 1 : 0;
            p.profileName = names[i];
            p.apn = std::string(names[i]) + ".apn";
            p.userName = std::string("user-") + names[i];
            ASSERT_TRUE(store->SetUMTSProfileInfo(p));
        }
    }
    std::vector<std::string> StoredInUse()
    {
        int count = 0;
        std::vector<std::string> names;
        if (!store->GetUMTSProfileInfoList(count))
            return {"(unreadable)"};
        const TUMTSProfileList stored = store->UMTSProfileList();
        for (int i = 0; i < count; ++i)
            if (stored[i].contextNumber == 1)
                names.push_back(stored[i].profileName);
        return names;
    }
};

TEST_F(DefaultProfileWindow, TheChoiceShownIsTheProfileInUseAndChangingItMovesIt)
{
    StoreProfiles(-1);
    TfSettingsViewDlg &dlg = Open();
    TConnectionPage &page = *dlg.connection;
    ASSERT_EQ(page.optMSIEDefConn->count(), 3);
    EXPECT_EQ(page.optMSIEDefConn->currentIndex(), -1) << "no profile holds context 1";

    // Chosen with the keyboard: the store and the modem follow at once.
    page.optMSIEDefConn->setFocus();
    QTest::keyClick(page.optMSIEDefConn, Qt::Key_End);
    EXPECT_EQ(page.optMSIEDefConn->currentText(), QStringLiteral("Home"));
    EXPECT_EQ(StoredInUse(), std::vector<std::string>{"Home"});
    ASSERT_TRUE(Pump([&] { return umtsModem.state().apn == "Home.apn"; })) << umtsModem.state().apn;
    std::string user, password, apn;
    store->GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(apn, "Home.apn");
    EXPECT_EQ(user, "user-Home");

    QTest::keyClick(page.optMSIEDefConn, Qt::Key_Up);
    EXPECT_EQ(StoredInUse(), std::vector<std::string>{"Work"});
    ASSERT_TRUE(Pump([&] { return umtsModem.state().apn == "Work.apn"; }));

    // OK reports the number of the profile in use.
    dlg.OKBtn->click();
    EXPECT_EQ(dlg.Config().DefaultProfileNumber, 2);
}

TEST_F(DefaultProfileWindow, DeletingTheProfileInUseHandsItToTheBasicProfile)
{
    StoreProfiles(2);
    TfSettingsViewDlg &dlg = Open();
    TConnectionPage &page = *dlg.connection;
    EXPECT_EQ(page.optMSIEDefConn->currentText(), QStringLiteral("Home"));

    page.ConnList->setCurrentRow(2);
    page.btnDeleteProfile->click();
    EXPECT_EQ(StoredInUse(), std::vector<std::string>{"Basic"});
    EXPECT_EQ(page.optMSIEDefConn->currentText(), QStringLiteral("Basic"));
    ASSERT_TRUE(Pump([&] { return umtsModem.state().apn == "Basic.apn"; }));

    // Deleting another one keeps the profile in use and its context.
    page.ConnList->setCurrentRow(1);
    page.btnDeleteProfile->click();
    EXPECT_EQ(StoredInUse(), std::vector<std::string>{"Basic"});
    dlg.OKBtn->click();
    EXPECT_EQ(dlg.Config().DefaultProfileNumber, 1);
}

}  // namespace
