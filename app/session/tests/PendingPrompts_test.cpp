// Prompts that wait for their answer, as the program without a window asks
// them: the demo PIN SIM through the real libHELM.so. The worker that asked is
// held by nothing but the answer, its stop or the port's loss; the prompt is
// state that an answer call ends.

#include "SessionFixture.h"

#include "ControllerStates.h"
#include "FirstRunSetup.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <string>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// Runs the session over the demo modem with prompts kept as state that waits for an answer. It
// counts pinRequested emissions to show that no dialog signal fires in this mode.
class PendingPrompts : public SessionTest {
protected:
    // The order matters. The demo card is told to ask for a PIN before the modem starts, and
    // prompts are switched to awaiting answers, and the counter is connected, before Start. This
    // way the first card check already runs in this mode, and an early signal would still be
    // counted.
    void StartWithPinSim()
    {
        modemsim::DemoOptions pinDemo;
        pinDemo.simAsksForPin = true;
        PrepareData();
        StartModem(pinDemo);
        MakeSession();
        session->SetPromptsAwaitAnswers(true);
        QObject::connect(session.get(), &TModemSession::pinRequested, [this] { ++promptSignals; });
        session->Start();
    }

    // The UMTS PIN is asked, with `tries` left (any when negative).
    bool PinAsked(int tries, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(
            [&] {
                // Both conditions must hold at the same moment: the UMTS PIN prompt is open and
                // the tries match. A zero timeout is used to check the current state without
                // waiting for it.
                return session->PromptOpen(TModemSession::PromptPin, TModemSession::kUMTSSide) &&
                       (tries < 0 || session->UMTSPinTries() == tries);
            },
            timeoutMs);
    }

    std::string Prompt() const
    {
        const TModemSession::TPrompt prompt = session->PromptNow();
        // Failure text only: the prompt's kind, side and tries, followed by the controller states.
        return "prompt " + std::to_string(prompt.kind) + " side " + std::to_string(prompt.side) + " tries " +
               std::to_string(prompt.tries) + "; " + States();
    }

    int promptSignals = 0;
};

}  // namespace

// The demo card starts with 3 PIN tries.
TEST_F(PendingPrompts, AWrongPinBringsTheTriesDownAndTheRightOneMakesTheCardReady)
{
    StartWithPinSim();
    ASSERT_TRUE(PinAsked(3)) << Prompt();
    EXPECT_EQ(session->PromptNow().kind, TModemSession::PromptPin);
    EXPECT_EQ(session->PromptNow().tries, 3);
    EXPECT_EQ(session->UMTSPinState(), TModemSession::PinWanted);
    EXPECT_TRUE(session->PINPromptOpen());

    // Nobody answers: the prompt stays open; nothing declines it and asks again.
    QSignalSpy changes(session.get(), &TModemSession::promptChanged);
    // During 2.5 s without an answer, promptChanged must not fire. This shows that no timeout
    // withdraws the prompt or asks it again.
    QTest::qWait(2500);
    EXPECT_EQ(changes.count(), 0) << Prompt();
    EXPECT_TRUE(PinAsked(3, 0));

    // The answer closes the prompt synchronously. The card then rejects this PIN and the prompt
    // reopens with 2 tries, which the next lines check.
    session->AnswerPIN(TModemSession::kUMTSSide, "0000");
    EXPECT_FALSE(session->PromptOpen(TModemSession::PromptPin, TModemSession::kUMTSSide))
        << "an answer closes the prompt at once";
    ASSERT_TRUE(PinAsked(2)) << "the card counted the wrong PIN; " << Prompt();
    EXPECT_EQ(session->UMTSPinTries(), 2);
    EXPECT_FALSE(demo->wcdma().state().card.pinGiven);

    session->AnswerPIN(TModemSession::kUMTSSide, modemsim::DemoModem::kDemoPin);
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    EXPECT_TRUE(demo->wcdma().state().card.pinGiven);
    EXPECT_EQ(session->UMTSPinState(), TModemSession::PinReady);
    EXPECT_FALSE(session->PINPromptOpen());
    // The counter connected in StartWithPinSim must stay at 0 through both prompts.
    EXPECT_EQ(promptSignals, 0) << "no dialog's signal without a window";
    // An answer without an open prompt goes nowhere.
    session->AnswerPIN(TModemSession::kUMTSSide, "9999");
    ShutdownAndCheckThreads();
}

