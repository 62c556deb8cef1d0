// What is done over the bus shows in the open message window at once: the
// whole program in-process (session, main window, message window) with its
// bus service on a private bus, and a client on that bus.

#include "BusService.h"
#include "DMUnit.h"
#include "PhonebookWindow.h"
#include "PrivateBus.h"
#include "ProgramFixture.h"
#include "uSMSListModel.h"
#include "uPhoneBookView.h"
#include "uSMSView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaro {
// Declared here so the test can install the message window into the fixture's window context.
void InstallSMSWindow(TWindowContext &context);
}

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class BusWindows : public ProgramTest {
protected:
    // The service refers to the session, so it is destroyed before ProgramTest::TearDown; the
    // named connections are dropped afterwards so the next test can reuse the names on its own
    // bus.
    void TearDown() override
    {
        service.reset();
        ProgramTest::TearDown();
        for (const QString &name : {QStringLiteral("bus-program"), QStringLiteral("bus-client")})
            QDBusConnection::disconnectFromBus(name);
    }

    // Builds a method call to the service and sends it from the client connection; on timeout or
    // failure the reply comes back as an error message, which the tests check by type.
    QDBusMessage Call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(TBusService::kServiceName, TBusService::kObjectPath,
                                                              TBusService::kInterface, method);
        message.setArguments(arguments);
        // The service answers from this process's event loop meanwhile.
        return QDBusConnection(QStringLiteral("bus-client")).call(message, QDBus::BlockWithGui, 10000);
    }

    // The program with its bus service; false (the test skips) without a
    // private bus.
    bool StartWithBus(const std::function<void(modemsim::DemoModem &)> &prepare = {})
    {
        // The reason is kept in skipReason because GTEST_SKIP has to be issued by the test body
        // itself.
        QString why;
        if (!bus.Start(why)) {
            skipReason = why.toStdString();
            return false;
        }
        modemsim::DemoOptions demoOptions;
        // Sample messages give the inbox its three unread messages.
        demoOptions.sampleMessages = true;
        Start(demoOptions, prepare);
        // The service needs the session that Start creates, so it comes after it.
        service = std::make_unique<TBusService>(*session);
        EXPECT_TRUE(service->Register(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("bus-program"))));
        // The client connection is opened once here; Call later reaches it again by name.
        EXPECT_TRUE(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("bus-client")).isConnected());
        return true;
    }

    clitest::PrivateBus bus;
    std::unique_ptr<TBusService> service;
    std::string skipReason;
};

TEST_F(BusWindows, TheOpenMessageWindowFollowsTheBus)
{
    if (!StartWithBus([](modemsim::DemoModem &modem) {
            modem.wcdma().update([](modemsim::VendorState &state) { state.sendPendingPolls = 0; });
        }))
        GTEST_SKIP() << "no private session bus: " << skipReason;
    InstallSMSWindow(*context);
    TfrmSMSView *view = nullptr;
    // The hook takes the place of running the dialog modally: it keeps the view, shows it and
    // returns 0, so the click returns and the test goes on with the window open.
    modal.hook = [&view](QDialog &dialog) {
        view = qobject_cast<TfrmSMSView *>(&dialog);
        dialog.show();
        return 0;
    };
    window->show();
    // Waits until the store holds the three unread sample messages before opening the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->Store() && session->Store()->GetUnreadSMSCount() == 3; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control("m_btnSMS")->isEnabled(); }, 30000));
    Control<QToolButton>("m_btnSMS")->click();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->ViewMode(), TSMSViewMode::Inbox);
    ASSERT_EQ(view->ListModel()->rowCount(), 3);

    // A message deleted over the bus leaves the inbox shown.
    const QDBusMessage inbox = Call(QStringLiteral("ListMessages"), {QStringLiteral("inbox")});
    ASSERT_EQ(inbox.type(), QDBusMessage::ReplyMessage) << inbox.errorMessage().toStdString();
    const TBusMessageList messages = qdbus_cast<TBusMessageList>(inbox.arguments().value(0));
    ASSERT_EQ(messages.size(), 3);
    const QDBusMessage deleted =
        Call(QStringLiteral("DeleteMessage"), {QStringLiteral("inbox"), QVariant::fromValue(messages[0].id)});
    ASSERT_EQ(deleted.type(), QDBusMessage::ReplyMessage) << deleted.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->ListModel()->rowCount() == 2; }, 5000));

    // A message sent over the bus shows in the outbox shown.
    view->m_btnOutBoxClick();
    ASSERT_EQ(view->ListModel()->rowCount(), 0);
    const QDBusMessage sent = Call(QStringLiteral("SendMessage"), {QStringList {QStringLiteral("+48601234567")},
                                                                   QStringLiteral("From the bus"), false});
    ASSERT_EQ(sent.type(), QDBusMessage::ReplyMessage) << sent.errorMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->ListModel()->rowCount() == 1; }, 30000));
    // The row's text must match what was sent over the bus.
    EXPECT_EQ(view->ListModel()->Entry(0).text, "From the bus");
    view->close();
}

