// Card checks, PIN prompts and the queued PIN operations over the real
// library and the emulated ports.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"
#include "uCardOps.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

TEST(StatusWords, Classes)
{
    using C = TStatusWordClass;
    const struct {
        std::uint8_t sw1, sw2;
        C expected;
    } rows[] = {
        {0x90, 0x00, C::Success},      {0x90, 0x17, C::Success},      {0x63, 0xC2, C::WrongCode},
        {0x98, 0x04, C::WrongCode},    {0x00, 0x00, C::WrongCode},    {0x66, 0x00, C::WrongCode},
        {0x6C, 0x00, C::WrongCode},    {0xA0, 0x00, C::WrongCode},    {0x98, 0x40, C::Blocked},
        {0x62, 0x00, C::Unrecognised}, {0x69, 0x82, C::Unrecognised}, {0x98, 0x08, C::Unrecognised},
        {0x6F, 0x00, C::Unrecognised}, {0x9F, 0x10, C::Unrecognised}, {0x94, 0x00, C::Unrecognised},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ClassifyStatusWords(row.sw1, row.sw2), row.expected) << std::hex << int(row.sw1) << " " << int(row.sw2);
}

// The 20-character PIN is longer than the short-string buffer, so it lives on the heap; the checks
// need the wipe to empty the string while keeping that same buffer, and to leave zeros in every
// byte up to the old capacity, not just the old length.
TEST(Secrets, WipeLeavesNothingInTheBuffer)
{
    std::string pin = "12345678901234567890";  // past the short-string buffer
    const char *buffer = pin.data();
    const std::size_t capacity = pin.capacity();
    WipeSecret(pin);
    EXPECT_TRUE(pin.empty());
    EXPECT_EQ(pin.data(), buffer);
    EXPECT_EQ(std::string(buffer, capacity), std::string(capacity, '\0'));

    std::string source = "4321";
    const TSecretText secret(std::move(source));
    EXPECT_EQ(secret.text(), "4321");
    source.resize(4);
    EXPECT_EQ(source, std::string(4, '\0'));  // what the move left behind is gone too
}

// Tests of the card checks that run at worker start-up. The helpers here bring up one controller
// and stand in for the PIN and PUK dialogs.
class CardChecks : public ControllerTest {
protected:
    // Answers the PIN and PUK prompts of both sides as the dialogs would; an
    // empty PIN is a cancelled dialog.
    void answerPrompts(std::string pin, std::string puk = {}, std::string newPin = {})
    {
        // Runs on the test thread when a worker's prompt Send is served. A wParam of 1 routes the
        // answer to the CDMA controller and any other value to the UMTS one. The answers are
        // captured by value so the handler outlives this call.
        window.onSend = [this, pin, puk, newPin](const RecordedMessage &m) -> std::intptr_t {
            if (m.message == UM_PIN_REQUEST)
                m.wParam == 1 ? cdma->SetPINAnswer(pin) : umts->SetPINAnswer(pin);
            if (m.message == UM_PUK_REQUEST)
                m.wParam == 1 ? cdma->SetPUKAnswer(puk, newPin) : umts->SetPUKAnswer(puk, newPin);
            return 0;
        };
    }
    void startUMTS()
    {
        // makeUMTS must come before StartWorker: it creates the controller and gives the window
        // the WCDMA port the worker reads.
        makeUMTS();
        umts->StartWorker();
    }
    void startCDMA()
    {
        // The RUIM must be present before the worker starts. Setting 0 makes the window report the
        // UMTS card check as not pending (false) rather than as "no UMTS controller" (nullopt).
        cdmaModem.update([](modemsim::VendorState &s) { s.ruimPresent = true; });
        window.umtsCardCheckPending = 0;
        makeCDMA();
        cdma->StartWorker();
    }
    // The PIN codes the emulated modem has received, in the order they arrived.
    std::vector<std::string> pinCodes(modemsim::VendorModem &modem) { return modem.state().pinCodesReceived; }
};

