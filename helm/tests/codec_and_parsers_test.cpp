// The frame codec and both receive parsers, fed byte by byte as the reader
// thread feeds them.
#include "FrameCodec.h"
#include "Item.h"
#include "ReceiveParsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace helm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies each item's bytes and then frees the item, since the sink is given the item to own.
struct Collected {
    std::vector<Bytes> items;
    ItemSink sink()
    {
        return [this](HelmItem *item) {
            items.emplace_back(item->data, item->data + item->length);
            freeItem(item);
        };
    }
};

// One byte per call, as the reader thread feeds the parser.
template <typename Parser>
void feedAll(Parser &parser, const Bytes &bytes)
{
    for (std::uint8_t b : bytes)
        parser.feed(b);
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST(FrameCodec, EncodesKnownFrames)
{
    struct Case { Bytes payload, frame; };
    // Each expected frame is a prefix of the encoder's output. A payload 0x7E goes out as 0x7D
    // 0x5E and a payload 0x7D as 0x7D 0x5D, and two check bytes follow the payload.
    const Case cases[] = {
        {{0x00}, {0x00, 0x78, 0xF0, 0x7E}},
        {{0xCF, 0x0A, 0x00}, {0xCF, 0x0A, 0x00, 0xE1, 0x7B, 0x7E}},
        {{0x7E}, {0x7D, 0x5E, 0x81, 0x6A, 0x7E}},
        {{0x7D}, {0x7D, 0x5D}},  // prefix only: the escape of 0x7D
    };
    for (const Case &c : cases) {
        const Bytes frame = encodeFrame(c.payload);
        ASSERT_GE(frame.size(), c.frame.size());
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + c.frame.size()), c.frame);
    }
}

TEST(FrameCodec, EscapesCheckBytesAndStaysWithinBound)
{
    // Find payloads whose check bytes need escaping and make sure the frame
    // still decodes to the payload.
    int escapedChecks = 0;
    // b steps by 7 (0 to 252), giving 256 × 37 = 9472 two-byte payloads.
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; b += 7) {
            const Bytes payload{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
            const Bytes frame = encodeFrame(payload);
            ASSERT_LE(frame.size(), maxEncodedLength(payload.size()));
            // Recomputes the check as the complemented FCS-16 from kFcsInitial, so the loop can
            // count check bytes that equal the flag or the escape byte.
            const std::uint16_t check = static_cast<std::uint16_t>(~fcs16Update(kFcsInitial, payload.data(), 2));
            for (std::uint8_t cb : {std::uint8_t(check & 0xFF), std::uint8_t(check >> 8)})
                if (cb == 0x7E || cb == 0x7D)
                    ++escapedChecks;
            Collected got;
            FrameParser parser(got.sink());
            feedAll(parser, frame);
            ASSERT_EQ(got.items.size(), 1u);
            ASSERT_EQ(got.items[0], payload);
        }
    }
    // If no payload in the sweep had such a check byte, the escaped-check path would go untested.
    EXPECT_GT(escapedChecks, 0);
}

TEST(FrameParser, FlagsBetweenFramesAndBadChecks)
{
    Collected got;
    FrameParser parser(got.sink());
    // Flags alone make no frame.
    feedAll(parser, {0x7E, 0x7E, 0x7E});
    EXPECT_TRUE(got.items.empty());

    Bytes bad = encodeFrame(Bytes{0xCF, 0x0A, 0x00});
    // Index 3 is the first byte after the three-byte payload, the check; flipping a bit makes the
    // frame fail its check, so it is dropped.
    bad[3] ^= 0x01;
    feedAll(parser, bad);
    EXPECT_TRUE(got.items.empty());

    // An extra flag ahead of a frame adds no empty item and does not disturb the frame after it.
    feedAll(parser, Bytes{0x7E});
    feedAll(parser, encodeFrame(Bytes{0x7E}));
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(got.items[0], Bytes{0x7E});
}

TEST(FrameParser, FrameOfOnlyItsCheckIsAnEmptyItem)
{
    Collected got;
    FrameParser parser(got.sink());
    // Unlike bare flags, an encoded empty payload yields one item, with no bytes.
    feedAll(parser, encodeFrame(Bytes{}));
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_TRUE(got.items[0].empty());
}

TEST(FrameParser, OverlongFrameIsDroppedAndTheNextOneArrives)
{
    Collected got;
    FrameParser parser(got.sink());
    // The 5000-byte frame is overlong and delivers nothing; the parser still picks up the next
    // frame whole.
    feedAll(parser, encodeFrame(Bytes(5000, 0x41)));
    EXPECT_TRUE(got.items.empty());
    feedAll(parser, encodeFrame(Bytes{1, 2, 3}));
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(got.items[0], (Bytes{1, 2, 3}));
}

TEST(TextLineParser, LineEndings)
{
    struct Case { std::string input; std::vector<std::string> lines; };
    using namespace std::string_literals;
    // Delivered lines keep their ending and gain a NUL. Leading CR and LF bytes are skipped, and
    // LF LF alone ends nothing, but CR LF, CR CR and NUL NUL each end a line.
    const Case cases[] = {
        {"\r\nOK\r\n", {"OK\r\n\0"s}},
        {"OK\n\n", {}},
        {"OK\n\n\r\n", {"OK\n\n\r\n\0"s}},
        {"A\r\r", {"A\r\r\0"s}},
        {"AB\0\0"s, {"AB\0\0\0"s}},
        {"\r\r\n\nX\r\nY\r\n", {"X\r\n\0"s, "Y\r\n\0"s}},
        {"\r\n", {}},  // a line needs three bytes: CR LF alone never ends one
    };
    for (const Case &c : cases) {
        Collected got;
        TextLineParser parser(got.sink());
        feedAll(parser, text(c.input));
        std::vector<std::string> lines;
        for (const Bytes &b : got.items)
            lines.emplace_back(b.begin(), b.end());
        EXPECT_EQ(lines, c.lines) << "input of " << c.input.size() << " bytes";
    }
}

TEST(TextLineParser, OverlongLineIsDiscardedAndThePortKeepsWorking)
{
    Collected got;
    TextLineParser parser(got.sink());
    // 4096 bytes without an end overflow the line; the 'y' bytes still belong to the discarded
    // line. The first CR LF ends it, and only then does OK start a new line.
    feedAll(parser, Bytes(4096, 'x'));
    feedAll(parser, Bytes(100, 'y'));  // still the runaway line
    EXPECT_TRUE(got.items.empty());
    feedAll(parser, text("\r\nOK\r\n"));
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(std::string(got.items[0].begin(), got.items[0].end()), std::string("OK\r\n\0", 5));
}

TEST(TextLineParser, LineEndingRightAtTheBufferLimitStillEnds)
{
    Collected got;
    TextLineParser parser(got.sink());
    // 4094 bytes plus CR LF make 4096 bytes, and the item holds 4097, the added NUL included.
    Bytes line(4094, 'z');
    line.push_back('\r');
    line.push_back('\n');
    feedAll(parser, line);
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(got.items[0].size(), 4097u);
}

}  // namespace
}  // namespace helm
