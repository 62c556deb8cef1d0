// The whole program in demo mode with the message window plugged in: the
// demo modem's messages reach the inbox, and a message written there goes out
// through the controller and lands in the outbox.

#include "ProgramFixture.h"

#include "DMUnit.h"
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
void InstallSMSWindow(TWindowContext &context);
}

using namespace tessaro;
using namespace tessaro::testing;

namespace {

using SMSProgram = ProgramTest;

TEST_F(SMSProgram, DemoInboxIsReadAndAMessageIsSent)
{
    modemsim::DemoOptions demoOptions;
    demoOptions.sampleMessages = true;
    Start(demoOptions);
    InstallSMSWindow(*context);
    TfrmSMSView *view = nullptr;
    modal.hook = [&view](QDialog &dialog) {
        view = qobject_cast<TfrmSMSView *>(&dialog);
        dialog.show();  // the test drives it instead of a user
        return 0;
    };
    window->show();

    // The controller fetches the three demo messages (one of two parts).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TDM *store = session->Store();
            return store && store->GetUnreadSMSCount() == 3 && demo->wcdma().state().incoming.empty();
        },
        90000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control("m_btnSMS")->isEnabled(); }, 30000));
    Control<QToolButton>("m_btnSMS")->click();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ViewMode(), TSMSViewMode::Inbox);
    ASSERT_EQ(view->ListModel()->rowCount(), 3);
    bool polish = false;
    for (int row = 0; row < 3; ++row)
        polish = polish || view->ListModel()->Entry(row).text.find("środę") != std::string::npos;
    EXPECT_TRUE(polish);
    for (int row = 0; row < 3; ++row)
        view->m_lstList->selectRow(row);
    EXPECT_EQ(session->Store()->GetUnreadSMSCount(), 0);

    view->m_lstList->selectRow(0);
    view->m_btnReplyClick();
    EXPECT_EQ(view->ViewMode(), TSMSViewMode::Compose);
    view->m_edtText->setPlainText(QStringLiteral("Dzięki, będę!"));
    view->m_btnSendClick();
    EXPECT_TRUE(session->MessageWindowBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Chain().Active(); }, 30000));
    EXPECT_FALSE(session->MessageWindowBusy());
    ASSERT_EQ(demo->wcdma().state().sentMessages.size(), 1u);
    EXPECT_EQ(session->Store()->LoadSMSBox(SMS_BOX_SEND), 1);
    EXPECT_EQ(session->Store()->SMSList()[0].text, "Dzięki, będę!");
    view->Progress()->m_btnCancel->click();
    view->close();
    EXPECT_FALSE(view->isVisible());

}

// Threads of the process, except the idle workers of Qt's global thread
// pool, which Qt keeps for a while on its own.
int PooledThreadsLeftOut()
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

TEST_F(SMSProgram, ClosingTheProgramDuringASendNeitherHangsNorCrashes)
{
    PrepareData();
    StartModem({}, [](modemsim::DemoModem &modem) {
        modem.wcdma().update([](modemsim::VendorState &s) { s.sendPendingPolls = 1000000; });
    });
    const int threadsBefore = PooledThreadsLeftOut();
    MakeWindow();
    InstallSMSWindow(*context);
    TfrmSMSView *view = nullptr;
    modal.hook = [&view](QDialog &dialog) {
        view = qobject_cast<TfrmSMSView *>(&dialog);
        dialog.show();
        return 0;
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->UMTSStateNow() == 3 && Control("m_btnSMS")->isEnabled(); }, 90000));
    Control<QToolButton>("m_btnSMS")->click();
    ASSERT_NE(view, nullptr);
    view->m_gridNumber->item(0, 0)->setText(QStringLiteral("600100"));
    view->m_edtText->setPlainText(QString(300, QLatin1Char('z')));
    view->m_btnSendClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Chain().PollCount() >= 2; }, 20000))
        << "active " << view->Chain().Active() << " sent " << demo->wcdma().state().sentMessages.size()
        << " polls " << demo->wcdma().state().sendPolls << " busy " << session->MessageWindowBusy();
    EXPECT_TRUE(session->MessageWindowBusy());

    window->close();
    EXPECT_FALSE(session->MessageWindowBusy());
    EXPECT_FALSE(view->isVisible());
    // As the program ends: the controllers stop, then the windows go, the
    // message window with them, then the session.
    EndProgram();
    EXPECT_TRUE(QTest::qWaitFor([&] { return PooledThreadsLeftOut() <= threadsBefore; }, 10000)) << ThreadNames();
}

}  // namespace
