#pragma once

// The two receive parsers of a serial port. They turn the incoming byte
// stream into items: text lines (AT mode) or the payloads of good frames
// (framed modes). Both are fed one byte at a time by the reader thread.

#include "helm.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace helm {

constexpr std::size_t kReceiveBufferSize = 4096;

using ItemSink = std::function<void(HelmItem *)>;

// Text lines. Leading CR and LF bytes are skipped; a line ends once its last
// two bytes are CR LF, CR CR or NUL NUL (and it holds at least three bytes).
// The item is the line with its two ending bytes and a terminating NUL.
//
// A line that fills the buffer without an ending is dropped, and the parser
// waits for the next CR or LF before it starts afresh, so one runaway line
// never silences the port.
class TextLineParser {
public:
    enum State { Idle = 0, SkippingLineEnds = 1, InLine = 2, DiscardingOverlong = 3 };

    explicit TextLineParser(ItemSink sink) : sink_(std::move(sink)) {}
    void feed(std::uint8_t byte);
    void reset();
    State state() const { return state_; }
    std::size_t length() const { return raw_.size(); }

private:
    ItemSink sink_;
    State state_ = Idle;
    std::vector<std::uint8_t> raw_;
};

// Frames closed by 0x7E. Flags between frames are ignored; a frame with a bad
// check is dropped without notice; bytes beyond the buffer are dropped. The
// item is the unescaped payload without its two check bytes.
class FrameParser {
public:
    enum State { Idle = 0, AfterFlag = 1, InFrame = 2 };

    explicit FrameParser(ItemSink sink) : sink_(std::move(sink)) {}
    void feed(std::uint8_t byte);
    void reset();
    State state() const { return state_; }
    std::size_t length() const { return raw_.size(); }

private:
    ItemSink sink_;
    State state_ = Idle;
    std::vector<std::uint8_t> raw_;
};

}  // namespace helm
