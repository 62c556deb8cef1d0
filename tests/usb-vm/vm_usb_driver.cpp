// The modem on a real kernel USB stack, run as root inside the test VM: two
// USB serial gadgets with the modem's product ids (5C32 with interfaces MI_00
// to MI_02, 5C31 with MI_00 and MI_01) on dummy_hcd, bound on the host side
// by the option driver (ttyUSB0..4), and the emulator on their device-side
// ttys (ttyGS0..4). No device table and no device directory: the program's
// code finds everything through libudev and /dev.
//
//   vm_usb_driver CDMA_UDC_FILE CDMA_UDC WCDMA_UDC_FILE WCDMA_UDC
//
// The UDC files of the 5C32 and the 5C31 gadget in configfs, each with the
// controller it binds to: writing nothing unplugs that modem half, writing
// the controller's name plugs it back in.
//
// Prints "USBTEST: ..." lines and finally "USBTEST: RESULT: PASS" or
// "USBTEST: RESULT: FAIL".

#include "DialupService.h"
#include "FakeMainWindow.h"
#include "GadgetModem.h"
#include "uCDMAModule.h"
#include "uDrvComm.h"
#include "uHELMAPI.h"
#include "uUMTSModule.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Declared so that Run can hand the driver's own environment, including PATH for posix_spawnp's
// search, to each spawned program.
extern char **environ;

