// The data call over a real PPP link, run as root inside the test VM (kernel
// PPP support, no other network): the dial-up service dials the emulator's
// modem ports, whose network side is a pppd in its own network namespace.
//
// Prints "PPPTEST: ..." lines and finally "PPPTEST: RESULT: PASS" or
// "PPPTEST: RESULT: FAIL".
//
//   vm_dialup_driver                      all scenarios
//   vm_dialup_driver --leave-connected E  dial entry E, and end without
//                                         hanging up (an "earlier run")

#include "DialupService.h"
#include "ModemPort.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp, so each child inherits the environment, including the HELM_DEVICE_DIR
// that WritePhonebook sets.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using tessaro::DialProgress;
using tessaro::DialState;
using tessaro::DialupError;
using Clock = std::chrono::steady_clock;

// Taken during static initialisation; every log timestamp is measured from it.
const auto startTime = Clock::now();
// Counts failed Checks; main turns it into the final RESULT line and the exit code.
int failures = 0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Each line is flushed at once, so output appears as it happens and survives a later _exit.
void Log(const std::string& text)
{
    std::printf("[%7.3f] PPPTEST: %s\n", Seconds(Clock::now() - startTime), text.c_str());
    std::fflush(stdout);
}

// A failure is logged and counted but does not stop the run, so later scenarios still execute.
void Check(bool ok, const std::string& what)
{
    Log(std::string(ok ? "ok   " : "FAIL ") + what);
    if (!ok)
        ++failures;
}

// Progress of one dial, as the service delivered it.
class Recorder {
public:
    // Each report is stamped with its arrival time. The callback captures this, so the Recorder
    // must outlive the dial.
    tessaro::DialProgressCallback Callback()
    {
        return [this](const DialProgress& progress) {
            std::lock_guard guard(mutex_);
            events_.push_back({progress, Clock::now()});
            changed_.notify_all();
        };
    }

    // Waits for Connected or an error; false on time-out.
    bool WaitForOutcome(std::chrono::seconds timeout)
    {
        // Looks only at the latest report: true once it is Connected or carries an error; false on
        // timeout.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return !events_.empty() &&
                   (events_.back().progress.state == DialState::Connected ||
                    events_.back().progress.error != DialupError::None);
        });
    }

    // Returns the reports without their timestamps.
    std::vector<DialProgress> Events()
    {
        std::lock_guard guard(mutex_);
        std::vector<DialProgress> events;
        for (const auto& e : events_)
            events.push_back(e.progress);
        return events;
    }

    // Time from the first report to the last; for example, reports at 1.2 s and 4.7 s give 3.5.
    // Returns 0 with fewer than two reports.
    double SecondsToLast()
    {
        std::lock_guard guard(mutex_);
        return events_.size() < 2 ? 0 : Seconds(events_.back().at - events_.front().at);
    }

private:
    struct Event {
        DialProgress progress;
        Clock::time_point at;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// States are printed as numbers, each followed by a space; Dial relies on that trailing space
// before its "in".
std::string StatesText(const std::vector<DialProgress>& events)
{
    std::string text;
    for (const DialProgress& e : events) {
        text += std::to_string(static_cast<unsigned>(e.state));
        if (e.error != DialupError::None)
            text += "(error " + std::to_string(static_cast<int>(e.error)) + ")";
        text += " ";
    }
    return text;
}

bool ContainsState(const std::vector<DialProgress>& events, DialState state)
{
    for (const DialProgress& e : events)
        if (e.state == state)
            return true;
    return false;
}

// Each state once, in the order the service promises.
bool InOrder(const std::vector<DialProgress>& events)
{
    // Error reports are skipped. Each remaining state must come later in this list than the one
    // before it, so states may be skipped but not repeated or reversed. OpenPort, PortOpened,
    // Projected, Connected passes; PortOpened followed by OpenPort fails. An empty list passes,
    // which is why callers also use ContainsState.
    const std::vector<DialState> order = {DialState::OpenPort,  DialState::PortOpened,  DialState::ConnectDevice,
                                          DialState::DeviceConnected, DialState::AllDevicesConnected,
                                          DialState::Authenticate, DialState::Authenticated,
                                          DialState::AuthProject, DialState::Projected, DialState::Connected};
    std::size_t at = 0;
    for (const DialProgress& e : events) {
        if (e.error != DialupError::None)
            continue;
        while (at < order.size() && order[at] != e.state)
            ++at;
        if (at == order.size())
            return false;
        ++at;
    }
    return true;
}

// An interface exists exactly when sysfs has a directory for it.
bool InterfaceExists(const std::string& name) { return std::filesystem::exists("/sys/class/net/" + name); }

// The point-to-point peer address of `interfaceName`.
std::string PeerAddress(const std::string& interfaceName)
{
    // Returns an empty string if getifaddrs fails or nothing matches. Only IPv4 point-to-point
    // entries with a destination address count; if several match, the last one wins.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string peer;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (a->ifa_name == interfaceName && a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
            (a->ifa_flags & IFF_POINTOPOINT) && a->ifa_dstaddr) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_dstaddr)->sin_addr, text, sizeof text);
            peer = text;
        }
    }
    freeifaddrs(list);
    return peer;
}