// The PIN is enabled and the dialog answers "1234". Exactly one prompt is expected, with wParam 0
// for the UMTS side. The modem should receive one verification, no box should be shown, and a
// second card-state poll should follow the verification.
TEST_F(CardChecks, PINGivenAtStartUpIsVerifiedWithoutABoxAndTheNextCheckMovesOn)
{
    umtsModem.update([](modemsim::VendorState &s) { s.card.pinEnabled = true; });
    answerPrompts("1234");
    startUMTS();
    ASSERT_TRUE(waitForUMTSState(csIdle));

    ASSERT_EQ(window.Count(UM_PIN_REQUEST), 1u);
    EXPECT_EQ(window.MessagesOf(UM_PIN_REQUEST)[0].wParam, 0);
    EXPECT_EQ(pinCodes(umtsModem), std::vector<std::string>{"1234"});
    EXPECT_TRUE(window.MessageBoxes().empty());
    EXPECT_GE(requestsOf(kWCDMAPort, 210, 14), 2u);  // a second check saw PIN state 3
    EXPECT_TRUE(umts->PINAnswer().empty());          // the answer is not kept
}

// The card is first in state 3, then is reset to state 2 with the PIN no longer given. The
// remembered PIN must be re-sent once without prompting again, and then forgotten.
TEST_F(CardChecks, PINOfTheSecondCardStateIsRememberedAndResentOnceWhenAskedAgain)
{
    umtsModem.update([](modemsim::VendorState &s) {
        s.card.state = 3;
        s.card.pinEnabled = true;
    });
    answerPrompts("1234");
    startUMTS();
    // This wait lets the first verification land before the card is reset, so the second code seen
    // can only be the re-send.
    ASSERT_TRUE(waitFor([&] { return pinCodes(umtsModem).size() == 1; }));
    // The card starts over and wants its PIN again.
    umtsModem.update([](modemsim::VendorState &s) {
        s.card.state = 2;
        s.card.pinGiven = false;
    });
    ASSERT_TRUE(waitForUMTSState(csIdle));

    EXPECT_EQ(window.Count(UM_PIN_REQUEST), 1u);  // re-sent without asking
    EXPECT_EQ(pinCodes(umtsModem), (std::vector<std::string>{"1234", "1234"}));
    EXPECT_FALSE(umts->pinRemembered);
    EXPECT_TRUE(umts->rememberedPIN.empty());
    EXPECT_TRUE(window.MessageBoxes().empty());
}

// An empty answer acts as a cancelled dialog. Three prompts show that the controller asks on later
// cycles; it never reaches the modem and stays in csInit.
TEST_F(CardChecks, CancelledPINPromptAsksAgainNextCycle)
{
    umtsModem.update([](modemsim::VendorState &s) { s.card.pinEnabled = true; });
    answerPrompts("");
    startUMTS();
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_PIN_REQUEST) >= 3; }));
    EXPECT_TRUE(pinCodes(umtsModem).empty());
    EXPECT_EQ(umts->GetState(), csInit);
}

// With no PIN tries left the card needs the PUK. The scripted reply is wrong and gives no tries
// byte, so the box counts down from the 7 PUK tries the modem reported: 7 minus this failure gives
// "6/10".
TEST_F(CardChecks, WrongPUKBoxCountsFromTheTriesKnownThenTheRightPUKUnblocks)
{
    umtsModem.update([](modemsim::VendorState &s) {
        s.card.pinEnabled = true;
        s.card.pinTries = 0;  // PUK required
        s.card.pukTries = 7;
        s.scriptedPinAnswers = {{0x63, 0xC0, 0}};  // wrong, without a tries byte
    });
    answerPrompts("", "00000000", "4321");
    startUMTS();
    ASSERT_TRUE(waitFor([&] { return !window.MessageBoxes().empty(); }));
    const RecordedBox box = window.MessageBoxes()[0];
    EXPECT_EQ(box.text, "You put the wrong PUK code. 6/10 times remained. Please try again.");
    EXPECT_EQ(box.kind, TMessageBoxKind::Information);
    EXPECT_EQ(window.MessagesOf(UM_PUK_REQUEST)[0].wParam, 0);

    // These answers replace the wrong PUK. The next PUK prompt unblocks the card, and the new PIN
    // "4321" becomes the card's PIN.
    answerPrompts("", "12345678", "4321");
    ASSERT_TRUE(waitForUMTSState(csIdle));
    EXPECT_EQ(umtsModem.state().card.pin, "4321");
    EXPECT_EQ(window.Count(UM_CARD_BLOCKED), 1u);  // posted: the main window refreshes the card
    EXPECT_TRUE(window.MessagesOf(UM_CARD_BLOCKED)[0].posted);
    EXPECT_EQ(window.MessageBoxes().size(), 1u);  // the unblock itself shows no box
}

