// The message window offscreen, sending through the real libHELM.so and the
// UMTS controller to the emulated modem, with a real store.

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "LanguageTexts.h"
#include "QuietLink.h"
#include "StoreTestSupport.h"
#include "uHELMAPI.h"
#include "uSMSListModel.h"
#include "uSMSPBDlg.h"
#include "uSMSProgress.h"
#include "uSMSView.h"
#include "uUMTSModule.h"

#include "Emulator.h"
#include "VendorModem.h"

#include "QtText.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

using test::kWCDMAPort;
using test::QuietLink;


// A host that hands the window the test's store, controller and config. It counts the side effects
// the tests check.
class TestHost : public TSMSWindowHost {
public:
    // Not owned. The fixture points it at its own store.
    TDM *store = nullptr;
    TUMTSOperations *umts = nullptr;
    TConfigInfo_Type config;
    int counterSaves = 0;
    int highlightClears = 0;
    QStringList balloons;
    QStringList phonebookOpens;
    TDM *Store() override { return store; }
    TUMTSOperations *UMTS() override { return umts; }
    TConfigInfo_Type &Config() override { return config; }
    void SaveSMSUniqueID() override { ++counterSaves; }
    void ClearSMSHighlight() override { ++highlightClears; }
    void ShowBalloon(const QString &text) override { balloons << text; }
    void OpenPhonebookWith(const QString &number) override { phonebookOpens << number; }
};

// Short controller delays so that sends, polls and retries complete within the tests' waits.
TControllerTiming FastTiming()
{
    TControllerTiming timing;
    timing.cycle = 10ms;
    timing.umtsStatusSleep = 10ms;
    timing.smsReadyRetry = 20ms;
    timing.fetchReadPacing = 2ms;
    timing.fetchFailurePause = 5ms;
    timing.phonebookRetry = 20ms;
    return timing;
}

class SMSWindow : public ::testing::Test {
protected:
    // The texts are replaced before the window is built. The store lives in a temporary directory.
    // ask answers from answerYes, and errors collects each message the window would show.
    SMSWindow()
    {
        // The language file's texts for the keys without built-in English.
        LanguageSet texts = BuiltInEnglishSet();
        texts[static_cast<std::size_t>(LangKey::IDI_SMS_RECNUM_FULL)] = "At most 10 recipients.";
        TLanguageTexts::Program().Replace(texts);
        store = std::make_unique<TDM>(dir.path() / kDatabaseFileName, dir.path());
        host.store = store.get();
        view = std::make_unique<TfrmSMSView>(host, TSMSViewTiming{20, 20, 20});
        view->ask = [this](const QString &) { return answerYes; };
        view->tellError = [this](const QString &text) { errors << text; };
    }
    // After the worker, the operations are detached before the module is destroyed, and the host
    // loses its controller before the window goes.
    ~SMSWindow() override
    {
        if (umts)
            umts->StopWorker();  // the worker first: it sends to the window
        operations.Detach();
        umts.reset();
        host.umts = nullptr;
        view.reset();
        TLanguageTexts::Program().ResetToBuiltIn();
    }

    // The emulated modem on its port and the controller in service.
    void StartModem()
    {
        ::setenv("HELM_DEVICE_DIR", emulator.deviceDir().c_str(), 1);
        // Binding happens once per process, so later fixtures reuse the first bind. The device
        // directory is set in the environment before it.
        if (!HELMAPI().IsBound())
            HELMAPI().Bind();
        emulator.addFramedPort(kWCDMAPort, modem.handler());
        // The link asks whether the window is sending. The null check covers a window already
        // reset during teardown.
        link.busy = [this] { return view && view->IsSending(); };
        umts = std::make_unique<TUMTSModule>(link, FastTiming());
        operations.Attach(umts.get());
        link.operations = &operations;
        host.umts = &operations;
        umts->StartWorker();
        // Waits up to 10 s for the controller to reach idle before any send.
        ASSERT_TRUE(QTest::qWaitFor([this] { return umts->GetState() == csIdle; }, 10000));
    }