// posix_spawnp searches PATH for argv[0]. Returns -1 if the spawn fails or the child does not exit
// normally, for example when it is killed by a signal. args is taken by value because argv needs
// mutable char pointers.
int Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Matches /proc/<pid>/comm exactly. Entries of /proc that are not processes have no comm file, so
// getline fails and they are skipped.
int CountProcesses(const std::string& name)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            ++count;
    }
    return count;
}

// Same polling contract as the desktop test's WaitUntil, with 5 ms steps.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Hang-up as the data call does it: hang up, then query until the handle is invalid.
bool HangUpAndWait(tessaro::DialupService& service, tessaro::DialupHandle handle, const std::string& what)
{
    // The timing covers both the HangUp call and the wait for the handle to become invalid, up to
    // 15 s.
    const auto began = Clock::now();
    const DialupError error = service.HangUp(handle);
    const bool gone = WaitUntil(
        [&] { return service.Status(handle).error == DialupError::InvalidHandle; }, 15s);
    // Passes only if HangUp returned None and the handle became invalid in time.
    Check(error == DialupError::None && gone,
          what + ": hang-up, status reports an invalid handle after " + std::to_string(Seconds(Clock::now() - began)) +
              " s");
    return gone;
}

struct Setup {
    std::filesystem::path directory;
    std::filesystem::path phonebook;
};

// Writes both entries into the phonebook and points HELM_DEVICE_DIR, with overwrite, at the dev
// directory where main creates the modem ports. Write errors are not checked here; main reads the
// WCDMA entry back instead. The --leave-connected child calls this again.
Setup WritePhonebook()
{
    Setup setup;
    setup.directory = "/run/dialtest";
    std::filesystem::create_directories(setup.directory / "dev");
    setup.phonebook = setup.directory / "RASBOOK";
    std::error_code error;
    tessaro::WriteDialupEntry(setup.phonebook, {"CDMA", "#777", "Modem (CDMA)", "ttyUSB2"}, error);
    tessaro::WriteDialupEntry(setup.phonebook, {"WCDMA", "*99#", "Modem (WCDMA)", "ttyUSB3"}, error);
    setenv("HELM_DEVICE_DIR", (setup.directory / "dev").c_str(), 1);
    return setup;
}

tessaro::DialParameters Parameters(const Setup& setup, const std::string& entryName, std::string user = {},
                                   std::string password = {})
{
    DialupError error = DialupError::None;
    tessaro::DialParameters parameters;
    // A missing entry becomes a default entry, so the dial fails through the service rather than
    // the driver stopping.
    parameters.entry = tessaro::ReadDialupEntry(setup.phonebook, entryName, error).value_or(tessaro::DialupEntry{});
    parameters.userName = std::move(user);
    parameters.password = std::move(password);
    return parameters;
}

// The network side's credentials must match the correct ones CDMA dials pass, so the "wrong" dial
// is the only one that fails authentication.
modemsim::NetworkSide Network(modemsim::NetworkSide::Auth auth = modemsim::NetworkSide::Auth::None)
{
    modemsim::NetworkSide side;
    side.auth = auth;
    side.user = "tessa";
    side.password = "pa$$ \"word\"";
    side.logFile = "/run/t/network.log";
    return side;
}

