// The modem on a real kernel USB stack, run as root inside the test VM: two
// USB serial gadgets with the modem's product ids (5C32 with interfaces MI_00
// to MI_02, 5C31 with MI_00 and MI_01) on dummy_hcd, bound on the host side
// by the option driver (ttyUSB0..4), and the emulator on their device-side
// ttys (ttyGS0..4). No device table and no device directory: the program's
// code finds everything through libudev and /dev.
//
//   vm_usb_driver UDC_FILE UDC_NAME
//
// UDC_FILE is the 5C31 gadget's UDC file in configfs and UDC_NAME the
// controller it binds to: writing nothing unplugs the modem half, writing the
// name plugs it back in.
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

extern char **environ;

namespace {

using namespace std::chrono_literals;
using namespace tessaro;
using Clock = std::chrono::steady_clock;

const auto startTime = Clock::now();
int failures = 0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Log(const std::string &text)
{
    std::printf("[%7.3f] USBTEST: %s\n", Seconds(Clock::now() - startTime), text.c_str());
    std::fflush(stdout);
}

bool Check(bool ok, const std::string &what)
{
    Log(std::string(ok ? "ok   " : "FAIL ") + what);
    if (!ok)
        ++failures;
    return ok;
}

std::string Fixed(double value, int decimals = 2)
{
    char text[32];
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
            std::lock_guard guard(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override
    {
        thread_ = std::thread([this, interval, onTick = std::move(onTick)] {
            std::unique_lock lock(mutex_);
            while (!quit_) {
                changed_.wait_for(lock, interval, [this] { return quit_; });
                if (quit_ || !enabled_)
                    continue;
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
    TDrvComm *discovery = nullptr;
    int CDMAPortNumber() override { return discovery ? discovery->GetCDMAPort() : -1; }
    int WCDMAPortNumber() override { return discovery ? discovery->GetWCDMAPort() : -1; }
    void SetCDMAPortNumber(int number) override
    {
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

std::vector<std::pair<std::string, std::string>> enumerated;

std::int32_t Collect(const char *port, const char *friendly, std::int32_t)
{
    enumerated.emplace_back(port, friendly);
    return 1;
}

std::vector<std::pair<std::string, std::string>> Enumerate(decltype(&::HELM_EnumComPorts) walk, std::int32_t &status)
{
    enumerated.clear();
    status = walk(&Collect, 0);
    return enumerated;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path);
    file << text << '\n';
    file.flush();
    return static_cast<bool>(file);
}

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count - 1;  // the iterator's own
}

// Which ttyUSB ports this process holds open.
std::string HeldPorts()
{
    std::string held;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("/dev/ttyUSB"))
            held += target.substr(5) + " ";
    }
    return held.empty() ? "none" : held;
}

int Run(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- the checks ----------------------------------------------------------------

void CheckDeviceSource()
{
    const auto began = Clock::now();
    const std::vector<TDeviceInstance> instances = TUdevDeviceSource().instances();
    Log("udev source listed in " + Fixed(Seconds(Clock::now() - began), 3) + " s");
    const std::regex idShape(R"(USB\\VID_1234&PID_5C3[12]&MI_0[0-2]\\[0-9][0-9.-]*&0&000[0-2])");
    int wellFormed = 0;
    for (const TDeviceInstance &instance : instances) {
        Log("instance " + instance.instanceId + " port " + instance.portName + " friendly \"" +
            instance.friendlyName + "\"");
        wellFormed += std::regex_match(instance.instanceId, idShape) ? 1 : 0;
    }
    Check(instances.size() == 5 && wellFormed == 5, "udev source: five USB ports with Windows-shaped instance ids");

    // The ports in the order the init plugged them: 5C32 MI_00..02, 5C31 MI_00..01.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PID_5C32&MI_00", "Dual Modem 5c32 (ttyUSB0)"}, {"PID_5C32&MI_01", "Dual Modem 5c32 (ttyUSB1)"},
        {"PID_5C32&MI_02", "Dual Modem 5c32 (ttyUSB2)"}, {"PID_5C31&MI_00", "Dual Modem 5c31 (ttyUSB3)"},
        {"PID_5C31&MI_01", "Dual Modem 5c31 (ttyUSB4)"}};
    int matched = 0;
    for (std::size_t n = 0; n < expected.size(); ++n)
        for (const TDeviceInstance &instance : instances)
            if (instance.portName == "ttyUSB" + std::to_string(n) &&
                instance.instanceId.find(expected[n].first) != std::string::npos &&
                instance.friendlyName == expected[n].second)
                ++matched;
    Check(matched == 5, "udev source: interface, port name and friendly name (USB product string) of each port");

    const TPortList_Type candidates = candidatePorts(instances);
    for (const TPortInfo &port : candidates.ports)
        Log("candidate ttyUSB" + std::to_string(port.portNumber) + " " + port.instanceId + " -> modem " +
            port.modemPortName + " \"" + port.modemFriendlyName + "\"");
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
    const THELMAPI &api = HELMAPI();
    std::int32_t status = -1;
    const auto all = Enumerate(api.HELM_EnumComPorts, status);
    int usbPorts = 0;
    for (const auto &[port, friendly] : all) {
        Log("HELM_EnumComPorts: " + port + " \"" + friendly + "\"");
        usbPorts += port.starts_with("ttyUSB") ? 1 : 0;
    }
    Check(status == HELM_OK && usbPorts == 5, "HELM_EnumComPorts lists the five USB ports");

    const auto modems = Enumerate(api.HELM_EnumModemPorts, status);
    std::string names;
    for (const auto &[port, friendly] : modems)
        names += port + " ";
    Log("HELM_EnumModemPorts: " + names);
    Check(status == HELM_OK && names == "ttyUSB0 ttyUSB1 ttyUSB2 ttyUSB3 ttyUSB4 " &&
              modems[0].second == "Dual Modem 5c32 (ttyUSB0)",
          "HELM_EnumModemPorts lists the five as modem ports (vendor class, bound to option)");
}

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
    bool WaitForOutcome(std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            return !events.empty() &&
                   (events.back().state == DialState::Connected || events.back().error != DialupError::None);
        });
    }
};

void CheckDataCall(const std::string &entry, const std::string &number, const std::string &device,
                   const std::string &port, modemsim::ModemPort &modemPort)
{
    const std::filesystem::path phonebook = "/run/usbtest/RASBOOK";
    std::filesystem::create_directories(phonebook.parent_path());
    std::error_code fileError;
    WriteDialupEntry(phonebook, {entry, number, device, port}, fileError);
    DialupError error = DialupError::None;
    DialParameters parameters;
    parameters.entry = ReadDialupEntry(phonebook, entry, error).value_or(DialupEntry{});

    auto service = CreatePppdDialupService();
    Recorder recorder;
    const auto began = Clock::now();
    const DialupHandle handle = service->Dial(parameters, recorder.Callback(), error);
    const bool outcome = handle != 0 && recorder.WaitForOutcome(40s);
    const bool connected = outcome && recorder.events.back().state == DialState::Connected;
    const ConnectionStatus status = service->Status(handle);
    Check(connected, entry + " data call over " + port + " (" + device + "): connected in " +
                         Fixed(Seconds(Clock::now() - began)) + " s, interface " + status.interfaceName + " " +
                         status.localAddress + " -> " + status.remoteAddress);
    if (!connected) {
        if (!recorder.events.empty())
            Log("data call error: " + DialupErrorText(recorder.events.back().error, recorder.events.back().modemAnswer));
        return;
    }
    const auto before = service->Statistics(handle);
    const int ping = Run({"ping", "-c", "5", "-i", "0.2", "-W", "3", "-s", "1000", "10.64.64.1"});
    const auto after = service->Statistics(handle);
    const std::uint32_t pingBytes = 5 * (1000 + 8 + 20);
    Check(ping == 0 && before && after && after->bytesSent - before->bytesSent >= pingBytes &&
              after->bytesReceived - before->bytesReceived >= pingBytes,
          entry + " data call: ping across the USB link, traffic counted (sent " +
              std::to_string(after ? after->bytesSent : 0) + ", received " +
              std::to_string(after ? after->bytesReceived : 0) + " bytes)");

    const std::string interfaceName = status.interfaceName;
    const auto hangUpBegan = Clock::now();
    service->HangUp(handle);
    bool gone = false;
    for (int i = 0; i < 1500 && !gone; ++i) {
        gone = service->Status(handle).error == DialupError::InvalidHandle;
        if (!gone)
            std::this_thread::sleep_for(10ms);
    }
    Check(gone && !std::filesystem::exists("/sys/class/net/" + interfaceName),
          entry + " data call: hung up in " + Fixed(Seconds(Clock::now() - hangUpBegan)) + " s, interface gone");
    // The network side ends with the link; the modem port is back in command
    // mode for the next call.
    Check(modemPort.waitForCommandMode(15s), entry + " data call: the modem port is back in command mode");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s UDC_FILE UDC_NAME\n", argv[0]);
        return 2;
    }
    const std::string udcFile = argv[1];
    const std::string udcName = argv[2];
    Check(std::getenv("HELM_DEVICE_DIR") == nullptr && std::getenv("TESSARO_DEVICE_TABLE") == nullptr,
          "no device directory and no device table");

