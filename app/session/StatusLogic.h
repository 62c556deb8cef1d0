#pragma once

// The rules behind the main window's status display, kept apart from the
// widgets so they can be checked on their own: signal smoothing and bars,
// system-mode texts, the message-line filter, the battery history and its
// warning cycle, the enabling rules of the status poll, and the choice of the
// network kind at Connect and during a call.

#include "LanguageKeys.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

// ---- Signal --------------------------------------------------------------

// The last twenty samples of one network kind. A sample of 99 or more
// (unknown) is stored as -1, 32..98 as 0, 0..31 as itself.
class TSignalHistory {
public:
    static constexpr int kSize = 20;
    static constexpr std::uint8_t kUnknown = 99;

    // Stores a sample and returns the mean of the twenty stored values
    // (integer division; -1 when their sum is negative).
    int Push(std::uint8_t sample);
    // Twenty unknown samples: the bars stay at 0 until real samples have
    // raised the mean again.
    void FillUnknown();

private:
    std::array<int, kSize> values_{};
    int writeIndex_ = 0;
};

int UMTSBarsForMean(int mean);  // 1..5 bars for means 1..5, else 0
int CDMABarsForMean(int mean);  // 1..11:1, 12..15:2, 16..20:3, 21..24:4, 25..31:5, else 0

// ---- System modes --------------------------------------------------------

inline constexpr std::uint8_t kModeUnknown = 255;

// The system-mode texts of both kinds and the codes last shown. Each call
// returns the text to show, or nothing when the display stays as it is.
class TSystemModeDisplay {
public:
    std::optional<std::string> OnUMTSMode(std::uint8_t code);
    std::optional<std::string> OnCDMAMode(std::uint8_t mode, std::uint8_t subMode);

    std::uint8_t UMTSMode() const { return umtsMode_; }
    std::uint8_t CDMAMode() const { return cdmaMode_; }
    std::uint8_t CDMASubMode() const { return cdmaSubMode_; }
    bool CDMAIsEVDO() const { return cdmaMode_ == 4 && cdmaSubMode_ == 4; }

private:
    std::uint8_t umtsMode_ = kModeUnknown;
    std::uint8_t cdmaMode_ = kModeUnknown;
    std::uint8_t cdmaSubMode_ = 0;
};

std::string UMTSModeText(std::uint8_t code);
std::string CDMAModeText(std::uint8_t mode, std::uint8_t subMode);

// ---- Message line --------------------------------------------------------

inline constexpr int kOriginDataCall = 2;

struct TUserMessageContext {
    bool dialing = false;
    std::uint8_t umtsState = 0;
    std::uint8_t cdmaState = 0;
    bool rasMessageHold = false;
    bool cdmaShowsEVDO = false;  // CDMA mode 4 with sub-mode 4 on display
    std::string currentText;
};

struct TUserMessageDecision {
    bool show = false;         // write `text` into the message line
    std::string text;
    std::string debugLine;     // empty: nothing to write
};

// Which text, if any, a SetUserMessage call puts into the message line.
TUserMessageDecision DecideUserMessage(const TUserMessageContext &context, const std::string &text,
                                       const std::string &secondary, int origin);

// ---- Battery -------------------------------------------------------------

inline constexpr std::uint8_t kBatteryUnknown = 255;

// The last ten battery levels, all 4 at the start. A level above 4 other
// than 255 counts as 0.
class TBatteryHistory {
public:
    static constexpr int kSize = 10;
    TBatteryHistory() { Reset(); }
    // Stores a level and returns the mean (integer division, as a byte).
    std::uint8_t Push(std::uint8_t level);
    std::uint8_t Mean() const;
    void Reset();

private:
    std::array<std::uint8_t, kSize> levels_{};
    int writeIndex_ = 0;
};

// The picture of a mean level: 1..4 for those means, 0 for any other.
int BatteryPictureForMean(std::uint8_t mean);
// The warning cycle runs while the mean is 0 or unknown.
bool BatteryWarningWanted(std::uint8_t mean);

// One tick of the low-battery sound timer.
enum class TLowBatteryAction {
    Nothing,          // the battery is no longer empty
    Warn,             // sound and "Check the battery" balloon; tick again in 2 s
    LastWarning,      // "The battery is empty!", sound, end a call in progress
};
TLowBatteryAction LowBatteryTick(std::uint8_t mean, int &warningCount);
inline constexpr int kLowBatteryWarnings = 10;

// ---- Status poll ---------------------------------------------------------

struct TPollInputs {
    std::uint8_t umtsState = 0;
    std::uint8_t cdmaState = 0;
    // The data call is being made, is up or is being hung up: the call's own
    // state, whatever the controllers do meanwhile.
    bool callActive = false;
    bool dialing = false;
    bool connectRequested = false;
    bool automaticChecked = false;
    bool simDataRequested = false;
    bool callUp = false;              // Timer1 running
    bool manualMode = false;
    bool connectEnabled = false;      // btnMainDataConnection as it is now
};

// What one poll tick does to the controls; an empty optional leaves the
// control as it is.
struct TPollOutcome {
    std::optional<bool> settings, phonebook, sms, radios, automaticBox;
    std::optional<bool> connectEnabled, disconnectEnabled;
    bool showConnectButton = false;      // show Connect, hide Disconnect
    std::optional<bool> automaticPicture;
    bool requestSimPhonebook = false;
};

bool ControllerReady(std::uint8_t state);
TPollOutcome StatusPollOutcome(const TPollInputs &in);

// ---- Network kind --------------------------------------------------------

struct TNetworkSituation {
    std::uint8_t umtsMode = kModeUnknown;     // m
    int umtsBars = 0;                         // u
    std::uint8_t cdmaMode = kModeUnknown;     // cm
    std::uint8_t cdmaSubMode = 0;             // cs
    int cdmaBars = 0;                         // c
    std::uint8_t umtsServiceStatus = 0;       // 2 = full service
    std::uint8_t cdmaServiceByte = 0;
};

enum class TNetworkChoice { WCDMA, CDMA, Keep, NoService };
TNetworkChoice ChooseNetworkAtConnect(const TNetworkSituation &s);

enum class TSwitchCheck { OfferCDMA, OfferUMTS, Rearm, Stop };
TSwitchCheck CheckNetworkSwitch(const TNetworkSituation &s, std::uint8_t umtsState, std::uint8_t cdmaState);

// ---- PIN and PUK entry ---------------------------------------------------

inline constexpr int kPinMaxLength = 8;
bool PINLongEnough(const std::string &pin);
// The language key of the first failed check of the PUK dialog, in the
// order the dialog checks; nothing when the entry is accepted.
std::optional<LangKey> CheckPUKEntry(const std::string &puk, const std::string &newPin,
                                         const std::string &confirmPin);

// ---- Screen reader -------------------------------------------------------

// What a screen reader is told of a value shown beside its caption, so that
// it reads both: "Duration: 00:01:05". Line breaks of the value become
// blanks; without a value (empty or "-") the caption alone.
std::string AccessibleValueName(const std::string &caption, const std::string &value);

}  // namespace tessaro