    // The stamp is given here so tests can control the list order, since newer stamps are listed
    // first. Parts are stored unread, and number must stay within 0 to 9.
    void Receive(const std::string &sender, int reference, int total, int number, std::uint32_t stamp)
    {
        TSMSPart part{};
        part.timeStamp = stamp;
        part.encoding = kSmsEncodingGsm7;
        SetCallback(part, sender);
        SetData(part, EncodeGsmDefault(u"text " + std::u16string(1, char16_t(u'0' + number))));
        part.reference = static_cast<std::uint16_t>(reference);
        part.partTotal = static_cast<std::uint16_t>(total);
        part.partNumber = static_cast<std::uint16_t>(number);
        store->InsertInboxMessage(part, 0);
    }

    // The first number opens the composer through OpenWith. The other numbers are typed straight
    // into the number grid's cells.
    void Compose(const QString &text, const QStringList &numbers)
    {
        view->OpenWith(numbers.value(0));
        view->show();
        ASSERT_EQ(view->ViewMode(), TSMSViewMode::Compose);
        for (int i = 1; i < numbers.size(); ++i)
            view->m_gridNumber->item(i, 0)->setText(numbers[i]);
        view->m_edtText->setPlainText(text);
    }

    // Counts the outbox parts whose row is not 0, and gives 0 when the box is empty.
    int SentParts() { return store->LoadSMSBox(SMS_BOX_SEND) == 0 ? 0 : PartsIn(store->SMSList()); }
    static int PartsIn(const std::vector<TSMSDataSet> &messages)
    {
        int parts = 0;
        for (const auto &m : messages)
            for (int row : m.partRows)
                parts += row != 0 ? 1 : 0;
        return parts;
    }
    // Decodes each raw message the emulated modem recorded and skips any that ReadSendSMS cannot
    // read.
    std::vector<tSendSMS> ModemSends()
    {
        std::vector<tSendSMS> out;
        for (const auto &bytes : modem.state().sentMessages)
            if (auto part = ReadSendSMS(bytes))
                out.push_back(*part);
        return out;
    }

    test::TempDirectory dir;
    std::unique_ptr<TDM> store;
    TestHost host;
    std::unique_ptr<TfrmSMSView> view;
    bool answerYes = true;
    QStringList errors;
    modemsim::VendorModem modem{modemsim::Personality::WcdmaDiag};
    modemsim::Emulator emulator;
    QuietLink link;
    TUMTSOperations operations;
    std::unique_ptr<TUMTSModule> umts;
};

TEST_F(SMSWindow, OpensTheInboxWhenUnreadUnlessANumberIsGiven)
{
    // One unread message and no number given, so the window opens on the inbox with a count of 1.
    Receive("+48111", 0, 1, 1, 500);
    view->OpenWith({});
    view->show();
    EXPECT_EQ(view->ViewMode(), TSMSViewMode::Inbox);
    EXPECT_TRUE(view->m_btnInbox->isChecked());
    EXPECT_TRUE(view->m_lstList->isVisible());
    EXPECT_FALSE(view->m_gridNumber->isVisible());
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("1"));
    view->hide();

    view->OpenWith(QStringLiteral("+48600700800"));
    view->show();
    EXPECT_EQ(view->ViewMode(), TSMSViewMode::Compose);
    EXPECT_EQ(view->NumberRow(1), QStringLiteral("+48600700800"));
    EXPECT_TRUE(view->m_btnSend->isVisible());
    EXPECT_FALSE(view->m_lstList->isVisible());
    // The numbers stay once for the first switch to the composer.
    view->m_btnInboxClick();
    view->m_btnNewClick();
    EXPECT_EQ(view->NumberRow(1), QStringLiteral("+48600700800"));
    view->m_btnNewClick();
    EXPECT_EQ(view->NumberRow(1), QString());
}

TEST_F(SMSWindow, ArrivalReloadsAnOpenInboxShortly)
{
    Receive("+48111", 0, 1, 1, 500);
    view->OpenWith({});
    view->show();
    ASSERT_EQ(view->ListModel()->rowCount(), 1);
    Receive("+48222", 0, 1, 1, 900);
    // The refresh is called from another thread. The reload happens later through the window's
    // event loop, so the test waits for it.
    std::thread([this] { view->RefreshInboxSoon(); }).join();  // as the UMTS worker calls it
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->ListModel()->rowCount() == 2; }, 5000));
    // Stamp 900 is newer than 500, so the new message is listed first.
    EXPECT_EQ(view->ListModel()->Entry(0).number, "+48222");
    EXPECT_EQ(view->m_stcCount->text(), QStringLiteral("2"));
}

