/*
 * Runs the emulated modem ports. Each port is a pseudo-terminal or an attached tty, read by its
 * own thread, which splits the byte stream into flag-ended frames or text lines, records each one
 * for tests, passes it to the port's handler and writes back the answers in order. Impl keeps the
 * ports in a map keyed by port number, and Port keeps each port's descriptors, handlers and
 * records behind separate mutexes so the test API, handlers and the port thread can use them at
 * once. A port must be added before any other call names its number, and a loss or restore stops
 * the thread before the descriptors go.
 */
#include "Emulator.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace modemsim {

// ---------------------------------------------------------------- frame codec

namespace {

// Folds one byte into a running 16-bit check, low bit first; 0x8408 is the bit-reversed CCITT
// polynomial, so with frameCheck's start of 0xFFFF and final inversion this is the usual HDLC
// frame check.
std::uint16_t fcsStep(std::uint16_t fcs, std::uint8_t byte)
{
    fcs ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        fcs = (fcs & 1) ? static_cast<std::uint16_t>((fcs >> 1) ^ 0x8408) : static_cast<std::uint16_t>(fcs >> 1);
    return fcs;
}

// Escapes flag and escape bytes as 0x7D and the byte XOR 0x20, e.g. 0x7E becomes 7D 5E, so neither
// can appear inside a frame body.
void putStuffed(Bytes &out, std::uint8_t byte)
{
    if (byte == 0x7E || byte == 0x7D) {
        out.push_back(0x7D);
        out.push_back(static_cast<std::uint8_t>(byte ^ 0x20));
    } else {
        out.push_back(byte);
    }
}

}  // namespace

// Complemented at the end, so that when the result is appended low byte first, the receiver's
// running check over body plus check lands on the fixed 0xF0B8 that onFrame tests.
std::uint16_t frameCheck(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t fcs = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
        fcs = fcsStep(fcs, data[i]);
    return static_cast<std::uint16_t>(~fcs);
}

// No opening flag is sent. The body goes out stuffed, then the check low byte first, each check
// byte stuffed too since it may equal 0x7E, then one closing flag; an empty payload still gets a
// check.
Bytes encodeFrame(const Bytes &payload)
{
    Bytes out;
    for (std::uint8_t b : payload)
        putStuffed(out, b);
    const std::uint16_t check = frameCheck(payload.data(), payload.size());
    putStuffed(out, static_cast<std::uint8_t>(check & 0xFF));
    putStuffed(out, static_cast<std::uint8_t>(check >> 8));
    out.push_back(0x7E);
    return out;
}

int openRawTty(const std::string &path)
{
    // Non-blocking so neither the port thread's reads nor writeWire can hang on the tty; O_NOCTTY
    // keeps it from becoming the emulator's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&tio);
    // CLOCAL makes the tty ignore modem-control lines so it never waits on carrier; CREAD turns
    // the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIOFLUSH);  // nothing the tty echoed before it was raw
    return fd;
}

Answer Answer::frame(Bytes payload, std::chrono::milliseconds delay)
{
    return Answer{Kind::Frame, std::move(payload), delay};
}
// Only frame() takes a delay; the other kinds go out as soon as the answer before them has been
// written.
Answer Answer::corruptFrame(Bytes payload) { return Answer{Kind::CorruptFrame, std::move(payload), {}}; }
Answer Answer::raw(Bytes wire) { return Answer{Kind::Raw, std::move(wire), {}}; }
Answer Answer::text(const std::string &text) { return Answer{Kind::Text, Bytes(text.begin(), text.end()), {}}; }
Answer Answer::dropPort() { return Answer{Kind::DropPort, {}, {}}; }

// ---------------------------------------------------------------- ports

namespace {

// Lives in a unique_ptr inside Impl::ports, so its address stays fixed, which the port thread's
// lambda and portOfThisThread rely on.
struct Port {
    int number = 0;
    bool framed = true;
    std::string linkPath;    // empty for an attached tty
    std::string devicePath;  // the attached tty; empty for a pseudo-terminal

