// The send chain never sends a part without end, and each send carries its
// own part: a send the user stopped neither sends the next one's part nor
// moves it on. The chain's rules alone, then the window over the real UMTS
// controller, libHELM.so and the emulated modem.

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "LanguageTexts.h"
#include "QuietLink.h"
#include "StoreTestSupport.h"
#include "uHELMAPI.h"
#include "uSMSProgress.h"
#include "uSMSView.h"
#include "uSMSViewLogic.h"
#include "uUMTSModule.h"

#include "Emulator.h"
#include "VendorModem.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

// ---- The chain alone ---------------------------------------------------------------

// Records the requests with the number of the send they belong to.
class NumberedEnvironment : public TSMSSendEnvironment {
public:
    // One request with the number of the send it belongs to, so answers for a stopped send can be
    // told apart.
    struct Request {
        std::string what;
        int send;
    };
    std::vector<Request> requests;
    std::vector<tSendSMS> stored;
    std::vector<int> withdrawn;
    std::vector<bool> finishes;

    void StageAndRequestSend(const tSendSMS &, int send) override { requests.push_back({"send", send}); }
    void RequestSendState(int send) override { requests.push_back({"poll", send}); }
    void RequestDeliveryState(int send) override { requests.push_back({"delivery", send}); }
    void WithdrawSend(int send) override { withdrawn.push_back(send); }
    void StartReportTimer() override {}
    void StopReportTimer() override {}
    void StartDeliveryTimer() override {}
    void StopDeliveryTimer() override {}
    void StoreSent(const tSendSMS &part) override { stored.push_back(part); }
    void SaveReferenceCounter() override {}
    void ShowDelivered() override {}
    void SetWindowEnabled(bool) override {}
    void ProgressStart(int) override {}
    void ProgressAdvance(const std::string &) override {}
    void ProgressFinish(bool success) override { finishes.push_back(success); }

    // Counts every "send" request, including re-sends.
    int Sends() const
    {
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [](const Request &r) { return r.what == "send"; }));
    }
};

class Chain : public ::testing::Test {
protected:
    // Starts with default settings and no look-up, checks that the start succeeded, and returns
    // the number the chain gave this send.
    int Start(const std::u16string &text, const std::string &number)
    {
        EXPECT_EQ(chain.Start(text, {number}, "+48600100200", {}, counter, nullptr), TSMSSendStart::Started);
        return chain.SendNumber();
    }
    std::string StoredAddress(std::size_t i) const { return std::string(AddressOf(env.stored.at(i))); }

    NumberedEnvironment env;
    TSMSSendChain chain{env};
    std::uint32_t counter = 1;
};

// Each round has the part accepted, a Pending answer, and then a NoAnswer. The 20-round cap only
// guards the loop.
TEST_F(Chain, PendingAnswersBetweenSilencesDoNotStartTheResendsAgain)
{
    const int send = Start(u"hello", "600");
    // The modem takes the part, says "pending", then nothing, again and again.
    for (int round = 0; round < 20 && chain.Active(); ++round) {
        chain.OnPartSent(true, send);
        chain.OnReportTimer();
        chain.OnSendState(TSMSSendState::Pending, send);
        chain.OnReportTimer();
        chain.OnSendState(TSMSSendState::NoAnswer, send);
    }
    // A Pending answer between silences must not reset the re-send count, so the part goes out
    // three times in all.
    EXPECT_EQ(env.Sends(), 3) << "the part went out once and was sent again twice";
    EXPECT_EQ(env.finishes, (std::vector<bool>{false}));
    EXPECT_FALSE(chain.Active());
}

