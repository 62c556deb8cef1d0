/*
 * Implements the binary-channel framing declared in FrameCodec.h: a byte-at-a-time FCS-16 driven
 * by a table computed at compile time, byte escaping, frame encoding, and the receive-side
 * unescaping and check. encodeFrame escapes each payload byte, appends the complemented FCS low
 * byte first through the same escaping, and closes with the flag. The receiver unescapes the frame
 * body and runs the FCS over payload and check bytes together. Both directions use fcs16Update
 * from kFcsInitial, so they agree only while those stay matched.
 */
#include "FrameCodec.h"

#include <array>

namespace helm {

namespace {

// Each entry is the result of shifting one byte LSB first through the reflected polynomial 0x8408.
// Because the function is constexpr, kFcsTable is built at compile time and needs no
// initialisation at run time.
constexpr std::array<std::uint16_t, 256> makeFcsTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint16_t v = static_cast<std::uint16_t>(b);
        for (int i = 0; i < 8; ++i)
            v = (v & 1) ? static_cast<std::uint16_t>((v >> 1) ^ 0x8408) : static_cast<std::uint16_t>(v >> 1);
        table[b] = v;
    }
    return table;
}

constexpr auto kFcsTable = makeFcsTable();

// Writes one or two bytes, so out must have room for two. The returned count advances the caller's
// write position.
std::size_t putEscaped(std::uint8_t byte, std::uint8_t *out)
{
    if (byte == kFrameFlag || byte == kFrameEscape) {
        out[0] = kFrameEscape;
        out[1] = static_cast<std::uint8_t>(byte ^ kEscapeXor);
        return 2;
    }
    out[0] = byte;
    return 1;
}

}  // namespace

std::uint16_t fcs16Update(std::uint16_t fcs, const std::uint8_t *data, std::size_t length)
{
    // One table lookup per byte: the low byte of fcs mixed with the data byte picks the entry, and
    // the old high byte shifts down into it.
    for (std::size_t i = 0; i < length; ++i)
        fcs = static_cast<std::uint16_t>((fcs >> 8) ^ kFcsTable[(fcs ^ data[i]) & 0xFF]);
    return fcs;
}

std::size_t encodeFrame(const std::uint8_t *payload, std::size_t length, std::uint8_t *out)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i)
        n += putEscaped(payload[i], out + n);
    // Example with an empty payload: the FCS stays 0xFFFF and its complement is 0x0000, so the
    // frame is 00 00 7E, three bytes.
    const std::uint16_t check = static_cast<std::uint16_t>(~fcs16Update(kFcsInitial, payload, length));
    n += putEscaped(static_cast<std::uint8_t>(check & 0xFF), out + n);
    n += putEscaped(static_cast<std::uint8_t>(check >> 8), out + n);
    out[n++] = kFrameFlag;
    return n;
}

std::vector<std::uint8_t> encodeFrame(const std::vector<std::uint8_t> &payload)
{
    // The buffer is sized for the worst case and then shrunk to the real length. For example,
    // payload {0x7E} gets a 7-byte buffer, and its escape alone takes two bytes.
    std::vector<std::uint8_t> out(maxEncodedLength(payload.size()));
    out.resize(encodeFrame(payload.data(), payload.size(), out.data()));
    return out;
}

std::vector<std::uint8_t> unescapeFrame(const std::uint8_t *raw, std::size_t length)
{
    std::vector<std::uint8_t> out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (raw[i] == kFrameEscape) {
            if (++i < length)
                out.push_back(static_cast<std::uint8_t>(raw[i] ^ kEscapeXor));
        } else {
            out.push_back(raw[i]);
        }
    }
    return out;
}

bool frameCheckIsGood(const std::vector<std::uint8_t> &unescaped)
{
    // Two check bytes at least; a frame that is nothing but its check is an
    // empty payload, which the channels report as an empty response.
    return unescaped.size() >= 2 && fcs16Update(kFcsInitial, unescaped.data(), unescaped.size()) == kFcsGood;
}

}  // namespace helm
