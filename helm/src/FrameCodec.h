#pragma once

// Framing used on the modem's binary channels, in both directions:
//
//   payload bytes, with 0x7D and 0x7E sent as 0x7D followed by (byte ^ 0x20)
//   FCS-16 (RFC 1662) of the unescaped payload, complemented, low byte first,
//     each check byte escaped like payload bytes
//   one closing flag byte 0x7E
//
// A received frame is good when the FCS run over all of its unescaped bytes,
// payload and both check bytes, ends at the magic value 0xF0B8.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace helm {

constexpr std::uint8_t kFrameFlag = 0x7E;
constexpr std::uint8_t kFrameEscape = 0x7D;
constexpr std::uint8_t kEscapeXor = 0x20;
constexpr std::uint16_t kFcsInitial = 0xFFFF;
constexpr std::uint16_t kFcsGood = 0xF0B8;

std::uint16_t fcs16Update(std::uint16_t fcs, const std::uint8_t *data, std::size_t length);

// Largest frame an n-byte payload can need: every byte and both check bytes
// escaped, plus the flag.
constexpr std::size_t maxEncodedLength(std::size_t payloadLength) { return 2 * payloadLength + 5; }

// Encodes a payload into out (which must hold maxEncodedLength bytes) and
// returns the frame length.
std::size_t encodeFrame(const std::uint8_t *payload, std::size_t length, std::uint8_t *out);
std::vector<std::uint8_t> encodeFrame(const std::vector<std::uint8_t> &payload);

// Removes the escapes of a received frame body (the bytes between flags).
// A trailing lone escape byte is dropped.
std::vector<std::uint8_t> unescapeFrame(const std::uint8_t *raw, std::size_t length);

// True when the unescaped bytes (payload and check bytes) carry a good check.
bool frameCheckIsGood(const std::vector<std::uint8_t> &unescaped);

}  // namespace helm