    std::mutex handlerMutex;
    FrameHandler frameHandler;
    LineHandler lineHandler;

    int master = -1;
    int slaveKeeper = -1;  // keeps the master from seeing a hang-up while the program has the port closed
    // An eventfd that stopThread writes to break the port thread out of poll in run or in
    // sleepInterruptible.
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    // Goes false on teardown; run and receive check it so an answer that drops the port ends
    // reading at once.
    std::atomic<bool> present{false};
    std::mutex writeMutex;
    // One loss or restore at a time. A test may lose the port on one thread
    // (a request handler) and restore it on another as soon as the program
    // sees the hang-up, which the loss causes before it has finished: a
    // restore run in between would have its new pty closed and its link
    // removed by the rest of the loss.
    std::mutex resetMutex;

    // Receive state, used by the port thread only.
    Bytes rawFrame;
    std::string rawLine;

    // Records, for tests.
    mutable std::mutex recordMutex;
    mutable std::condition_variable recorded;
    std::vector<Bytes> requests;
    std::vector<std::string> lines;
    std::size_t badFrames = 0;
    Emulator::RequestTally tally;
};

// Resets the field to -1, so closing the same field twice is harmless, as when teardown follows
// reopenAttached or runs again in restorePort.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

struct Emulator::Impl {
    std::string deviceDir;
    bool ownsDir = false;
    mutable std::mutex portsMutex;
    std::map<int, std::unique_ptr<Port>> ports;

    // portsMutex is held only for the lookup; the reference stays usable because ports leave the
    // map only when the destructor swaps it out. An unknown number throws out_of_range.
    Port &port(int number) const
    {
        std::lock_guard guard(portsMutex);
        auto it = ports.find(number);
        if (it == ports.end())
            throw std::out_of_range("modemsim: no port " + std::to_string(number));
        return *it->second;
    }

    void addPort(int number, bool framed, FrameHandler frameHandler, LineHandler lineHandler,
                 const std::string &devicePath = {});
    void createPty(Port &p);
    void openAttached(Port &p);
    bool reopenAttached(Port &p);
    void startThread(Port &p);
    void stopThread(Port &p);
    void teardown(Port &p);
    void run(Port &p);
    void receive(Port &p, const std::uint8_t *bytes, std::size_t n);
    void onFrame(Port &p);
    void onLine(Port &p, const std::string &line);
    void answer(Port &p, const std::vector<Answer> &answers);
    bool writeWire(Port &p, const Bytes &wire);
    bool sleepInterruptible(Port &p, std::chrono::milliseconds delay);
};

void Emulator::Impl::openAttached(Port &p)
{
    // Unlike reopenAttached, a failed first open throws, so attaching a wrong path fails at once
    // instead of retrying forever.
    const int fd = openRawTty(p.devicePath);
    if (fd < 0)
        throw std::runtime_error("modemsim: cannot open " + p.devicePath + ": " + std::strerror(errno));
    p.master = fd;
    p.rawFrame.clear();
    p.rawLine.clear();
    p.present = true;
}

// The attached tty hung up (the gadget left its host): open it again. While
// the gadget is unplugged the open succeeds and the port stays silent until
// the host is back; an open refused during the hang-up is retried.
bool Emulator::Impl::reopenAttached(Port &p)
{
    {
        // Closing under writeMutex makes a concurrent writeWire see master -1 and stop rather than
        // write to a closed or reused descriptor.
        std::lock_guard guard(p.writeMutex);
        p.present = false;
        closeFd(p.master);
    }
    // Retries every 100 ms until an open succeeds; returns false only when stopThread has asked
    // the thread to end.
    for (;;) {
        if (!sleepInterruptible(p, std::chrono::milliseconds(100)))
            return false;
        const int fd = openRawTty(p.devicePath);
        if (fd >= 0) {
            std::lock_guard guard(p.writeMutex);
            p.master = fd;
            p.rawFrame.clear();
            p.rawLine.clear();
            p.present = true;
            return true;
        }
    }
}

void Emulator::Impl::createPty(Port &p)
{
    if (!p.devicePath.empty()) {
        openAttached(p);
        return;
    }
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("modemsim: cannot create a pseudo-terminal");
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0)
        throw std::runtime_error("modemsim: ptsname failed");
    // The slave is opened and kept as slaveKeeper so the master sees no hang-up while no program
    // has the link open; it is set raw so the program's bytes pass unchanged.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        throw std::runtime_error("modemsim: cannot open the pty slave");
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    std::error_code ignored;
    // A stale link from an earlier pty is removed first, since create_symlink throws when the name
    // exists.
    std::filesystem::remove(p.linkPath, ignored);
    std::filesystem::create_symlink(name, p.linkPath);
    // The new descriptors are published under writeMutex so a sendRaw on another thread never sees
    // a half-set port.
    std::lock_guard guard(p.writeMutex);
    p.master = master;
    p.slaveKeeper = slave;
    p.rawFrame.clear();
    p.rawLine.clear();
    p.present = true;
}