// Dials and waits for the outcome; returns the handle.
tessaro::DialupHandle Dial(tessaro::DialupService& service, const tessaro::DialParameters& parameters,
                           Recorder& recorder, const std::string& what)
{
    // A zero handle is a failed check that shows the error text; the 30 s wait happens only for a
    // started dial. The states are logged either way, and the handle, possibly 0, is returned.
    DialupError error = DialupError::None;
    const tessaro::DialupHandle handle = service.Dial(parameters, recorder.Callback(), error);
    Check(handle != 0, what + ": dial started (" + tessaro::DialupErrorText(error) + ")");
    if (handle != 0 && !recorder.WaitForOutcome(30s))
        Check(false, what + ": no outcome within 30 s");
    Log(what + ": states " + StatesText(recorder.Events()) + "in " + std::to_string(recorder.SecondsToLast()) + " s");
    return handle;
}

void DialWcdmaAndPing(tessaro::DialupService& service, const Setup& setup)
{
    Recorder recorder;
    const auto handle = Dial(service, Parameters(setup, "WCDMA"), recorder, "WCDMA");
    const auto events = recorder.Events();
    Check(!events.empty() && events.back().state == DialState::Connected, "WCDMA: connected");
    Check(InOrder(events) && ContainsState(events, DialState::PortOpened) &&
              ContainsState(events, DialState::DeviceConnected) && ContainsState(events, DialState::Projected),
          "WCDMA: progress states in order");
    // SecondsToLast measures from the first report to the last, not from the moment Dial was
    // called.
    Check(recorder.SecondsToLast() < 10, "WCDMA: connected within 10 s");
    const tessaro::ConnectionStatus status = service.Status(handle);
    Log("WCDMA: interface " + status.interfaceName + " local " + status.localAddress + " remote " +
        status.remoteAddress);
    // The peer address is read from the kernel through getifaddrs, not from the service's own
    // status.
    Check(status.error == DialupError::None && !status.interfaceName.empty() &&
              PeerAddress(status.interfaceName) == "10.64.64.1" && status.localAddress == "10.64.64.2",
          "WCDMA: the interface has the peer address 10.64.64.1");

    // Statistics are sampled directly around the ping, so the difference covers the ping traffic
    // plus any other traffic on the link.
    const auto before = service.Statistics(handle);
    const int pingStatus = Run({"ping", "-c", "5", "-i", "0.2", "-W", "2", "-s", "1000", "10.64.64.1"});
    const auto after = service.Statistics(handle);
    Check(pingStatus == 0, "WCDMA: ping across the link");
    // Five echo requests and replies of 1000 bytes of data, 8 of ICMP, 20 of IP.
    const std::uint32_t pingBytes = 5 * (1000 + 8 + 20);
    if (before && after) {
        Log("WCDMA: statistics before ping sent " + std::to_string(before->bytesSent) + " received " +
            std::to_string(before->bytesReceived) + ", after sent " + std::to_string(after->bytesSent) +
            " received " + std::to_string(after->bytesReceived) + ", duration " +
            std::to_string(after->durationMs) + " ms");
        // Each direction must grow by at least 5 × 1028 = 5140 bytes, and the duration must be
        // positive.
        Check(after->bytesSent - before->bytesSent >= pingBytes &&
                  after->bytesReceived - before->bytesReceived >= pingBytes && after->durationMs > 0,
              "WCDMA: statistics grew by at least the ping traffic (" + std::to_string(pingBytes) + " bytes)");
    } else {
        Check(false, "WCDMA: statistics readable");
    }

    // The name is copied before the hang-up so that the interface's removal can be checked
    // afterwards.
    const std::string interfaceName = status.interfaceName;
    HangUpAndWait(service, handle, "WCDMA");
    Check(!interfaceName.empty() && !InterfaceExists(interfaceName), "WCDMA: interface gone after hang-up");
    Check(!service.Statistics(handle), "WCDMA: no statistics after hang-up");
}

