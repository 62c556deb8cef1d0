/*
 * Turns the reader's byte stream into items one byte at a time, keeping the partial item in raw_
 * and the position in state_ between calls, and hands each finished item to the sink.
 * TextLineParser ends a line by its last two bytes and adds a NUL. FrameParser collects bytes up
 * to a flag, then unescapes and checks them, and drops the two check bytes.
 */
#include "ReceiveParsers.h"

#include "FrameCodec.h"
#include "Item.h"

namespace helm {

namespace {

bool isLineEnd(std::uint8_t b) { return b == '\r' || b == '\n'; }

bool endsLine(const std::vector<std::uint8_t> &raw)
{
    const std::size_t n = raw.size();
    // A line needs a byte before its two-byte ending; leading CR and LF never reach raw_.
    if (n < 3)
        return false;
    const std::uint8_t a = raw[n - 2], b = raw[n - 1];
    return (a == '\r' && b == '\n') || (a == 0 && b == 0) || (a == '\r' && b == '\r');
}

}  // namespace

void TextLineParser::feed(std::uint8_t byte)
{
    switch (state_) {
    case Idle:
    case SkippingLineEnds:
        if (isLineEnd(byte)) {
            state_ = SkippingLineEnds;
            return;
        }
        state_ = InLine;
        raw_.push_back(byte);
        break;
    case InLine:
        // Past the buffer limit nothing more is kept; the size check below then discards the line.
        if (raw_.size() < kReceiveBufferSize)
            raw_.push_back(byte);
        break;
    case DiscardingOverlong:
        if (isLineEnd(byte))
            state_ = SkippingLineEnds;
        return;
    }

    if (endsLine(raw_)) {
        // For "OK\r\n" raw_ holds 4 bytes, and the item gets 5 bytes, NUL included.
        raw_.push_back(0);
        HelmItem *item = makeItem(raw_.data(), raw_.size());
        raw_.clear();
        // Back in Idle, the LF that may follow a CR CR ending is skipped rather than starting a
        // line.
        state_ = Idle;
        if (item)
            sink_(item);
    } else if (raw_.size() >= kReceiveBufferSize) {
        raw_.clear();
        state_ = DiscardingOverlong;
    }
}

void TextLineParser::reset()
{
    state_ = Idle;
    raw_.clear();
}

void FrameParser::feed(std::uint8_t byte)
{
    switch (state_) {
    case Idle:
    case AfterFlag:
        // Repeated flags, that is empty frames, produce no item.
        if (byte == kFrameFlag) {
            state_ = AfterFlag;
            return;
        }
        state_ = InFrame;
        raw_.push_back(byte);
        return;
    case InFrame:
        if (byte != kFrameFlag) {
            if (raw_.size() < kReceiveBufferSize)
                raw_.push_back(byte);
            return;
        }
        break;
    }

    // Reached only when a flag closes a frame in progress.
    const std::vector<std::uint8_t> decoded = unescapeFrame(raw_.data(), raw_.size());
    raw_.clear();
    state_ = Idle;
    if (!frameCheckIsGood(decoded))
        return;
    // The last two decoded bytes are the check and are left out of the item.
    if (HelmItem *item = makeItem(decoded.data(), decoded.size() - 2))
        sink_(item);
}

void FrameParser::reset()
{
    state_ = Idle;
    raw_.clear();
}

}  // namespace helm
