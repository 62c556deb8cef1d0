#pragma once

#include <cstddef>

namespace helm {

// The names of the modem's unsolicited result lines, in search order.
extern const char *const kUrcNames[];
extern const std::size_t kUrcNameCount;

// Whether a received AT line (NUL-terminated, as the text parser makes it) is
// an unsolicited result. The key starts after the first '$' (or at the start
// of the line) and ends before the first ':' after it, or else before the
// first CR LF; it is compared with the URC names without regard to case. A
// line without either end, or with a key of 128 or more characters, is not
// unsolicited.
bool isUnsolicitedLine(const char *line, std::size_t length);

}  // namespace helm