TEST_F(PendingPrompts, ABlockedPinAsksForThePukAndTheUnblockMakesTheCardReady)
{
    modemsim::DemoOptions pinDemo;
    pinDemo.simAsksForPin = true;
    PrepareData();
    // The card is given a single try before the session starts, so one wrong PIN blocks it and a
    // PUK is asked for.
    StartModem(pinDemo, [](modemsim::DemoModem &modem) {
        modem.wcdma().update([](modemsim::VendorState &state) { state.card.pinTries = 1; });
    });
    MakeSession();
    session->SetPromptsAwaitAnswers(true);
    session->Start();
    ASSERT_TRUE(PinAsked(1)) << Prompt();

    session->AnswerPIN(TModemSession::kUMTSSide, "0000");
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return session->PromptOpen(TModemSession::PromptPuk, TModemSession::kUMTSSide); }, 30000))
        << Prompt();
    EXPECT_EQ(session->UMTSPinState(), TModemSession::PukWanted);
    // While the PUK is wanted, the session reports 10 tries.
    EXPECT_EQ(session->UMTSPinTries(), 10);
    EXPECT_FALSE(session->SettingsAvailable()) << "nothing else is offered while the PUK is asked";

    // The PUK answer also sets the new PIN, and the card's stored PIN is then checked to be that
    // one.
    session->AnswerPUK(TModemSession::kUMTSSide, "12345678", "4321");
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    EXPECT_EQ(demo->wcdma().state().card.pin, "4321");
    EXPECT_EQ(session->UMTSPinState(), TModemSession::PinReady);
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->SettingsAvailable(); }, 10000))
        << "the status poll runs again once the PUK prompt closed";
    ShutdownAndCheckThreads();
}

TEST_F(PendingPrompts, PortLossWithdrawsThePromptAndShutdownEndsTheWaitAtOnce)
{
    StartWithPinSim();
    ASSERT_TRUE(PinAsked(3)) << Prompt();

    // Losing the diagnostic port must withdraw the open prompt within 5 s and mark the port as
    // lost.
    demo->emulator().losePort(modemsim::DemoModem::kWcdmaDiagPort);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return !session->PromptOpen(TModemSession::PromptPin, TModemSession::kUMTSSide); }, 5000))
        << Prompt();
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->UMTSPort() == TModemSession::PortLost; }, 5000));

    // The worker recovered: back on the port, the card is checked and asks again.
    demo->emulator().restorePort(modemsim::DemoModem::kWcdmaDiagPort);
    // Any number of tries is accepted here, since the count after recovery is whatever the card
    // reports.
    ASSERT_TRUE(PinAsked(-1, 60000)) << Prompt();

    // With the worker waiting for the answer, the program still ends at once.
    QElapsedTimer clock;
    // The worker is blocked waiting for a PIN answer, yet shutdown must finish within 5 s.
    clock.start();
    ShutdownAndCheckThreads();
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(PendingPrompts, TheFirstRunTakesAnAccessPointNameOrKeepsTheDefault)
{
    PrepareData();
    StartModem();
    MakeSession();
    session->SetPromptsAwaitAnswers(true);
    QSignalSpy wizardSignal(session.get(), &TModemSession::accessPointRequested);
    session->Start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->PromptKindNow() == TModemSession::PromptFirstRun; }, 60000))
        << States();
    EXPECT_FALSE(session->Config().Initialization);

    // A name containing a blank is refused, as the table test below also shows, and the prompt
    // stays open.
    EXPECT_FALSE(session->AnswerFirstRun("web example"));
    EXPECT_EQ(session->PromptKindNow(), TModemSession::PromptFirstRun) << "a refused name leaves the prompt open";
    EXPECT_TRUE(session->AnswerFirstRun("web.example-1"));
    EXPECT_EQ(session->PromptKindNow(), TModemSession::PromptNone);
    EXPECT_EQ(session->Config().UMTS.APN, "web.example-1");
    EXPECT_TRUE(session->Config().Initialization) << "the answer was saved";
    EXPECT_TRUE(session->AutomaticMode()) << "the first run goes on as after the wizard";
    EXPECT_EQ(wizardSignal.count(), 0);
    // Once the prompt is closed, a second answer changes nothing.
    session->AnswerFirstRun("other");
    EXPECT_EQ(session->Config().UMTS.APN, "web.example-1") << "no second answer";
    ShutdownAndCheckThreads();
}

