#pragma once

// The language texts the modem controllers show, by key with the built-in
// English text. The controllers read the current text through
// TMainWindowLink::LanguageText.

#include <string_view>

namespace tessaro {

struct TTextKey {
    std::string_view key;
    std::string_view english;
};

namespace controllertext {

inline constexpr TTextKey kWait{"IDI_MAIN_MSG_WAIT", "Please wait for a moment..."};
inline constexpr TTextKey kDefaultOperator{"IDI_DEFAULT_OPERATOR", "ZEL"};
inline constexpr TTextKey kCDMANoService{"IDI_SYS_MODE_NO_SERVICE", "No Service"};
inline constexpr TTextKey kCardCheck{"IDI_USIM_CHECK", "Initializing Modem - SIM"};
inline constexpr TTextKey kCardCheckFail{"IDI_USIM_CHECK_FAIL", "Please insert SIM card and reset modem"};
inline constexpr TTextKey kNetworkInit{"IDI_NETWORK_INIT", "Initializing Modem - Network"};
inline constexpr TTextKey kLimited{"IDI_MAIN_MSG_LIMITED", "No Service"};
inline constexpr TTextKey kLimitedRegional{"IDI_MAIN_MSG_LIMITED_REGIONAL", "Limited regional service"};

// Shown in the UMTS no-service state; this text has no language key.
inline constexpr std::string_view kUMTSNoServicePlain = "No Service";

}  // namespace controllertext

}  // namespace tessaro