namespace {

using namespace std::chrono_literals;
using namespace tessaro;
using Clock = std::chrono::steady_clock;

// Taken during static initialisation, so every logged timestamp counts seconds from the driver's
// start.
const auto startTime = Clock::now();
// Incremented by Check on each failed check; main prints FAIL and returns 1 when it is not zero.
int failures = 0;

// Converts any steady_clock duration to fractional seconds, e.g. 1500 ms gives 1.5.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Log(const std::string &text)
{
    // The flush pushes each line out at once, so a pipe or log file shows progress in order rather
    // than when the stdio buffer fills.
    std::printf("[%7.3f] USBTEST: %s\n", Seconds(Clock::now() - startTime), text.c_str());
    std::fflush(stdout);
}

bool Check(bool ok, const std::string &what)
{
    // Both prefixes are five characters wide, so the descriptions line up in the log.
    Log(std::string(ok ? "ok   " : "FAIL ") + what);
    if (!ok)
        ++failures;
    // Returns the verdict so a caller can branch on it as well as record it.
    return ok;
}

std::string Fixed(double value, int decimals = 2)
{
    char text[32];
    // The precision comes from the argument through "%.*f", e.g. Fixed(2.345) gives "2.35" and
    // Fixed(0.0123, 3) gives "0.012".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The discovery beat: a thread calling the tick every interval while enabled
// (the program's is a QTimer with a pass thread).
class ThreadTimer : public TDiscoveryTimer {
public:
    ~ThreadTimer() override
    {
        {
            // quit_ is set under the mutex so the waiting thread's predicate cannot miss it
            // between its check and its wait.
            std::lock_guard guard(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        // If start was never called the thread is not joinable and the join is skipped.
        if (thread_.joinable())
            thread_.join();
    }
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override
    {
        // The thread holds mutex_ except while it runs onTick, so setEnabled and the destructor
        // wait at most for one check, and onTick may itself call setEnabled without deadlocking.
        thread_ = std::thread([this, interval, onTick = std::move(onTick)] {
            std::unique_lock lock(mutex_);
            while (!quit_) {
                // The wait returns after the interval or as soon as quit_ is set; a beat that
                // finds the timer disabled is just skipped, and ticks are never queued.
                changed_.wait_for(lock, interval, [this] { return quit_; });
                if (quit_ || !enabled_)
                    continue;
                // Unlocked around the tick so a slow probe does not hold the mutex.
                lock.unlock();
                onTick();
                lock.lock();
            }
        });
    }
    void setEnabled(bool enabled) override
    {
        // Takes effect at the next beat; while disabled the thread still wakes every interval.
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

// Receives the modem port names that discovery reports; main reads the four strings under the same
// mutex.
struct ModemNames : TModemNamesReceiver {
    std::mutex mutex;
    std::string cdmaDevice, cdmaPort, wcdmaDevice, wcdmaPort;
    void SetCDMAModem(const std::string &device, const std::string &port) override
    {
        std::lock_guard guard(mutex);
        cdmaDevice = device;
        cdmaPort = port;
    }
    void SetWCDMAModem(const std::string &device, const std::string &port) override
    {
        std::lock_guard guard(mutex);
        wcdmaDevice = device;
        wcdmaPort = port;
    }
};

// The main window as the controllers see it, with the port numbers kept by
// port discovery, as in the program.
class Window : public tessaro::testing::FakeMainWindow {
public:
    // Set by main right after TDrvComm is built and cleared before it is destroyed; while it is
    // null, port numbers read as -1 and the setters only update the fake.
    TDrvComm *discovery = nullptr;
    // Reads go to discovery, so the controllers and discovery share one port number for each half.
    int CDMAPortNumber() override { return discovery ? discovery->GetCDMAPort() : -1; }
    int WCDMAPortNumber() override { return discovery ? discovery->GetWCDMAPort() : -1; }
    void SetCDMAPortNumber(int number) override
    {
        // The fake records the number as well, and discovery is told, so a controller that drops
        // its port is seen by discovery.
        FakeMainWindow::SetCDMAPortNumber(number);
        if (discovery)
            discovery->SetCDMAPort(number);
    }
    void SetWCDMAPortNumber(int number) override
    {
        FakeMainWindow::SetWCDMAPortNumber(number);
        if (discovery)
            discovery->SetWCDMAPort(number);
    }
};

// Global because Collect is a plain function pointer whose third argument is ignored, so it has no
// other place to store results; Enumerate calls must not overlap.
std::vector<std::pair<std::string, std::string>> enumerated;

std::int32_t Collect(const char *port, const char *friendly, std::int32_t)
{
    // Collect records each reported port with its friendly name and returns 1 for every port.
    enumerated.emplace_back(port, friendly);
    return 1;
}

std::vector<std::pair<std::string, std::string>> Enumerate(decltype(&::HELM_EnumComPorts) walk, std::int32_t &status)
{
    // Cleared first, so each call returns only what this walk reported.
    enumerated.clear();
    status = walk(&Collect, 0);
    return enumerated;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    // Writes the text plus a newline, so WriteFile(udcFile, "") writes just "\n", which per the
    // header unplugs that gadget. The result is the stream state after the flush, so a failed open
    // or write gives false.
    std::ofstream file(path);
    file << text << '\n';
    file.flush();
    return static_cast<bool>(file);
}

int OpenDescriptors()
{
    int count = 0;
    // Each entry of /proc/self/fd is one open descriptor; main compares the counts before and
    // after the unplug rounds.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count - 1;  // the iterator's own
}

// Which ttyUSB ports this process holds open.
std::string HeldPorts()
{
    // Collects the targets of this process's descriptors that are ttyUSB devices.
    std::string held;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The error_code overload yields an empty path instead of throwing when a descriptor
        // vanishes or is not a link.
        std::error_code error;
        // substr(5) strips "/dev/", so "/dev/ttyUSB2" adds "ttyUSB2 ".
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("/dev/ttyUSB"))
            held += target.substr(5) + " ";
    }
    return held.empty() ? "none" : held;
}

// The arguments are taken by value because argv needs mutable char pointers from each string's
// data().
int Run(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]; a spawn failure gives -1.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns the child's exit code, or -1 when it did not exit normally, e.g. when a signal
    // killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- the checks ----------------------------------------------------------------

void CheckDeviceSource()
{
    const auto began = Clock::now();
    // TUdevDeviceSource is used directly here, before the library is bound, and the listing is
    // timed.
    const std::vector<TDeviceInstance> instances = TUdevDeviceSource().instances();
    Log("udev source listed in " + Fixed(Seconds(Clock::now() - began), 3) + " s");
    const std::regex idShape(R"(USB\\VID_1234&PID_5C3[12]&MI_0[0-2]\\[0-9][0-9.-]*&0&000[0-2])");
    int wellFormed = 0;
    for (const TDeviceInstance &instance : instances) {
        Log("instance " + instance.instanceId + " port " + instance.portName + " friendly \"" +
            instance.friendlyName + "\"");
        wellFormed += std::regex_match(instance.instanceId, idShape) ? 1 : 0;
    }
    // Exactly five instances, all of them well formed, are required.
    Check(instances.size() == 5 && wellFormed == 5, "udev source: five USB ports with Windows-shaped instance ids");

    // The ports in the order the init plugged them: 5C32 MI_00..02, 5C31 MI_00..01.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PID_5C32&MI_00", "Dual Modem 5c32 (ttyUSB0)"}, {"PID_5C32&MI_01", "Dual Modem 5c32 (ttyUSB1)"},
        {"PID_5C32&MI_02", "Dual Modem 5c32 (ttyUSB2)"}, {"PID_5C31&MI_00", "Dual Modem 5c31 (ttyUSB3)"},
        {"PID_5C31&MI_01", "Dual Modem 5c31 (ttyUSB4)"}};
    // For each index n, port ttyUSBn must carry the n-th expected interface and friendly name; for
    // example n = 3 expects PID_5C31&MI_00 with "Dual Modem 5c31 (ttyUSB3)".
    int matched = 0;
    for (std::size_t n = 0; n < expected.size(); ++n)
        for (const TDeviceInstance &instance : instances)
            if (instance.portName == "ttyUSB" + std::to_string(n) &&
                instance.instanceId.find(expected[n].first) != std::string::npos &&
                instance.friendlyName == expected[n].second)
                ++matched;
    Check(matched == 5, "udev source: interface, port name and friendly name (USB product string) of each port");

    // From all instances, candidatePorts picks one diagnostic port per product and pairs it with
    // that product's MI_00 modem port.
    const TPortList_Type candidates = candidatePorts(instances);
    for (const TPortInfo &port : candidates.ports)
        Log("candidate ttyUSB" + std::to_string(port.portNumber) + " " + port.instanceId + " -> modem " +
            port.modemPortName + " \"" + port.modemFriendlyName + "\"");
    // The order is checked too: the 5C32 candidate at ttyUSB2 comes first, then the 5C31 candidate
    // at ttyUSB4.
    Check(candidates.count == 2 && candidates.ports[0].portNumber == 2 &&
              candidates.ports[0].instanceId.find("PID_5C32&MI_02") != std::string::npos &&
              candidates.ports[0].modemPortName == "ttyUSB0" &&
              candidates.ports[0].modemFriendlyName == "Dual Modem 5c32 (ttyUSB0)" &&
              candidates.ports[1].portNumber == 4 &&
              candidates.ports[1].instanceId.find("PID_5C31&MI_01") != std::string::npos &&
              candidates.ports[1].modemPortName == "ttyUSB3" &&
              candidates.ports[1].modemFriendlyName == "Dual Modem 5c31 (ttyUSB3)",
          "candidates: MI_02 of 5C32 and MI_01 of 5C31, with their MI_00 modem ports");
}

void CheckEnumeration()
{
    // This needs HELMAPI().Bind(), which main calls before this check.
    const THELMAPI &api = HELMAPI();
    std::int32_t status = -1;
    const auto all = Enumerate(api.HELM_EnumComPorts, status);
    int usbPorts = 0;
    for (const auto &[port, friendly] : all) {
        Log("HELM_EnumComPorts: " + port + " \"" + friendly + "\"");
        // Only ttyUSB entries are counted, so other serial ports in the list do not affect the
        // count of five.
        usbPorts += port.starts_with("ttyUSB") ? 1 : 0;
    }
    Check(status == HELM_OK && usbPorts == 5, "HELM_EnumComPorts lists the five USB ports");

    const auto modems = Enumerate(api.HELM_EnumModemPorts, status);
    std::string names;
    for (const auto &[port, friendly] : modems)
        names += port + " ";
    Log("HELM_EnumModemPorts: " + names);
    // The joined names, trailing space included, must match exactly and in order. Short-circuiting
    // keeps modems[0] from being read when the status or the names are wrong.
    Check(status == HELM_OK && names == "ttyUSB0 ttyUSB1 ttyUSB2 ttyUSB3 ttyUSB4 " &&
              modems[0].second == "Dual Modem 5c32 (ttyUSB0)",
          "HELM_EnumModemPorts lists the five as modem ports (vendor class, bound to option)");
}

// Collects a call's progress events. The callback takes the mutex and notifies, so WaitForOutcome
// can run on another thread.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DialProgress> events;
    DialProgressCallback Callback()
    {
        return [this](const DialProgress &progress) {
            std::lock_guard guard(mutex);
            events.push_back(progress);
            changed.notify_all();
        };
    }
    // Returns true once the latest event is Connected or carries an error; earlier progress events
    // do not end the wait. Returns false on timeout.
    bool WaitForOutcome(std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            return !events.empty() &&
                   (events.back().state == DialState::Connected || events.back().error != DialupError::None);
        });
    }
};

