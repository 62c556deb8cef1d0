// The modem session alone, over the demo modem through the real libHELM.so:
// no window, no display, Qt Core only. It comes up and reports both radios
// through its properties, dials and hangs up the demo's call, and takes a
// PIN through its answer call.

#include "SessionFixture.h"

#include "ControllerStates.h"
#include "DialupService.h"
#include "UMTSOperations.h"
#include "VendorModem.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <string>
#include <vector>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// Reads the process's own memory map and reports whether any mapped path contains library. It also
// returns false when the map cannot be opened.
bool ProcessMapsMention(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

TEST_F(SessionTest, RunsWithoutADisplayOrWidgets)
{
    // None of the display variables may be set, so no platform plugin can be chosen from the
    // environment.
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
    // The application object must be a plain QCoreApplication and not a GUI subclass.
    EXPECT_STREQ(QCoreApplication::instance()->metaObject()->className(), "QCoreApplication");
    // Neither the widget library nor the GUI library may be mapped into the process at all.
    EXPECT_FALSE(ProcessMapsMention("libQt6Widgets"));
    EXPECT_FALSE(ProcessMapsMention("libQt6Gui"));
}

TEST_F(SessionTest, ComesUpOverTheDemoModemAndReportsBothRadiosThroughItsProperties)
{
    PrepareData();
    StartModem();
    MakeSession();
    // Before Start the session reports Starting. Start switches it to Running before it returns.
    EXPECT_EQ(session->RunningState(), TModemSession::Starting);
    QSignalSpy umts(session.get(), &TModemSession::umtsChanged);
    QSignalSpy line(session.get(), &TModemSession::messageLineChanged);
    session->Start();
    EXPECT_EQ(session->RunningState(), TModemSession::Running);
    // States() is printed if the radios are not in service within 60 s.
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    EXPECT_GT(umts.count(), 0);
    EXPECT_GT(line.count(), 0);

    // What the poll and the controllers' reports made of it.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return session->UMTSControllerState() == csIdle && session->CDMAControllerState() == csIdle; }, 5000));
    // Reading by property name must give the same values the getters give.
    EXPECT_EQ(session->property("umtsNetworkKind").toString(), QStringLiteral("HSDPA"));
    EXPECT_EQ(session->property("cdmaNetworkKind").toString(), QStringLiteral("EVDO"));
    EXPECT_EQ(session->UMTSService(), 2) << "full service";
    EXPECT_NE(session->CDMAService(), 0);
    EXPECT_EQ(session->UMTSPort(), TModemSession::PortPresent);
    EXPECT_EQ(session->CDMAPort(), TModemSession::PortPresent);
    EXPECT_EQ(session->UMTSPinState(), TModemSession::PinReady);
    EXPECT_EQ(session->MessageLine(), QStringLiteral("Tessaro"));
    EXPECT_FALSE(session->UMTSOperator().isEmpty());
    // The demo's power report leads to one of two outcomes: a battery picture or the
    // external-power flag.
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->BatteryPicture() >= 0 || session->ExternalPower(); }, 10000));
    // The poll made available what an idle modem allows.
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->ConnectAvailable(); }, 5000));
    EXPECT_TRUE(session->SettingsAvailable());
    EXPECT_TRUE(session->AutomaticChoiceAvailable());
    EXPECT_FALSE(session->HangUpOffered());
    EXPECT_EQ(session->Call(), TModemSession::CallIdle);

    // The typed operations go through the session's controller, and their
    // results come back on this thread naming their request: the SIM
    // phonebook read the session started, then a call of the test's own.
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->PhonebookAvailable(); }, 20000));
    // The spy watches the operations object, because that object emits the result, not the
    // session.
    QSignalSpy pinState(&session->Operations(), &TUMTSOperations::pinStateRead);
    const TRequestId asked = session->Operations().ReadPINState();
    // kNoRequest would mean the request was never queued.
    ASSERT_NE(asked, kNoRequest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pinState.count() > 0; }, 10000));
    // The first argument carries the request id, so it must match the id that ReadPINState
    // returned.
    EXPECT_EQ(pinState.first().at(0).value<TRequestId>(), asked);
    EXPECT_EQ(pinState.first().at(1).value<TPINState>(), TPINState::CheckOff) << "the demo card asks for no PIN";

    QSignalSpy running(session.get(), &TModemSession::runStateChanged);
    // Shutdown moves to Closing at once, emits runStateChanged exactly once and has removed the
    // controllers before it returns.
    session->Shutdown();
    EXPECT_EQ(session->RunningState(), TModemSession::Closing);
    EXPECT_EQ(running.count(), 1);
    EXPECT_FALSE(session->ControllersExist());
    ShutdownAndCheckThreads();
}

