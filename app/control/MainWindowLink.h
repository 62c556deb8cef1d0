#pragma once

// What the modem controllers need from the main window, and nothing more.
// The controllers never see a window class: the Qt main window implements this
// interface, the tests a recording fake.
//
// Threads. The controllers call every member from their worker threads (and
// the library's reader thread calls Send for the port-lost messages), so an
// implementation must make each member safe to call from any thread:
// - Send blocks the calling thread until the main window's handler has run on
//   the GUI thread and returns the handler's result; called on the GUI thread
//   it runs the handler directly.
// - Post queues the message and returns at once.
// - WaitPumping is the one member the controllers call on the GUI thread (from
//   StopWorker): it keeps serving the calling thread's messages, Sends from
//   workers included, until `done` holds. A request to quit seen meanwhile is
//   kept for the main loop; the wait itself goes on until `done` holds, so a
//   controller is never freed under a running worker.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The second parameter of UM_PIN_REQUEST and UM_PUK_REQUEST: the tries the
// card has left (0 while unknown), and for a PIN prompt whether a remembered
// PIN was held back because one more wrong try would block the card.
constexpr std::intptr_t kPromptTriesMask = 0xFF;
constexpr std::intptr_t kPromptRememberedPINWithheld = 0x100;
inline int PromptTries(std::intptr_t lParam) { return static_cast<int>(lParam & kPromptTriesMask); }
inline bool PromptPINWithheld(std::intptr_t lParam) { return (lParam & kPromptRememberedPINWithheld) != 0; }

// What Send of UM_PIN_REQUEST or UM_PUK_REQUEST returns when nobody answers
// before the handler returns (the program without a window): the answer
// comes later, through the controller's SetPINAnswer or SetPUKAnswer followed
// by SettlePrompt, and the worker waits for it (or for its stop or the port's
// loss). Any other result: the answer, if any, was given during the send.
constexpr std::intptr_t kPromptAnswerPending = 2;

// The application's window messages (numbers are the identifiers).
enum TWindowMessage : std::uint32_t {
    UM_PIN_REQUEST = 1125,
    UM_PUK_REQUEST = 1126,
    UM_CLOSE_WAITING = 1128,
    // Posted by a worker that stopped waiting for a pending answer (its stop,
    // the port's loss): the prompt of side wParam is no longer asked.
    UM_PROMPT_WITHDRAWN = 1129,
    UM_UMTS_PORT_LOST = 1280,
    UM_CDMA_PORT_LOST = 1281,
    UM_TRAFFIC_REFRESH = 1324,
    UM_UMTS_SIGNAL = 1325,
    UM_CDMA_SIGNAL = 1326,
    UM_UMTS_OPERATOR = 1327,
    UM_SELECT_MODE_RADIO = 1332,
    UM_SET_USER_MESSAGE = 1333,
    UM_CONNECT_BUTTON = 1334,
    UM_CARD_BLOCKED = 1336,
    UM_SIM_MISSING = 1339,
    UM_CDMA_PROFILES_CHANGED = 1341,
    UM_EXTERNAL_POWER = 1342,
    UM_UMTS_SYSTEM_MODE = 1344,
    UM_CDMA_SYSTEM_MODE = 1345,
    UM_SHOW_MAIN_WINDOW = 1350,
    UM_UMTS_RESULT = 1351,
};

// Origins of a message-line text.
inline constexpr std::intptr_t kOriginUMTS = 0;
inline constexpr std::intptr_t kOriginCDMA = 1;

// Power state of a battery report: 2 = external power, anything else battery.
inline constexpr std::uint8_t kPowerBattery = 0;
inline constexpr std::uint8_t kPowerExternal = 2;
inline constexpr std::uint8_t kBatteryLevelUnknown = 255;

enum class TMessageBoxKind { Plain, Information, Stop };

// A window that receives messages.
class TMessageTarget {
public:
    virtual ~TMessageTarget() = default;

    // wParam of UM_SET_USER_MESSAGE is the address of a zero-terminated text,
    // and wParam of UM_UMTS_RESULT the address of a TUMTSResult
    // (UMTSRequests.h); each is valid only while the send lasts.
    virtual std::intptr_t Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) = 0;
    virtual void Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) = 0;
};

class TMainWindowLink : public TMessageTarget {
public:
    // Port numbers found by port discovery (n of ttyUSB<n>); -1 = none.
    virtual int CDMAPortNumber() = 0;
    virtual void SetCDMAPortNumber(int number) = 0;
    virtual int WCDMAPortNumber() = 0;
    virtual void SetWCDMAPortNumber(int number) = 0;

    // The message line (origin 0 UMTS, 1 CDMA).
    virtual void SetUserMessage(const std::string &text, const std::string &secondary, int origin) = 0;

    // The current language text of a key such as "IDI_MAIN_MSG_WAIT";
    // `english` is the built-in text, for a key the language table lacks.
    virtual std::string LanguageText(std::string_view key, std::string_view english) = 0;

    virtual bool ManualMode() = 0;
    virtual bool CDMASelected() = 0;
    virtual bool RUIMPresent() = 0;
    virtual void SetRUIMPresent() = 0;

    // Battery report: level 0..4 or 255 (unknown), power state (kPowerExternal
    // or kPowerBattery).
    virtual void ShowBatteryState(std::uint8_t level, std::uint8_t powerState) = 0;

    // Timer2 of the main window, enabled once the UMTS port is open.
    virtual void EnableTimer2() = 0;

    // The peer controller as the other one sees it. The main window answers
    // under its own lock, so a controller being freed is never reached.
    virtual std::uint8_t CDMAState() = 0;             // 0 when there is no CDMA controller
    virtual bool CDMACardCheckPending() = 0;          // false when there is none
    virtual std::optional<bool> UMTSCardCheckPending() = 0;  // nullopt: no UMTS controller

    // The message window's busy query; false when there is no message window.
    virtual bool MessageWindowBusy() = 0;
    // Whether the waiting dialog (network search) is showing.
    virtual bool WaitingDialogShowing() = 0;

    // A message box with the caption "Connection Manager"; returns when the
    // user has closed it.
    virtual void ShowMessageBox(const std::string &text, TMessageBoxKind kind) = 0;
    // The same box, shown without waiting for the user: for a worker that
    // must go on (and recover from a modem reset) with nobody at the screen.
    virtual void PostMessageBox(const std::string &text, TMessageBoxKind kind) = 0;

    // See the threads note at the top of this file.
    virtual void WaitPumping(const std::function<bool()> &done) = 0;
};

}  // namespace tessaro
