#pragma once

// The modem emulator's wire layer: pseudo-terminal pairs that stand in for the
// modem's serial ports. The program side opens the pty's slave through a link
// named ttyUSB<n> in deviceDir() (what HELM_DEVICE_DIR points at); the emulator
// reads the master side, decodes what the program wrote and answers through a
// handler that a test or the demo supplies.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace modemsim {

using Bytes = std::vector<std::uint8_t>;

// One thing the emulator does in answer to a request.
struct Answer {
    enum class Kind {
        Frame,         // bytes is a payload, sent as a good frame
        CorruptFrame,  // bytes is a payload, sent as a frame with a wrong check
        Raw,           // bytes go to the wire exactly as given
        Text,          // bytes is text, sent as is (AT ports)
        DropPort,      // the port disappears, as when the modem resets
    };
    Kind kind = Kind::Frame;
    Bytes bytes;
    std::chrono::milliseconds delay{0};  // wait before sending this answer

    static Answer frame(Bytes payload, std::chrono::milliseconds delay = {});
    static Answer corruptFrame(Bytes payload);
    static Answer raw(Bytes wire);
    static Answer text(const std::string &text);
    static Answer dropPort();
};

// Handler of a framed port: gets each decoded request payload, returns the
// answers (an empty list means no answer, so the program side times out).
using FrameHandler = std::function<std::vector<Answer>(const Bytes &request)>;
// Handler of a text port: gets each command line without its line end.
using LineHandler = std::function<std::vector<Answer>(const std::string &line)>;

class Emulator {
public:
    // An empty deviceDir makes a fresh temporary directory, removed again by
    // the destructor.
    explicit Emulator(std::string deviceDir = {});
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    const std::string &deviceDir() const;
    std::string portName(int number) const;  // "ttyUSB<number>"
    std::string portPath(int number) const;  // deviceDir()/ttyUSB<number>

    void addFramedPort(int number, FrameHandler handler);
    void addTextPort(int number, LineHandler handler);
    // The same on an existing tty (the device side of a USB serial gadget,
    // /dev/ttyGS<n>) instead of a pseudo-terminal of its own; no link is made
    // in deviceDir(). The tty is set raw. When it hangs up (the gadget was
    // unplugged from its host) it is opened again, so the port works on once
    // the gadget is plugged back in.
    void attachFramedPort(int number, const std::string &devicePath, FrameHandler handler);
    void attachTextPort(int number, const std::string &devicePath, LineHandler handler);
    void setFrameHandler(int number, FrameHandler handler);
    void setLineHandler(int number, LineHandler handler);

    // Unsolicited output towards the program.
    void sendRaw(int number, const Bytes &wire);
    void sendFrame(int number, const Bytes &payload);
    void sendText(int number, const std::string &text);

    // The port vanishes (pty closed, link removed) and later comes back as a
    // new pty behind the same link, as a modem reset does. Any thread; a
    // restore asked while a loss is still under way waits for it.
    void losePort(int number);
    void restorePort(int number);
    bool portPresent(int number) const;

    // Every request decoded on a framed port (good frames only), or every line
    // received on a text port, in order of arrival.
    std::vector<Bytes> requests(int number) const;
    std::vector<std::string> lines(int number) const;
    // Count of frames that arrived with a bad check.
    std::size_t badFrames(int number) const;
    void clearRecords(int number);

    // Good frames received on a port since it was added, in all and by
    // command code and sub-command. Unlike the records above it only grows
    // (clearRecords leaves it) and keeps no bytes, so a long-running emulator
    // can be asked how many requests it answered in a stretch of time.
    struct RequestTally {
        std::size_t total = 0;
        std::map<std::uint32_t, std::size_t> byCommand;  // key: code << 16 | sub-command
    };
    RequestTally requestTally(int number) const;
    bool waitForRequests(int number, std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The emulator's own frame codec (kept apart from the library's on purpose, so
// that a fault in one cannot hide behind the same fault in the other).
Bytes encodeFrame(const Bytes &payload);

// Opens an existing tty for reading and writing, non-blocking, and sets it
// raw (no echo, no line editing, 8 bits). -1 when it cannot be opened.
int openRawTty(const std::string &path);
std::uint16_t frameCheck(const std::uint8_t *data, std::size_t length);

}  // namespace modemsim
