#pragma once

// The texts of a data call: one status text per progress state, and the
// failure texts of a dial.

#include "DialupService.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

// The current language text of a progress state (numbered as DialState, and
// also 19 to 21, which some dial-up services report); empty for any other.
std::string DialStateText(std::uint32_t state);

// The dial-up service's text of an error in the current language (English
// when the language file lacks it); for ChatFailed with the modem's answer;
// with the file the error concerns (DialProgress::subject) where that tells
// the user more: the group to join, the peers file to look at.
std::string DialErrorText(DialupError error, std::string_view modemAnswer = {}, std::string_view subject = {});

// What did not work out when the link came up (empty when all did); `optionsFile`
// is the peers file that holds the route options, if any.
std::string LinkSetupText(const LinkSetup& setup, std::string_view optionsFile);

// "RAS Get failed: " and the reason the entry could not be prepared.
std::string PhonebookFailureText(std::string_view reason);
// "RasDial Failed with " (language text) and the service's text of the error.
std::string DialFailureText(DialupError error, std::string_view subject = {});

// At most `limit` bytes, cut before a UTF-8 sequence rather than inside it.
std::string CutText(std::string_view text, std::size_t limit);

inline constexpr std::size_t kMaxDialText = 256;

}  // namespace tessaro
