// The session's handling of the controllers' window messages and of its own
// timers, without a modem: the signal, the system modes and the message line,
// the thread hand-over of sends, the battery and its warnings, the status
// poll, the network-kind choice and the switch offer, new messages and the
// first run's automatic mode. A staged session supplies the controller states
// and the network situation the rules read.

#include "SessionFixture.h"
#include "SilentDialup.h"

#include "AccessAdvice.h"
#include "ConfigFile.h"
#include "ControllerStates.h"
#include "DMUnit.h"
#include "LanguageTexts.h"
#include "uSMSMsgUtil.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <regex>
#include <thread>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// Fixture that builds the session without a modem, as a StagedSession, so each test can set the
// controller states and the network situation directly through staged before sending messages.
class SessionRules : public SessionTest {
protected:
    // The data is prepared and the modem turned off before makeSession is replaced, so Make later
    // builds only the staged kind of session.
    void SetUp() override
    {
        PrepareData();
        NoModem();
        // MakeSession calls this factory. Ownership goes to the fixture's session through the
        // upcast, while staged keeps a raw pointer to the derived object; that pointer is valid
        // only while session holds it.
        makeSession = [this](TSessionOptions options) {
            auto made = std::make_unique<StagedSession>(options);
            staged = made.get();
            return std::unique_ptr<TModemSession>(std::move(made));
        };
    }

    void Make() { MakeSession(); }
    // Sends from the test's own thread, which is the GUI thread. The tests read the results on the
    // very next line, so they rely on the handler having run before Send returns.
    void SendFromGui(std::uint32_t message, std::intptr_t w = 0, std::intptr_t l = 0) { session->Send(message, w, l); }

    // Non-owning pointer that stays null until Make runs the factory.
    StagedSession *staged = nullptr;
};