TEST_F(SMSWindow, SelectingAMultiPartWithoutItsFirstPartMarksItReadAndDeleteRemovesItWhole)
{
    // Reference 9 lacks part 1 and has the newer stamp 700, so it is row 0 ahead of reference 4 at
    // 600.
    Receive("+48111", 9, 3, 2, 700);
    Receive("+48111", 9, 3, 3, 700);
    Receive("+48222", 4, 2, 1, 600);
    Receive("+48222", 4, 2, 2, 600);
    view->OpenWith({});
    view->show();
    ASSERT_EQ(view->ListModel()->rowCount(), 2);
    ASSERT_EQ(view->ListModel()->Entry(0).reference, 9);
    EXPECT_EQ(view->ListModel()->IconOf(0), TSMSListModel::IconUnread);

    view->m_lstList->selectRow(0);
    EXPECT_EQ(view->ListModel()->IconOf(0), TSMSListModel::IconRead);
    EXPECT_EQ(view->m_edtText->toPlainText(), QStringLiteral("text 2text 3"));
    // The unread count goes from 2 to 1, so it counts messages and not parts. The highlight is
    // cleared only once it reaches 0.
    EXPECT_EQ(store->GetUnreadSMSCount(), 1) << "both stored parts of reference 9 read";
    EXPECT_EQ(host.highlightClears, 0);
    view->m_lstList->selectRow(1);
    EXPECT_EQ(store->GetUnreadSMSCount(), 0);
    EXPECT_EQ(host.highlightClears, 1);

    view->m_lstList->selectRow(0);
    view->m_btnDelClick();
    ASSERT_EQ(view->ListModel()->rowCount(), 1);
    EXPECT_EQ(view->ListModel()->Entry(0).reference, 4);
    EXPECT_EQ(view->ListModel()->Entry(0).text, "text 1text 2");
}

TEST_F(SMSWindow, LongTextGoesOutInTwoPartsAndBothLandInTheOutbox)
{
    StartModem();
    // Delivery reports are asked for, so the last part carries the request and a balloon follows.
    host.config.UMTS.SMSDelivery = true;
    Compose(QString(200, QLatin1Char('x')), {QStringLiteral("+48600111222")});
    view->m_btnSendClick();
    EXPECT_TRUE(view->IsSending());
    // One counter save for the one multi-part text.
    EXPECT_EQ(host.counterSaves, 1);
    ASSERT_NE(view->Progress(), nullptr);
    EXPECT_EQ(view->Progress()->Logic().Total(), 2);

    // Waits up to 20 s for both parts to be confirmed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->Chain().Active(); }, 20000));
    EXPECT_FALSE(view->IsSending());
    EXPECT_EQ(view->Progress()->m_progress->value(), 100);
    const auto sends = ModemSends();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(+sends[0].dataLength, 153);
    EXPECT_EQ(+sends[1].dataLength, 47);
    EXPECT_NE(+sends[0].reference, 0);
    EXPECT_EQ(+sends[0].reference, +sends[1].reference);
    EXPECT_EQ(sends[0].deliveryReport, 0);
    EXPECT_EQ(sends[1].deliveryReport, 1);
    EXPECT_EQ(std::string(AddressOf(sends[0])), "+48600111222");
    EXPECT_EQ(+sends[0].numberType, 145);
    // The saved counter's low 16 bits match the reference the modem received.
    EXPECT_EQ(host.config.SMSUniqueID & 0xFFFF, +sends[0].reference);
    EXPECT_EQ(SentParts(), 2);
    // The delivery report arrives after one pending poll.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !host.balloons.isEmpty(); }, 10000));

    // The dialog's button gives the window back.
    EXPECT_FALSE(view->m_btnNew->isEnabled());
    // The window stays disabled after the chain ends until the progress dialog's button is
    // pressed.
    view->Progress()->m_btnCancel->click();
    EXPECT_TRUE(view->m_btnNew->isEnabled());
}

