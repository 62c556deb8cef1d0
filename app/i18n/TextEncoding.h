#pragma once

#include <string>
#include <string_view>

namespace tessaro {

// Text inside the program is UTF-8. Language files written on the original
// platform are in Windows-1250 (Central European); these helpers bring them
// to UTF-8.

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Every byte converted; the five bytes Windows-1250 leaves undefined become
// U+FFFD.
std::string Windows1250ToUtf8(std::string_view bytes);

// Valid UTF-8 as it is, anything else read as Windows-1250.
std::string ToUtf8(std::string_view bytes);

}  // namespace tessaro