TEST_F(SessionTest, DialsAndHangsUpTheDemoCallThroughItsCallStates)
{
    // The demo dial-up service is set before StartSession, so the session's dials reach the demo.
    dialupService = [] { return CreateDemoDialupService(); };
    StartSession();
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->ConnectAvailable(); }, 10000));

    std::vector<TModemSession::CallState> states;
    std::vector<int> steps;
    // Records each distinct call state once and in order, plus the progress step of every report
    // made while dialing.
    QObject::connect(session.get(), &TModemSession::callChanged, [&] {
        if (states.empty() || states.back() != session->Call())
            states.push_back(session->Call());
        if (session->Call() == TModemSession::CallDialing)
            steps.push_back(session->CallStep());
    });
    QSignalSpy events(session.get(), &TModemSession::callEvent);

    session->Connect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->Call() == TModemSession::CallUp; }, 20000))
        << session->MessageLine().toStdString();
    EXPECT_TRUE(session->HangUpOffered());
    EXPECT_TRUE(session->DisconnectAvailable());
    EXPECT_EQ(session->MessageLine(), QStringLiteral("Connected."));
    // The figures come as numbers, the totals after a traffic refresh.
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->CallDurationMs() > 0; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            // The totals change only on a refresh, so a refresh is posted on every check until the
            // counts turn positive.
            session->Post(UM_TRAFFIC_REFRESH, 0, 0);
            return session->BytesReceived() > 0 && session->ReceiveRate() > 0;
        },
        10000));
    EXPECT_GE(session->MaxReceiveRate(), session->ReceiveRate());
    EXPECT_NE(session->TrafficText(0), QStringLiteral("-"));

    // Disconnect sets CallHangingUp at once; Idle follows later.
    session->Disconnect();
    EXPECT_EQ(session->Call(), TModemSession::CallHangingUp);
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->Call() == TModemSession::CallIdle; }, 10000));
    EXPECT_FALSE(session->HangUpOffered());
    // Going back to idle zeroes the duration and resets the traffic text to "-".
    EXPECT_EQ(session->CallDurationMs(), 0);
    EXPECT_EQ(session->TrafficText(0), QStringLiteral("-"));

    const std::vector<TModemSession::CallState> expected = {TModemSession::CallDialing, TModemSession::CallUp,
                                                            TModemSession::CallHangingUp, TModemSession::CallIdle};
    EXPECT_EQ(states, expected);
    ASSERT_FALSE(steps.empty());
    EXPECT_GT(steps.back(), 0) << "the dial's progress steps are told";
    // Up, samples, Down for the usage accounting and the graph.
    ASSERT_GE(events.count(), 2);
    EXPECT_EQ(events.first().at(0).value<TCallEvent>().kind, TCallEvent::Kind::Up);
    EXPECT_EQ(events.last().at(0).value<TCallEvent>().kind, TCallEvent::Kind::Down);
    // The Down event records that the user asked for the hang-up.
    EXPECT_TRUE(events.last().at(0).value<TCallEvent>().userAsked);
    ShutdownAndCheckThreads();
}

TEST_F(SessionTest, APINPromptIsAnsweredThroughTheAnswerCall)
{
    modemsim::DemoOptions pinDemo;
    pinDemo.simAsksForPin = true;
    PrepareData();
    StartModem(pinDemo);
    MakeSession();
    std::vector<int> prompts;
    // At the prompt the session state is checked and the demo PIN is given. A second answer then
    // follows, and it must be ignored.
    QObject::connect(session.get(), &TModemSession::pinRequested, [&](int side, int tries, bool) {
        prompts.push_back(side);
        EXPECT_EQ(session->UMTSPinState(), TModemSession::PinWanted);
        EXPECT_EQ(session->UMTSPinTries(), tries);
        EXPECT_TRUE(session->PINPromptOpen());
        session->AnswerPIN(side, modemsim::DemoModem::kDemoPin);
        session->AnswerPIN(side, "0000");  // one answer per prompt
    });
    session->Start();
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    // Exactly one prompt arrived, on the UMTS side, so the extra answer caused no second prompt.
    EXPECT_EQ(prompts, std::vector<int>{TModemSession::kUMTSSide});
    EXPECT_TRUE(demo->wcdma().state().card.pinGiven);
    EXPECT_EQ(session->UMTSPinState(), TModemSession::PinReady);
    EXPECT_FALSE(session->PINPromptOpen());
    // An answer without an open prompt goes nowhere.
    session->AnswerPIN(TModemSession::kUMTSSide, "9999");
    ShutdownAndCheckThreads();
}

TEST_F(SessionTest, APINPromptNobodyAnswersIsDeclinedAndTheControllerAsksAgain)
{
    modemsim::DemoOptions pinDemo;
    pinDemo.simAsksForPin = true;
    PrepareData();
    StartModem(pinDemo);
    MakeSession();
    int prompts = 0;
    bool pinGivenAtSecondPrompt = true;
    // Prompts left unanswered are declined by the session, and the controller then prompts again.
    QObject::connect(session.get(), &TModemSession::pinRequested, [&](int side, int, bool) {
        // The first prompt goes unanswered, as with nobody at the screen.
        if (++prompts < 2)
            return;
        // Recorded before answering: at the second prompt the card must not hold the PIN yet.
        pinGivenAtSecondPrompt = demo->wcdma().state().card.pinGiven;
        session->AnswerPIN(side, modemsim::DemoModem::kDemoPin);
    });
    session->Start();
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    // Exactly two prompts were made: the declined one and the one that was answered.
    EXPECT_EQ(prompts, 2);
    EXPECT_FALSE(pinGivenAtSecondPrompt);
    EXPECT_TRUE(demo->wcdma().state().card.pinGiven);
    ShutdownAndCheckThreads();
}