namespace {
// The port whose thread this is (null on other threads).
thread_local const Port *portOfThisThread = nullptr;
}  // namespace

// p.thread must not be joinable here, or assigning a new std::thread terminates the program;
// restorePort therefore calls stopThread first.
void Emulator::Impl::startThread(Port &p)
{
    p.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    p.stop = false;
    p.thread = std::thread([this, &p] {
        // "sim ttyUSB7": the stand-in modem's threads apart from the program's.
        const std::string name = "sim ttyUSB" + std::to_string(p.number);
        // Linux thread names hold at most 15 characters, hence the substr.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        // Lets losePort tell that it was called from this port's own handler.
        portOfThisThread = &p;
        run(p);
    });
}

void Emulator::Impl::stopThread(Port &p)
{
    if (!p.thread.joinable())
        return;
    p.stop = true;
    const std::uint64_t one = 1;
    if (::write(p.wakeFd, &one, sizeof one) < 0) {
    }
    // A handler that loses its own port runs on the port thread, which cannot join itself, so the
    // thread is detached; it ends once the handler returns, since stop is set and present is
    // false.
    if (p.thread.get_id() == std::this_thread::get_id())
        p.thread.detach();
    else
        p.thread.join();
    closeFd(p.wakeFd);
}

// Leaves the thread running, so a port dropped by an answer keeps a joinable thread object that
// restorePort stops first.
void Emulator::Impl::teardown(Port &p)
{
    std::lock_guard guard(p.writeMutex);
    p.present = false;
    closeFd(p.master);
    closeFd(p.slaveKeeper);
    std::error_code ignored;
    if (!p.linkPath.empty())
        std::filesystem::remove(p.linkPath, ignored);
}