void DialCdmaWithPap(tessaro::DialupService& service, const Setup& setup, modemsim::ModemPort& cdmaPort)
{
    // Three dials on the CDMA port: PAP with the right password, PAP with a wrong one, then CHAP.
    cdmaPort.setNetworkSide(Network(modemsim::NetworkSide::Auth::Pap));
    {
        Recorder recorder;
        const auto handle = Dial(service, Parameters(setup, "CDMA", "tessa", "pa$$ \"word\""), recorder, "CDMA PAP");
        const auto events = recorder.Events();
        Check(!events.empty() && events.back().state == DialState::Connected &&
                  ContainsState(events, DialState::Authenticate) && ContainsState(events, DialState::Authenticated) &&
                  InOrder(events),
              "CDMA PAP: authenticated and connected");
        HangUpAndWait(service, handle, "CDMA PAP");
    }
    // The port must be back in command mode before the next dial; the result of this wait is not
    // checked.
    cdmaPort.waitForCommandMode(10s);
    {
        Recorder recorder;
        const auto handle = Dial(service, Parameters(setup, "CDMA", "tessa", "wrong"), recorder, "CDMA wrong password");
        const auto events = recorder.Events();
        // The error comes from the last report; with no reports it stays None and the check fails.
        const DialupError error = events.empty() ? DialupError::None : events.back().error;
        Log("CDMA wrong password: \"" + tessaro::DialupErrorText(error) + "\"");
        Check(error == DialupError::AuthenticationFailed, "CDMA wrong password: authentication failed");
        Check(!ContainsState(events, DialState::Connected), "CDMA wrong password: never connected");
        // The failed link must release its handle within 10 s and leave no ppp0 interface behind.
        Check(WaitUntil([&] { return service.Status(handle).error == DialupError::InvalidHandle; }, 10s) &&
                  !InterfaceExists("ppp0"),
              "CDMA wrong password: no link left");
    }
    cdmaPort.waitForCommandMode(10s);
    cdmaPort.setNetworkSide(Network(modemsim::NetworkSide::Auth::Chap));
    {
        Recorder recorder;
        const auto handle = Dial(service, Parameters(setup, "CDMA", "tessa", "pa$$ \"word\""), recorder, "CDMA CHAP");
        const auto events = recorder.Events();
        Check(!events.empty() && events.back().state == DialState::Connected &&
                  ContainsState(events, DialState::Authenticate) && ContainsState(events, DialState::Authenticated) &&
                  InOrder(events),
              "CDMA CHAP: authenticated and connected");
        HangUpAndWait(service, handle, "CDMA CHAP");
    }
    cdmaPort.waitForCommandMode(10s);
    // The unauthenticated network side is restored for the scenarios that follow.
    cdmaPort.setNetworkSide(Network());
}

void DialRefused(tessaro::DialupService& service, const Setup& setup, modemsim::ModemPort& wcdmaPort)
{
    // For each refusal the modem answers with that text; the dial must fail with ChatFailed
    // carrying the exact answer, and no pppd process may remain.
    for (const auto& [outcome, answer] : {std::pair{modemsim::DialOutcome::NoCarrier, std::string("NO CARRIER")},
                                          std::pair{modemsim::DialOutcome::Busy, std::string("BUSY")}}) {
        wcdmaPort.setDialOutcome(outcome);
        Recorder recorder;
        const auto handle = Dial(service, Parameters(setup, "WCDMA"), recorder, answer);
        const auto events = recorder.Events();
        const DialProgress last = events.empty() ? DialProgress{} : events.back();
        Log(answer + ": \"" + tessaro::DialupErrorText(last.error, last.modemAnswer) + "\"");
        Check(last.error == DialupError::ChatFailed && last.modemAnswer == answer,
              answer + ": chat failed with the modem's answer");
        Check(WaitUntil([&] { return service.Status(handle).error == DialupError::InvalidHandle; }, 10s) &&
                  CountProcesses("pppd") == 0,
              answer + ": no pppd left running");
    }
    // Connect is restored so that later dials on this port succeed.
    wcdmaPort.setDialOutcome(modemsim::DialOutcome::Connect);
}

