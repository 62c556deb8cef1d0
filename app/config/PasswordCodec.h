#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// The reversible encoding of the CDMA dial-up passwords in Config.ini. It only
// keeps a password from being read at a glance; Config.ini is therefore
// written readable by its owner only.
//
// Each byte becomes two characters, low hexadecimal digit first; each digit d
// is written as the code of (d + 7) mod 16, codes 0-9 being "0".."9" and
// codes 10-15 "K", "R", "M", "E", "W", "Q". "abc" is stored as "8E9EKE".
std::string EncodePassword(std::string_view clear);

// The reverse. A text with any other character, or of odd length, decodes to
// the empty password.
std::string DecodePassword(std::string_view encoded);

}  // namespace tessaro
