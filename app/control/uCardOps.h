#pragma once

// Card checks and PIN operations of the two controllers: the start-up card
// check of each worker, the PIN routines of the card group of requests with
// their message boxes, the PIN and PUK prompts borrowed from the main window,
// and the queued PIN operations of the settings dialog (settings codes 10 to
// 14).
//
// Everything here runs on a controller's worker inside its lock; the message
// boxes and prompts block the worker until the user has answered. A prompt
// the main window answers later (kPromptAnswerPending) is waited for until its
// answer, the worker's stop or the port's loss.
//
// PINs and PUKs are never logged. Every buffer that held one (answers,
// request bytes, queued data) is wiped once the code has been used.

#include "uDiagpkt.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace tessaro {

class TCDMAModule;
class TUMTSModule;

// Overwrites the whole buffer of a text or a byte block, then empties it.
void WipeSecret(std::string &text);
void WipeSecret(Bytes &bytes);

// A PIN or PUK held only for as long as it is needed.
class TSecretText {
public:
    TSecretText() = default;
    // Takes the text over and wipes what is left in the source.
    explicit TSecretText(std::string &&text);
    TSecretText(TSecretText &&other) noexcept;
    TSecretText &operator=(TSecretText &&other) noexcept;
    TSecretText(const TSecretText &) = delete;
    TSecretText &operator=(const TSecretText &) = delete;
    ~TSecretText() { WipeSecret(text_); }

    const std::string &text() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

// The answers of the main window's PIN and PUK dialogs, handed to a worker.
// Any thread; a replaced answer is wiped.
class TPINAnswers {
public:
    ~TPINAnswers();
    void SetPIN(const std::string &pin);
    void SetPUK(const std::string &puk, const std::string &newPin);
    std::string PIN() const;
    std::string PUK() const;
    std::string NewPIN() const;

    // A prompt answered later (see kPromptAnswerPending): Await when it is
    // asked, Settle once it is answered, declined or withdrawn.
    void Await();
    void Settle();
    bool Settled() const;

private:
    mutable std::mutex lock_;
    bool awaiting_ = false;
    std::string pin_;
    std::string puk_;
    std::string newPin_;
};

// How a card answered a PIN request, from its status words SW1 and SW2.
enum class TStatusWordClass { Success, WrongCode, Blocked, Unrecognised };
TStatusWordClass ClassifyStatusWords(std::uint8_t sw1, std::uint8_t sw2);

// Card check of the UMTS worker (init sub-state 0). True when the card is
// ready or the check is to repeat next cycle; false when it failed this
// cycle. Moves the init sub-state on once the card is usable.
bool CMInitSubUSIMStatus(TUMTSModule &module);

// Card check of the CDMA worker (init sub-state 1), with the same contract.
bool CMInitSubRUIM(TCDMAModule &module);

// The PIN routines; each returns true on success and shows its own boxes.
// `show` asks for the success box; `tries` is the number of tries known to
// be left before the attempt.
bool USIMVerify(TUMTSModule &module, const std::string &pin, bool show);
bool USIMChange(TUMTSModule &module, const std::string &oldPin, const std::string &newPin);
bool USIMEnable(TUMTSModule &module, const std::string &pin);
bool USIMDisable(TUMTSModule &module, const std::string &pin);
bool USIMUnblock(TUMTSModule &module, const std::string &puk, const std::string &newPin, bool show, int tries);
bool RUIMVerify(TCDMAModule &module, const std::string &pin, bool show);
bool RUIMUnblock(TCDMAModule &module, const std::string &puk, const std::string &newPin, bool show, int tries);

// Settings operation codes 10 to 14 (VerifyPIN, ChangePIN, EnablePIN,
// DisablePIN, ReadPINState of UMTSRequests.h); the rest of kind 12 is network
// operations.
bool IsPINOperation(std::uint16_t code);
void RunPINOperation(TUMTSModule &module);

}  // namespace tessaro