// With both counters at zero, only the stop box should appear. Waiting for a second box spans more
// than one check, so the zero PUK-prompt count covers repeated cycles.
TEST_F(CardChecks, NoPUKTriesLeftShowsTheStopBoxWithoutAPrompt)
{
    umtsModem.update([](modemsim::VendorState &s) {
        s.card.pinEnabled = true;
        s.card.pinTries = 0;
        s.card.pukTries = 0;
    });
    startUMTS();
    ASSERT_TRUE(waitFor([&] { return window.MessageBoxes().size() >= 2; }));
    const RecordedBox box = window.MessageBoxes()[0];
    EXPECT_EQ(box.text, "PIN Code is blocked, the SIM cannot be used.");
    EXPECT_EQ(box.kind, TMessageBoxKind::Stop);
    EXPECT_EQ(window.Count(UM_PUK_REQUEST), 0u);
}

// Card state 7 should produce the user text after six card-state polls. PumpFor then serves the
// worker's sends for 100 ms, so a worker that kept polling would not be held up on the window; the
// count must stay at 6.
TEST_F(CardChecks, IllegalCardTellsTheUserAfterFiveChecksAndStopsChecking)
{
    umtsModem.update([](modemsim::VendorState &s) { s.card.state = 7; });
    startUMTS();
    ASSERT_TRUE(waitFor([&] { return window.HasText(kOriginUMTS, "Illegal SIM card"); }));
    EXPECT_EQ(requestsOf(kWCDMAPort, 210, 14), 6u);
    ASSERT_TRUE(waitFor([&] { return umts->InitSubState() == uisStoppedAfterCardFailure; }));
    window.PumpFor(100ms);
    EXPECT_EQ(requestsOf(kWCDMAPort, 210, 14), 6u);
}

// Card state 1 gives the stop box. The box does not block the worker, so the poll count is sampled
// at the first send served after the box is recorded; it must be 6.
TEST_F(CardChecks, UnusableCardShowsTheStopBoxOnTheSixthCheck)
{
    umtsModem.update([](modemsim::VendorState &s) { s.card.state = 1; });
    std::size_t readsAtTheBox = 0;
    // This handler captures the test's local by reference. The fixture's destructor clears onSend
    // before the workers stop.
    window.onSend = [&](const RecordedMessage &) -> std::intptr_t {
        // The worker is past the box by the next message line it sends.
        if (readsAtTheBox == 0 && !window.MessageBoxes().empty())
            readsAtTheBox = requestsOf(kWCDMAPort, 210, 14);
        return 0;
    };
    startUMTS();
    ASSERT_TRUE(waitFor([&] { return !window.MessageBoxes().empty(); }));
    const RecordedBox box = window.MessageBoxes()[0];
    EXPECT_EQ(box.text, "Unusable SIM card was inserted.");
    EXPECT_EQ(box.kind, TMessageBoxKind::Stop);
    ASSERT_TRUE(waitFor([&] { return readsAtTheBox > 0; }));
    EXPECT_EQ(readsAtTheBox, 6u);
}

// A PUK unblock on the RUIM side: the prompt carries wParam 1, and the modem takes the new PIN and
// refreshes the card once. The controller keeps the new PIN but with pinRemembered false.
TEST_F(CardChecks, RUIMUnblockedWithThePUKRefreshesTheCDMACard)
{
    cdmaModem.update([](modemsim::VendorState &s) {
        s.card.pinEnabled = true;
        s.card.pinTries = 0;
    });
    answerPrompts("", "12345678", "2468");
    startCDMA();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    EXPECT_EQ(window.MessagesOf(UM_PUK_REQUEST).at(0).wParam, 1);
    EXPECT_EQ(cdmaModem.state().card.pin, "2468");
    EXPECT_EQ(cdmaModem.state().cardRefreshes, 1);
    EXPECT_EQ(cdma->rememberedPIN, "2468");
    EXPECT_FALSE(cdma->pinRemembered);
    EXPECT_TRUE(window.MessageBoxes().empty());
}

