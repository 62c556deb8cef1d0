// The settings window rewrites the stored UMTS profiles as a whole: when the
// store fails part-way, the profiles stored before are all kept and the user
// is told so.

#include "DMUnit.h"
#include "SettingsHost.h"
#include "uSettingsViewDlg.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace tessaro;

namespace {

// No modem: the page works on the store alone. Message boxes are recorded.
class StoreOnlyHost : public TSettingsHost {
public:
    TDM *store = nullptr;
    std::vector<QString> boxes;

    TUMTSOperations *UMTS() override { return nullptr; }
    TDM *Store() override { return store; }
    int RunModal(QDialog &dialog) override
    {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes.push_back(box->text());
        return QDialog::Rejected;
    }
    void ShowWaiting(const QString &) override {}
    void CloseWaiting() override {}
    void CDMAProfilesChanged() override {}
    void ConnectionTypeConfirmed(int) override {}
    void ApplyWindowOptions(bool, bool, int) override {}
};

TUMTSProfileInfoList Profile(const char *name, int contextNumber)
{
    TUMTSProfileInfoList p{};
    p.flag = 1;
    p.contextNumber = contextNumber;
    p.profileName = name;
    p.apn = std::string(name) + ".apn";
    p.userName = "user";
    p.password = "secret";
    return p;
}

TEST(ProfileRewrite, AStoreThatFailsPartWayKeepsEveryProfileAndTheUserIsTold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / kDatabaseFileName;
    TDM store(file, dir.path().toStdString());
    ASSERT_TRUE(store.IsConnected());
    ASSERT_TRUE(store.SetUMTSProfileInfo(Profile("Basic", 0)));
    ASSERT_TRUE(store.SetUMTSProfileInfo(Profile("Work", 1)));
    {
        // From now on the table takes one row at most: the rewrite's second
        // insert fails, as on a full disk.
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON UMTS_PROFILE_TABLE "
                "WHEN (SELECT COUNT(*) FROM UMTS_PROFILE_TABLE) >= 1 BEGIN SELECT RAISE(ABORT, 'full'); END");
    }

    StoreOnlyHost host;
    host.store = &store;
    TfSettingsViewDlg dialog(host);
    dialog.show();
    TConnectionPage &page = *dialog.connection;
    ASSERT_EQ(page.ConnList->count(), 2);
    page.btnCreateProfile->click();
    page.entEntryName->setText(QStringLiteral("Home"));
    page.btnSaveProfile->click();

    EXPECT_EQ(host.boxes, (std::vector<QString>{
                              QStringLiteral("The connection profiles cannot be saved. The profiles saved before are kept.")}));
    int count = 0;
    ASSERT_TRUE(store.GetUMTSProfileInfoList(count));
    ASSERT_EQ(count, 2);
    const TUMTSProfileList stored = store.UMTSProfileList();
    EXPECT_EQ(stored[0], Profile("Basic", 0));
    EXPECT_EQ(stored[1], Profile("Work", 1));
    // The dial still finds the profile in use with its credentials.
    std::string user, password, apn;
    store.GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(apn, "Work.apn");
    EXPECT_EQ(password, "secret");
}

}  // namespace