// Builds the bytes of one GSM-7 SMS part with the text "Hi". Reference, total and number fill the
// multi-part fields, and the tests treat parts with the same reference as one message.
std::vector<std::uint8_t> IncomingPart(std::uint16_t reference, std::uint16_t total, std::uint16_t number)
{
    TSMSPart part{};
    part.encoding = kSmsEncodingGsm7;
    SetCallback(part, "48600100200");
    const std::vector<std::uint8_t> text = {'H', 'i'};
    SetData(part, text);
    part.reference = reference;
    part.partTotal = total;
    part.partNumber = number;
    // The bytes from WriteSMSPart are copied into a byte vector, the form that OnNewMessage takes.
    const auto bytes = WriteSMSPart(part);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST_F(SessionRules, SignalMessagesMoveTheBarsAndPortLossResetsThem)
{
    Make();
    // A single sample moves the bars only part of the way, so twenty identical samples are sent to
    // let the bars settle on the reported value 3.
    for (int i = 0; i < 20; ++i)
        SendFromGui(UM_UMTS_SIGNAL, 3);
    EXPECT_EQ(session->UMTSBars(), 3);
    for (int i = 0; i < 20; ++i)
        SendFromGui(UM_CDMA_SIGNAL, 0x100 | 31);  // only the low byte counts
    EXPECT_EQ(session->CDMABars(), 5);
    // Gives the UMTS side a network-kind text, so the port loss below has a text to clear.
    SendFromGui(UM_UMTS_SYSTEM_MODE, 5);

    QSignalSpy lost(session.get(), &TModemSession::umtsPortLost);
    SendFromGui(UM_UMTS_PORT_LOST);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(session->UMTSPort(), TModemSession::PortLost);
    EXPECT_EQ(session->UMTSBars(), 0);
    EXPECT_EQ(session->UMTSNetworkKind(), QString());
    EXPECT_EQ(session->MessageLine(), QStringLiteral("Connection released."));
    EXPECT_FALSE(session->MessagesAvailable());
    for (int i = 0; i < 9; ++i)
        SendFromGui(UM_UMTS_SIGNAL, 3);
    EXPECT_EQ(session->UMTSBars(), 0) << "nine good samples cannot outweigh the reset";
    // Counted from the reset, this tenth sample is the first to lift the bars, and only to 1, not
    // to the reported 3.
    SendFromGui(UM_UMTS_SIGNAL, 3);
    EXPECT_EQ(session->UMTSBars(), 1);

    SendFromGui(UM_CDMA_PORT_LOST);
    EXPECT_EQ(session->CDMAPort(), TModemSession::PortLost);
    EXPECT_EQ(session->CDMABars(), 0);
    // After its port loss the CDMA kind shows "-", while the UMTS kind became an empty string.
    EXPECT_EQ(session->CDMANetworkKind(), QStringLiteral("-"));
}

TEST_F(SessionRules, SystemModeTextsChangeOnlyWithTheirCodeAndTheOperatorTextStandsInForNoService)
{
    Make();
    QSignalSpy umts(session.get(), &TModemSession::umtsChanged);
    // Code 11 shows "HSDPA". The following code 9 leaves the same text, so the umtsChanged count
    // taken before it must not grow.
    SendFromGui(UM_UMTS_SYSTEM_MODE, 11);
    EXPECT_EQ(session->UMTSNetworkKind(), QStringLiteral("HSDPA"));
    const int told = umts.count();
    SendFromGui(UM_UMTS_SYSTEM_MODE, 9);
    EXPECT_EQ(session->UMTSNetworkKind(), QStringLiteral("HSDPA"));
    EXPECT_EQ(umts.count(), told) << "the same text is not told again";

    // For CDMA both wParam and lParam feed the text, as the three pairs below show: 2 and 1 give
    // "No Service", 3 and 0 give "-", 4 and 4 give "EVDO".
    SendFromGui(UM_CDMA_SYSTEM_MODE, 2, 1);
    EXPECT_EQ(session->CDMANetworkKind(), QStringLiteral("No Service"));
    SendFromGui(UM_CDMA_SYSTEM_MODE, 3, 0);
    EXPECT_EQ(session->CDMANetworkKind(), QStringLiteral("-"));
    SendFromGui(UM_CDMA_SYSTEM_MODE, 4, 4);
    EXPECT_EQ(session->CDMANetworkKind(), QStringLiteral("EVDO"));

    // "No Service" of the UMTS side while CDMA shows EV-DO: the operator text.
    staged->umtsState = 3;
    staged->cdmaState = 3;
    const std::string noService = "No Service";
    // The text pointer travels in wParam and must stay valid until Send returns. The string lives
    // to the end of the test, so it does.
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(noService.c_str()), 0);
    EXPECT_EQ(session->MessageLine(), QStringLiteral("ZEL"));
}

TEST_F(SessionRules, PortsThisAccountMayNotOpenAreToldOnTheMessageLineAndOnceInABalloon)
{
    Make();
    QSignalSpy balloons(session.get(), &TModemSession::balloon);
    // From discovery's pass thread, pass after pass.
    auto pass = [&](std::vector<std::string> refused) {
        // PortsNotPermitted is called on a fresh thread that is joined at once. The wait after it
        // lets the GUI thread run whatever the call queued.
        std::thread([&] { session->PortsNotPermitted(refused); }).join();
        QTest::qWait(20);
    };
    pass({"ttyUSB2", "ttyUSB4"});
    // The expected line is built with the same text helpers and names only ttyUSB2, the first
    // refused port, though ttyUSB4 was refused too.
    const QString told = QString::fromStdString(PortAccessText("ttyUSB2", GroupToJoin("/dev/ttyUSB2", "dialout")));
    EXPECT_EQ(session->MessageLine(), told);
    EXPECT_TRUE(session->MessageLine().contains(QStringLiteral("sudo adduser \"$USER\"")));
    // The same refused list again: nothing has changed, so neither the line nor a balloon is told
    // again.
    pass({"ttyUSB2", "ttyUSB4"});
    session->SetUserMessage("Tessaro", {}, 2);  // another text takes the line
    pass({"ttyUSB2", "ttyUSB4"});
    EXPECT_EQ(session->MessageLine(), QStringLiteral("Tessaro")) << "told once while nothing changes";
    // A pass with no refusals clears what was remembered, so the next refusal of ttyUSB2 is put on
    // the line again.
    pass({});
    pass({"ttyUSB2"});
    EXPECT_EQ(session->MessageLine(), told) << "refused again after a pass without refusals";
    // Across every pass, including the one after the clearing pass, only one balloon is raised.
    ASSERT_EQ(balloons.count(), 1);
    EXPECT_TRUE(balloons.first().at(0).toString().contains(QStringLiteral("sudo adduser")));
}

