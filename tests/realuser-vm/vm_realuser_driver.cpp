// The normal-account VM's test driver. Inside the VM the package is installed
// (its files unpacked as dpkg would), pppd is Debian's setuid one, the modem
// is a pair of USB serial gadgets, and the LAN's default route goes through a
// dummy interface.
//
//   vm_realuser_driver modem                  as root: the emulated modem on
//       the gadget ports; each call's network side (pppd in a network
//       namespace of its own) hands out the name server 10.64.64.1, which
//       knows far-side.tessaro.test (198.51.100.1, on the network side only)
//   vm_realuser_driver call                   a data call, as the program makes it
//   vm_realuser_driver call-with-notes route|dns   a call whose route or name servers do not take
//   vm_realuser_driver refused missing|broken a dial without the peers file, or with one pppd refuses
//   vm_realuser_driver call-dropped           a call the network ends
//   vm_realuser_driver call-then-killed       a call, then the program dies
//   vm_realuser_driver leftover               a later run finds that call and hangs it up
//   vm_realuser_driver outsider               an account in neither dialout nor dip
//
// The user's side finds the modem as the program does (the package's
// library, loaded by name; udev; the probes) and dials with the program's data
// call over the pppd service. Prints "REALUSER: ..." lines; exit 0 when every
// check held.

#include "AccessAdvice.h"
#include "DataCall.h"
#include "DialTexts.h"
#include "DialupService.h"
#include "GadgetModem.h"
#include "LanguageTexts.h"
#include "ULanguageManager.h"
#include "uDrvComm.h"
#include "uHELMAPI.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so each spawned command (ip, getent, ping) inherits this process's
// environment, including the PATH used to find it.
extern char **environ;

namespace {

using namespace std::chrono_literals;
using namespace tessaro;
using Clock = std::chrono::steady_clock;

// Set during static initialisation, so every Log timestamp counts from program start. failures
// counts the Check calls that failed, and main turns any nonzero count into exit status 1.
const auto startTime = Clock::now();
int failures = 0;

// Converts a duration to floating seconds, e.g. 1500 ms becomes 1.5.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Two decimals, e.g. 1.5 gives "1.50"; snprintf truncates rather than writing past the 32-byte
// buffer.
std::string Fixed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void Log(const std::string &text)
{
    // Each line carries seconds since start with millisecond precision and the real uid, so output
    // from the root modem side and the user side can be told apart.
    std::printf("[%7.3f] REALUSER: [uid %d] %s\n", Seconds(Clock::now() - startTime), static_cast<int>(::getuid()),
                text.c_str());
    // Flushed per line so nothing stays buffered when the process is later killed, e.g. by the
    // SIGKILL in RunCallThenKilled.
    std::fflush(stdout);
}

// Returns its argument so callers can stop early when a precondition fails, as in "if
// (!Check(...)) return 1".
bool Check(bool ok, const std::string &what)
{
    Log(std::string(ok ? "ok   " : "FAIL ") + what);
    if (!ok)
        ++failures;
    return ok;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A missing or unreadable file yields an empty string rather than an exception.
std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns newlines into semicolons so multi-line command output fits on one log line.
std::string OneLine(std::string text)
{
    for (char &c : text)
        if (c == '\n')
            c = ';';
    return text;
}

// A command's standard output, and its exit status.
std::string Output(const std::vector<std::string> &command, int &status)
{
    // If the pipe cannot be made, it returns at once with empty output.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and its copy of the read end is closed. The
    // child's stderr is not redirected.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char *> argv;
    for (const std::string &arg : command)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Stays -1 when the spawn or the wait fails, or when the child ends by a signal.
    status = -1;
    // posix_spawnp searches PATH, so the commands are given by bare name.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    // Reads until end-of-file, when the child has closed its stdout, or until an error; skipped
    // entirely when the spawn failed.
    while (spawned == 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int waitStatus = 0;
    // Reaps the child, and only a normal exit sets status. For example, ping getting no reply
    // exits 1, so status becomes 1.
    if (spawned == 0 && ::waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus))
        status = WEXITSTATUS(waitStatus);
    return output;
}

// Entries of /proc without a readable comm file, such as non-process entries or processes that
// exited mid-scan, fail getline and are skipped. Processes of every account are counted.
int CountProcesses(const std::string &name)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            ++count;
    }
    return count;
}

