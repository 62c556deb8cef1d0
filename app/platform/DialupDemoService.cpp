// The demo's dial-up service: a real AT dial over the emulated modem's port,
// then an emulated link with made-up traffic.

#include "DialupService.h"

#include "DebugOutput.h"
#include "DialupPppd.h"
#include "ThreadName.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace tessaro {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    // Owns at most one descriptor, with -1 meaning none; copying is deleted so one descriptor is
    // never closed by two owners.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes the descriptor held so far before taking the new one; reset() with no argument just
    // closes it.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Byte counters that follow a bursty, browsing-like pattern: every second a
// new pair of rates, now and then an idle second.
class TrafficModel {
public:
    // The same seed gives the same sequence of rates, so a call's traffic is repeatable.
    explicit TrafficModel(std::uint32_t seed) : random_(seed) {}

    // Must run before AdvanceTo: it sets both the accounted-up-to time and the first one-second
    // segment to `now` and draws the first rates.
    void Start(Clock::time_point now)
    {
        accounted_ = segmentStart_ = now;
        NewRates();
    }

    // Adds the current rates over the elapsed time in pieces that never cross a segment boundary.
    // Example: segment started at t=0, accounted up to 0.7 s, now 1.5 s: 0.3 s is added at the old
    // rates, new rates are drawn at t=1, then 0.5 s is added at those. A `now` not later than the
    // accounted time adds nothing.
    void AdvanceTo(Clock::time_point now)
    {
        while (accounted_ < now) {
            const Clock::time_point segmentEnd = segmentStart_ + std::chrono::seconds(1);
            const Clock::time_point until = std::min(now, segmentEnd);
            const double seconds = std::chrono::duration<double>(until - accounted_).count();
            sent_ += sendRate_ * seconds;
            received_ += receiveRate_ * seconds;
            accounted_ = until;
            // Exact equality works because `until` is either `now` or this very segmentEnd value.
            if (until == segmentEnd) {
                segmentStart_ = segmentEnd;
                NewRates();
            }
        }
    }

    // The counters accumulate as doubles so fractions of a byte carry over between calls; only the
    // result is truncated.
    std::uint64_t Sent() const { return static_cast<std::uint64_t>(sent_); }
    std::uint64_t Received() const { return static_cast<std::uint64_t>(received_); }

private:
    // One draw in four (below 0.25) gives an idle second of 100 to 1000 bytes/s received and 60 to
    // 360 sent; otherwise 15,000 to 180,000 are received, and sending is 4 to 12 % of that plus
    // 300.
    void NewRates()
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        if (unit(random_) < 0.25) {  // a quiet moment: keep-alives only
            receiveRate_ = 100 + 900 * unit(random_);
            sendRate_ = 60 + 300 * unit(random_);
        } else {
            receiveRate_ = 15'000 + 165'000 * unit(random_);
            sendRate_ = receiveRate_ * (0.04 + 0.08 * unit(random_)) + 300;
        }
    }

    std::mt19937 random_;
    Clock::time_point accounted_{};
    Clock::time_point segmentStart_{};
    double sendRate_ = 0;
    double receiveRate_ = 0;
    double sent_ = 0;
    double received_ = 0;
};

// State of one demo call, shared through shared_ptr by links_, ended_ and the worker's lambda, so
// it lives until the last of them lets go.
struct DemoLink {
    DemoLink(DialupHandle h, DialParameters p, DialProgressCallback cb, std::uint32_t seed)
        : handle(h), parameters(std::move(p)), callback(std::move(cb)), traffic(seed)
    {
    }
    ~DemoLink()
    {
        for (int fd : {wakeRead, wakeWrite})
            if (fd >= 0)
                ::close(fd);
    }

    const DialupHandle handle;
    DialParameters parameters;
    DialProgressCallback callback;
    int wakeRead = -1;   // readable once a hang-up is asked for; both set
    int wakeWrite = -1;  // before the worker starts, closed with the link
    // Set once by AskToEnd; every Wait checks it, and Report stops calling back once it is set.
    std::atomic<bool> hangUpAsked{false};
    // Set by Run under lock_ after the link has left links_; ReapEnded joins only workers whose
    // link has this flag.
    std::atomic<bool> finished{false};
    std::thread worker;