TEST_F(SessionRules, SetUserMessageMessageChecksItsParameters)
{
    Make();
    // With UMTS state 3 and the CDMA side at its default, a text with lParam 0 reaches the line.
    staged->umtsState = 3;
    const std::string text = "Tessaro";
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(text.c_str()), 0);
    EXPECT_EQ(session->MessageLine(), QStringLiteral("Tessaro"));

    const std::string other = "Other";
    // A null pointer, and then a side value of 5, are both ignored and leave the line unchanged.
    SendFromGui(UM_SET_USER_MESSAGE, 0, 0);
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(other.c_str()), 5);
    EXPECT_EQ(session->MessageLine(), QStringLiteral("Tessaro"));
    // A CDMA text while the UMTS side runs is filtered out.
    staged->cdmaState = 3;
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(other.c_str()), 1);
    EXPECT_EQ(session->MessageLine(), QStringLiteral("Tessaro"));
}

TEST_F(SessionRules, ASendFromAWorkerWaitsForTheGuiHandler)
{
    Make();
    std::atomic<bool> returned{false};
    QString seenWhenReturned;
    std::thread worker([&] {
        session->Send(UM_UMTS_SYSTEM_MODE, 5, 0);
        // The handler has run on the GUI thread before the send returned.
        seenWhenReturned = session->UMTSNetworkKind();
        session->SetUserMessage("from the worker", {}, 0);
        returned = true;
    });
    // WaitPumping keeps the GUI event loop running until the worker finishes. Joining first would
    // leave the handler unserved and the worker stuck inside Send.
    session->WaitPumping([&] { return returned.load(); });
    worker.join();
    // Mode 5 gives "UMTS". The worker saw it, which proves that Send waited for the handler.
    EXPECT_EQ(seenWhenReturned, QStringLiteral("UMTS"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->MessageLine() == QStringLiteral("from the worker"); }, 2000))
        << "the message line is set by a queued call";
}

TEST_F(SessionRules, SelectModeRadioChoosesTheKindAndMakesBothChoosable)
{
    Make();
    QSignalSpy kind(session.get(), &TModemSession::kindChanged);
    // wParam 1 selects CDMA. Both selection getters follow, and the choice of kind becomes
    // available.
    SendFromGui(UM_SELECT_MODE_RADIO, 1);
    EXPECT_TRUE(session->CDMASelectedNow());
    EXPECT_TRUE(session->CDMASelected());
    EXPECT_TRUE(session->KindChoiceAvailable());
    EXPECT_EQ(kind.count(), 1);
    // Any other value, here 7, selects the other kind and emits kindChanged a second time.
    SendFromGui(UM_SELECT_MODE_RADIO, 7);
    EXPECT_FALSE(session->CDMASelectedNow());
    EXPECT_EQ(kind.count(), 2);
}