// Runs this same program as a child with --leave-connected. The child exits without hanging up,
// and a new service must then find, report on, hang up and redial the connection it left behind.
void HangUpEarlierRun(const Setup& setup, const char* self, modemsim::ModemPort& wcdmaPort)
{
    const int status = Run({self, "--leave-connected", "WCDMA"});
    Check(status == 0, "earlier run: dialled WCDMA and ended without hanging up");
    const auto pidFile = std::filesystem::path("/var/run/ppp-TessaroNet-WCDMA.pid");
    Check(std::filesystem::exists(pidFile) && CountProcesses("pppd") >= 1,
          "earlier run: its pppd and pid file are still there");

    // A fresh service that has dialled nothing, so any active connection it reports comes from the
    // child's run.
    auto service = tessaro::CreatePppdDialupService();
    const auto active = service->ActiveConnections();
    Check(active.size() == 1 && active[0].entryName == "WCDMA", "earlier run: its connection is found");
    // Whatever connections are found are each checked and hung up, even when the count check above
    // has failed.
    for (const auto& connection : active) {
        Check(service->Status(connection.handle).state == DialState::Connected, "earlier run: it reports connected");
        const auto statistics = service->Statistics(connection.handle);
        Check(statistics && statistics->bytesSent > 0, "earlier run: its statistics are readable");
        HangUpAndWait(*service, connection.handle, "earlier run");
    }
    Check(service->ActiveConnections().empty() && !InterfaceExists("ppp0"), "earlier run: nothing left active");
    Check(wcdmaPort.waitForCommandMode(10s), "earlier run: the modem is back in command mode");

    Recorder recorder;
    const auto handle = Dial(*service, Parameters(setup, "WCDMA"), recorder, "after earlier run");
    const auto events = recorder.Events();
    Check(!events.empty() && events.back().state == DialState::Connected, "after earlier run: a new dial connects");
    HangUpAndWait(*service, handle, "after earlier run");
}

// The child's mode of operation: it writes the phonebook again, dials with a new service and
// leaves through _exit. _exit skips destructors and atexit handlers, so the service never hangs
// up, and stdio is flushed by hand because _exit does not flush it.
int LeaveConnected(const std::string& entryName)
{
    const Setup setup = WritePhonebook();
    auto service = tessaro::CreatePppdDialupService();
    Recorder recorder;
    Dial(*service, Parameters(setup, entryName), recorder, "earlier run " + entryName);
    const auto events = recorder.Events();
    const bool connected = !events.empty() && events.back().state == DialState::Connected;
    // End as a crashed program does: no hang-up, no clean-up.
    std::fflush(stdout);
    // Exit status 0 only when the dial ended in Connected, which HangUpEarlierRun checks.
    _exit(connected ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    // Child mode is taken only with exactly this flag and one entry name.
    if (argc == 3 && std::string(argv[1]) == "--leave-connected")
        return LeaveConnected(argv[2]);

    const Setup setup = WritePhonebook();
    DialupError error = DialupError::None;
    const auto wcdmaEntry = tessaro::ReadDialupEntry(setup.phonebook, "WCDMA", error);
    Check(wcdmaEntry && wcdmaEntry->phoneNumber == "*99#" && wcdmaEntry->port == "ttyUSB3",
          "RASBOOK: WCDMA entry read back");

    const std::string deviceDir = (setup.directory / "dev").string();
    // Both ports are created in the dev directory that WritePhonebook pointed HELM_DEVICE_DIR at.
    // They outlive the service block and the child's run, so every scenario dials the same ports.
    modemsim::ModemPort cdmaPort(deviceDir, 2, Network());
    modemsim::ModemPort wcdmaPort(deviceDir, 3, Network());
    {
        auto service = tessaro::CreatePppdDialupService();
        DialWcdmaAndPing(*service, setup);
        wcdmaPort.waitForCommandMode(10s);
        DialCdmaWithPap(*service, setup, cdmaPort);
        DialRefused(*service, setup, wcdmaPort);
    }
    wcdmaPort.waitForCommandMode(10s);
    // argv[0] is passed so that the child is this same program.
    HangUpEarlierRun(setup, argv[0], wcdmaPort);

    Log(std::string("RESULT: ") + (failures == 0 ? "PASS" : "FAIL"));
    return failures == 0 ? 0 : 1;
}