// The dialer's pppd: the one started by this account (the network side's
// runs as root).
int CountOwnPppd()
{
    // The Uid: line lists real, effective, saved and filesystem uids, and stoi on the text after
    // "Uid:" parses only the first, the real uid. A setuid-root pppd keeps the caller's real uid
    // while its effective uid is 0.
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        if (!std::getline(comm, text) || text != "pppd")
            continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("Uid:") && std::stoi(line.substr(4)) == static_cast<int>(::getuid()))
                ++count;
    }
    return count;
}

// The interface of the default route in use (lowest metric).
std::string DefaultRouteInterface()
{
    // The header line's destination column is "Destination", so it never matches. Columns are
    // Iface, Destination, Gateway, Flags, RefCnt, Use, Metric and Mask, with addresses in hex. A
    // default route has destination and mask all zeros. With equal metrics the first route wins,
    // because the comparison is strict. The result is empty when there is no default route.
    std::istringstream table(ReadFile("/proc/net/route"));
    std::string line, best;
    unsigned long bestMetric = ~0UL;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string iface, destination, gateway, flags, refs, use, metric, mask;
        if (words >> iface >> destination >> gateway >> flags >> refs >> use >> metric >> mask &&
            destination == "00000000" && mask == "00000000" && std::stoul(metric) < bestMetric) {
            bestMetric = std::stoul(metric);
            best = iface;
        }
    }
    return best;
}

// Lists this process's descriptors open on /dev/ttyUSB*, e.g. "/dev/ttyUSB2" adds "ttyUSB2 ". The
// error_code overload turns an unreadable link into an empty path, which is ignored. substr(5)
// strips "/dev/".
std::string HeldPorts()
{
    std::string held;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("/dev/ttyUSB"))
            held += target.substr(5) + " ";
    }
    return held;
}

// ---- finding the modem, as the program does ---------------------------------------