TEST_F(SessionRules, BatteryPicturesAndTheWarningCycle)
{
    Make();
    for (int i = 0; i < 10; ++i)
        session->ShowBatteryState(7, kPowerBattery);  // 7 counts as 0
    // After ten reports of the same level, both the picture and the level settle on it.
    EXPECT_EQ(session->BatteryPicture(), 0);
    EXPECT_EQ(session->BatteryLevel(), 0);
    // The warning blinks the picture.
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->BatteryPicture() == -1; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->BatteryPicture() == 0; }, 3000));

    // External power hides the picture, shown as -1, whatever the level reported.
    session->ShowBatteryState(4, kPowerExternal);
    EXPECT_TRUE(session->ExternalPower());
    EXPECT_EQ(session->BatteryPicture(), -1);

    // Ten battery reports at level 3 show that picture again and clear the external-power flag.
    for (int i = 0; i < 10; ++i)
        session->ShowBatteryState(3, kPowerBattery);
    EXPECT_EQ(session->BatteryPicture(), 3);
    EXPECT_FALSE(session->ExternalPower());
}

TEST_F(SessionRules, BatteryPicturesStayHiddenAfterPortLossOrMissingSimInEitherBlinkPhase)
{
    Make();
    // Both events are tried in both blink phases, one after another on the same session.
    for (std::uint32_t message : {UM_SIM_MISSING, UM_UMTS_PORT_LOST}) {
        for (bool pictureShownAtTheEvent : {true, false}) {
            SCOPED_TRACE(std::to_string(message) + (pictureShownAtTheEvent ? " shown" : " blinked off"));
            // An empty battery: the warning blinks the picture.
            for (int i = 0; i < 10; ++i)
                session->ShowBatteryState(0, kPowerBattery);
            // Waits for the wanted phase: the picture shown (>= 0) or blinked off (-1).
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (session->BatteryPicture() >= 0) == pictureShownAtTheEvent; }, 3000));

            // The event hides the picture at once, in either phase.
            SendFromGui(message);
            EXPECT_EQ(session->BatteryPicture(), -1);
            // Several blink periods later still nothing.
            QElapsedTimer clock;
            clock.start();
            bool shown = false;
            // Polls every 20 ms for 1.2 s, which spans several blink periods. The loop stops early
            // at the first picture shown.
            while (clock.elapsed() < 1200 && !shown) {
                QTest::qWait(20);
                shown = session->BatteryPicture() >= 0;
            }
            EXPECT_FALSE(shown);

            // The next battery report shows the picture again.
            session->ShowBatteryState(3, kPowerBattery);
            // One report is enough to bring the picture back.
            EXPECT_GE(session->BatteryPicture(), 0);
        }
    }
}