void Emulator::Impl::run(Port &p)
{
    std::array<std::uint8_t, 4096> buffer;
    while (!p.stop) {
        pollfd fds[2] = {{p.master, POLLIN, 0}, {p.wakeFd, POLLIN, 0}};
        // No timeout: only data, a hang-up or the wake eventfd ends the wait.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A wake wins over pending data, so bytes still unread when the thread is stopped are
        // never handled.
        if (fds[1].revents || p.stop)
            return;
        const bool attached = !p.devicePath.empty();
        // Only an attached tty is reopened on hang-up; a pty master stays open through
        // slaveKeeper.
        if (attached && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            if (!reopenAttached(p))
                return;
            continue;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t n = ::read(p.master, buffer.data(), buffer.size());
        if (n > 0)
            receive(p, buffer.data(), static_cast<std::size_t>(n));
        else if (attached && (n == 0 || errno == EIO) && !reopenAttached(p))
            return;
        if (!p.present)
            return;  // an answer dropped the port
    }
}

void Emulator::Impl::receive(Port &p, const std::uint8_t *bytes, std::size_t n)
{
    // Stops mid-buffer once an answer dropped the port, so bytes after that request are not
    // handled.
    for (std::size_t i = 0; i < n && p.present; ++i) {
        const std::uint8_t b = bytes[i];
        if (p.framed) {
            // Each 0x7E ends a frame, so no opening flag is needed; the empty frame between two
            // flags is skipped in onFrame.
            if (b == 0x7E)
                onFrame(p);
            else
                p.rawFrame.push_back(b);
        } else if (b == '\r' || b == '\n') {
            if (!p.rawLine.empty()) {
                std::string line;
                line.swap(p.rawLine);
                onLine(p, line);
            }
        } else {
            p.rawLine.push_back(static_cast<char>(b));
        }
    }
}

namespace {

// Command code and little-endian sub-command of a request (what it has of them).
std::uint32_t commandKey(const Bytes &request)
{
    // E.g. request 4B 0F 02 00 gives 0x4B0000 | 0x0F | 0x02 << 8 = 0x4B020F; a one- or two-byte
    // request keeps only its code, and an empty one, a frame of check bytes only, counts under 0.
    std::uint32_t key = 0;
    if (!request.empty())
        key = std::uint32_t(request[0]) << 16;
    if (request.size() >= 3)
        key |= std::uint32_t(request[1]) | std::uint32_t(request[2]) << 8;
    return key;
}

}  // namespace

void Emulator::Impl::onFrame(Port &p)
{
    Bytes raw;
    raw.swap(p.rawFrame);
    if (raw.empty())
        return;  // back-to-back flags
    Bytes body;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A 0x7D takes the next byte XOR 0x20; a lone 0x7D at the end is dropped, which leaves the
        // check wrong.
        if (raw[i] == 0x7D && i + 1 < raw.size())
            body.push_back(static_cast<std::uint8_t>(raw[++i] ^ 0x20));
        else if (raw[i] != 0x7D)
            body.push_back(raw[i]);
    }
    // The check runs over the body with its two check bytes included; a good frame always leaves
    // 0xF0B8, so the received check need not be split out first.
    std::uint16_t fcs = 0xFFFF;
    for (std::uint8_t b : body)
        fcs = fcsStep(fcs, b);
    // Fewer than two bytes cannot hold a check. Bad frames are only counted and get no answer.
    if (body.size() < 2 || fcs != 0xF0B8) {
        std::lock_guard guard(p.recordMutex);
        ++p.badFrames;
        return;
    }
    body.resize(body.size() - 2);
    {
        std::lock_guard guard(p.recordMutex);
        p.requests.push_back(body);
        ++p.tally.total;
        ++p.tally.byCommand[commandKey(body)];
    }
    // Wakes waitForRequests after the record lock is released.
    p.recorded.notify_all();

    // The handler is copied under handlerMutex and called without it, so a handler may replace its
    // own port's handler without deadlock; a replacement takes effect from the next request.
    FrameHandler handler;
    {
        std::lock_guard guard(p.handlerMutex);
        handler = p.frameHandler;
    }
    if (handler)
        answer(p, handler(body));
}

void Emulator::Impl::onLine(Port &p, const std::string &line)
{
    {
        std::lock_guard guard(p.recordMutex);
        // Lines are recorded even when no handler is set.
        p.lines.push_back(line);
    }
    p.recorded.notify_all();
    LineHandler handler;
    {
        std::lock_guard guard(p.handlerMutex);
        handler = p.lineHandler;
    }
    if (handler)
        answer(p, handler(line));
}

bool Emulator::Impl::sleepInterruptible(Port &p, std::chrono::milliseconds delay)
{
    // Returns whether the thread should go on; a zero delay does not look at stop, and after a
    // wake stop is what decides.
    if (delay.count() <= 0)
        return true;
    pollfd pfd{p.wakeFd, POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(delay.count()));
    return !p.stop;
}