    // Guarded by the service's lock.
    DialState state = DialState::OpenPort;
    Clock::time_point connectedAt{};
    TrafficModel traffic;
};

class DemoDialupService final : public DialupService {
public:
    explicit DemoDialupService(DemoDialupOptions options) : options_(options) {}

    // Collects every link, live and ended, under the lock, then asks each to end and joins outside
    // the lock. A worker's Run and Report take lock_, so joining while holding it could wait
    // forever.
    ~DemoDialupService() override
    {
        std::vector<std::shared_ptr<DemoLink>> links;
        {
            std::lock_guard guard(lock_);
            for (auto& [handle, link] : links_)
                links.push_back(link);
            links.insert(links.end(), ended_.begin(), ended_.end());
        }
        for (auto& link : links)
            AskToEnd(*link);
        for (auto& link : links)
            if (link->worker.joinable())
                link->worker.join();
    }

    // The number and port are checked before the lock is taken, and a failure returns handle 0,
    // which is never given out. Each call first reaps ended workers, so dialing also cleans up
    // after earlier calls.
    DialupHandle Dial(const DialParameters& parameters, DialProgressCallback callback, DialupError& error) override
    {
        error = DialupError::None;
        if (!pppd::IsDialableNumber(parameters.entry.phoneNumber))
            error = DialupError::InvalidPhoneNumber;
        else if (parameters.entry.port.empty())
            error = DialupError::NoPort;
        if (error != DialupError::None)
            return 0;

        std::lock_guard guard(lock_);
        ReapEnded();
        const DialupHandle handle = nextHandle_++;
        auto link = std::make_shared<DemoLink>(handle, parameters, std::move(callback),
                                               options_.trafficSeed + handle);
        int pipeFds[2];
        // Non-blocking keeps AskToEnd's one-byte write from blocking. A failure here has already
        // used up a handle number but leaves no link in the map.
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = DialupError::CannotStart;
            return 0;
        }
        link->wakeRead = pipeFds[0];
        link->wakeWrite = pipeFds[1];
        // The link is in links_ before its thread starts, so Status and HangUp find it even before
        // the worker has run.
        links_[handle] = link;
        // The lambda holds its own shared_ptr, so the link stays alive while the worker runs, even
        // after Run removes it from links_.
        link->worker = std::thread([this, link] {
            SetThreadName("demo-dial");
            Run(link);
        });
        return handle;
    }

    // Only asks the worker to stop. The worker sends ATH if the modem has already answered
    // CONNECT, then removes the link. An unknown or already ended handle gives InvalidHandle.
    DialupError HangUp(DialupHandle handle) override
    {
        std::shared_ptr<DemoLink> link = Find(handle);
        if (!link)
            return DialupError::InvalidHandle;
        AskToEnd(*link);
        return DialupError::None;
    }

    ConnectionStatus Status(DialupHandle handle) override
    {
        ConnectionStatus status;
        std::lock_guard guard(lock_);
        const auto it = links_.find(handle);
        if (it == links_.end()) {
            status.error = DialupError::InvalidHandle;
            return status;
        }
        // Read under the lock because Report writes the state from the worker thread.
        status.state = it->second->state;
        if (status.state == DialState::Connected) {
            status.interfaceName = "demo0";
            status.localAddress = "10.64.64.2";
            status.remoteAddress = "10.64.64.1";
        }
        return status;
    }

    std::optional<ConnectionStatistics> Statistics(DialupHandle handle) override
    {
        std::lock_guard guard(lock_);
        const auto it = links_.find(handle);
        if (it == links_.end() || it->second->state != DialState::Connected)
            return std::nullopt;
        DemoLink& link = *it->second;
        const Clock::time_point now = Clock::now();
        // The counters move only when asked for, so each call brings them up to the present.
        link.traffic.AdvanceTo(now);
        ConnectionStatistics statistics;
        statistics.durationMs = static_cast<std::uint32_t>(
            std::chrono::duration_cast<milliseconds>(now - link.connectedAt).count());
        statistics.bytesSent = link.traffic.Sent();
        statistics.bytesReceived = link.traffic.Received();
        return statistics;
    }

    // Lists every link still in links_, whatever its state, including calls that are still
    // dialing.
    std::vector<ActiveConnection> ActiveConnections() override
    {
        std::vector<ActiveConnection> active;
        std::lock_guard guard(lock_);
        for (const auto& [handle, link] : links_)
            active.push_back({handle, link->parameters.entry.name});
        return active;
    }

