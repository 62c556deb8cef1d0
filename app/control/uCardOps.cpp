/*
 * Carries the card routines that both controllers run on their worker threads: the USIM and R-UIM
 * card checks, the PIN verify, change, enable and disable routines, the PUK unblock, and the
 * queued PIN operations of the UMTS side. A card check reads the card state, PIN state and tries
 * left. It then advances the init sub-state, asks the main window for a PIN or PUK, or counts a
 * failure in the module's cardFailureCounter. Prompts go through ask, which waits for the answer
 * unless the port is lost or the worker stops. Each PIN routine sends one request, classifies the
 * card's status words and shows one message box for the outcome. PINs and PUKs travel in
 * TSecretText and TPINAnswers, which wipe them when they are replaced or released.
 */
#include "uCardOps.h"

#include "ControllerTexts.h"
#include "MainWindowLink.h"
#include "TextFormat.h"
#include "uCDMAModule.h"
#include "uUMTSModule.h"

#include <cstring>
#include <string.h>  // explicit_bzero
#include <utility>

namespace tessaro {

// ---- secrets --------------------------------------------------------------------

void WipeSecret(std::string &text)
{
    // The characters past the size (a shorter text held before) are wiped too.
    text.resize(text.capacity());
    // explicit_bzero is a write the optimiser may not drop, unlike a plain memset on memory that
    // is about to be discarded.
    explicit_bzero(text.data(), text.size());
    // clear keeps the wiped buffer, so a later assignment reuses zeroed memory.
    text.clear();
}

void WipeSecret(Bytes &bytes)
{
    bytes.resize(bytes.capacity());
    explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

TPINAnswers::~TPINAnswers()
{
    WipeSecret(pin_);
    WipeSecret(puk_);
    WipeSecret(newPin_);
}

void TPINAnswers::SetPIN(const std::string &pin)
{
    std::lock_guard guard(lock_);
    // The old value is wiped before the new one is copied in, under the lock that the dialogs and
    // the worker share.
    WipeSecret(pin_);
    pin_ = pin;
}

void TPINAnswers::SetPUK(const std::string &puk, const std::string &newPin)
{
    std::lock_guard guard(lock_);
    WipeSecret(puk_);
    WipeSecret(newPin_);
    puk_ = puk;
    newPin_ = newPin;
}

std::string TPINAnswers::PIN() const
{
    std::lock_guard guard(lock_);
    // A copy is returned, so the caller reads it outside the lock.
    return pin_;
}

std::string TPINAnswers::PUK() const
{
    std::lock_guard guard(lock_);
    return puk_;
}

std::string TPINAnswers::NewPIN() const
{
    std::lock_guard guard(lock_);
    return newPin_;
}

void TPINAnswers::Await()
{
    std::lock_guard guard(lock_);
    // The flag stays true from AwaitPromptAnswer until SettlePrompt, which is what Settled
    // reports.
    awaiting_ = true;
}

void TPINAnswers::Settle()
{
    std::lock_guard guard(lock_);
    awaiting_ = false;
}

bool TPINAnswers::Settled() const
{
    std::lock_guard guard(lock_);
    return !awaiting_;
}

// The text is moved in, and then the moved-from source is wiped, whatever the move left behind in
// it.
TSecretText::TSecretText(std::string &&text) : text_(std::move(text)) { WipeSecret(text); }

TSecretText::TSecretText(TSecretText &&other) noexcept : text_(std::move(other.text_)) { WipeSecret(other.text_); }

TSecretText &TSecretText::operator=(TSecretText &&other) noexcept
{
    // The self-move guard keeps the object from wiping its own text.
    if (this != &other) {
        WipeSecret(text_);
        text_ = std::move(other.text_);
        WipeSecret(other.text_);
    }
    return *this;
}

TStatusWordClass ClassifyStatusWords(std::uint8_t sw1, std::uint8_t sw2)
{
    if (sw1 == 0x90)
        return TStatusWordClass::Success;
    // Order matters here. 0x98 0x40 must be caught before the 0x98 0x04 test below.
    if (sw1 == 0x98 && sw2 == 0x40)
        return TStatusWordClass::Blocked;
    if (sw1 == 0x63 || (sw1 == 0x98 && sw2 == 0x04))
        return TStatusWordClass::WrongCode;
    const bool knownSW1 = (sw1 >= 0x62 && sw1 <= 0x65) || (sw1 >= 0x67 && sw1 <= 0x6B) ||
                          (sw1 >= 0x6D && sw1 <= 0x6F) || (sw1 >= 0x90 && sw1 <= 0x94) || sw1 == 0x98 ||
                          sw1 == 0x9E || sw1 == 0x9F;
    // For example, (0x90, any) gives Success, (0x63, 0xC2) gives WrongCode, (0x6A, 0x82) gives
    // Unrecognised, and a first byte outside every listed range, such as 0x00, falls back to
    // WrongCode.
    return knownSW1 ? TStatusWordClass::Unrecognised : TStatusWordClass::WrongCode;
}

namespace {

namespace texts {
inline constexpr TTextKey kVerifyOk{"IDI_USIM_PIN_VERIFY_OK", "Succeeded to verify the SIM with PIN code."};
inline constexpr TTextKey kEnableOk{"IDI_USIM_PIN_ENABLE_OK", "Succeeded to lock the SIM with PIN code."};
inline constexpr TTextKey kDisableOk{"IDI_USIM_PIN_DISABLE_OK", "Succeeded to unlock the SIM with PIN code."};
inline constexpr TTextKey kPINBlocked{"IDI_USIM_PIN_BLOCKED", "PIN has blocked.(PIN blocked)"};
inline constexpr TTextKey kPINWrong{"IDI_USIM_PIN_VERIFY_FAIL",
                                    "You put the wrong PIN code. %d/%d times remained. Please try again."};
inline constexpr TTextKey kPINInvalid{"IDI_ERR_PIN_INVALID", "You put the wrong PIN code."};
inline constexpr TTextKey kUnknownWords{"IDI_USIM_WORDXXXX", "USIMXXXX: Unknown status word1 0x%02x, word2 0x%02x"};
inline constexpr TTextKey kPUKOk{"IDI_USIM_PUK_VERIFY_OK", "Succeeded to lock the SIM with PUK code."};
inline constexpr TTextKey kPUKBlocked{"IDI_USIM_PUK_BLOCKED", "PUK is blocked."};
inline constexpr TTextKey kPUKWrong{"IDI_USIM_PUK_VERIFY_FAIL",
                                    "You put the wrong PUK code. %d/%d times remained. Please try again."};
inline constexpr TTextKey kUnusableCard{"IDI_UNUSABLE_SIM_CARD", "Unusable SIM card was inserted."};
inline constexpr TTextKey kPINCodeBlocked{"IDI_PIN_CODE_BLOCKED", "PIN Code is blocked, the SIM cannot be used."};
inline constexpr TTextKey kIllegalCard{"IDI_ILLEGAL_SIM", "Illegal SIM card"};
inline constexpr std::string_view kInsertCard = "Please insert SIM card";
inline constexpr std::string_view kCardNotNormal =
    "Failed in modem initialize\r\nSIM Card is not normal intelligence.";
}  // namespace texts

// These are the totals shown as the second %d of the wrong-code boxes, as in "2/3 times remained".
constexpr int kPINTriesShown = 3;
constexpr int kPUKTriesShown = 10;
// What the retries query answers once the PIN is blocked on some cards.
constexpr std::uint8_t kRetriesBlocked = 10;

// Card states (210/14, or byte 1 of 210/0 on the CDMA port).
enum : std::uint8_t { kCardNone = 0, kCardUnusable = 1, kCardPresent = 2, kCardPresentOther = 3, kCardIllegal = 7 };
// PIN states (210/15, or byte 2 of 210/0).
enum : std::uint8_t { kPINCheckOff = 1, kPINRequired = 2, kPINGiven = 3, kPUKRequired = 4 };

// Prompts carry the side as wParam, so the main window knows which card asked.
constexpr std::intptr_t kUMTSSide = 0;
constexpr std::intptr_t kCDMASide = 1;

// ---- message boxes, prompts, requests -------------------------------------------------

// No box about a card whose port is gone: the port-loss message says it all,
// and a box would hold the worker that has to recover.
template <class Module>
void box(Module &module, const TTextKey &key, TMessageBoxKind kind, std::initializer_list<TextArg> args = {})
{
    if (module.PortGone())
        return;
    // The localised text has its %d and %02x placeholders filled from args.
    const std::string text = FormatText(module.MainWindow().LanguageText(key.key, key.english), args);
    module.MainWindow().ShowMessageBox(text, kind);
}

template <class Module>
void infoBox(Module &module, const TTextKey &key, std::initializer_list<TextArg> args = {})
{
    box(module, key, TMessageBoxKind::Information, args);
}

template <class Module>
void stopBox(Module &module, const TTextKey &key)
{
    box(module, key, TMessageBoxKind::Stop);
}

template <class Module>
void userMessage(Module &module, std::string_view textView, std::intptr_t origin)
{
    // A string_view need not be zero-terminated, so a string is built and its c_str is sent.
    const std::string text(textView);
    module.MainWindow().Send(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(text.c_str()), origin);
}

template <class Module>
void pause(Module &module, std::chrono::milliseconds duration)
{
    // The sleep ends early when the worker is told to stop.
    module.Worker().SleepUnlessStopped(duration);
}

// Asks the main window; when it answers later, the worker waits for the
// answer, a withdrawal (port loss) or its stop, whichever comes first. A
// prompt left without an answer is told as withdrawn.
template <class Module>
void ask(Module &module, std::uint32_t message, std::intptr_t side, std::intptr_t info)
{
    // The flag is set before sending, so a SettlePrompt that comes before the wait begins is not
    // lost.
    module.AwaitPromptAnswer();
    // Only a pending answer makes the worker wait. An immediate answer goes straight to the pause.
    if (module.MainWindow().Send(message, side, info) == kPromptAnswerPending) {
        // The wait returns false on a stop. A port loss also ends the wait, so PortGone tells a
        // loss apart from an answer.
        if (!module.WaitForPromptAnswer() || module.PortGone()) {
            module.MainWindow().Post(UM_PROMPT_WITHDRAWN, side, 0);
            return;
        }
    }
    pause(module, module.Timing().promptAnswerWait);
}

// Asks the main window for the PIN; empty when the user gave none. The
// controller's copy of the answer is wiped once read.
template <class Module>
TSecretText promptPIN(Module &module, std::intptr_t side, std::intptr_t info = 0)
{
    // The answer is cleared before asking, so a stale answer from an earlier prompt is never read.
    module.ClearPINAnswer();
    ask(module, UM_PIN_REQUEST, side, info);
    TSecretText pin(module.PINAnswer());
    module.ClearPINAnswer();
    return pin;
}

struct TPUKAnswer {
    TSecretText puk;
    TSecretText newPin;
    // Both the PUK and the new PIN are needed for an answer to count as given.
    bool given() const { return !puk.empty() && !newPin.empty(); }
};

template <class Module>
TPUKAnswer promptPUK(Module &module, std::intptr_t side, std::uint8_t tries)
{
    module.ClearPUKAnswers();
    ask(module, UM_PUK_REQUEST, side, tries);
    TPUKAnswer answer{TSecretText(module.PUKAnswer()), TSecretText(module.NewPINAnswer())};
    module.ClearPUKAnswers();
    return answer;
}

// Sends a request that carries a PIN or PUK and wipes its bytes afterwards.
template <class Module>
TDiagResponse exchangeSecret(Module &module, TDiagRequest request)
{
    // The request is taken by value, so the copy holding the code is the one wiped after the
    // exchange.
    TDiagResponse response = module.Exchange(request);
    WipeSecret(request.bytes);
    return response;
}

// The outcome of a PIN request that passed its check.
struct TPINAnswer {
    TDiagResponse response;
    TPINResult result{};
    TStatusWordClass kind = TStatusWordClass::Unrecognised;
    bool passed() const { return response.passed; }
};

template <class Module>
TPINAnswer sendPINRequest(Module &module, TDiagRequest request)
{
    TPINAnswer answer{exchangeSecret(module, std::move(request))};
    // The result and its class are filled only when the exchange passed. Otherwise kind stays
    // Unrecognised and result stays zeroed.
    if (answer.passed()) {
        answer.result = diagpkt::payloadAs<TPINResult>(answer.response.view());
        answer.kind = ClassifyStatusWords(answer.result.sw1, answer.result.sw2);
    }
    return answer;
}

template <class Module>
void unknownWordsBox(Module &module, const TPINResult &result)
{
    infoBox(module, texts::kUnknownWords, {result.sw1, result.sw2});
}

// The PIN is blocked: tell the user and the main window (which refreshes the
// card).
template <class Module>
void pinBlocked(Module &module)
{
    infoBox(module, texts::kPINBlocked);
    module.MainWindow().Post(UM_CARD_BLOCKED, 0, 0);
}

std::uint8_t readCardByte(TUMTSModule &module, const TDiagRequest &request)
{
    const TDiagResponse response = module.Exchange(request);
    // A failed read yields 0, so a card status read that fails looks like kCardNone.
    return response.passed ? diagpkt::payloadByte(response.view(), 0) : 0;
}

std::uint8_t pinStatus(TUMTSModule &module) { return readCardByte(module, diagpkt::umts::GetPINStatus()); }
std::uint8_t pinRetries(TUMTSModule &module) { return readCardByte(module, diagpkt::umts::GetPINRetries()); }

// Verify on either port; the wrong-code box shows `wrongCodeTries()`.
template <class Module, class TriesFn>
bool verify(Module &module, TDiagRequest request, bool show, TriesFn wrongCodeTries)
{
    const TPINAnswer answer = sendPINRequest(module, std::move(request));
    if (!answer.passed())
        return false;
    // Zero tries left counts as blocked whatever the status words say. For example, sw1 0x63 with
    // triesLeft 0 shows the blocked box, not the wrong-code box.
    if (answer.result.triesLeft == 0 || answer.kind == TStatusWordClass::Blocked) {
        pinBlocked(module);
        pause(module, module.Timing().pinBlockedPause);
        return false;
    }
    switch (answer.kind) {
    case TStatusWordClass::Success:
        if (show)
            infoBox(module, texts::kVerifyOk);
        return true;
    // The shown tries come from wrongCodeTries. USIM reads them with a second request, and R-UIM
    // takes triesLeft from this answer.
    case TStatusWordClass::WrongCode: infoBox(module, texts::kPINWrong, {wrongCodeTries(answer), kPINTriesShown}); break;
    default: unknownWordsBox(module, answer.result); break;
    }
    return false;
}

template <class Module>
bool unblock(Module &module, TDiagRequest request, bool show, int tries)
{
    const TPINAnswer answer = sendPINRequest(module, std::move(request));
    if (!answer.passed())
        return false;
    switch (answer.kind) {
    case TStatusWordClass::Success:
        if (show)
            infoBox(module, texts::kPUKOk);
        return true;
    case TStatusWordClass::WrongCode: {
        int left = answer.result.triesLeft;
        if (left == 0 && tries != 0)
            left = tries - 1;
        infoBox(module, texts::kPUKWrong, {left, kPUKTriesShown});
        break;
    }
    case TStatusWordClass::Blocked: infoBox(module, texts::kPUKBlocked); break;
    case TStatusWordClass::Unrecognised: unknownWordsBox(module, answer.result); break;
    }
    return false;
}

// A wrong PIN on enable or disable: some cards answer the retries query with
// 10 once the PIN is blocked.
void wrongPINOnLockChange(TUMTSModule &module, const TPINAnswer &answer, bool blockedWhenNoTriesByte)
{
    // A second request reads the retries. Retries of 2 show "2/3", while 10 shows the blocked box
    // instead.
    const std::uint8_t tries = pinRetries(module);
    if (tries == kRetriesBlocked) {
        pinBlocked(module);
        return;
    }
    infoBox(module, texts::kPINWrong, {tries, kPINTriesShown});
    // Only disable passes true. For disable, a triesLeft of 0 in its answer also posts
    // UM_CARD_BLOCKED after the wrong-code box.
    if (blockedWhenNoTriesByte && answer.result.triesLeft == 0)
        module.MainWindow().Post(UM_CARD_BLOCKED, 0, 0);
}

// Boxes of a final PIN step that did not succeed (enable's verify, disable).
void lockChangeFailed(TUMTSModule &module, const TPINAnswer &answer)
{
    // Success and WrongCode are handled by the callers, so nothing is shown for them here.
    switch (answer.kind) {
    case TStatusWordClass::Blocked: pinBlocked(module); break;
    case TStatusWordClass::Unrecognised: infoBox(module, texts::kPINInvalid); break;
    default: break;
    }
}

// ---- card checks ------------------------------------------------------------------------

bool umtsPINRequired(TUMTSModule &module, bool remember, std::intptr_t info)
{
    TSecretText pin = promptPIN(module, kUMTSSide, info);
    // An empty answer, meaning no PIN was given or the prompt was withdrawn, returns false.
    // Otherwise the result is true even when the verify failed, since the verify shows its own
    // boxes.
    if (pin.empty())
        return false;
    USIMVerify(module, pin.text(), false);
    // Only the kCardPresentOther path passes true. The PIN given is then kept for one resend at a
    // later check.
    if (remember) {
        WipeSecret(module.rememberedPIN);
        module.rememberedPIN = pin.text();
        module.pinRemembered = true;
    }
    return true;
}

// A remembered PIN is sent again only while a wrong one cannot block the
// card: at one try left the person is asked instead.
constexpr std::uint8_t kLastTry = 1;

template <class Module>
bool mayResendRememberedPIN(Module &module, std::uint8_t tries)
{
    if (!module.pinRemembered)
        return false;
    if (tries != kLastTry)
        return true;
    // At the last try the remembered PIN is wiped as well, so it is never offered again.
    WipeSecret(module.rememberedPIN);
    module.pinRemembered = false;
    return false;
}

// What a PIN prompt carries: the tries left, and whether a remembered PIN was
// just held back.
std::intptr_t pinPromptInfo(std::uint8_t tries, bool withheld)
{
    // The tries sit in the value with the flag ORed in. For example, 2 tries with a withheld PIN
    // gives 2 | kPromptRememberedPINWithheld.
    return tries | (withheld ? kPromptRememberedPINWithheld : 0);
}

// Re-sends the PIN given at the last check once, then forgets it.
template <class Module, class VerifyFn>
bool resendRememberedPIN(Module &module, VerifyFn verifyFn)
{
    // The PIN is moved into a wiping holder and the flag is cleared before the verify, so it is
    // sent at most once whatever the result.
    TSecretText pin(std::move(module.rememberedPIN));
    module.pinRemembered = false;
    return verifyFn(pin.text());
}

bool umtsPUKPath(TUMTSModule &module, std::uint8_t tries)
{
    // With no tries left the card cannot be unblocked here, so the routine shows a stop box and
    // returns false.
    if (tries == 0) {
        stopBox(module, texts::kPINCodeBlocked);
        return false;
    }
    const TPUKAnswer answer = promptPUK(module, kUMTSSide, tries);
    if (!answer.given())
        return false;
    // On success the new PIN replaces the remembered one and the main window is told to refresh
    // the card. The result is true whether or not the unblock passed.
    if (USIMUnblock(module, answer.puk.text(), answer.newPin.text(), false, tries)) {
        WipeSecret(module.rememberedPIN);
        module.rememberedPIN = answer.newPin.text();
        module.MainWindow().Post(UM_CARD_BLOCKED, 0, 0);
        pause(module, module.Timing().afterUnblockPause);
    }
    return true;
}

bool cdmaPUKPath(TCDMAModule &module, std::uint8_t tries)
{
    if (tries == 0) {
        stopBox(module, texts::kPINCodeBlocked);
        return false;
    }
    const TPUKAnswer answer = promptPUK(module, kCDMASide, tries);
    if (!answer.given())
        return false;
    // The CDMA side asks its own port for the card refresh instead of telling the main window.
    if (RUIMUnblock(module, answer.puk.text(), answer.newPin.text(), false, tries)) {
        WipeSecret(module.rememberedPIN);
        module.rememberedPIN = answer.newPin.text();
        module.CardRefresh();
    }
    return true;
}

template <class Module>
void plainStopBox(Module &module, std::string_view text)
{
    // This text is shown unlocalised, and like the other boxes it is skipped once the port is
    // gone.
    if (!module.PortGone())
        module.MainWindow().ShowMessageBox(std::string(text), TMessageBoxKind::Stop);
}

}  // namespace

// ---- PIN routines -------------------------------------------------------------------------

bool USIMVerify(TUMTSModule &module, const std::string &pin, bool show)
{
    return verify(module, diagpkt::umts::USIMVerify(pin), show,
                  [&module](const TPINAnswer &) { return pinRetries(module); });
}

bool RUIMVerify(TCDMAModule &module, const std::string &pin, bool show)
{
    return verify(module, diagpkt::cdma::RUIMVerify(pin), show,
                  [](const TPINAnswer &answer) { return answer.result.triesLeft; });
}

bool USIMChange(TUMTSModule &module, const std::string &oldPin, const std::string &newPin)
{
    const TPINAnswer answer = sendPINRequest(module, diagpkt::umts::USIMChange(oldPin, newPin));
    if (!answer.passed())
        return false;
    switch (answer.kind) {
    case TStatusWordClass::Success: infoBox(module, texts::kVerifyOk); return true;
    case TStatusWordClass::WrongCode: infoBox(module, texts::kPINWrong, {answer.result.triesLeft, kPINTriesShown}); break;
    case TStatusWordClass::Blocked: infoBox(module, texts::kPINBlocked); break;
    case TStatusWordClass::Unrecognised: infoBox(module, texts::kPINInvalid); break;
    }
    return false;
}

bool USIMEnable(TUMTSModule &module, const std::string &pin)
{
    const TPINAnswer enable = sendPINRequest(module, diagpkt::umts::USIMEnable(pin));
    // Only a library failure ends the routine here. A check that failed while the library reported
    // no error still goes on to the verify.
    if (!diagpkt::libraryOk(enable.response.helmStatus))
        return false;
    // A refusal (non-zero status word) still goes on to the verify.
    if (enable.passed() && enable.kind != TStatusWordClass::Success) {
        switch (enable.kind) {
        case TStatusWordClass::WrongCode: wrongPINOnLockChange(module, enable, false); break;
        case TStatusWordClass::Blocked: pinBlocked(module); break;
        default: infoBox(module, texts::kPINInvalid); break;
        }
        return false;
    }
    // The enable counts as done only when a verify with the same PIN then succeeds. The enable box
    // comes from that verify.
    const TPINAnswer verifyAnswer = sendPINRequest(module, diagpkt::umts::USIMVerify(pin));
    if (!verifyAnswer.passed())
        return false;
    switch (verifyAnswer.kind) {
    case TStatusWordClass::Success: infoBox(module, texts::kEnableOk); return true;
    case TStatusWordClass::WrongCode:
        infoBox(module, texts::kPINWrong, {verifyAnswer.result.triesLeft, kPINTriesShown});
        break;
    default: lockChangeFailed(module, verifyAnswer); break;
    }
    return false;
}

bool USIMDisable(TUMTSModule &module, const std::string &pin)
{
    const TPINAnswer answer = sendPINRequest(module, diagpkt::umts::USIMDisable(pin));
    if (!answer.passed())
        return false;
    switch (answer.kind) {
    case TStatusWordClass::Success: infoBox(module, texts::kDisableOk); return true;
    case TStatusWordClass::WrongCode: wrongPINOnLockChange(module, answer, true); break;
    default: lockChangeFailed(module, answer); break;
    }
    return false;
}

bool USIMUnblock(TUMTSModule &module, const std::string &puk, const std::string &newPin, bool show, int tries)
{
    return unblock(module, diagpkt::umts::USIMUnblock(puk, newPin), show, tries);
}

bool RUIMUnblock(TCDMAModule &module, const std::string &puk, const std::string &newPin, bool show, int tries)
{
    return unblock(module, diagpkt::cdma::RUIMUnblock(puk, newPin), show, tries);
}

// ---- card checks --------------------------------------------------------------------------

bool CMInitSubUSIMStatus(TUMTSModule &module)
{
    int &failures = module.cardFailureCounter;
    // The counter lives on the module across cycles. After six failures the next call sends this
    // text, resets the counter and returns false without reading the card.
    if (failures > 5) {
        userMessage(module, texts::kCardNotNormal, kOriginUMTS);
        failures = 0;
        return false;
    }
    const std::uint8_t card = readCardByte(module, diagpkt::umts::GetCardStatus());
    std::uint8_t pin = 0;
    std::uint8_t tries = 0;
    // PIN state and retries are read only when a card answered. Otherwise both stay 0.
    if (card != kCardNone) {
        pin = pinStatus(module);
        tries = pinRetries(module);
    }
    switch (card) {
    case kCardNone:
        if (failures > 5)
            plainStopBox(module, texts::kInsertCard);
        ++failures;
        // The pause after a missing card is cut short by a stop.
        pause(module, module.Timing().noCardPause);
        return false;
    case kCardUnusable:
        // The box shows when the counter is 5, after five earlier failures. The next call then
        // hits the limit above.
        if (failures > 4)
            stopBox(module, texts::kUnusableCard);
        ++failures;
        return false;
    case kCardPresent:
        // A present card resets the failure count.
        failures = 0;
        switch (pin) {
        case kPINCheckOff:
        // With the PIN off or already given, start-up moves on to its reads.
        case kPINGiven: module.SetInitSubState(uisStartupReads); return true;
        case kPINRequired:
        {
            pause(module, module.Timing().pinRequiredPause);
            // This is read before mayResendRememberedPIN can clear it, so the prompt can say that
            // a remembered PIN was held back.
            const bool remembered = module.pinRemembered;
            if (mayResendRememberedPIN(module, tries))
                return resendRememberedPIN(module, [&module](const std::string &p) { return USIMVerify(module, p, false); });
            return umtsPINRequired(module, false, pinPromptInfo(tries, remembered));
        }
        case kPUKRequired: return umtsPUKPath(module, tries);
        // An unknown PIN state counts as a failure but still returns true.
        default: ++failures; return true;
        }
    case kCardPresentOther:
        failures = 0;
        switch (pin) {
        case kPINCheckOff: return true;  // checked again next cycle
        case kPINRequired: return umtsPINRequired(module, true, pinPromptInfo(tries, false));
        case kPUKRequired: return umtsPUKPath(module, tries);
        default: ++failures; return true;
        }
    case kCardIllegal:
        // After five earlier illegal answers the text is sent and the UMTS init stops for good.
        // The increment below leaves the counter at 1.
        if (failures >= 5) {
            userMessage(module, module.MainWindow().LanguageText(texts::kIllegalCard.key, texts::kIllegalCard.english),
                        kOriginUMTS);
            module.SetInitSubState(uisStoppedAfterCardFailure);
            failures = 0;
            module.cardInsertCounter = 0;
        }
        ++failures;
        return false;
    default:
        // 4, 5 and 6 (and states no card is known to report): nothing to do.
        return true;
    }
}

bool CMInitSubRUIM(TCDMAModule &module)
{
    int &failures = module.cardFailureCounter;
    if (failures > 5) {
        userMessage(module, texts::kCardNotNormal, kOriginCDMA);
        failures = 0;
        return false;
    }
    std::uint8_t card = 0;
    std::uint8_t pin = 0;
    std::uint8_t tries = 0;
    // The return value is ignored. On a failed read card stays 0 and is handled as kCardNone.
    module.GetRUIMStatus(card, pin, tries);
    // A resent remembered PIN shows the success box. A freshly prompted PIN on this card state is
    // verified without it.
    const auto verifyWithBox = [&module](const std::string &p) { return RUIMVerify(module, p, true); };
    switch (card) {
    case kCardNone:
        if (failures >= 6)
            plainStopBox(module, texts::kInsertCard);
        ++failures;
        return false;
    case kCardUnusable:
        if (failures >= 5)
            stopBox(module, texts::kUnusableCard);
        ++failures;
        return false;
    case kCardPresent:
        failures = 0;
        switch (pin) {
        case kPINCheckOff:
        // With the PIN off or already given, the CDMA init goes on to its first report.
        case kPINGiven: module.SetInitSubState(cisFirstReport); return true;
        case kPINRequired: {
            pause(module, module.Timing().pinRequiredPause);
            const bool remembered = module.pinRemembered;
            if (mayResendRememberedPIN(module, tries))
                return resendRememberedPIN(module, verifyWithBox);
            const TSecretText answer = promptPIN(module, kCDMASide, pinPromptInfo(tries, remembered));
            if (answer.empty())
                return false;
            RUIMVerify(module, answer.text(), false);
            return true;
        }
        case kPUKRequired: return cdmaPUKPath(module, tries);
        default: ++failures; return true;
        }
    case kCardPresentOther:
        failures = 0;
        switch (pin) {
        // PIN off on this card state restarts the CDMA init, which closes and reopens the port,
        // instead of moving on.
        case kPINCheckOff: module.SetInitSubState(cisRestart); return true;
        case kPINRequired: {
            const TSecretText answer = promptPIN(module, kCDMASide, pinPromptInfo(tries, false));
            if (answer.empty())
                return false;
            RUIMVerify(module, answer.text(), true);
            // The prompted PIN is remembered after the verify, whatever its result.
            WipeSecret(module.rememberedPIN);
            module.rememberedPIN = answer.text();
            module.pinRemembered = true;
            return true;
        }
        case kPUKRequired: return cdmaPUKPath(module, tries);
        default: ++failures; return true;
        }
    case kCardIllegal:
        // Unlike the UMTS check, an illegal card here leads to cisRestart, a port restart, rather
        // than a stop.
        if (failures > 4) {
            userMessage(module, module.MainWindow().LanguageText(texts::kIllegalCard.key, texts::kIllegalCard.english),
                        kOriginCDMA);
            module.SetInitSubState(cisRestart);
            failures = 0;
            module.cardInsertCounter = 0;
        }
        ++failures;
        return false;
    default:
        return true;
    }
}

// ---- queued PIN operations --------------------------------------------------------------

bool IsPINOperation(std::uint16_t code)
{
    // This relies on every PIN operation code lying between these two codes.
    return code >= umtsrequest::VerifyPIN::kCode && code <= umtsrequest::ReadPINState::kCode;
}

namespace {

// What the operation answers with: 1 or 0, or for the state query the PIN
// state byte.
std::pair<TUMTSResultCode, std::intptr_t> runPINOperation(TUMTSModule &module)
{
    using namespace umtsrequest;
    // Each PIN operation type is tried in turn. Any other operation in the range is answered as
    // the state query.
    if (const auto *verify = module.OperationAs<VerifyPIN>())
        return {urPINVerified, USIMVerify(module, verify->pin.text(), false)};
    if (const auto *change = module.OperationAs<ChangePIN>())
        return {urPINChanged, USIMChange(module, change->oldPIN.text(), change->newPIN.text())};
    if (const auto *enable = module.OperationAs<EnablePIN>()) {
        const std::uint8_t state = pinStatus(module);
        // When the PIN state is already required or given, enable reports 1 without sending a
        // request. For example, state 3 gives result 1.
        return {urPINEnabled, state == kPINRequired || state == kPINGiven || USIMEnable(module, enable->pin.text())};
    }
    if (const auto *disable = module.OperationAs<DisablePIN>())
        return {urPINDisabled, pinStatus(module) == kPINCheckOff || USIMDisable(module, disable->pin.text())};
    return {urPINState, pinStatus(module)};
}

}  // namespace

void RunPINOperation(TUMTSModule &module)
{
    const auto [code, result] = runPINOperation(module);
    module.EndOperation();  // frees (and so wipes) the codes
    // The result is sent only after the operation has ended.
    module.SendResult(code, result);
}

}  // namespace tessaro