void Emulator::Impl::answer(Port &p, const std::vector<Answer> &answers)
{
    // All answers run on the port thread in order, each after its own delay, so a long delay also
    // holds back reading of the next request.
    for (const Answer &a : answers) {
        if (!sleepInterruptible(p, a.delay))
            return;
        switch (a.kind) {
        case Answer::Kind::Frame:
            writeWire(p, encodeFrame(a.bytes));
            break;
        case Answer::Kind::CorruptFrame: {
            Bytes wire = encodeFrame(a.bytes);
            // Flips the second-last wire byte, the high check byte or the tail of its escape, so
            // the frame keeps its closing flag but fails the check.
            wire[wire.size() - 2] ^= 0x01;  // spoil a check byte (never the flag)
            if (wire[wire.size() - 2] == 0x7E || wire[wire.size() - 2] == 0x7D)
                wire[wire.size() - 2] ^= 0x03;
            writeWire(p, wire);
            break;
        }
        case Answer::Kind::Raw:
        case Answer::Kind::Text:
            writeWire(p, a.bytes);
            break;
        case Answer::Kind::DropPort:
            // teardown closes master, so later answers in the list are not sent; run then sees
            // present false and ends, leaving a joinable thread object for restorePort.
            teardown(p);
            return;
        }
    }
}

bool Emulator::Impl::writeWire(Port &p, const Bytes &wire)
{
    // writeMutex keeps an answer and a sendRaw from another thread from interleaving within one
    // wire image.
    std::lock_guard guard(p.writeMutex);
    std::size_t done = 0;
    // The deadline is fixed at the start: when the other side stops reading and the buffer fills,
    // the write gives up two seconds after the call began, returning false with part of the wire
    // written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // After teardown master is -1, so nothing is written and a non-empty wire returns false.
    while (done < wire.size() && p.master >= 0) {
        const ssize_t n = ::write(p.master, wire.data() + done, wire.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() > deadline)
            return false;  // nobody reads the other side
        pollfd pfd{p.master, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return done == wire.size();
}

// ---------------------------------------------------------------- public API

Emulator::Emulator(std::string deviceDir) : impl_(std::make_unique<Impl>())
{
    if (deviceDir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "modemsim-XXXXXX").string();
        // mkdtemp replaces XXXXXX in place, so pattern becomes the new directory's name; only a
        // directory made here is owned and removed at the end.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("modemsim: cannot create a device directory");
        deviceDir = pattern;
        impl_->ownsDir = true;
    } else {
        // A given directory is created if missing and left in place by the destructor.
        std::filesystem::create_directories(deviceDir);
    }
    impl_->deviceDir = deviceDir;
}

Emulator::~Emulator()
{
    std::map<int, std::unique_ptr<Port>> ports;
    {
        std::lock_guard guard(impl_->portsMutex);
        // The map is moved out under portsMutex, so threads are joined without that lock held; a
        // lookup from a handler afterwards throws out_of_range.
        ports.swap(impl_->ports);
    }
    for (auto &[number, p] : ports) {
        // Holding resetMutex makes a losePort from this port's own handler fail try_lock and
        // return instead of waiting on the join that waits on it.
        std::lock_guard guard(p->resetMutex);
        impl_->stopThread(*p);
        impl_->teardown(*p);
    }
    if (impl_->ownsDir) {
        std::error_code ignored;
        std::filesystem::remove_all(impl_->deviceDir, ignored);
    }
}

const std::string &Emulator::deviceDir() const { return impl_->deviceDir; }
std::string Emulator::portName(int number) const { return "ttyUSB" + std::to_string(number); }
std::string Emulator::portPath(int number) const { return impl_->deviceDir + "/" + portName(number); }

void Emulator::Impl::addPort(int number, bool framed, FrameHandler frameHandler, LineHandler lineHandler,
                            const std::string &devicePath)
{
    auto p = std::make_unique<Port>();
    p->number = number;
    p->framed = framed;
    p->devicePath = devicePath;
    // Attached ports get no link; the program reaches them through the gadget's own ttys.
    if (devicePath.empty())
        p->linkPath = deviceDir + "/ttyUSB" + std::to_string(number);
    p->frameHandler = std::move(frameHandler);
    p->lineHandler = std::move(lineHandler);
    Port &ref = *p;
    {
        std::lock_guard guard(portsMutex);
        // The duplicate check and createPty run under portsMutex, so two adds of one number cannot
        // both make a link; if createPty throws, the port is not added. The thread starts only
        // once the port is in the map.
        if (ports.count(number))
            throw std::logic_error("modemsim: port " + std::to_string(number) + " exists");
        createPty(ref);
        ports[number] = std::move(p);
    }
    startThread(ref);
}

void Emulator::addFramedPort(int number, FrameHandler handler)
{
    impl_->addPort(number, true, std::move(handler), {});
}

void Emulator::addTextPort(int number, LineHandler handler)
{
    impl_->addPort(number, false, {}, std::move(handler));
}

void Emulator::attachFramedPort(int number, const std::string &devicePath, FrameHandler handler)
{
    impl_->addPort(number, true, std::move(handler), {}, devicePath);
}

void Emulator::attachTextPort(int number, const std::string &devicePath, LineHandler handler)
{
    impl_->addPort(number, false, {}, std::move(handler), devicePath);
}

void Emulator::setFrameHandler(int number, FrameHandler handler)
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.handlerMutex);
    p.frameHandler = std::move(handler);
}

