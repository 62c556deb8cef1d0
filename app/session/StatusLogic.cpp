/*
 * Holds the status rules that have no state of their own, plus three small histories: a signal
 * history, a battery history and the last system modes shown. The session object reads and sets
 * these, then shows the result. Signal and battery readings go into fixed ring buffers whose
 * truncated means pick bars and pictures. DecideUserMessage filters text for the message line, and
 * StatusPollOutcome turns a snapshot of radio and call state into the enabled actions. The other
 * functions are the network choice at connect time, the network switch check, PIN and PUK entry
 * checks, and screen-reader labels.
 */
#include "StatusLogic.h"

#include "LanguageTexts.h"

#include <numeric>

namespace tessaro {

// ---- Signal --------------------------------------------------------------

namespace {

// Unknown samples count as -1. Readings from 32 up to the unknown marker count as 0.
int StoredSignalValue(std::uint8_t sample)
{
    if (sample >= TSignalHistory::kUnknown)
        return -1;
    if (sample < 32)
        return sample;
    return 0;
}

}  // namespace

int TSignalHistory::Push(std::uint8_t sample)
{
    // The write index moves before the write, so it always points at the newest slot.
    writeIndex_ = (writeIndex_ + 1) % kSize;
    values_[writeIndex_] = StoredSignalValue(sample);
    const int sum = std::accumulate(values_.begin(), values_.end(), 0);
    // The mean is -1 whenever the sum is negative, for example when every slot is unknown after
    // FillUnknown. Otherwise it is the sum divided by kSize and truncated.
    return sum < 0 ? -1 : sum / kSize;
}

void TSignalHistory::FillUnknown()
{
    for (int i = 0; i < kSize; ++i)
        Push(kUnknown);
}

int UMTSBarsForMean(int mean) { return mean >= 1 && mean <= 5 ? mean : 0; }

// For example, a mean of 14 gives 2 bars. A mean of 0, or -1 for unknown, gives 0.
int CDMABarsForMean(int mean)
{
    if (mean >= 1 && mean <= 11) return 1;
    if (mean >= 12 && mean <= 15) return 2;
    if (mean >= 16 && mean <= 20) return 3;
    if (mean >= 21 && mean <= 24) return 4;
    if (mean >= 25 && mean <= 31) return 5;
    return 0;
}

// ---- System modes --------------------------------------------------------

std::string UMTSModeText(std::uint8_t code)
{
    switch (code) {
    case 0: return LangText(LangKey::IDI_SYS_MODE_NO_SERVICE);
    case 1: return LangText(LangKey::IDI_SYS_MODE_AMPS);
    case 2: return "CDMA";
    case 3: return LangText(LangKey::IDI_SYS_MODE_GSM);
    case 4: return "HDR";
    case 5: return LangText(LangKey::IDI_SYS_MODE_WCDMA);
    case 6: return "GPS";
    case 7: return LangText(LangKey::IDI_SYS_MODE_GW);
    // Both 9 and 11 show as HSDPA. OnUMTSMode keeps them as the same mode.
    case 9:
    case 11: return "HSDPA";
    case 10: return "HSUPA";
    default: return LangText(LangKey::IDI_NONE);
    }
}

std::string CDMAModeText(std::uint8_t mode, std::uint8_t subMode)
{
    const std::string noService = LangText(LangKey::IDI_SYS_MODE_NO_SERVICE);
    switch (mode) {
    case 0: return noService;
    // The EVDO text is shown only for sub-mode 4. Mode 4 with any other sub-mode reads as no
    // service.
    case 4: return subMode == 4 ? LangText(LangKey::IDI_EVDO_SYS_MODE_EVDO) : noService;
    case 2: return subMode == 2 || subMode == 4 ? std::string("CDMA") : noService;
    default: return "-";
    }
}

std::optional<std::string> TSystemModeDisplay::OnUMTSMode(std::uint8_t code)
{
    // For example, after a report of 11 shows HSDPA and stores 9, a following report of 9 returns
    // nothing.
    if (code == umtsMode_)
        return std::nullopt;
    // HSDPA reported as 11 is kept as 9, so a later 9 is no change.
    umtsMode_ = code == 11 ? 9 : code;
    return UMTSModeText(code);
}

std::optional<std::string> TSystemModeDisplay::OnCDMAMode(std::uint8_t mode, std::uint8_t subMode)
{
    // A change in either the mode or the sub-mode counts as new.
    if (mode == cdmaMode_ && subMode == cdmaSubMode_)
        return std::nullopt;
    cdmaMode_ = mode;
    cdmaSubMode_ = subMode;
    return CDMAModeText(mode, subMode);
}

// ---- Message line --------------------------------------------------------

TUserMessageDecision DecideUserMessage(const TUserMessageContext &context, const std::string &text,
                                       const std::string &secondary, int origin)
{
    TUserMessageDecision decision;
    // While a data call is being dialled, only text from the data call gets through. Every other
    // origin is dropped, leaving only a debug line.
    if (context.dialing && origin != kOriginDataCall) {
        decision.debugLine = "SetUserMessage ignored by ras connection status";
        return decision;
    }
    const std::uint8_t u = context.umtsState;
    const std::uint8_t c = context.cdmaState;
    // CDMA text (origin 1) shows only when the UMTS state is 0 and the CDMA state is not 0. UMTS
    // text (origin 0) is held back in that same case, and also when the CDMA state is 4. Other
    // origins skip both checks.
    if (origin == 1) {
        if (!(u == 0 && c != 0))
            return decision;
        decision.debugLine = "Main string: Disp CDMA message";
    } else if (origin == 0) {
        if (c == 4 || (u == 0 && c != 0))
            return decision;
        decision.debugLine = "Main string: Disp UMTS message";
    }

    std::string candidate = text;
    const std::string defaultOperator = LangText(LangKey::IDI_DEFAULT_OPERATOR);
    // While the connection message is held, the default operator text is dropped, whether it
    // arrives as the main text or as the secondary text.
    if ((secondary == defaultOperator || candidate == defaultOperator) && context.rasMessageHold)
        return decision;
    if (candidate == LangText(LangKey::IDI_MAIN_MSG_LIMITED)) {
        if (context.rasMessageHold)
            return decision;
        // With EVDO showing, the limited-service text is replaced by the default operator text.
        if (context.cdmaShowsEVDO)
            candidate = defaultOperator;
    }
    // The same text as the line already shows gives show == false, so the caller does no redraw.
    if (candidate != context.currentText) {
        decision.show = true;
        decision.text = std::move(candidate);
    }
    return decision;
}

// ---- Battery -------------------------------------------------------------

std::uint8_t TBatteryHistory::Push(std::uint8_t level)
{
    // Any level above 4 that is not the unknown marker is stored as 0, so it counts as empty.
    if (level > 4 && level != kBatteryUnknown)
        level = 0;
    writeIndex_ = (writeIndex_ + 1) % kSize;
    levels_[writeIndex_] = level;
    return Mean();
}

std::uint8_t TBatteryHistory::Mean() const
{
    const int sum = std::accumulate(levels_.begin(), levels_.end(), 0);
    // Truncating division means a single slot below 4 drags a mean made otherwise of 4s down to 3.
    return static_cast<std::uint8_t>(sum / kSize);
}

void TBatteryHistory::Reset()
{
    // After a reset every slot holds 4, so the mean starts at full until real reports replace
    // those slots.
    levels_.fill(4);
    writeIndex_ = 0;
}

int BatteryPictureForMean(std::uint8_t mean) { return mean >= 1 && mean <= 4 ? mean : 0; }

bool BatteryWarningWanted(std::uint8_t mean) { return mean == 0 || mean == kBatteryUnknown; }

TLowBatteryAction LowBatteryTick(std::uint8_t mean, int &warningCount)
{
    // Only an empty mean (0) warns. The first kLowBatteryWarnings ticks give Warn, and every tick
    // after that gives LastWarning.
    if (mean != 0)
        return TLowBatteryAction::Nothing;
    if (warningCount < kLowBatteryWarnings) {
        ++warningCount;
        return TLowBatteryAction::Warn;
    }
    return TLowBatteryAction::LastWarning;
}

// ---- Status poll ---------------------------------------------------------

bool ControllerReady(std::uint8_t state) { return state != 0 && state != 1 && state != 2; }

// Fields left as nullopt mean "leave unchanged". The caller applies only the ones that hold a
// value.
TPollOutcome StatusPollOutcome(const TPollInputs &in)
{
    TPollOutcome out;
    // The radio buttons belong to the check box while automatic mode is on.
    const std::optional<bool> radiosOff = in.automaticChecked ? std::nullopt : std::optional<bool>(false);

    // A call keeps what it needs (Disconnect, Phonebook, SMS) and locks the
    // rest, also while the radio that carries it has lost its port.
    const bool callHeld = in.callActive || in.dialing;
    // The ready branch runs when either controller is past states 0 to 2, or when a call is held.
    if (ControllerReady(in.umtsState) || ControllerReady(in.cdmaState) || callHeld) {
        out.automaticPicture = in.callUp && !in.manualMode;
        if (callHeld) {
            out.settings = false;
            out.phonebook = true;
            out.sms = true;
            out.radios = radiosOff;
            out.automaticBox = false;
            out.connectEnabled = false;
            return out;
        }
        // The SIM phonebook is asked for once, when the UMTS state is from 3 to 6. The caller's
        // simDataRequested flag stops any repeat.
        if (!in.simDataRequested && in.umtsState >= 3 && in.umtsState <= 6)
            out.requestSimPhonebook = true;
        if (!in.connectRequested) {
            out.settings = out.phonebook = out.sms = true;
            if (!in.automaticChecked)
                out.radios = true;
        }
        out.automaticBox = true;
        // Connect is turned on, together with the connect button, only when it was off and nothing
        // is being dialled.
        if (!in.connectEnabled && !in.dialing) {
            out.connectEnabled = true;
            out.showConnectButton = true;
        }
        if (!in.automaticChecked)
            out.radios = true;
        return out;
    }

    // With no ready controller and no call, a UMTS state of 1 keeps the phonebook and messages on
    // and leaves settings as they are. Any other state turns all three off.
    if (in.umtsState == 1) {
        out.phonebook = out.sms = true;
    } else {
        out.settings = out.phonebook = out.sms = false;
    }
    out.radios = radiosOff;
    out.automaticBox = false;
    out.disconnectEnabled = false;
    out.connectEnabled = false;
    out.automaticPicture = false;
    return out;
}

// ---- Network kind --------------------------------------------------------

namespace {

bool UMTSFast(const TNetworkSituation &s)
{
    return (s.umtsMode == 5 || s.umtsMode == 9 || s.umtsMode == 10) && s.umtsServiceStatus == 2;
}

bool CDMAEVDO(const TNetworkSituation &s) { return s.cdmaMode == 4 && s.cdmaSubMode == 4; }

bool CDMA1xInService(const TNetworkSituation &s) { return s.cdmaMode == 2 && s.cdmaServiceByte > 129; }

}  // namespace

// For example: the UMTS mode is 3, the CDMA mode is 2 with a service byte of 130, there are 0 CDMA
// bars and 2 UMTS bars. UMTSFast fails and CDMA 1x is in service, but it has no bars, and UMTS is
// in mode 3 with bars, so the result is WCDMA.
TNetworkChoice ChooseNetworkAtConnect(const TNetworkSituation &s)
{
    if (UMTSFast(s)) {
        if (s.umtsBars > 0)
            return TNetworkChoice::WCDMA;
        if (CDMAEVDO(s))
            return s.cdmaBars > 0 ? TNetworkChoice::CDMA : TNetworkChoice::WCDMA;
        // A fast UMTS system with no bars and no EVDO to fall back on keeps the current choice.
        return TNetworkChoice::Keep;
    }
    if (CDMAEVDO(s) || CDMA1xInService(s)) {
        if (s.cdmaBars > 0)
            return TNetworkChoice::CDMA;
        if (s.umtsMode == 3)
            return s.umtsBars > 0 ? TNetworkChoice::WCDMA : TNetworkChoice::CDMA;
        return TNetworkChoice::Keep;
    }
    if (s.umtsMode == 0 && s.cdmaMode == 0)
        return TNetworkChoice::NoService;
    return TNetworkChoice::WCDMA;
}

// Only the two state pairs 4/3 and 3/4 are checked. Rearm asks for another check later, and every
// other pair gives Stop.
TSwitchCheck CheckNetworkSwitch(const TNetworkSituation &s, std::uint8_t umtsState, std::uint8_t cdmaState)
{
    if (umtsState == 4 && cdmaState == 3)
        return s.umtsMode == 3 && CDMA1xInService(s) ? TSwitchCheck::OfferCDMA : TSwitchCheck::Rearm;
    if (cdmaState == 4 && umtsState == 3)
        return UMTSFast(s) ? TSwitchCheck::OfferUMTS : TSwitchCheck::Rearm;
    return TSwitchCheck::Stop;
}

// ---- PIN and PUK entry ---------------------------------------------------

bool PINLongEnough(const std::string &pin) { return pin.size() >= 4; }

std::optional<LangKey> CheckPUKEntry(const std::string &puk, const std::string &newPin,
                                     const std::string &confirmPin)
{
    // The checks run in a fixed order and the first failure is the message returned. For example,
    // a seven-digit PUK gives IDI_PUK_CODE_LACK whatever the PINs are, and matching PINs of "123"
    // give IDI_PIN_CODE_FOUR_NUMBERS.
    if (puk.size() < 8)
        return LangKey::IDI_PUK_CODE_LACK;
    if (newPin.empty())
        return LangKey::IDI_INPUT_NEW_PIN;
    if (confirmPin.empty())
        return LangKey::IDI_INPUT_CONFIRM_PIN;
    if (confirmPin != newPin)
        return LangKey::IDI_DIFFERENT_PIN;
    if (newPin.size() >= 4 && confirmPin.size() >= 4)
        return std::nullopt;
    return LangKey::IDI_PIN_CODE_FOUR_NUMBERS;
}

// ---- Screen reader -------------------------------------------------------

std::string AccessibleValueName(const std::string &caption, const std::string &value)
{
    std::string shown;
    for (const char c : value) {
        const bool lineBreak = c == '\r' || c == '\n';
        // A line break becomes one space. It is dropped at the start and right after a space, so
        // "A\r\nB" reads as "A B".
        if (lineBreak && (shown.empty() || shown.back() == ' '))
            continue;
        shown.push_back(lineBreak ? ' ' : c);
    }
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    // An empty value, or a value of "-", reads as the caption alone. Otherwise the result is
    // "caption: value".
    if (shown.empty() || shown == "-")
        return caption;
    return caption + ": " + shown;
}

}  // namespace tessaro