int CountProcesses(const std::string &name)
{
    // Reads /proc/<pid>/comm for each entry; entries without a comm file, or processes that exit
    // during the scan, fail the getline and are skipped.
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            ++count;
    }
    return count;
}

// One data call through the dial-up service, as the main window makes it.
struct Call {
    // One Call per dial, so each has its own service and recorder; Connect returns it only when
    // the call is connected.
    std::string entry;
    std::unique_ptr<DialupService> service = CreatePppdDialupService();
    Recorder recorder;
    DialupHandle handle = 0;
    std::string interfaceName;
};

std::unique_ptr<Call> Connect(const std::string &entry, const std::string &number, const std::string &device,
                              const std::string &port)
{
    // The entry is written to the phonebook and read back, so the dial uses it as parsed from the
    // file. If the read fails, value_or supplies a default entry.
    const std::filesystem::path phonebook = "/run/usbtest/RASBOOK";
    std::filesystem::create_directories(phonebook.parent_path());
    std::error_code fileError;
    WriteDialupEntry(phonebook, {entry, number, device, port}, fileError);
    DialupError error = DialupError::None;
    DialParameters parameters;
    parameters.entry = ReadDialupEntry(phonebook, entry, error).value_or(DialupEntry{});

    auto call = std::make_unique<Call>();
    call->entry = entry;
    const auto began = Clock::now();
    // Handle 0 means Dial refused; then no wait is made and outcome is false.
    call->handle = call->service->Dial(parameters, call->recorder.Callback(), error);
    const bool outcome = call->handle != 0 && call->recorder.WaitForOutcome(40s);
    // Held until return, so the events read below cannot change underneath; a callback arriving
    // meanwhile waits.
    std::lock_guard guard(call->recorder.mutex);
    const bool connected = outcome && call->recorder.events.back().state == DialState::Connected;
    const ConnectionStatus status = call->service->Status(call->handle);
    call->interfaceName = status.interfaceName;
    Check(connected, entry + " data call over " + port + " (" + device + "): connected in " +
                         Fixed(Seconds(Clock::now() - began)) + " s, interface " + status.interfaceName + " " +
                         status.localAddress + " -> " + status.remoteAddress);
    if (connected)
        return call;
    // On failure the last event's error and the modem's answer are logged.
    if (!call->recorder.events.empty())
        Log(entry + " data call error: " +
            DialupErrorText(call->recorder.events.back().error, call->recorder.events.back().modemAnswer));
    return nullptr;
}