TEST(AccessPointName, OnlyLabelsOfLettersDigitsAndHyphensUpToOneHundredCharacters)
{
    // The boundary cases: 100 characters pass and 101 fail. Empty names, leading, trailing or
    // doubled dots, and any underscore, blank, line break or non-ASCII letter are refused.
    const struct {
        std::string apn;
        bool valid;
    } cases[] = {
        {"internet", true},
        {"web.example-1.mnc001.mcc260.gprs", true},
        {std::string(100, 'a'), true},
        {std::string(101, 'a'), false},
        {"", false},
        {"web example", false},
        {".internet", false},
        {"internet.", false},
        {"a..b", false},
        {"inter_net", false},
        {"internet\n", false},
        {"intérnet", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsAccessPointName(c.apn), c.valid) << '"' << c.apn << '"';
}

TEST_F(SessionTest, ASwitchOfferWaitsForItsAnswerWithoutItsSignal)
{
    PrepareData();
    NoModem();
    StagedSession *staged = nullptr;
    // The factory swaps in a StagedSession and keeps a raw pointer to it, so the test can set the
    // controller states and the network situation directly without a modem.
    makeSession = [&staged](TSessionOptions options) {
        auto made = std::make_unique<StagedSession>(options);
        staged = made.get();
        return std::unique_ptr<TModemSession>(std::move(made));
    };
    timing.switchCheck = std::chrono::milliseconds(50);
    MakeSession();
    session->SetPromptsAwaitAnswers(true);
    staged->umtsState = 4;  // WCDMA call on GPRS, CDMA idle on 1x with service
    staged->cdmaState = 3;
    // In field order: UMTS mode 3 with 2 bars, CDMA mode 2 with sub-mode 0 and 3 bars, UMTS
    // service 2 (full service), and a CDMA service byte of 200.
    staged->situation = TNetworkSituation{3, 2, 2, 0, 3, 2, 200};
    QSignalSpy offers(session.get(), &TModemSession::switchOffered);

    session->CheckForBetterNetwork();
    EXPECT_EQ(session->PromptKindNow(), TModemSession::PromptSwitch);
    // The offer's direction is checked as 1; accepting this offer selects CDMA, as the asserts
    // after AnswerSwitch show.
    EXPECT_EQ(session->PromptNow().direction, 1);
    QTest::qWait(300);  // the armed check sees the offer open and makes no second one
    EXPECT_EQ(offers.count(), 0);
    EXPECT_FALSE(session->CDMASelectedNow());

    // Accepting closes the prompt, selects CDMA and leaves a dial pending for after the hang-up.
    session->AnswerSwitch(true);
    EXPECT_EQ(session->PromptKindNow(), TModemSession::PromptNone);
    EXPECT_TRUE(session->CDMASelectedNow());
    EXPECT_TRUE(session->DialAfterHangUpPending());
}
