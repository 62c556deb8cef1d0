#pragma once

// Port discovery. The modem is a composite USB device: interface MI_00 is the
// modem port for dial-up data, and a second interface (MI_01 or MI_02, by
// product) is the diagnostic port the controllers talk to. Every 500 ms, as
// long as either diagnostic port is unknown, TDrvComm lists the USB serial
// device instances, picks the diagnostic interfaces, derives each one's modem
// interface, then opens each diagnostic port through the library and asks it
// the cdma and the wcdma probe. The port that accepts a probe becomes the
// CDMA or the WCDMA port; one port may become both.
//
// Device instances carry Windows-shaped ids built from the USB ids and the
// interface number (USB\VID_1234&PID_5C32&MI_02\1-1.4&0&0002), a port name
// (ttyUSB5, which stands where COM5 stood) and a friendly name. They come from
// udev, or, when the environment variable TESSARO_DEVICE_TABLE names a file,
// from that table (the emulator and the tests write it).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class THELMAPI;

struct TDeviceInstance {
    std::string instanceId;
    std::string portName;      // ttyUSB<n>
    std::string friendlyName;  // may be empty
};

// Where the USB serial driver's device instances are listed.
class TDeviceInstanceSource {
public:
    virtual ~TDeviceInstanceSource() = default;
    virtual std::vector<TDeviceInstance> instances() = 0;
};

// The table file format: UTF-8, one instance a line,
// "instance id<TAB>port name<TAB>friendly name" (the friendly name and its tab
// may be left out); a line whose first non-blank character is '#' is a
// comment; blank lines and lines without a port name are skipped.
std::vector<TDeviceInstance> parseDeviceTable(std::string_view text);

class TDeviceTableSource : public TDeviceInstanceSource {
public:
    explicit TDeviceTableSource(std::string path) : path_(std::move(path)) {}
    // A missing or unreadable file lists nothing.
    std::vector<TDeviceInstance> instances() override;

private:
    std::string path_;
};

// USB tty interfaces as udev sees them.
class TUdevDeviceSource : public TDeviceInstanceSource {
public:
    std::vector<TDeviceInstance> instances() override;
};

// The table file when TESSARO_DEVICE_TABLE is set, udev otherwise.
std::unique_ptr<TDeviceInstanceSource> makeDeviceInstanceSource();

// The instance id the udev source gives a USB interface.
std::string usbInstanceId(std::string_view vendorId, std::string_view productId, int interfaceNumber,
                          std::string_view usbDevicePath);

// One candidate diagnostic port.
struct TPortInfo {
    std::uint8_t flag = 0;
    int portNumber = -1;              // n of ttyUSB<n>
    std::string name;                 // copy of the instance id, not read again
    std::string modemFriendlyName;    // of the derived MI_00 instance
    std::string instanceId;           // upper-cased
    std::string modemPortName;        // of the derived MI_00 instance
};

struct TPortList_Type {
    int count = 0;
    std::vector<TPortInfo> ports;
};

// "ttyUSB5" -> 5; nullopt for any other shape.
std::optional<int> portNumberFromName(std::string_view portName);
std::string portNameFromNumber(int portNumber);

// The candidate rules of the product table, applied to one upper-cased id:
// 5A12 or 5C32 with MI_02, or 5C31 with MI_01.
bool isDiagnosticInterface(std::string_view upperInstanceId);
// The modem interface of a diagnostic interface: every MI_02 (failing that,
// every MI_01) becomes MI_00, and the last character becomes '0'.
std::string modemInterfaceId(std::string_view upperInstanceId);
// Steps 2 and 3 of a pass: the candidates with their port numbers and their
// modem interface's names.
TPortList_Type candidatePorts(const std::vector<TDeviceInstance> &instances);

// The probes and what a response must show to be accepted.
inline constexpr std::uint8_t kCdmaProbe[3] = {0xCF, 0x0A, 0x00};
inline constexpr std::uint8_t kWcdmaProbe[3] = {0xCF, 0x05, 0x00};
inline constexpr std::size_t kProbeResponseCapacity = 1685;
inline constexpr std::uint32_t kProbeTimeoutMs = 2000;
bool cdmaProbeAccepted(std::int32_t helmStatus, std::span<const std::uint8_t> response);
bool wcdmaProbeAccepted(std::int32_t helmStatus, std::span<const std::uint8_t> response);

// The timer that drives the passes (a QTimer in the program).
class TDiscoveryTimer {
public:
    virtual ~TDiscoveryTimer() = default;
    // Calls onTick every interval while enabled.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// The main window's side: the modem (MI_00) interface found with each
// diagnostic port, for the dial-up phonebook.
class TModemNamesReceiver {
public:
    virtual ~TModemNamesReceiver() = default;
    virtual void SetCDMAModem(const std::string &deviceName, const std::string &portName) = 0;
    virtual void SetWCDMAModem(const std::string &deviceName, const std::string &portName) = 0;
    // At the start of each pass, on the pass's thread: how many candidate
    // diagnostic ports the device list holds (0: no modem is plugged in, or
    // its interfaces are not bound as USB serial ports).
    virtual void CandidatesListed(int count) { (void)count; }
    // After each pass, on the pass's thread: the candidate ports (ttyUSB<n>)
    // that exist but that this user may not open; empty when there were none.
    virtual void PortsNotPermitted(const std::vector<std::string> &portNames) { (void)portNames; }
};

class TDrvComm {
public:
    static constexpr std::chrono::milliseconds kInterval{500};
    static constexpr std::int32_t kBaudRate = 115200;

    // The library must be bound. The timer is started and enabled at once.
    TDrvComm(const THELMAPI &api, TDeviceInstanceSource &source, std::unique_ptr<TDiscoveryTimer> timer,
             TModemNamesReceiver &names);
    // Stops the timer, waits for a running pass to finish, frees the timer.
    ~TDrvComm();
    TDrvComm(const TDrvComm &) = delete;
    TDrvComm &operator=(const TDrvComm &) = delete;

    // Port numbers; -1 while unknown. Read and written from the controllers'
    // threads too; setting -1 makes the next tick search again.
    int GetCDMAPort() const { return cdmaPort_.load(); }
    int GetWCDMAPort() const { return wcdmaPort_.load(); }
    void SetCDMAPort(int port) { cdmaPort_.store(port); }
    void SetWCDMAPort(int port) { wcdmaPort_.store(port); }

    // One tick: a pass when either port is unknown, then the timer again
    // unless stopping.
    void tmrTimer();
    void DiscoveryPass();

private:
    bool cdmaProbe(std::int32_t handle) const;
    bool wcdmaProbe(std::int32_t handle) const;
    bool probe(std::int32_t handle, const std::uint8_t (&request)[3],
               bool (*accepted)(std::int32_t, std::span<const std::uint8_t>)) const;
    void setIdle(bool idle);

    const THELMAPI &api_;
    TDeviceInstanceSource &source_;
    std::unique_ptr<TDiscoveryTimer> timer_;
    TModemNamesReceiver &names_;
    std::atomic<int> cdmaPort_{-1};
    std::atomic<int> wcdmaPort_{-1};
    std::atomic<bool> stopping_{false};
    std::mutex idleMutex_;
    std::condition_variable idleChanged_;
    bool idle_ = true;
};

}  // namespace tessaro