void PingAcross(Call &call)
{
    // Statistics is read before and after the ping; both optional results must be present before
    // the differences are used.
    const auto before = call.service->Statistics(call.handle);
    const int ping = Run({"ping", "-c", "5", "-i", "0.2", "-W", "3", "-s", "1000", "10.64.64.1"});
    const auto after = call.service->Statistics(call.handle);
    // One direction's ping traffic: 5 × (1000 data + 8 ICMP header + 20 IP header) = 5140 bytes.
    const std::uint32_t pingBytes = 5 * (1000 + 8 + 20);
    Check(ping == 0 && before && after && after->bytesSent - before->bytesSent >= pingBytes &&
              after->bytesReceived - before->bytesReceived >= pingBytes,
          call.entry + " data call: ping across the USB link, traffic counted (sent " +
              std::to_string(after ? after->bytesSent : 0) + ", received " +
              std::to_string(after ? after->bytesReceived : 0) + " bytes)");
}

bool WaitForGone(Call &call, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Polls every 10 ms until the service no longer knows the handle, which is taken as the call
    // having been torn down.
    while (call.service->Status(call.handle).error != DialupError::InvalidHandle) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void HangUp(Call &call, modemsim::ModemPort &modemPort)
{
    const auto began = Clock::now();
    call.service->HangUp(call.handle);
    const bool gone = WaitForGone(call, 15s);
    // The interface's /sys/class/net entry must be gone as well as the handle.
    Check(gone && !std::filesystem::exists("/sys/class/net/" + call.interfaceName),
          call.entry + " data call: hung up in " + Fixed(Seconds(Clock::now() - began)) + " s, interface gone");
    // The network side ends with the link; the modem port is back in command
    // mode for the next call.
    Check(modemPort.waitForCommandMode(15s), call.entry + " data call: the modem port is back in command mode");
}

void CheckDataCall(const std::string &entry, const std::string &number, const std::string &device,
                   const std::string &port, modemsim::ModemPort &modemPort)
{
    // Pings and hang-up run only if the call connected; a failed connect was already counted in
    // Connect.
    if (auto call = Connect(entry, number, device, port)) {
        PingAcross(*call);
        HangUp(*call, modemPort);
    }
}

// One half of the modem as the test unplugs it: its gadget's UDC file and
// controller name, the port-lost message of its controller, its controller's
// state and port number, the emulator's key of its diagnostic port.
struct Half {
    // name is used only in log texts.
    std::string name;
    std::string udcFile;
    std::string udcName;
    // Message id counted through window.Count to see each port loss reported once.
    std::uint32_t portLost;
    // Returns the half's controller state, read live through the captured controller.
    std::function<std::uint8_t()> state;
    // Returns discovery's port number for the half, -1 when it is unknown.
    std::function<int()> port;
    // Expected ttyUSB number of the half's diagnostic port.
    int diagPort;
    // Key of the half's port in the emulator's request log.
    int emulatorPort;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CDMA_UDC_FILE CDMA_UDC WCDMA_UDC_FILE WCDMA_UDC\n", argv[0]);
        return 2;
    }
    const std::string cdmaUdcFile = argv[1];
    const std::string cdmaUdc = argv[2];
    const std::string umtsUdcFile = argv[3];
    const std::string umtsUdc = argv[4];
    // Neither variable may be set, so discovery has to find the ports through udev and /dev alone.
    Check(std::getenv("HELM_DEVICE_DIR") == nullptr && std::getenv("TESSARO_DEVICE_TABLE") == nullptr,
          "no device directory and no device table");

    CheckDeviceSource();
    try {
        // Bind throws on failure; nothing later can work without the library, so the run ends at
        // once.
        HELMAPI().Bind();
    } catch (const std::exception &e) {
        Check(false, std::string("library bound: ") + e.what());
        Log("RESULT: FAIL");
        return 1;
    }
    CheckEnumeration();

    modemsim::GadgetModem modem;
    Window window;
    ModemNames names;
    TUdevDeviceSource source;
    const auto discoveryBegan = Clock::now();
    // Discovery owns the ThreadTimer and reports the modem ports to names.
    auto discovery = std::make_unique<TDrvComm>(HELMAPI(), source, std::make_unique<ThreadTimer>(), names);
    // Set immediately, so the window's port-number calls reach discovery from the start.
    window.discovery = discovery.get();
    // Waits up to 30 s until both modem port names have arrived.
    const bool found = window.WaitUntil(
        [&] {
            std::lock_guard guard(names.mutex);
            return !names.cdmaPort.empty() && !names.wcdmaPort.empty();
        },
        30s);
    // The found ports must be the diagnostic candidates, ttyUSB2 for CDMA and ttyUSB4 for WCDMA.
    Check(found && discovery->GetCDMAPort() == 2 && discovery->GetWCDMAPort() == 4,
          "discovery with the real probes: CDMA port ttyUSB" + std::to_string(discovery->GetCDMAPort()) +
              ", WCDMA port ttyUSB" + std::to_string(discovery->GetWCDMAPort()) + " in " +
              Fixed(Seconds(Clock::now() - discoveryBegan)) + " s");
    Check(names.cdmaDevice == "Dual Modem 5c32 (ttyUSB0)" && names.cdmaPort == "ttyUSB0" &&
              names.wcdmaDevice == "Dual Modem 5c31 (ttyUSB3)" && names.wcdmaPort == "ttyUSB3",
          "modem ports for the dial-up phonebook: \"" + names.cdmaDevice + "\" " + names.cdmaPort + ", \"" +
              names.wcdmaDevice + "\" " + names.wcdmaPort);

    auto cdma = std::make_unique<TCDMAModule>(window);
    auto umts = std::make_unique<TUMTSModule>(window);
    // These queries let the fake window answer with the controllers' live state.
    window.cdmaStateQuery = [&] { return cdma->GetState(); };
    window.cdmaCardCheckPendingQuery = [&] { return cdma->IsCardCheckPending(); };
    window.umtsCardCheckPendingQuery = [&] { return std::optional<bool>(umts->IsCardCheckPending()); };
    const auto controllersBegan = Clock::now();
    // The workers start after discovery has found the ports, because the controllers read their
    // port numbers through the window.
    cdma->StartWorker();
    umts->StartWorker();
    // csIdle on both controllers is taken as both being in their status polling.
    const bool polling =
        window.WaitUntil([&] { return cdma->GetState() == csIdle && umts->GetState() == csIdle; }, 40s);
    Check(polling, "both controllers in their status polling after " +
                       Fixed(Seconds(Clock::now() - controllersBegan)) + " s (CDMA state " +
                       std::to_string(cdma->GetState()) + ", UMTS state " + std::to_string(umts->GetState()) + ")");
    Log("held ports while polling: " + HeldPorts());

    // The lambdas capture the controllers and discovery by reference; they are only called inside
    // unplugAndReplug, before the teardown resets those objects.
    const Half wcdmaHalf{"WCDMA", umtsUdcFile, umtsUdc, UM_UMTS_PORT_LOST, [&] { return umts->GetState(); },
                         [&] { return discovery->GetWCDMAPort(); }, 4, modemsim::GadgetModem::kWcdmaDiag};
    const Half cdmaHalf{"CDMA", cdmaUdcFile, cdmaUdc, UM_CDMA_PORT_LOST, [&] { return cdma->GetState(); },
                        [&] { return discovery->GetCDMAPort(); }, 2, modemsim::GadgetModem::kCdmaDiag};

    // Unplugs a half while its controller polls, checks what follows, runs
    // `whileUnplugged`, plugs it back in; the seconds from replug to status
    // polling, or -1.
    auto unplugAndReplug = [&](const Half &half, const std::string &label,
                               const std::function<void(Clock::time_point)> &whileUnplugged) {
        // The peer is chosen by address, so only wcdmaHalf or cdmaHalf themselves may be passed,
        // never copies.
        const Half &peer = &half == &wcdmaHalf ? cdmaHalf : wcdmaHalf;
        const std::string diagName = "ttyUSB" + std::to_string(half.diagPort);
        // The checks need exactly one more port-lost message, e.g. 2 before and 3 after; a
        // duplicate report fails.
        const std::size_t lostBefore = window.Count(half.portLost);
        const auto unplugged = Clock::now();
        Check(WriteFile(half.udcFile, ""), label + ": " + half.name + " half unplugged");
        const bool closed = window.WaitUntil(
            [&] { return window.Count(half.portLost) == lostBefore + 1 && half.state() == csConnect && half.port() == -1; },
            15s);
        const double lostAfter = Seconds(Clock::now() - unplugged);
        // The pause lets discovery rescan while the half is gone.
        window.PumpFor(1500ms);  // discovery looks again meanwhile and finds nothing
        // The peer still polling shows that unplugging one half left the other undisturbed.
        Check(closed && window.Count(half.portLost) == lostBefore + 1 && half.port() == -1 &&
                  !std::filesystem::exists("/dev/" + diagName) && peer.state() == csIdle,
              label + ": port failure reported once after " + Fixed(lostAfter) + " s, controller closed, " +
                  half.name + " port unknown, the other half still polling");

        // The port a controller holds stays closed to everyone else, root
        // included (discovery probes while the other controller polls).
        std::int32_t second = -1;
        const std::string peerPort = "ttyUSB" + std::to_string(peer.diagPort);
        // A second open of the peer's held port must be refused; if it succeeds anyway, it is
        // closed so the descriptor count stays comparable.
        const std::int32_t secondOpen = HELMAPI().HELM_Open(&second, peerPort.c_str(), 115200);
        if (secondOpen == HELM_OK)
            HELMAPI().HELM_Close(second);
        Check(secondOpen != HELM_OK, label + ": " + peerPort + ", held by the " + peer.name +
                                         " controller, refuses a second open (status " +
                                         std::to_string(secondOpen) + ")");
        // Runs after the unplug checks and before the replug, with the time of the unplug.
        if (whileUnplugged)
            whileUnplugged(unplugged);

        const auto replugged = Clock::now();
        // Recovery is measured in stages from the replug: device node, first emulator request,
        // discovery finding the port, and the controller polling again.
        WriteFile(half.udcFile, half.udcName);
        const bool portBack = window.WaitUntil([&] { return std::filesystem::exists("/dev/" + diagName); }, 20s);
        const double portAfter = Seconds(Clock::now() - replugged);
        // Taken once the node exists, so any later request counts as the first probe.
        const std::size_t requestsBefore = modem.emulator().requests(half.emulatorPort).size();
        const bool probed = window.WaitUntil(
            [&] { return modem.emulator().requests(half.emulatorPort).size() > requestsBefore; }, 20s);
        const double probedAfter = Seconds(Clock::now() - replugged);
        const bool foundAgain = window.WaitUntil([&] { return half.port() == half.diagPort; }, 20s);
        const double foundAfter = Seconds(Clock::now() - replugged);
        const bool back = window.WaitUntil([&] { return half.state() == csIdle; }, 30s);
        const double pollingAfter = Seconds(Clock::now() - replugged);
        // The count must still be lostBefore + 1, so the replug must not raise another port-lost.
        Check(portBack && probed && foundAgain && back && window.Count(half.portLost) == lostBefore + 1,
              label + ": replugged; " + diagName + " back after " + Fixed(portAfter) + " s, first probe after " +
                  Fixed(probedAfter) + " s, found by discovery after " + Fixed(foundAfter) +
                  " s, status polling after " + Fixed(pollingAfter) + " s");
        // Seconds from the replug to status polling, or -1 if polling never resumed.
        return back ? pollingAfter : -1.0;
    };

    // The 5C31 half, unplugged and plugged back in while the UMTS controller
    // polls.
    window.PumpFor(500ms);
    // The baseline is taken after a short pump, so the rounds are compared from a settled state.
    const int descriptorsBefore = OpenDescriptors();
    std::vector<double> recovery;
    // Up to three rounds; none run if the controllers never reached polling.
    for (int round = 1; round <= 3 && polling; ++round)
        recovery.push_back(unplugAndReplug(wcdmaHalf, "round " + std::to_string(round), {}));
    std::string times;
    for (double t : recovery)
        times += Fixed(t) + " ";
    Log("unplug/replug recovery times of the WCDMA half (replug to status polling): " + times + "s");
    window.PumpFor(500ms);
    const int descriptorsAfter = OpenDescriptors();
    // Equal counts show the rounds left no descriptor open.
    Check(descriptorsAfter == descriptorsBefore, "no descriptor left behind (" + std::to_string(descriptorsBefore) +
                                                     " open before, " + std::to_string(descriptorsAfter) +
                                                     " after); held: " + HeldPorts());

    // The 5C32 half once, for the CDMA controller.
    if (polling)
        Log("CDMA half recovery: " + Fixed(unplugAndReplug(cdmaHalf, "CDMA round", {})) + " s");

    // A second call on the same port, as a user reconnecting does, and one
    // on the other modem half.
    for (int call = 1; call <= 2; ++call)
        CheckDataCall("WCDMA", "*99#", names.wcdmaDevice, names.wcdmaPort, modem.wcdmaModemPort());
    // The CDMA half is dialled over its own modem port from discovery.
    CheckDataCall("CDMA", "#777", names.cdmaDevice, names.cdmaPort, modem.cdmaModemPort());

    // The modem half reset during a call: the call ends, nothing is left
    // behind, and after the replug the next call connects.
    if (auto call = Connect("WCDMA", "*99#", names.wcdmaDevice, names.wcdmaPort)) {
        // The call is still up when the half is unplugged; the checks inside run while it is gone.
        unplugAndReplug(wcdmaHalf, "reset during a call", [&](Clock::time_point unplugged) {
            // ended requires the service to drop the handle within 20 s of the unplug.
            const bool ended = call->recorder.WaitForOutcome(1s) && WaitForGone(*call, 20s);
            std::string reported = "nothing";
            {
                std::lock_guard guard(call->recorder.mutex);
                // The last event's error text is reported; if there is no error event, reported
                // stays "nothing" and the check fails.
                if (!call->recorder.events.empty() && call->recorder.events.back().error != DialupError::None)
                    reported = "\"" + DialupErrorText(call->recorder.events.back().error) + "\"";
            }
            Check(ended && reported != "nothing" && !std::filesystem::exists("/sys/class/net/" + call->interfaceName),
                  "reset during a call: the call ended within " + Fixed(Seconds(Clock::now() - unplugged)) +
                      " s after the unplug, reported " + reported + ", interface gone");
            // The dialer's pppd and the network side's both end.
            const bool noPppd = window.WaitUntil([] { return CountProcesses("pppd") == 0; }, 10s);
            Check(noPppd, "reset during a call: no pppd left " + Fixed(Seconds(Clock::now() - unplugged)) +
                              " s after the unplug");
        });
        // After the replug, the modem port must accept commands again before the next call is
        // dialled.
        Check(modem.wcdmaModemPort().waitForCommandMode(15s), "reset during a call: the modem port is back in command mode");
        CheckDataCall("WCDMA", "*99#", names.wcdmaDevice, names.wcdmaPort, modem.wcdmaModemPort());
    }

    // Workers stop before their controllers are destroyed, and window.discovery is cleared before
    // discovery is reset, so no window call reaches a destroyed TDrvComm.
    umts->StopWorker();
    cdma->StopWorker();
    umts.reset();
    cdma.reset();
    window.discovery = nullptr;
    discovery.reset();

    // Any failed check at all makes the run FAIL with exit code 1.
    Log(std::string("RESULT: ") + (failures == 0 ? "PASS" : "FAIL"));
    return failures == 0 ? 0 : 1;
}