// One send at a time reaches the modem: the message window, opened while a
// send from the bus is out, keeps the session's sending mark and refuses its
// own Send until the bus send is done.
TEST_F(BusWindows, TheMessageWindowWaitsForASendFromTheBus)
{
    if (!StartWithBus([](modemsim::DemoModem &modem) {
            // Sets sendPendingPolls to 1 here, against 0 in the previous test; the assertions
            // below need the bus send still out after SendMessage replies.
            modem.wcdma().update([](modemsim::VendorState &state) { state.sendPendingPolls = 1; });
        }))
        GTEST_SKIP() << "no private session bus: " << skipReason;
    InstallSMSWindow(*context);
    TfrmSMSView *view = nullptr;
    modal.hook = [&view](QDialog &dialog) {
        view = qobject_cast<TfrmSMSView *>(&dialog);
        dialog.show();
        return 0;
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->UMTSStateNow() == 3 && Control("m_btnSMS")->isEnabled(); }, 90000));

    const QDBusMessage sent = Call(QStringLiteral("SendMessage"), {QStringList {QStringLiteral("+48601234567")},
                                                                   QStringLiteral("From the bus"), false});
    ASSERT_EQ(sent.type(), QDBusMessage::ReplyMessage) << sent.errorMessage().toStdString();
    // The session's mark must already be set when the bus call returns.
    ASSERT_TRUE(session->MessageWindowBusy());

    Control<QToolButton>("m_btnSMS")->click();
    ASSERT_NE(view, nullptr);
    // Opening the window must leave the bus send's mark standing.
    EXPECT_TRUE(session->MessageWindowBusy()) << "opening the window cleared the bus send's mark";
    QStringList errors;
    // Errors are collected here instead of being shown, so the refusal can be counted.
    view->tellError = [&errors](const QString &text) { errors << text; };
    view->m_btnNewClick();
    view->m_gridNumber->item(0, 0)->setText(QStringLiteral("600100"));
    view->m_edtText->setPlainText(QStringLiteral("From the window"));
    // While the bus send is out, Send must start no chain and report exactly one error.
    view->m_btnSendClick();
    EXPECT_FALSE(view->Chain().Active());
    EXPECT_EQ(errors.size(), 1);

    // Once the mark clears, the modem must hold only the bus message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->MessageWindowBusy(); }, 30000));
    EXPECT_EQ(demo->wcdma().state().sentMessages.size(), 1u) << "only the bus send went out";
    // The same composed message, sent again, now goes out as the second one.
    view->m_btnSendClick();
    EXPECT_TRUE(view->Chain().Active()) << "the window sends once the bus send is done";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Chain().Active(); }, 30000));
    EXPECT_EQ(demo->wcdma().state().sentMessages.size(), 2u);
    view->close();
}

// The open phonebook keeps what is being typed while a contact added over
// the bus joins its list; a SIM contact goes to the card.
TEST_F(BusWindows, TheOpenPhonebookFollowsTheBus)
{
    if (!StartWithBus())
        GTEST_SKIP() << "no private session bus: " << skipReason;
    InstallPhonebookWindow(*context);
    // Shows the phonebook without blocking; the view is found afterwards among the window's
    // children.
    modal.hook = [](QDialog &dialog) {
        dialog.show();
        return 0;
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control("m_btnPhonebook")->isEnabled(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->Store()->GetUserInfoCountToGroupID(2) == 5; }, 60000));
    Control<QToolButton>("m_btnPhonebook")->click();
    auto *view = window->findChild<TfrmPhonebookview *>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->m_stcCount->text(), QStringLiteral("0"));  // the PC group, empty
    // Text typed into the editor, which the refresh after the bus add must leave alone.
    view->m_edtUserName->setText(QStringLiteral("Half typed"));

    const QDBusMessage added = Call(QStringLiteral("AddContact"),
                                    {QStringLiteral("pc"), QStringLiteral("Zofia Żak"), QStringLiteral("225550102")});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    // The added contact must appear in the open list and its count without reopening the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->m_gridUserInfo->model()->rowCount() == 1; }, 5000));
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("1"));
    EXPECT_EQ(view->m_edtUserName->text(), QStringLiteral("Half typed"));

    // Card size before the SIM add, so exactly one new entry is expected.
    const std::size_t onCard = demo->wcdma().state().phonebook.size();
    const QDBusMessage sim = Call(QStringLiteral("AddContact"),
                                  {QStringLiteral("sim"), QStringLiteral("Karta"), QStringLiteral("+48605111222")});
    ASSERT_EQ(sim.type(), QDBusMessage::ReplyMessage) << sim.errorMessage().toStdString();
    ASSERT_EQ(demo->wcdma().state().phonebook.size(), onCard + 1);
    const auto card = demo->wcdma().state().phonebook;
    // The new card entry must carry the number given over the bus.
    EXPECT_TRUE(
        std::any_of(card.begin(), card.end(), [](const auto &entry) { return entry.number == "+48605111222"; }));
    view->close();
}

}  // namespace
