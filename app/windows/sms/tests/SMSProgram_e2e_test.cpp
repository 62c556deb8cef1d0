// The whole program in demo mode with the message window plugged in: the
// demo modem's messages reach the inbox, and a message written there goes out
// through the controller and lands in the outbox.

#include "AppPaths.h"
#include "ConMain.h"
#include "DMUnit.h"
#include "DemoModem.h"
#include "uSMSListModel.h"
#include "uSMSProgress.h"
#include "uSMSView.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessaro {
void InstallSMSWindow(TfConMain &window);
}

using namespace tessaro;

namespace {

TEST(SMSProgram, DemoInboxIsReadAndAMessageIsSent)
{
    QTemporaryDir dataDir;
    ASSERT_TRUE(dataDir.isValid());
    SetDataDirectoryOverride(dataDir.path().toStdString());
    std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString()) << "[Language]\nLanguage=1\n";
    modemsim::DemoOptions demoOptions;
    demoOptions.sampleMessages = true;
    auto demo = std::make_unique<modemsim::DemoModem>(demoOptions);
    demo->applyEnvironment();
    TStartOptions options;
    options.messageBoxes = false;
    options.suspendHandling = false;
    auto window = std::make_unique<TfConMain>(options);
    InstallSMSWindow(*window);
    TfrmSMSView *view = nullptr;
    window->runModal = [&view](QDialog &dialog) {
        view = qobject_cast<TfrmSMSView *>(&dialog);
        dialog.show();  // the test drives it instead of a user
        return 0;
    };
    window->show();

    // The controller fetches the three demo messages (one of two parts).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TDM *store = window->Store();
            return store && store->GetUnreadSMSCount() == 3 && demo->wcdma().state().incoming.empty();
        },
        90000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->m_btnSMS->isEnabled(); }, 30000));
    window->m_btnSMS->click();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ViewMode(), TSMSViewMode::Inbox);
    ASSERT_EQ(view->ListModel()->rowCount(), 3);
    bool polish = false;
    for (int row = 0; row < 3; ++row)
        polish = polish || view->ListModel()->Entry(row).text.find("środę") != std::string::npos;
    EXPECT_TRUE(polish);
    for (int row = 0; row < 3; ++row)
        view->m_lstList->selectRow(row);
    EXPECT_EQ(window->Store()->GetUnreadSMSCount(), 0);

    view->m_lstList->selectRow(0);
    view->m_btnReplyClick();
    EXPECT_EQ(view->ViewMode(), TSMSViewMode::Compose);
    view->m_edtText->setPlainText(QStringLiteral("Dzięki, będę!"));
    view->m_btnSendClick();
    EXPECT_TRUE(window->MessageWindowBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Chain().Active(); }, 30000));
    EXPECT_FALSE(window->MessageWindowBusy());
    ASSERT_EQ(demo->wcdma().state().sentMessages.size(), 1u);
    EXPECT_EQ(window->Store()->LoadSMSBox(SMS_BOX_SEND), 1);
    EXPECT_EQ(window->Store()->SMSList()[0].text, "Dzięki, będę!");
    view->Progress()->m_btnCancel->click();
    view->close();
    EXPECT_FALSE(view->isVisible());

    window->close();
    window.reset();
    demo.reset();
    ::unsetenv("HELM_DEVICE_DIR");
    ::unsetenv("TESSARO_DEVICE_TABLE");
    SetDataDirectoryOverride({});
}

// Threads of the process, except the idle workers of Qt's global thread
// pool, which Qt keeps for a while on its own.
int ThreadCount()
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "Thread (pooled)" ? 0 : 1;
    }
    return count;
}

std::string ThreadNames()
{
    std::string names;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += name + " ";
    }
    return names;
}

TEST(SMSProgram, ClosingTheProgramDuringASendNeitherHangsNorCrashes)
{
    QTemporaryDir dataDir;
    ASSERT_TRUE(dataDir.isValid());
    SetDataDirectoryOverride(dataDir.path().toStdString());
    std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString()) << "[Language]\nLanguage=1\n";
    auto demo = std::make_unique<modemsim::DemoModem>();
    demo->wcdma().update([](modemsim::VendorState &s) { s.sendPendingPolls = 1000000; });
    demo->applyEnvironment();
    const int threadsBefore = ThreadCount();
    TStartOptions options;
    options.messageBoxes = false;
    options.suspendHandling = false;
    auto window = std::make_unique<TfConMain>(options);
    InstallSMSWindow(*window);
    TfrmSMSView *view = nullptr;
    window->runModal = [&view](QDialog &dialog) {
        view = qobject_cast<TfrmSMSView *>(&dialog);
        dialog.show();
        return 0;
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->UMTSStateNow() == 3 && window->m_btnSMS->isEnabled(); }, 90000));
    window->m_btnSMS->click();
    ASSERT_NE(view, nullptr);
    view->m_gridNumber->item(0, 0)->setText(QStringLiteral("600100"));
    view->m_edtText->setPlainText(QString(300, QLatin1Char('z')));
    view->m_btnSendClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Chain().PollCount() >= 2; }, 20000))
        << "active " << view->Chain().Active() << " sent " << demo->wcdma().state().sentMessages.size()
        << " polls " << demo->wcdma().state().sendPolls << " busy " << window->MessageWindowBusy();
    EXPECT_TRUE(window->MessageWindowBusy());

    window->close();
    EXPECT_FALSE(window->MessageWindowBusy());
    EXPECT_FALSE(view->isVisible());
    window.reset();  // frees the controllers, then the message window
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() <= threadsBefore; }, 10000)) << ThreadNames();
    demo.reset();
    ::unsetenv("HELM_DEVICE_DIR");
    ::unsetenv("TESSARO_DEVICE_TABLE");
    SetDataDirectoryOverride({});
}

}  // namespace
