// The tries a card has left travel with the PIN and PUK prompts, and a
// remembered PIN is not sent again when one wrong try would block the card.

#include "ControllerFixture.h"
#include "uCardOps.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

class PinTries : public ControllerTest {
protected:
    void answerPrompts(std::string pin, std::string puk = {}, std::string newPin = {})
    {
        window.onSend = [this, pin, puk, newPin](const RecordedMessage &m) -> std::intptr_t {
            if (m.message == UM_PIN_REQUEST)
                m.wParam == 1 ? cdma->SetPINAnswer(pin) : umts->SetPINAnswer(pin);
            if (m.message == UM_PUK_REQUEST)
                m.wParam == 1 ? cdma->SetPUKAnswer(puk, newPin) : umts->SetPUKAnswer(puk, newPin);
            return 0;
        };
    }
    std::vector<std::string> pinCodes() { return umtsModem.state().pinCodesReceived; }

    // A PIN remembered from the second card state, then the card starts over
    // wanting its PIN with `triesLeft` tries. The card starts over while the
    // first prompt is open and takes that first PIN without changing (a
    // scripted answer), so the worker meets the new card state at its next
    // check however the threads are scheduled.
    void restartWithTries(int triesLeft)
    {
        umtsModem.update([](modemsim::VendorState &s) {
            s.card.state = 3;
            s.card.pinEnabled = true;
            s.scriptedPinAnswers = {{0x90, 0x00, 3}};
        });
        answerPrompts("1234");
        auto answer = window.onSend;
        window.onSend = [this, answer, triesLeft](const RecordedMessage &m) -> std::intptr_t {
            if (m.message == UM_PIN_REQUEST && window.Count(UM_PIN_REQUEST) == 1)
                umtsModem.update([triesLeft](modemsim::VendorState &s) {
                    s.card.state = 2;
                    s.card.pinGiven = false;
                    s.card.pinTries = triesLeft;
                });
            return answer(m);
        };
        makeUMTS();
        umts->StartWorker();
        ASSERT_TRUE(waitFor([&] { return pinCodes().size() == 2; }));
        ASSERT_TRUE(waitForUMTSState(csIdle));
    }
};

TEST_F(PinTries, RememberedPINIsHeldBackAtTheLastTryAndThePromptSaysSo)
{
    restartWithTries(1);
    const auto prompts = window.MessagesOf(UM_PIN_REQUEST);
    ASSERT_EQ(prompts.size(), 2u);  // asked again instead of re-sent
    EXPECT_EQ(PromptTries(prompts[0].lParam), 3);
    EXPECT_FALSE(PromptPINWithheld(prompts[0].lParam));
    EXPECT_EQ(PromptTries(prompts[1].lParam), 1);
    EXPECT_TRUE(PromptPINWithheld(prompts[1].lParam));
    EXPECT_FALSE(umts->pinRemembered);
    EXPECT_TRUE(umts->rememberedPIN.empty());
}

TEST_F(PinTries, RememberedPINIsResentWhileTwoTriesAreLeft)
{
    restartWithTries(2);
    EXPECT_EQ(window.Count(UM_PIN_REQUEST), 1u);
    EXPECT_EQ(pinCodes(), (std::vector<std::string>{"1234", "1234"}));
}

TEST_F(PinTries, PUKPromptCarriesThePUKTriesLeft)
{
    umtsModem.update([](modemsim::VendorState &s) {
        s.card.pinEnabled = true;
        s.card.pinTries = 0;
        s.card.pukTries = 7;
    });
    answerPrompts("", "12345678", "2468");
    makeUMTS();
    umts->StartWorker();
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_PUK_REQUEST) >= 1; }));
    EXPECT_EQ(PromptTries(window.MessagesOf(UM_PUK_REQUEST)[0].lParam), 7);
}

TEST_F(PinTries, RUIMRememberedPINIsHeldBackAtTheLastTryToo)
{
    cdmaModem.update([](modemsim::VendorState &s) {
        s.ruimPresent = true;
        s.card.state = 3;
        s.card.pinEnabled = true;
        s.scriptedPinAnswers = {{0x90, 0x00, 3}};
    });
    answerPrompts("1234");
    // As above: the card starts over with one try while the first prompt is open.
    auto answer = window.onSend;
    window.onSend = [this, answer](const RecordedMessage &m) -> std::intptr_t {
        if (m.message == UM_PIN_REQUEST && window.Count(UM_PIN_REQUEST) == 1)
            cdmaModem.update([](modemsim::VendorState &s) {
                s.card.state = 2;
                s.card.pinGiven = false;
                s.card.pinTries = 1;
            });
        return answer(m);
    };
    window.umtsCardCheckPending = 0;
    makeCDMA();
    cdma->StartWorker();
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_PIN_REQUEST) >= 2; }));
    const auto prompts = window.MessagesOf(UM_PIN_REQUEST);
    EXPECT_EQ(prompts[1].wParam, 1);
    EXPECT_EQ(PromptTries(prompts[1].lParam), 1);
    EXPECT_TRUE(PromptPINWithheld(prompts[1].lParam));
}

}  // namespace