// Verification requests (210/1) get no answer from the CDMA modem. The 15 s wait is longer than
// the default because the second prompt only comes after the first verification gives up.
TEST_F(CardChecks, RUIMVerifyThatTimesOutShowsNothing)
{
    cdmaModem.update([](modemsim::VendorState &s) {
        s.card.pinEnabled = true;
        s.faults = {{210, 1, modemsim::Fault::NoAnswer, -1}};
    });
    answerPrompts("1234");
    startCDMA();
    // The second prompt comes once the first verification has given up.
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_PIN_REQUEST) >= 2; }, 15s));
    EXPECT_EQ(window.MessagesOf(UM_PIN_REQUEST)[0].wParam, 1);
    EXPECT_GE(requestsOf(kCDMAPort, 210, 1), 1u);
    EXPECT_TRUE(window.MessageBoxes().empty());
    EXPECT_EQ(cdma->GetState(), csInit);
}

TEST_F(CardChecks, RUIMPINGivenIsVerifiedWithoutABoxThenTheCDMASideReports)
{
    cdmaModem.update([](modemsim::VendorState &s) { s.card.pinEnabled = true; });
    answerPrompts("1234");
    startCDMA();
    ASSERT_TRUE(waitForCDMAState(csIdle));
    EXPECT_EQ(pinCodes(cdmaModem), std::vector<std::string>{"1234"});
    EXPECT_TRUE(window.MessageBoxes().empty());
}

// ---- queued PIN operations ---------------------------------------------------------------

struct PINOperationRow {
    // Test name, used as the parameter name when the suite is instantiated.
    const char *name;
    bool pinEnabled;
    // The request code posted. The settings result is expected with code + 9; for example 10 gives
    // 19 and 14 gives 23.
    std::uint16_t code;
    std::string pin;
    // The modem's reply to the retries query; empty leaves the modem's default. Rows with 10
    // expect the blocked box and a posted card-blocked message.
    std::optional<std::uint8_t> retriesAnswer;
    // Replies the modem gives to PIN requests instead of checking the PIN itself.
    std::vector<modemsim::PinAnswer> scripted;
    std::intptr_t result;
    std::vector<std::string> boxes;
    bool cardBlockedPosted;
    std::vector<std::uint16_t> pinRequestsSent;  // subs of 210 sent by the operation
};

class PINOperations : public ControllerTest, public ::testing::WithParamInterface<PINOperationRow> {};

constexpr const char *kBlocked = "PIN has blocked.(PIN blocked)";
constexpr const char *kWrong2of3 = "You put the wrong PIN code. 2/3 times remained. Please try again.";

// For example, EnableRight sends sub 4 and then sub 1. The "When" rows find the card already in
// the asked state: they send no PIN request and still report 1.
const PINOperationRow kPINOperationRows[] = {
    {"VerifyRight", true, 10, "1234", {}, {}, 1, {}, false, {1}},
    {"VerifyWrong", true, 10, "0000", {}, {}, 0, {kWrong2of3}, false, {1}},
    {"VerifyUnknownWords", true, 10, "1234", {}, {{0x69, 0x82, 3}}, 0,
     {"USIMXXXX: Unknown status word1 0x69, word2 0x82"}, false, {1}},
    {"EnableRight", false, 12, "1234", {}, {}, 1, {"Succeeded to lock the SIM with PIN code."}, false, {4, 1}},
    {"EnableWrongRetriesTen", false, 12, "0000", 10, {}, 0, {kBlocked}, true, {4}},
    {"EnableWhenEnabled", true, 12, "1234", {}, {}, 1, {}, false, {}},
    {"DisableRight", true, 13, "1234", {}, {}, 1, {"Succeeded to unlock the SIM with PIN code."}, false, {3}},
    {"DisableWrong", true, 13, "0000", {}, {}, 0, {kWrong2of3}, false, {3}},
    {"DisableWrongRetriesTen", true, 13, "0000", 10, {}, 0, {kBlocked}, true, {3}},
    {"DisableWhenDisabled", false, 13, "1234", {}, {}, 1, {}, false, {}},
    {"DisableBlocked", true, 13, "1234", {}, {{0x98, 0x40, 0}}, 0, {kBlocked}, true, {3}},
    {"PINState", true, 14, "", {}, {}, 3, {}, false, {}},
};