void Emulator::setLineHandler(int number, LineHandler handler)
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.handlerMutex);
    p.lineHandler = std::move(handler);
}

// Goes through the same writeMutex as answers, so it never splits a frame the port thread is
// sending.
void Emulator::sendRaw(int number, const Bytes &wire) { impl_->writeWire(impl_->port(number), wire); }
void Emulator::sendFrame(int number, const Bytes &payload) { sendRaw(number, encodeFrame(payload)); }
void Emulator::sendText(int number, const std::string &text) { sendRaw(number, Bytes(text.begin(), text.end())); }

void Emulator::losePort(int number)
{
    Port &p = impl_->port(number);
    // A request handler may lose its own port, on the port's thread; a restore
    // or the emulator's end under way then holds the lock while it waits for
    // this thread, and takes the port down itself.
    std::unique_lock guard(p.resetMutex, std::defer_lock);
    if (portOfThisThread == &p) {
        if (!guard.try_lock())
            return;
    } else {
        guard.lock();
    }
    // stopThread comes before teardown so the thread never reads a closed descriptor.
    impl_->stopThread(p);
    impl_->teardown(p);
}

void Emulator::restorePort(int number)
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.resetMutex);
    impl_->stopThread(p);  // a port dropped by an answer still has its thread object
    // A port that is still present is taken down first, so restoring a live port acts as a loss
    // followed by a restore.
    if (p.present)
        impl_->teardown(p);
    // Makes a new pty behind the same ttyUSB link, or reopens the attached tty.
    impl_->createPty(p);
    impl_->startThread(p);
}

bool Emulator::portPresent(int number) const { return impl_->port(number).present; }

std::vector<Bytes> Emulator::requests(int number) const
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.recordMutex);
    return p.requests;
}

std::vector<std::string> Emulator::lines(int number) const
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.recordMutex);
    return p.lines;
}

std::size_t Emulator::badFrames(int number) const
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.recordMutex);
    return p.badFrames;
}

Emulator::RequestTally Emulator::requestTally(int number) const
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.recordMutex);
    return p.tally;
}

void Emulator::clearRecords(int number)
{
    Port &p = impl_->port(number);
    std::lock_guard guard(p.recordMutex);
    p.requests.clear();
    p.lines.clear();
    p.badFrames = 0;
}

bool Emulator::waitForRequests(int number, std::size_t count, std::chrono::milliseconds timeout) const
{
    Port &p = impl_->port(number);
    std::unique_lock lock(p.recordMutex);
    // Requests and lines count together against count, so this works on either kind of port; after
    // clearRecords the count starts from zero again. Returns false on timeout.
    return p.recorded.wait_for(lock, timeout, [&] { return p.requests.size() + p.lines.size() >= count; });
}

}  // namespace modemsim