TEST_F(SMSWindow, FullTextToTwoNumbersIsTwoPartsAndAFailedSecondKeepsOnlyTheFirst)
{
    StartModem();
    // The first part is confirmed; the modem never answers for the second.
    modem.update([](modemsim::VendorState &s) {
        s.sendPendingPolls = 0;
        s.sendOutcomes = {{1, 0}, {1, 5}, {1, 5}, {1, 5}};
    });
    // 153 characters make one part for each of the two numbers, so the progress total is 2.
    Compose(QString(153, QLatin1Char('y')), {QStringLiteral("600111"), QStringLiteral("600222")});
    view->m_btnSendClick();
    ASSERT_NE(view->Progress(), nullptr);
    EXPECT_EQ(view->Progress()->Logic().Total(), 2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->Chain().Active(); }, 20000));
    EXPECT_TRUE(view->Progress()->Logic().Finished());
    EXPECT_EQ(view->Progress()->m_stcDisp->text(), QLangText(LangKey::IDI_SMS_SEND_MSG_FAIL));
    const auto sends = ModemSends();
    ASSERT_EQ(sends.size(), 4u) << "part 1, then part 2 and two re-sends; the third silence ends it";
    EXPECT_EQ(std::string(AddressOf(sends[1])), "600222");
    // Only the confirmed first part reaches the outbox, under 600111.
    EXPECT_EQ(SentParts(), 1);
    ASSERT_EQ(store->SMSList().size(), 1u);
    EXPECT_EQ(store->SMSList()[0].number, "600111");
    // A short wait shows that no late re-send follows the failure.
    QTest::qWait(100);
    EXPECT_EQ(ModemSends().size(), 4u) << "nothing more is sent";
    // Closing the window now closes the finished progress dialog with it.
    view->close();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->Progress()->isVisible());
    EXPECT_TRUE(view->m_btnNew->isEnabled());
}

TEST_F(SMSWindow, ProgressButtonDuringASendStopsThePolling)
{
    StartModem();
    // The modem answers pending for so long that only the cancel can end the send.
    modem.update([](modemsim::VendorState &s) { s.sendPendingPolls = 1000000; });
    Compose(QStringLiteral("hello"), {QStringLiteral("600111")});
    view->m_btnSendClick();
    // At least two polls prove that polling is under way before the cancel.
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->Chain().PollCount() >= 2; }, 10000));
    view->close();
    // close is refused while the send is under way.
    EXPECT_TRUE(view->isVisible()) << "a send under way keeps the window";
    view->Progress()->m_btnCancel->click();
    EXPECT_FALSE(view->IsSending());
    EXPECT_TRUE(view->m_btnSend->isEnabled());
    // The poll count is read after 150 ms and again 200 ms later. Equal values mean no poll ran
    // after the cancel.
    const auto polls = [this] { return modem.state().sendPolls; };
    QTest::qWait(150);
    const int after = polls();
    QTest::qWait(200);
    EXPECT_EQ(polls(), after);
    EXPECT_EQ(ModemSends().size(), 1u);
}

TEST_F(SMSWindow, PickerFillsTenRowsThenReportsTheListFull)
{
    // Eleven entries, numbered 6000010 to 6000020, one more than the ten rows can take.
    for (int i = 0; i < 11; ++i) {
        TPhonebookUserInfo entry;
        entry.name = "Name " + std::string(1, char('A' + i));
        entry.phoneNumber = "60000" + std::to_string(10 + i);
        ASSERT_TRUE(store->UserInfoInsert(entry));
    }
    view->OpenWith({});
    view->show();
    view->m_btnPBClick();
    TfrmSMSPBDlg *picker = view->Picker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    // The picker opens 2 pixels to the right of the window's frame.
    EXPECT_EQ(picker->x(), view->frameGeometry().right() + 2);
    for (int row = 0; row < 11; ++row)
        picker->PickRow(row);
    EXPECT_EQ(view->NumberRow(1), QStringLiteral("6000010"));
    EXPECT_EQ(view->NumberRow(10), QStringLiteral("6000019"));
    // Only the eleventh pick fails. It shows the one text set for this key in the constructor.
    EXPECT_EQ(errors, QStringList{QStringLiteral("At most 10 recipients.")});
    // Leaving the composer closes the picker.
    view->m_btnOutBoxClick();
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(SMSWindow, EmptyTextOrNoNumberIsRefusedWithItsMessage)
{
    view->OpenWith({});
    view->show();
    // The first click has no text and the second has text but no number, so the two errors arrive
    // in that order.
    view->m_btnSendClick();
    view->m_edtText->setPlainText(QStringLiteral("hi"));
    view->m_btnSendClick();
    EXPECT_EQ(errors, (QStringList{QLangText(LangKey::IDI_SMS_EMPTY_MSG), QLangText(LangKey::IDI_SMS_EMPTY_NUMBER)}));
    EXPECT_FALSE(view->IsSending());
}

}  // namespace