class ThreadTimer : public TDiscoveryTimer {
public:
    // quit_ is set under the mutex before notifying, so the waiting tick thread cannot miss it and
    // wakes at once rather than after a full interval. join then waits for any onTick still
    // running.
    ~ThreadTimer() override
    {
        {
            std::lock_guard guard(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    // One thread ticks once per interval, and only while enabled. enabled_ starts false, so
    // nothing runs until setEnabled(true).
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override
    {
        thread_ = std::thread([this, interval, onTick = std::move(onTick)] {
            std::unique_lock lock(mutex_);
            while (!quit_) {
                // Returns early only when quit_ is set; otherwise it returns after the interval
                // elapses.
                changed_.wait_for(lock, interval, [this] { return quit_; });
                if (quit_ || !enabled_)
                    continue;
                // The mutex is released around the callback so setEnabled and the destructor are
                // not blocked while onTick runs.
                lock.unlock();
                onTick();
                lock.lock();
            }
        });
    }
    void setEnabled(bool enabled) override
    {
        std::lock_guard guard(mutex_);
        enabled_ = enabled;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool enabled_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// Discovery fills this from its own thread. Readers take mutex, and every report notifies changed
// so a waiting Discover re-tests its predicate.
struct Discovered : TModemNamesReceiver {
    std::mutex mutex;
    std::condition_variable changed;
    std::string wcdmaPort;
    std::vector<std::string> refused;
    int passes = 0;
    std::string heldAfterPass;

    // CDMA reports are ignored; only the WCDMA port is dialled here.
    void SetCDMAModem(const std::string &, const std::string &) override {}
    void SetWCDMAModem(const std::string &, const std::string &port) override
    {
        std::lock_guard guard(mutex);
        wcdmaPort = port;
        changed.notify_all();
    }
    // Each report counts as one pass and replaces refused with the latest list. heldAfterPass
    // accumulates the ttyUSB descriptors open at each report, so it stays empty only if none was
    // open at any of them.
    void PortsNotPermitted(const std::vector<std::string> &ports) override
    {
        std::lock_guard guard(mutex);
        refused = ports;
        ++passes;
        heldAfterPass += HeldPorts();
        changed.notify_all();
    }
};

// Discovery until `done` holds for what it found, or the time-out.
bool Discover(Discovered &found, const std::function<bool(Discovered &)> &done, std::chrono::seconds timeout)
{
    const auto began = Clock::now();
    try {
        // A library that fails to bind is reported as a failed check carrying the exception's
        // text, and discovery is never started.
        HELMAPI().Bind();
    } catch (const std::exception &e) {
        return Check(false, std::string("the package's library loads: ") + e.what());
    }
    TUdevDeviceSource source;
    // Discovery lives only for this call; on return it is destroyed along with its timer, whose
    // destructor joins the tick thread.
    TDrvComm discovery(HELMAPI(), source, std::make_unique<ThreadTimer>(), found);
    // The lock is declared after the discovery object, so it is released before discovery is torn
    // down; the receiver's callbacks need this same mutex.
    std::unique_lock lock(found.mutex);
    // done runs with found.mutex held, so it sees consistent fields. wait_for returns false on
    // time-out, e.g. no WCDMA port within 30 s.
    const bool ok = found.changed.wait_for(lock, timeout, [&] { return done(found); });
    Log("discovery: " + std::to_string(found.passes) + " passes in " + Fixed(Seconds(Clock::now() - began)) + " s");
    lock.unlock();
    return ok;
}

std::string FindModemPort()
{
    Discovered found;
    // The result of Discover is not used; the two checks below report what was found. An empty
    // port is still returned and handed to Call.
    Discover(found, [](Discovered &f) { return !f.wcdmaPort.empty(); }, 30s);
    Check(!found.wcdmaPort.empty(), "the package's library and discovery find the WCDMA modem port: " + found.wcdmaPort);
    Check(found.refused.empty(), "no port refused to this account");
    return found.wcdmaPort;
}

// ---- the data call, as the main window drives it -----------------------------------

class Gui {
public:
    // The returned function may be called from any thread; it queues the job and wakes RunUntil.
    // It captures this, so the Gui must outlive every copy of it.
    TPostToGui Poster()
    {
        return [this](std::function<void()> job) {
            std::lock_guard guard(mutex_);
            jobs_.push_back(std::move(job));
            posted_.notify_all();
        };
    }
    // Runs posted jobs one at a time on the calling thread, like a GUI event loop. done is tested
    // only when the queue is empty, so pending jobs run first. done runs with mutex_ held and must
    // not post. At the deadline the result is done()'s value.
    bool RunUntil(const std::function<bool()> &done, std::chrono::seconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                if (jobs_.empty()) {
                    if (done())
                        return true;
                    if (!posted_.wait_until(lock, deadline, [this] { return !jobs_.empty(); }))
                        return done();
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job runs outside the lock, so it can post further jobs without deadlocking.
            job();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

// One object serves TDataCall as view, controllers and context, and records messages, message
// boxes and balloons for the checks.
class Window : public TDataCallView, public TDataCallControllers, public TDataCallContext {
public:
    std::vector<std::string> messages, boxes, balloons;
    bool callUp = false;
    std::string modemPort;

    // Logs a message only when it differs from the previous one, but records every message, so
    // messages.back() is always the latest.
    void SetUserMessage(const std::string &text, const std::string &, int) override
    {
        if (messages.empty() || messages.back() != text)
            Log("message line: " + text);
        messages.push_back(text);
    }
    void EnableConnectButton(bool) override {}
    // callUp mirrors which buttons are shown and is this driver's signal that the call is up.
    void ShowCallUpButtons() override { callUp = true; }
    void ShowCallDownButtons() override { callUp = false; }
    void EnableRadioButtons() override {}
    void SetTrafficLabel(TTrafficLabel, const std::string &) override {}
    void ShowMessageBox(const std::string &text) override
    {
        Log("message box: " + text);
        boxes.push_back(text);
    }
    void ShowBalloon(const std::string &text) override { balloons.push_back(text); }
    void StartRateTimer() override {}
    void StopRateTimer() override {}
    void StartConnectFlagTimer() override {}
    void StartRasDispMessageTimer() override {}
    void StopRasDispMessageTimer() override {}

    void SetState(std::uint8_t) override {}
    void SetDataConnected() override {}
    void SetDataReleased() override {}

    bool CDMASelected() override { return false; }
    TCDMAProfile DefaultCDMAProfile() override { return {}; }
    // The display name embeds the port, e.g. "ttyUSB3" gives "Dual Modem 5c31 (ttyUSB3)".
    TDialModemPort ModemPort(bool) override { return {"Dual Modem 5c31 (" + modemPort + ")", modemPort}; }
    std::optional<TDialCredentials> UMTSProfileInUse() override { return TDialCredentials{{}, {}, "internet", 0}; }
};

// The service, with the reports on the link's set-up kept for the checks.
class RecordingService : public DialupService {
public:
    // Forwards every call to inner_; only Dial's progress callback is intercepted.
    explicit RecordingService(std::unique_ptr<DialupService> inner) : inner_(std::move(inner)) {}
    DialupHandle Dial(const DialParameters &parameters, DialProgressCallback callback, DialupError &error) override
    {
        // Every progress report is passed on unchanged. A set-up report's contents are copied
        // under the mutex, because Setup is polled from RunUntil's thread. The lambda captures
        // this, so the service must outlive the dial.
        return inner_->Dial(parameters,
                            [this, callback](const DialProgress &progress) {
                                if (progress.setupReport) {
                                    std::lock_guard guard(mutex_);
                                    setup_ = progress.setup;
                                }
                                callback(progress);
                            },
                            error);
    }
    std::string DialFailureSubject() const override { return inner_->DialFailureSubject(); }
    DialupError HangUp(DialupHandle handle) override { return inner_->HangUp(handle); }
    ConnectionStatus Status(DialupHandle handle) override { return inner_->Status(handle); }
    std::optional<ConnectionStatistics> Statistics(DialupHandle handle) override { return inner_->Statistics(handle); }
    std::vector<ActiveConnection> ActiveConnections() override { return inner_->ActiveConnections(); }

    // Empty until the first set-up report arrives; returns a copy.
    std::optional<LinkSetup> Setup()
    {
        std::lock_guard guard(mutex_);
        return setup_;
    }

private:
    std::unique_ptr<DialupService> inner_;
    std::mutex mutex_;
    std::optional<LinkSetup> setup_;
};

// Members are constructed in order, so gui, window and service exist before call, which refers to
// them.
struct Call {
    Gui gui;
    Window window;
    RecordingService service{CreatePppdDialupService()};
    std::unique_ptr<TDataCall> call;

    explicit Call(std::string modemPort)
    {
        window.modemPort = std::move(modemPort);
        const std::filesystem::path phonebook = std::filesystem::path(std::getenv("HOME")) / "RASBOOK";
        // Opening in append mode creates the phonebook if it is absent and leaves existing entries
        // untouched; the stream closes at once.
        std::ofstream{phonebook, std::ios::app};
        call = std::make_unique<TDataCall>(service, phonebook, window, window, window, gui.Poster());
    }
    ~Call()
    {
        // The data call goes first, while the service, window and poster it refers to still exist.
        call.reset();
    }

    // Connect; true when the call came up and the set-up report followed.
    bool Connect()
    {
        const auto began = Clock::now();
        call->Connect();
        // Stops either when the call-up buttons show or when dialing and hanging up have both
        // ended, as after a failed dial. Only callUp counts as up, so a failed dial returns false
        // without waiting the full 60 s.
        const bool up = gui.RunUntil([&] { return window.callUp || (!call->Dialing() && !call->HangingUp()); }, 60s) &&
                         window.callUp;
        if (!up)
            return false;
        Log("connected in " + Fixed(Seconds(Clock::now() - began)) + " s on " + Interface());
        // The set-up report can come after the buttons change, so it gets its own 40 s wait;
        // Connect succeeds only if it arrives.
        const bool reported = gui.RunUntil([&] { return service.Setup().has_value(); }, 40s);
        Log("set-up reported " + Fixed(Seconds(Clock::now() - began)) + " s after Connect");
        return reported;
    }
    // Waits for the end of a dial that failed.
    bool WaitForFailure()
    {
        // Returns false on time-out; callers ignore the result and let their own checks report.
        return gui.RunUntil([&] { return !call->Dialing() && !call->HangingUp() && !call->HasConnection(); }, 60s);
    }
    bool Disconnect()
    {
        const auto began = Clock::now();
        call->Disconnect();
        const bool down = gui.RunUntil([&] { return !call->HangingUp() && !call->HasConnection(); }, 30s);
        Log("hung up in " + Fixed(Seconds(Clock::now() - began)) + " s");
        return down;
    }
    // Reads the interface name from the status of handle 1.
    std::string Interface() { return service.Status(1).interfaceName; }
};

// Records the routing table and resolv.conf for diagnosis only; the command's status is not
// checked.
void LogSystemState(const std::string &when)
{
    int status = 0;
    Log(when + ": ip route: " + OneLine(Output({"ip", "route"}, status)));
    Log(when + ": /etc/resolv.conf: " + OneLine(ReadFile("/etc/resolv.conf")));
}

// The peers file that error messages must name, and a name and address that only the network
// side's name server and loopback hold.
const std::string kPeersFile = "/etc/ppp/peers/TessaroNet-WCDMA";
const std::string kFarName = "far-side.tessaro.test";
const std::string kFarAddress = "198.51.100.1";

// ---- the modes ---------------------------------------------------------------

int RunModem()
{
    // SIGTERM and SIGINT are blocked before any thread is created, so every thread inherits the
    // mask and only sigwait below receives them. Without this, their default action would end the
    // process without running the modem's destructors.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    modemsim::NetworkSide network;
    network.logFile = "/run/t/network.log";
    // Inside the network side, the shell brings up lo, puts the far address on it, then execs
    // dnsmasq. dnsmasq reads no config, resolv.conf or hosts file, binds to the ppp interfaces,
    // and answers kFarName from its host record.
    network.companion = {"/bin/sh", "-c",
                         "ip link set lo up; ip addr add " + kFarAddress +
                             "/32 dev lo; exec /usr/sbin/dnsmasq --keep-in-foreground --conf-file=/dev/null "
                             "--no-resolv --no-hosts --address=/#/ --user=root --group=root --pid-file=/run/t/dnsmasq.pid "
                             "--interface=ppp* --bind-dynamic --host-record=" +
                             kFarName + "," + kFarAddress +
                             " --log-queries --log-facility=/run/t/dnsmasq.log"};
    modemsim::GadgetModem modem({}, network);
    // Written only after GadgetModem's constructor has returned, so anything watching for this
    // file sees it only once the modem object exists.
    std::ofstream("/run/t/modem.ready") << "ready\n";
    Log("modem side ready");
    int signal = 0;
    // Returns on SIGTERM or SIGINT; the return then destroys the modem and the network side.
    sigwait(&stop, &signal);
    return 0;
}

int RunCall()
{
    Call call(FindModemPort());
    LogSystemState("before the call");
    // Later steps need the set-up report, so a failed Connect ends this mode.
    if (!Check(call.Connect(), "the call comes up as uid 1000 through the package's peers file"))
        return 1;
    // Connect returned true only after Setup held a value, so the dereference has one.
    const LinkSetup setup = *call.service.Setup();
    Check(setup.Complete(), "the link's set-up is complete: default route and name servers taken");
    Check(call.window.messages.back() == LangText(LangKey::IDI_RAS_MSG_CONNECTED),
          "the message line says \"" + call.window.messages.back() + "\"");
    const std::string iface = call.Interface();
    // The call's interface must now carry the lowest-metric default route, ahead of the LAN's
    // dummy0.
    Check(DefaultRouteInterface() == iface, "the default route goes through " + iface + " (" +
                                                DefaultRouteInterface() + ")");
    LogSystemState("during the call");
    Check(Contains(ReadFile("/etc/resolv.conf"), "nameserver 10.64.64.1"), "the resolver uses the network's name server");
    int status = 0;
    const auto looked = Clock::now();
    // getent resolves through the system resolver, so this tests that the name server written into
    // resolv.conf is in use.
    const std::string hosts = Output({"getent", "hosts", kFarName}, status);
    Check(status == 0 && Contains(hosts, kFarAddress), "getent hosts " + kFarName + " in " +
                                                           Fixed(Seconds(Clock::now() - looked)) + " s: " + OneLine(hosts));
    const auto pinged = Clock::now();
    // One echo request, waiting up to 5 s for the reply; ping exits 0 only when the reply comes.
    const std::string ping = Output({"ping", "-c", "1", "-W", "5", kFarAddress}, status);
    Check(status == 0, "a ping crosses the call to " + kFarAddress + " (only the network side has it) in " +
                           Fixed(Seconds(Clock::now() - pinged)) + " s: " + OneLine(ping));
    Check(call.Disconnect(), "Disconnect ends the call");
    // pppd is setuid, so its real uid, as checked by CountOwnPppd, is what ties it to this
    // account.
    Check(CountOwnPppd() == 0, "no pppd of this account left");
    return 0;
}

int RunCallWithNotes(const std::string &which)
{
    Call call(FindModemPort());
    // "route" selects the route case; any other value is handled as the name-server case.
    if (!Check(call.Connect(), "the call comes up although the " + which + " does not take"))
        return 1;
    const LinkSetup setup = *call.service.Setup();
    // A reference into messages, used only before Disconnect, which can append and so move the
    // vector's elements.
    const std::string &told = call.window.messages.back();
    if (which == "route") {
        Check(!setup.defaultRouteTaken && setup.defaultRouteInterface == "dummy0",
              "the default route stayed on dummy0");
        Check(Contains(told, "dummy0") && Contains(told, kPeersFile),
              "the message line names the route and the peers file");
        Check(DefaultRouteInterface() == "dummy0", "the LAN keeps its default route");
    } else {
        Check(!setup.unusedNameServers.empty() && setup.unusedNameServers.front() == "10.64.64.1",
              "the network's name server is not in use");
        Check(Contains(told, "10.64.64.1"), "the message line names the unused name server");
        Check(DefaultRouteInterface() == call.Interface(), "the default route still goes through the call");
    }
    Check(!call.window.balloons.empty() && call.window.balloons.back() == told, "a balloon says the same");
    Check(call.call->HasConnection(), "the call stays up");
    LogSystemState("during the call");
    Check(call.Disconnect(), "Disconnect ends the call");
    return 0;
}

int RunRefused(const std::string &why)
{
    Call call(FindModemPort());
    call.call->Connect();
    call.WaitForFailure();
    // With "missing" the text is expected in a message box, with any other reason on the message
    // line. No box yields "", which fails the check.
    const std::string told = why == "missing" ? (call.window.boxes.empty() ? "" : call.window.boxes.back())
                                              : call.window.messages.back();
    Check(Contains(told, kPeersFile), "the dial ends with a message naming " + kPeersFile);
    Check(!call.window.callUp, "no call came up");
    Check(CountOwnPppd() == 0, "nothing left running");
    return 0;
}

// The network ends the call (init stops its side once /tmp/realuser-call-up
// is there): the call goes down with a message, nothing asked for it.
int RunCallDropped()
{
    Call call(FindModemPort());
    if (!Check(call.Connect(), "the call comes up"))
        return 1;
    // Written only after Connect succeeded, so the network cannot end the call while it is still
    // dialing.
    std::ofstream("/tmp/realuser-call-up") << "up\n";
    const auto began = Clock::now();
    // Down means the call-down buttons show, no connection remains and no hang-up is in progress.
    const bool down = call.gui.RunUntil(
        [&] { return !call.window.callUp && !call.call->HasConnection() && !call.call->HangingUp(); }, 60s);
    Check(down, "the call ended by the network is down " + Fixed(Seconds(Clock::now() - began)) +
                    " s after the network side was told to go");
    // Either of the two error texts passes the check.
    Check(call.window.messages.back() == DialErrorText(DialupError::ModemHungUp) ||
              call.window.messages.back() == DialErrorText(DialupError::LinkTerminated),
          "the message line says why: " + call.window.messages.back());
    Check(CountOwnPppd() == 0, "no pppd of this account left");
    return 0;
}

int RunCallThenKilled()
{
    Call call(FindModemPort());
    if (!Check(call.Connect(), "the call comes up"))
        return 1;
    Log("the program dies now (SIGKILL)");
    ::raise(SIGKILL);
    return 1;
}

int RunLeftover()
{
    // A fresh service with no TDataCall; the earlier process's call has to be found through
    // ActiveConnections alone.
    auto service = CreatePppdDialupService();
    const std::vector<ActiveConnection> active = service->ActiveConnections();
    // Exactly one connection is expected, with entry name "WCDMA".
    if (!Check(active.size() == 1 && active[0].entryName == "WCDMA", "the earlier run's call is found"))
        return 1;
    LogSystemState("the earlier run's call");
    Check(DefaultRouteInterface().starts_with("ppp"), "its default route is still in place");
    const auto began = Clock::now();
    service->HangUp(active[0].handle);
    // Polls every 20 ms until the handle is reported invalid or 30 s pass; a call gone after 1.2 s
    // takes about 60 polls. HangUp's own result is not checked.
    while (service->Status(active[0].handle).error != DialupError::InvalidHandle && Clock::now() - began < 30s)
        std::this_thread::sleep_for(20ms);
    Check(service->Status(active[0].handle).error == DialupError::InvalidHandle,
          "hung up in " + Fixed(Seconds(Clock::now() - began)) + " s");
    return 0;
}

int RunOutsider()
{
    // The user reads Polish: the texts come from the package's language file.
    TLanguageFileManager languages(TLanguageTexts::Program(), {"/usr/share/TessaroNet"});
    // Both language files are read before the Polish texts are applied.
    languages.ReadEnglish();
    languages.ReadPolish();
    languages.ApplyPolish();

    Discovered found;
    // Waiting for three passes shows the refusal repeats on every pass, not only on the first.
    Discover(found, [](Discovered &f) { return f.passes >= 3; }, 30s);
    std::vector<std::string> refused;
    std::string held;
    {
        std::lock_guard guard(found.mutex);
        refused = found.refused;
        held = found.heldAfterPass;
    }
    Check(found.wcdmaPort.empty(), "no modem port found for this account");
    // The comparison is exact, so both order and contents matter.
    Check(refused == std::vector<std::string>{"ttyUSB2", "ttyUSB4"},
          "discovery reports both diagnostic ports as refused, pass after pass");
    Check(held.empty() && HeldPorts().empty(), "no port held, during discovery or after");

    TPortAccessNotice notice;
    const auto told = notice.OnPass(refused);
    if (!Check(told.has_value(), "the window is told"))
        return 1;
    Log("message line and balloon: " + told->text);
    Check(told->group == "dialout" && told->balloon, "the group is the port's own: dialout");
    // The key's text in the shipped language file, filled in.
    std::string expected;
    // The last matching line wins; 22 is the length of "TN_PORT_ACCESS_DENIED=".
    std::istringstream polish(ReadFile("/usr/share/TessaroNet/Polish.lng"));
    for (std::string line; std::getline(polish, line);)
        if (line.starts_with("TN_PORT_ACCESS_DENIED="))
            expected = line.substr(22);
    // Every %1 becomes the first refused port and every %2 the group, e.g. "%1 ... %2" becomes
    // "ttyUSB2 ... dialout".
    const std::vector<std::pair<std::string, std::string>> places = {{"%1", "ttyUSB2"}, {"%2", "dialout"}};
    for (const auto &[mark, value] : places)
        for (std::size_t at; (at = expected.find(mark)) != std::string::npos;)
            expected.replace(at, 2, value);
    Check(!expected.empty() && told->text == expected,
          "the text is TN_PORT_ACCESS_DENIED of the package's Polish.lng, with the command");

    // pppd is not this account's to run either.
    Call call("ttyUSB3");
    call.call->Connect();
    call.WaitForFailure();
    const std::string box = call.window.boxes.empty() ? "" : call.window.boxes.back();
    Check(Contains(box, "/usr/sbin/pppd") && Contains(box, "sudo adduser \"$USER\" dip"),
          "a dial names pppd and the group dip");
    // CountProcesses counts pppd of every account, not only this one.
    Check(CountProcesses("pppd") == 0, "no pppd started");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Missing arguments become empty strings; an empty mode is reported as unknown.
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string detail = argc > 2 ? argv[2] : "";
    int result = 1;
    if (mode == "modem")
        return RunModem();
    if (mode == "call")
        result = RunCall();
    else if (mode == "call-with-notes")
        result = RunCallWithNotes(detail);
    else if (mode == "refused")
        result = RunRefused(detail);
    else if (mode == "call-dropped")
        result = RunCallDropped();
    else if (mode == "call-then-killed")
        result = RunCallThenKilled();
    else if (mode == "leftover")
        result = RunLeftover();
    else if (mode == "outsider")
        result = RunOutsider();
    else
        Log("unknown mode " + mode);
    // Exit is 0 only when the mode returned 0 and no check failed; an early return 1 or any FAIL
    // line gives 1.
    return result == 0 && failures == 0 ? 0 : 1;
}