TEST_F(SessionRules, AnEmptyBatteryWarnsTenTimesThenEndsTheCall)
{
    // A 20 ms repeat lets all eleven ticks finish well within the wait below.
    timing.lowBatteryRepeat = std::chrono::milliseconds(20);
    Make();
    // This data state on the CDMA side is the call that the eleventh tick ends.
    staged->cdmaState = csData;  // a CDMA call is up
    QSignalSpy balloons(session.get(), &TModemSession::balloon);
    QSignalSpy sounds(session.get(), &TModemSession::soundWanted);
    QSignalSpy line(session.get(), &TModemSession::messageLineChanged);
    for (int i = 0; i < 10; ++i)
        session->ShowBatteryState(0, kPowerBattery);
    // Ten adaptor warnings plus the empty-battery notice, each with its own sound, make eleven
    // sounds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sounds.count() == 11; }, 10000)) << sounds.count();
    const QString adaptor = QString::fromStdString(LangText(LangKey::IDI_CONNECT_ADAPTOR));
    const QString empty = QString::fromStdString(LangText(LangKey::IDI_BATTERY_EMPTY));
    ASSERT_EQ(balloons.count(), 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(balloons.at(i).at(0).toString(), adaptor) << "warning " << i + 1;
    EXPECT_EQ(balloons.at(10).at(0).toString(), empty);
    // The eleventh tick ended the call: without a connection the hang-up
    // finishes at once and names the profile on the message line.
    EXPECT_EQ(session->MessageLine(), QString::fromStdString(LangText(LangKey::IDI_DEFAULT_USER_PROFILE_NAME)));
    // 100 ms is five more repeat periods. No sound in that time shows the warning cycle stopped
    // when the call ended.
    QTest::qWait(100);
    EXPECT_EQ(sounds.count(), 11) << "no further warning";
}

TEST_F(SessionRules, StatusPollMakesAvailableWhatTheControllerStatesAllow)
{
    // The dial-up service is replaced before Make, so the session built here uses it.
    dialupService = [] { return std::make_unique<SilentDialup>(); };
    Make();
    // Start begins the status poll, which reads the staged controller states on each tick.
    session->Start();
    // UMTS state 2 with CDMA state 0 permits neither settings, nor connect, nor the automatic
    // choice.
    staged->umtsState = 2;
    staged->cdmaState = 0;
    EXPECT_TRUE(QTest::qWaitFor([this] { return !session->SettingsAvailable(); }, 2000));
    EXPECT_FALSE(session->ConnectAvailable());
    EXPECT_FALSE(session->AutomaticChoiceAvailable());

    // At UMTS state 3 the poll opens connect, settings, the phonebook and the automatic choice,
    // but it offers no hang-up because no call is up.
    staged->umtsState = 3;
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->ConnectAvailable(); }, 2000));
    EXPECT_TRUE(session->SettingsAvailable());
    EXPECT_TRUE(session->PhonebookAvailable());
    EXPECT_TRUE(session->AutomaticChoiceAvailable());
    EXPECT_FALSE(session->HangUpOffered());

    // A dial under way locks Settings and Connect, whatever the radios do
    // meanwhile: here its radio loses the port.
    ASSERT_EQ(session->Connect(), TModemSession::ConnectOutcome::Started);
    staged->umtsState = 1;
    // 700 ms leaves room for at least one poll tick, so the checks below see the poll's view of
    // state 1.
    QTest::qWait(700);  // a poll tick or more
    EXPECT_FALSE(session->SettingsAvailable());
    // Messages stay available while the dial is under way.
    EXPECT_TRUE(session->MessagesAvailable());
    EXPECT_FALSE(session->ConnectAvailable());
}

TEST_F(SessionRules, ConnectInAutomaticModeChoosesTheKindOrDoesNothing)
{
    Make();
    // Automatic mode takes away the manual choice of kind.
    session->SetAutomaticMode(true);
    EXPECT_FALSE(session->KindChoiceAvailable());
    // No service on either side. Connect returns NoService, selects nothing and does not ask the
    // data call to connect.
    staged->situation = TNetworkSituation{0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(session->Connect(), TModemSession::ConnectOutcome::NoService);
    EXPECT_FALSE(session->CDMASelectedNow());
    EXPECT_FALSE(session->DataCallConnectRequested()) << "no service anywhere: nothing happens";

    staged->situation = TNetworkSituation{5, 0, 4, 4, 3, 2, 0};  // UMTS without bars, EV-DO with three
    EXPECT_NE(session->Connect(), TModemSession::ConnectOutcome::NoService) << "the data call was asked to connect";
    EXPECT_TRUE(session->CDMASelectedNow());
}

TEST_F(SessionRules, SwitchOfferStayMakesNoFurtherOfferAndSwitchingReconnects)
{
    // A 50 ms check period lets the re-armed check fire by itself within the two-second wait.
    timing.switchCheck = std::chrono::milliseconds(50);
    Make();
    staged->umtsState = 4;  // WCDMA call on GPRS, CDMA idle on 1x with service
    staged->cdmaState = 3;
    staged->situation = TNetworkSituation{3, 2, 2, 0, 3, 2, 200};
    std::vector<int> offers;
    bool answer = false;
    // Each offer is answered at once from inside the signal, with whatever value answer holds at
    // that moment.
    QObject::connect(session.get(), &TModemSession::switchOffered, [&](int direction) {
        offers.push_back(direction);
        session->AnswerSwitch(answer);
    });

    // This situation gives an offer with direction 1. An answer of false means Stay, so CDMA is
    // not selected.
    session->CheckForBetterNetwork();
    EXPECT_EQ(offers, std::vector<int>{1});
    EXPECT_FALSE(session->SwitchCheckArmed()) << "after Stay the check is not armed again";
    EXPECT_FALSE(session->CDMASelectedNow());

    // A situation without a better network arms the check again.
    staged->situation = TNetworkSituation{5, 2, 2, 0, 3, 2, 200};
    session->CheckForBetterNetwork();
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_TRUE(session->SwitchCheckArmed());

    // "Switching": the call is released and CDMA dialled after the hang-up.
    staged->situation = TNetworkSituation{3, 2, 2, 0, 3, 2, 200};
    // Back to the offering situation, now answered with Switch. The armed timer makes the offer
    // without a direct call.
    answer = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return offers.size() == 2; }, 2000)) << "the armed check offers again";
    // Switching selects CDMA and queues a dial that runs after the hang-up.
    EXPECT_TRUE(session->CDMASelectedNow());
    EXPECT_TRUE(session->DialAfterHangUpPending());
}