TEST_F(Chain, ResultsOfAStoppedSendNeverMoveTheNextOneOn)
{
    const int first = Start(u"first", "600111");
    chain.OnPartSent(true, first);
    chain.OnReportTimer();  // a poll of the first send is on its way
    // Stopping withdraws exactly the stopped send's number.
    chain.Stop();
    EXPECT_EQ(env.withdrawn, (std::vector<int>{first}));

    const int second = Start(u"second", "600222");
    ASSERT_NE(second, first);
    EXPECT_EQ(env.requests.back().what, "send");
    EXPECT_EQ(env.requests.back().send, second);
    // The first send's late answers: its part had gone out and is kept; the
    // second part is neither confirmed nor failed by them.
    chain.OnPartSent(false, first);
    chain.OnSendState(TSMSSendState::Sent, first);
    chain.OnSendState(TSMSSendState::NoAnswer, first);
    ASSERT_EQ(env.stored.size(), 1u);
    EXPECT_EQ(StoredAddress(0), "600111");
    EXPECT_TRUE(chain.Active());
    // The second send is still on its current part, and nothing has finished.
    EXPECT_EQ(chain.CurrentPart(), 1);
    EXPECT_TRUE(env.finishes.empty());

    chain.OnPartSent(true, second);
    chain.OnReportTimer();
    chain.OnSendState(TSMSSendState::Sent, second);
    ASSERT_EQ(env.stored.size(), 2u);
    EXPECT_EQ(StoredAddress(1), "600222");
    EXPECT_EQ(env.finishes, (std::vector<bool>{true}));
}

// ---- The window over the controller and the emulated modem ----------------------------

using test::kWCDMAPort;
using test::QuietLink;


// A host with no side effects. Only the store, controller and config are used.
class Host : public TSMSWindowHost {
public:
    TDM *store = nullptr;
    TUMTSOperations *umts = nullptr;
    TConfigInfo_Type config;
    TDM *Store() override { return store; }
    TUMTSOperations *UMTS() override { return umts; }
    TConfigInfo_Type &Config() override { return config; }
    void SaveSMSUniqueID() override {}
    void ClearSMSHighlight() override {}
    void ShowBalloon(const QString &) override {}
    void OpenPhonebookWith(const QString &) override {}
};

class SendOverTheModem : public ::testing::Test {
protected:
    // The outcome texts are set so the dialog's text can be compared. Any error shown fails the
    // test. The worker is not started here, so a test can install its new-message handler before
    // StartModem.
    SendOverTheModem()
    {
        // The language file's texts of the progress dialog's outcomes.
        LanguageSet texts = BuiltInEnglishSet();
        texts[static_cast<std::size_t>(LangKey::IDI_SMS_SENT_MSG)] = "Sent.";
        texts[static_cast<std::size_t>(LangKey::IDI_SMS_SEND_MSG_FAIL)] = "Not sent.";
        TLanguageTexts::Program().Replace(texts);
        store = std::make_unique<TDM>(dir.path() / kDatabaseFileName, dir.path());
        host.store = store.get();
        view = std::make_unique<TfrmSMSView>(host, TSMSViewTiming{20, 20, 20});
        view->tellError = [](const QString &text) { ADD_FAILURE() << text.toStdString(); };
        ::setenv("HELM_DEVICE_DIR", emulator.deviceDir().c_str(), 1);
        if (!HELMAPI().IsBound())
            HELMAPI().Bind();
        emulator.addFramedPort(kWCDMAPort, modem.handler());
        link.busy = [this] { return view && view->IsSending(); };
        TControllerTiming timing;
        timing.cycle = 10ms;
        timing.umtsStatusSleep = 10ms;
        timing.smsReadyRetry = 20ms;
        timing.fetchReadPacing = 2ms;
        timing.fetchFailurePause = 5ms;
        umts = std::make_unique<TUMTSModule>(link, timing);
        operations.Attach(umts.get());
        link.operations = &operations;
        host.umts = &operations;
    }
    ~SendOverTheModem() override
    {
        // Release first, so a worker held in the new-message hand-over can return before it is
        // stopped.
        release();
        umts->StopWorker();  // the worker first: it sends to the window
        operations.Detach();
        umts.reset();
        host.umts = nullptr;
        view.reset();
        TLanguageTexts::Program().ResetToBuiltIn();
    }