    CheckDeviceSource();
    try {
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
    auto discovery = std::make_unique<TDrvComm>(HELMAPI(), source, std::make_unique<ThreadTimer>(), names);
    window.discovery = discovery.get();
    const bool found = window.WaitUntil(
        [&] {
            std::lock_guard guard(names.mutex);
            return !names.cdmaPort.empty() && !names.wcdmaPort.empty();
        },
        30s);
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
    window.cdmaStateQuery = [&] { return cdma->GetState(); };
    window.cdmaCardCheckPendingQuery = [&] { return cdma->IsCardCheckPending(); };
    window.umtsCardCheckPendingQuery = [&] { return std::optional<bool>(umts->IsCardCheckPending()); };
    const auto controllersBegan = Clock::now();
    cdma->StartWorker();
    umts->StartWorker();
    const bool polling =
        window.WaitUntil([&] { return cdma->GetState() == csIdle && umts->GetState() == csIdle; }, 40s);
    Check(polling, "both controllers in their status polling after " +
                       Fixed(Seconds(Clock::now() - controllersBegan)) + " s (CDMA state " +
                       std::to_string(cdma->GetState()) + ", UMTS state " + std::to_string(umts->GetState()) + ")");
    Log("held ports while polling: " + HeldPorts());

    // Unplug and replug the 5C31 half while the UMTS controller polls.
    window.PumpFor(500ms);
    const int descriptorsBefore = OpenDescriptors();
    std::vector<double> recovery;
    for (int round = 1; round <= 3 && polling; ++round) {
        const std::size_t lostBefore = window.Count(UM_UMTS_PORT_LOST);
        const auto unplugged = Clock::now();
        Check(WriteFile(udcFile, ""), "round " + std::to_string(round) + ": unplugged");
        const bool closed = window.WaitUntil(
            [&] {
                return window.Count(UM_UMTS_PORT_LOST) == lostBefore + 1 && umts->GetState() == csConnect &&
                       discovery->GetWCDMAPort() == -1;
            },
            15s);
        const double lostAfter = Seconds(Clock::now() - unplugged);
        window.PumpFor(1500ms);  // discovery looks again meanwhile and finds nothing
        Check(closed && window.Count(UM_UMTS_PORT_LOST) == lostBefore + 1 && discovery->GetWCDMAPort() == -1 &&
                  !std::filesystem::exists("/dev/ttyUSB4") && cdma->GetState() == csIdle,
              "round " + std::to_string(round) + ": port failure reported once after " + Fixed(lostAfter) +
                  " s, controller closed, WCDMA port unknown, CDMA side still polling");

        // The port a controller holds stays closed to everyone else, root
        // included (discovery probes while the CDMA controller polls).
        std::int32_t second = -1;
        const std::int32_t secondOpen = HELMAPI().HELM_Open(&second, "ttyUSB2", 115200);
        if (secondOpen == HELM_OK)
            HELMAPI().HELM_Close(second);
        Check(secondOpen != HELM_OK, "round " + std::to_string(round) +
                                         ": the CDMA controller's port refuses a second open (status " +
                                         std::to_string(secondOpen) + ")");

        const auto replugged = Clock::now();
        WriteFile(udcFile, udcName);
        const bool portBack = window.WaitUntil([&] { return std::filesystem::exists("/dev/ttyUSB4"); }, 20s);
        const double portAfter = Seconds(Clock::now() - replugged);
        const std::size_t requestsBefore = modem.emulator().requests(modemsim::GadgetModem::kWcdmaDiag).size();
        const bool probed = window.WaitUntil(
            [&] { return modem.emulator().requests(modemsim::GadgetModem::kWcdmaDiag).size() > requestsBefore; },
            20s);
        Log("round " + std::to_string(round) + ": first request on the WCDMA port after " +
            Fixed(Seconds(Clock::now() - replugged)) + " s" + (probed ? "" : " (none)"));
        const bool foundAgain = window.WaitUntil([&] { return discovery->GetWCDMAPort() == 4; }, 20s);
        const double foundAfter = Seconds(Clock::now() - replugged);
        const bool back = window.WaitUntil([&] { return umts->GetState() == csIdle; }, 30s);
        const double pollingAfter = Seconds(Clock::now() - replugged);
        Check(portBack && foundAgain && back && window.Count(UM_UMTS_PORT_LOST) == lostBefore + 1,
              "round " + std::to_string(round) + ": replugged; ttyUSB4 back after " + Fixed(portAfter) +
                  " s, found by discovery after " + Fixed(foundAfter) + " s, status polling after " +
                  Fixed(pollingAfter) + " s");
        recovery.push_back(pollingAfter);
    }
    if (!recovery.empty()) {
        std::string times;
        for (double t : recovery)
            times += Fixed(t) + " ";
        Log("unplug/replug recovery times (replug to status polling): " + times + "s");
    }
    window.PumpFor(500ms);
    const int descriptorsAfter = OpenDescriptors();
    Check(descriptorsAfter == descriptorsBefore, "no descriptor left behind (" + std::to_string(descriptorsBefore) +
                                                     " open before, " + std::to_string(descriptorsAfter) + " after); held: " +
                                                     HeldPorts());

    // A second call on the same port, as a user reconnecting does, and one
    // on the other modem half.
    for (int call = 1; call <= 2; ++call)
        CheckDataCall("WCDMA", "*99#", names.wcdmaDevice, names.wcdmaPort, modem.wcdmaModemPort());
    CheckDataCall("CDMA", "#777", names.cdmaDevice, names.cdmaPort, modem.cdmaModemPort());

    umts->StopWorker();
    cdma->StopWorker();
    umts.reset();
    cdma.reset();
    window.discovery = nullptr;
    discovery.reset();

    Log(std::string("RESULT: ") + (failures == 0 ? "PASS" : "FAIL"));
    return failures == 0 ? 0 : 1;
}