TEST_F(SessionRules, AMultiPartMessageAlertsOnlyOnceAllPartsAreStored)
{
    Make();
    // Opens the message store that the parts are saved into, and checks that it connected.
    session->OpenStore();
    ASSERT_TRUE(session->Store() && session->Store()->IsConnected());
    QSignalSpy arrived(session.get(), &TModemSession::newMessageArrived);

    // From the worker thread, as the controller calls it.
    auto deliver = [&](std::vector<std::uint8_t> part, int remaining, bool stored) {
        // OnNewMessage returns whether the part was stored; the expectation runs on the worker
        // thread.
        std::thread worker([&] { EXPECT_EQ(session->OnNewMessage(part, remaining), stored); });
        worker.join();
        QTest::qWait(30);  // the alert is posted to the GUI thread
    };
    // The first of two parts under reference 7 is stored and counts as unread, but raises no alert
    // yet.
    deliver(IncomingPart(7, 2, 1), 1, true);
    EXPECT_FALSE(session->NewMessageAlert());
    EXPECT_EQ(arrived.count(), 0);
    EXPECT_GT(session->Store()->GetUnreadSMSCount(), 0) << "the part is stored before the message is complete";

    // The second part completes reference 7, so the alert is set and newMessageArrived is emitted
    // once.
    deliver(IncomingPart(7, 2, 2), 1, true);
    EXPECT_TRUE(session->NewMessageAlert());
    EXPECT_EQ(arrived.count(), 1);

    // Nothing left to deliver: nothing happens; a single-part message alerts at once.
    session->ClearNewMessageAlert();
    deliver(IncomingPart(0, 0, 1), 0, false);
    EXPECT_EQ(arrived.count(), 1);
    // Total 1 with one message remaining: the part is a whole message on its own, so it alerts at
    // once.
    deliver(IncomingPart(0, 1, 1), 1, true);
    EXPECT_EQ(arrived.count(), 2);
    EXPECT_TRUE(session->NewMessageAlert());
}

TEST_F(SessionRules, AutomaticModeIsRestoredOnlyOnceTheUMTSPortIsOpen)
{
    Make();
    // On the first run with manual mode off, automatic mode is still off until the port opens.
    session->Config().Initialization = true;
    session->Config().ManualMode = false;
    EXPECT_FALSE(session->AutomaticMode());

    session->EnableTimer2();  // the UMTS controller opened its port
    // Automatic mode is set from a timer that EnableTimer2 starts, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->AutomaticMode(); }, 3000));
    EXPECT_FALSE(session->FirstRunCheckPending());
    // Once automatic mode is restored, the choice of kind is closed and the UMTS port counts as
    // present.
    EXPECT_FALSE(session->KindChoiceAvailable());
    EXPECT_FALSE(session->ManualMode());
    EXPECT_EQ(session->UMTSPort(), TModemSession::PortPresent);
}