    void StartModem()
    {
        umts->StartWorker();
        ASSERT_TRUE(QTest::qWaitFor([this] { return umts->GetState() == csIdle; }, 10000));
    }
    void Compose(const QString &text, const QString &number)
    {
        view->OpenWith(number);
        view->show();
        view->m_edtText->setPlainText(text);
    }
    std::vector<tSendSMS> ModemSends()
    {
        std::vector<tSendSMS> out;
        for (const auto &bytes : modem.state().sentMessages)
            if (auto part = ReadSendSMS(bytes))
                out.push_back(*part);
        return out;
    }
    // The number of each message in the outbox, in the store's list order.
    std::vector<std::string> Outbox()
    {
        std::vector<std::string> numbers;
        store->LoadSMSBox(SMS_BOX_SEND);
        for (const auto &message : store->SMSList())
            numbers.push_back(message.number);
        return numbers;
    }
    // Clears held under the lock and wakes the held hand-over.
    void release()
    {
        std::lock_guard guard(holdLock);
        held = false;
        holdChanged.notify_all();
    }

    test::TempDirectory dir;
    std::unique_ptr<TDM> store;
    Host host;
    std::unique_ptr<TfrmSMSView> view;
    modemsim::VendorModem modem{modemsim::Personality::WcdmaDiag};
    modemsim::Emulator emulator;
    QuietLink link;
    TUMTSOperations operations;
    std::unique_ptr<TUMTSModule> umts;
    // holdLock, holdChanged and held keep the worker waiting in the new-message hand-over until
    // release. fetching is atomic because the worker sets it and the test thread reads it.
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool held = true;
    std::atomic<bool> fetching{false};
};

TEST_F(SendOverTheModem, AModemThatAlternatesPendingAndSilenceGetsThePartThreeTimesAtMost)
{
    StartModem();
    modem.update([](modemsim::VendorState &s) {
        s.sendPendingPolls = 1;      // after every send: "pending" once,
        s.sendState = {1, 5};        // then no answer, for ever
    });
    Compose(QStringLiteral("hello"), QStringLiteral("600111"));
    view->m_btnSendClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->Chain().Active(); }, 20000))
        << ModemSends().size() << " sends so far";
    EXPECT_EQ(view->Progress()->m_stcDisp->text(), QStringLiteral("Not sent."));
    QTest::qWait(200);
    // After the chain ends, a 200 ms wait shows that no fourth send follows.
    EXPECT_EQ(ModemSends().size(), 3u);
    // No part was confirmed, so nothing reaches the outbox.
    EXPECT_TRUE(Outbox().empty());
}

TEST_F(SendOverTheModem, SendStoppedDuringAFetchLeavesTheNextSendItsOwnPart)
{
    // A message arrives; its hand-over holds the worker until released, as a
    // long fetch does.
    ASSERT_TRUE(modem.injectMessage(modemsim::makeIncomingPart({"+48600000009", 9, {0x48, 0x69}, 0, 0, 1, 1}), 0));
    // The hand-over marks fetching and then blocks the worker until release clears held.
    umts->SetNewMessageEvent([this](const TSMSPartBytes &, int) {
        fetching = true;
        std::unique_lock guard(holdLock);
        holdChanged.wait(guard, [this] { return !held; });
        return true;
    });
    StartModem();
    // The send is composed only once the worker is held in the fetch.
    ASSERT_TRUE(QTest::qWaitFor([this] { return fetching.load(); }, 10000));

    Compose(QStringLiteral("first"), QStringLiteral("600111"));
    view->m_btnSendClick();
    ASSERT_TRUE(view->Chain().Active());
    // The first send is stopped while the held worker cannot yet act on it.
    view->Progress()->m_btnCancel->click();  // the user stops it
    ASSERT_FALSE(view->Chain().Active());
    Compose(QStringLiteral("second"), QStringLiteral("600222"));
    view->m_btnSendClick();
    // Releasing the worker lets the queued requests of both sends run. Only the second send's part
    // may go out.
    release();

    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->Chain().Active(); }, 20000));
    EXPECT_EQ(view->Progress()->m_stcDisp->text(), QStringLiteral("Sent."));
    QTest::qWait(100);
    const auto sends = ModemSends();
    ASSERT_EQ(sends.size(), 1u) << "the stopped send's part stays unsent";
    EXPECT_EQ(std::string(AddressOf(sends[0])), "600222");
    // 6 is the length of "second", so the part sent is the second send's own.
    EXPECT_EQ(+sends[0].dataLength, 6);
    EXPECT_EQ(Outbox(), (std::vector<std::string>{"600222"}));
}

}  // namespace