private:
    std::shared_ptr<DemoLink> Find(DialupHandle handle)
    {
        std::lock_guard guard(lock_);
        const auto it = links_.find(handle);
        return it == links_.end() ? nullptr : it->second;
    }

    // exchange lets only the first call write the wake byte, which makes wakeRead readable and
    // ends the worker's current poll. Later calls, such as the destructor's call on an ended link,
    // do nothing.
    static void AskToEnd(DemoLink& link)
    {
        if (!link.hangUpAsked.exchange(true)) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(link.wakeWrite, &byte, 1);
        }
    }

    // Waits up to `timeout` for the port to become readable (when `port` is
    // given). False when a hang-up was asked for meanwhile.
    enum class Wake { Timeout, Readable, PortGone, HangUp };
    // Polls the wake pipe, plus the port when it is non-negative. The time left is recomputed on
    // each pass, so EINTR retries keep the first deadline. The hang-up flag wins over everything,
    // then a timeout, then readable data, then a hung-up or failed port. Example: port -1 and 500
    // ms simply sleeps unless AskToEnd writes the wake byte.
    static Wake Wait(const DemoLink& link, int port, milliseconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            pollfd fds[2] = {{link.wakeRead, POLLIN, 0}, {port, POLLIN, 0}};
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            // A deadline already passed becomes 0, which makes poll return at once.
            const int n = ::poll(fds, port >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(left, 0)));
            if (n < 0 && errno == EINTR)
                continue;
            if (link.hangUpAsked)
                return Wake::HangUp;
            if (n <= 0)
                return Wake::Timeout;
            if (fds[1].revents & POLLIN)
                return Wake::Readable;
            // Any other outcome loops back and polls again for the time left.
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
                return Wake::PortGone;
        }
    }

    // Stores the state under the lock and starts the traffic clock on Connected. The callback runs
    // outside the lock, so a callback that calls Status or Statistics does not block on lock_.
    void Report(DemoLink& link, DialState state, DialupError error, const std::string& answer = {})
    {
        {
            std::lock_guard guard(lock_);
            link.state = state;
            if (state == DialState::Connected) {
                link.connectedAt = Clock::now();
                link.traffic.Start(link.connectedAt);
            }
        }
        if (link.hangUpAsked)
            return;  // nothing is reported for a link that is being hung up
        DialProgress progress;
        progress.handle = link.handle;
        progress.state = state;
        progress.error = error;
        progress.modemAnswer = answer;
        if (link.callback)
            link.callback(progress);
    }

    // Sends one command and reads the modem's final answer. Empty answer:
    // none came in time; nullopt: hang-up asked or the port went away.
    struct Answer {
        bool hangUp = false;
        bool portGone = false;
        std::string finalLine;
    };
    // Writes the command with a carriage return, then reads until a line starts with one of the
    // final result words or answerTimeout runs out. Lines split on CR or LF, so echoes and blank
    // lines are read and skipped. Example: "ATZ\r\r\nOK\r\n" gives the lines "ATZ", "", "" and
    // "OK", so finalLine is "OK".
    Answer Command(DemoLink& link, int port, const std::string& command)
    {
        Answer answer;
        const std::string line = command + "\r";
        // A short or failed write counts as a port that has gone.
        if (::write(port, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            answer.portGone = true;
            return answer;
        }
        std::string pending;
        const Clock::time_point deadline = Clock::now() + options_.answerTimeout;
        while (Clock::now() < deadline) {
            const Wake wake =
                Wait(link, port, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
            if (wake == Wake::HangUp) {
                answer.hangUp = true;
                return answer;
            }
            if (wake == Wake::PortGone) {
                answer.portGone = true;
                return answer;
            }
            if (wake == Wake::Timeout)
                break;
            char buffer[256];
            const ssize_t n = ::read(port, buffer, sizeof buffer);
            // The port is non-blocking, so EAGAIN can occur; the loop then polls again with the
            // time left.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0) {
                answer.portGone = true;
                return answer;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
                std::string text = pending.substr(0, end);
                pending.erase(0, end + 1);
                // Matching is by prefix, so "CONNECT 115200" is a final answer; any bytes after
                // the final line are dropped with `pending`.
                static constexpr const char* kFinal[] = {"OK", "CONNECT", "NO CARRIER", "BUSY", "ERROR",
                                                          "NO DIALTONE", "NO DIAL TONE", "NO ANSWER"};
                for (const char* final : kFinal)
                    if (text.rfind(final, 0) == 0) {
                        answer.finalLine = text;
                        return answer;
                    }
            }
        }
        return answer;
    }

    // Resolves the entry's port with pppd::ResolvePortDevice, passing the HELM_DEVICE_DIR
    // directory when that variable is set. cfmakeraw turns off echo, line editing and character
    // translation. If tcgetattr fails, the settings are left alone and the open still counts as
    // success.
    static bool OpenModem(const DialupEntry& entry, Fd& port)
    {
        const char* deviceDir = std::getenv("HELM_DEVICE_DIR");
        const std::optional<std::string> device = pppd::ResolvePortDevice(entry.port, deviceDir ? deviceDir : "");
        if (!device)
            return false;
        port.reset(::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (port.get() < 0)
            return false;
        termios tio{};
        if (::tcgetattr(port.get(), &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(port.get(), TCSANOW, &tio);
        }
        // Whatever the modem said before this dial answers nothing of ours.
        ::tcflush(port.get(), TCIFLUSH);
        return true;
    }

    // Under the lock, moves the link from links_ to ended_ and marks it finished. A thread cannot
    // join itself, so a later Dial or the destructor joins this worker.
    void Run(std::shared_ptr<DemoLink> link)
    {
        RunDial(*link);
        std::lock_guard guard(lock_);
        links_.erase(link->handle);
        link->finished = true;
        ended_.push_back(link);
    }

    // Reports OpenPort, PortOpened and ConnectDevice, then sends ATZ and ATD and reads the real
    // answers. The remaining states follow, paced by stepDelay, and then Connected lasts until a
    // hang-up or the port closing. A failure reports the state reached with an error; a hang-up
    // returns without any report.
    void RunDial(DemoLink& link)
    {
        Report(link, DialState::OpenPort, DialupError::None);
        Fd port;
        if (!OpenModem(link.parameters.entry, port)) {
            Report(link, DialState::OpenPort, DialupError::PortOpenFailed);
            return;
        }
        // A hang-up here returns without ATH, since no command has reached the modem yet.
        if (!Step(link, DialState::PortOpened) || !Step(link, DialState::ConnectDevice))
            return;

        // ATZ must answer OK and ATD an answer starting with CONNECT. Anything else, including an
        // empty answer after a timeout, fails the dial with ChatFailed and passes the answer on.
        for (const std::string &command : {std::string("ATZ"), "ATD" + link.parameters.entry.phoneNumber}) {
            const Answer answer = Command(link, port.get(), command);
            if (answer.hangUp)
                return;
            if (answer.portGone) {
                Report(link, DialState::ConnectDevice, DialupError::ModemHungUp);
                return;
            }
            const bool wanted = command == "ATZ" ? answer.finalLine == "OK" : answer.finalLine.rfind("CONNECT", 0) == 0;
            if (!wanted) {
                // Only the first three characters of the command are logged, so the phone number
                // is never written out.
                DebugOutput("RasConnection : demo modem answered \"" + answer.finalLine + "\" to " +
                            command.substr(0, 3));
                Report(link, DialState::ConnectDevice, DialupError::ChatFailed, answer.finalLine);
                return;
            }
        }

        // The modem is already connected here, so a hang-up during these paced steps still sends
        // ATH.
        for (DialState state : {DialState::DeviceConnected, DialState::AllDevicesConnected, DialState::Authenticate,
                                DialState::Authenticated, DialState::Projected})
            if (!Step(link, state))
                return HangUpModem(port.get());
        Report(link, DialState::Connected, DialupError::None);

        // Up until a hang-up is asked for or the modem's port goes away.
        for (;;) {
            // The hour only bounds each poll; the loop repeats until a hang-up or the port
            // closing.
            const Wake wake = Wait(link, port.get(), std::chrono::hours(1));
            if (wake == Wake::HangUp)
                return HangUpModem(port.get());
            if (wake == Wake::PortGone) {
                Report(link, DialState::Disconnected, DialupError::ModemHungUp);
                return;
            }
            // Incoming data is read and dropped; only end of file or a read error other than
            // EAGAIN or EINTR ends the link.
            if (wake == Wake::Readable) {
                char buffer[256];
                const ssize_t n = ::read(port.get(), buffer, sizeof buffer);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    Report(link, DialState::Disconnected, DialupError::ModemHungUp);
                    return;
                }
            }
        }
    }

    // Reports `state` after the step pause; false when hung up meanwhile.
    bool Step(DemoLink& link, DialState state)
    {
        if (Wait(link, -1, options_.stepDelay) == Wake::HangUp)
            return false;
        Report(link, state, DialupError::None);
        return true;
    }

    // Ends the call at the modem and waits (briefly) for its answer, so that
    // the answer is not taken for one to the next dial's commands.
    void HangUpModem(int port)
    {
        static constexpr char kHangUp[] = "ATH\r";
        if (::write(port, kHangUp, sizeof kHangUp - 1) != sizeof kHangUp - 1)
            return;
        std::string pending;
        // Waits at most answerTimeout and never more than two seconds. It stops once OK or ERROR
        // has been read, or on a timeout, a poll failure or end of file.
        const Clock::time_point deadline = Clock::now() + std::min<milliseconds>(options_.answerTimeout, milliseconds(2000));
        while (pending.find("OK") == std::string::npos && pending.find("ERROR") == std::string::npos) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            pollfd fd{port, POLLIN, 0};
            if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0 || !(fd.revents & POLLIN))
                return;
            char buffer[64];
            const ssize_t n = ::read(port, buffer, sizeof buffer);
            if (n <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Joins the workers of links that have ended. Called with the lock held.
    void ReapEnded()
    {
        // A worker is joined only after Run has set finished, and after that it only releases the
        // lock and returns, so joining here with lock_ held does not deadlock. The id check keeps
        // a callback that calls Dial from the worker thread from joining its own thread.
        for (auto it = ended_.begin(); it != ended_.end();) {
            if ((*it)->finished && (*it)->worker.joinable() &&
                (*it)->worker.get_id() != std::this_thread::get_id()) {
                (*it)->worker.join();
                it = ended_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // links_ holds the calls that are dialing or connected, keyed by handle. ended_ keeps finished
    // links until their threads are joined. Both are guarded by lock_.
    const DemoDialupOptions options_;
    std::mutex lock_;
    std::map<DialupHandle, std::shared_ptr<DemoLink>> links_;
    std::vector<std::shared_ptr<DemoLink>> ended_;
    // Starts at 1 because 0 is what Dial returns on failure.
    DialupHandle nextHandle_ = 1;
};

}  // namespace

std::unique_ptr<DialupService> CreateDemoDialupService(DemoDialupOptions options)
{
    return std::make_unique<DemoDialupService>(options);
}

}  // namespace tessaro