// The controller starts with the PIN already given and is left to reach csIdle. Only then is the
// recorder made and the row's answers set, so neither affects start-up. For every row's request
// list to match, start-up must send none of subs 1 to 5.
TEST_P(PINOperations, ResultBoxesAndRequests)
{
    const PINOperationRow &row = GetParam();
    umtsModem.update([&](modemsim::VendorState &s) {
        s.card.pinEnabled = row.pinEnabled;
        s.card.pinGiven = true;
    });
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitForUMTSState(csIdle));
    auto settings = resultsOf(okSettings);
    umtsModem.update([&](modemsim::VendorState &s) {
        s.retriesAnswer = row.retriesAnswer;
        s.scriptedPinAnswers = row.scripted;
    });
    // Scans every request on the WCDMA port, start-up included, and lists the subs 1 to 5 of code
    // 210 in the order sent. Sub 14, the state read, is outside that range.
    const auto countPINRequests = [&] {
        std::vector<std::uint16_t> subs;
        for (const auto &r : emulator.requests(kWCDMAPort))
            for (std::uint16_t sub = 1; sub <= 5; ++sub)
                if (isRequest(r, 210, sub))
                    subs.push_back(sub);
        return subs;
    };

    // The row's PIN is copied into a secret, which each case then moves into its request.
    TSecretText pin{std::string(row.pin)};
    switch (row.code) {
    case umtsrequest::VerifyPIN::kCode: umts->PostRequest(umtsrequest::VerifyPIN{std::move(pin)}); break;
    case umtsrequest::EnablePIN::kCode: umts->PostRequest(umtsrequest::EnablePIN{std::move(pin)}); break;
    case umtsrequest::DisablePIN::kCode: umts->PostRequest(umtsrequest::DisablePIN{std::move(pin)}); break;
    default: umts->PostRequest(umtsrequest::ReadPINState{}); break;
    }
    ASSERT_TRUE(waitFor([&] { return settings->Count() == 1; }));

    using Pairs = std::vector<std::pair<std::intptr_t, std::intptr_t>>;
    EXPECT_EQ(settings->Pairs(), (Pairs{{row.code + 9, row.result}}));
    EXPECT_EQ(window.MessageBoxTexts(), row.boxes);
    EXPECT_EQ(window.Count(UM_CARD_BLOCKED) > 0, row.cardBlockedPosted);
    EXPECT_EQ(countPINRequests(), row.pinRequestsSent);
}

// Each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(Rows, PINOperations, ::testing::ValuesIn(kPINOperationRows),
                         [](const auto &info) { return std::string(info.param.name); });

// ChangePIN takes the old and new PIN as secrets. It must report (20, 1), leave the card with
// "5678", and show the verify-success box.
TEST_F(CardChecks, ChangeTakesTheOldAndNewPIN)
{
    umtsModem.update([](modemsim::VendorState &s) {
        s.card.pinEnabled = true;
        s.card.pinGiven = true;
    });
    startUMTS();
    ASSERT_TRUE(waitForUMTSState(csIdle));
    auto settings = resultsOf(okSettings);
    umts->PostRequest(umtsrequest::ChangePIN{TSecretText("1234"), TSecretText("5678")});
    ASSERT_TRUE(waitFor([&] { return settings->Count() == 1; }));
    EXPECT_EQ(settings->Results()[0].wParam, 20);
    EXPECT_EQ(settings->Results()[0].lParam, 1);
    EXPECT_EQ(umtsModem.state().card.pin, "5678");
    EXPECT_EQ(window.MessageBoxTexts(), std::vector<std::string>{"Succeeded to verify the SIM with PIN code."});
}

}  // namespace

#endif
