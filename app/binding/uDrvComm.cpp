/*
 * Finds the serial ports of attached modems' diagnostic interfaces and tells which answers the
 * CDMA probe and which the WCDMA probe. Device instances come either from a tab-separated table
 * file named by TESSARO_DEVICE_TABLE or from udev, each reduced to a USB instance id, a ttyUSB
 * port name and a friendly name. candidatePorts keeps the diagnostic interfaces by a product table
 * and attaches the names of the same device's MI_00 interface. TDrvComm's timer calls tmrTimer
 * every kInterval; while either side is -1 it runs DiscoveryPass, which opens each candidate
 * through the HELM table, probes only the unknown sides, records found ports, hands over modem
 * names and reports ports refused for access.
 */
#include "uDrvComm.h"

#include "DebugOutput.h"
#include "uHELMAPI.h"

#include <libudev.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessaro {

namespace {

// The only port names that carry a number; the same prefix filters the udev scan and builds names
// back from numbers.
constexpr std::string_view kTtyPrefix = "ttyUSB";

// ASCII-only; other bytes pass through unchanged.
std::string upperCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Blanks are space, tab, CR and LF; the returned view points into the caller's text.
std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Searching resumes after the inserted text, so a replacement is never matched again; the return
// value tells whether anything changed.
bool replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    bool replaced = false;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        replaced = true;
    }
    return replaced;
}

// Device instance ids are matched without regard to case, as registry keys are.
const TDeviceInstance *findInstance(const std::vector<TDeviceInstance> &instances, std::string_view id)
{
    // Both sides are uppercased per call, so ids compare equal whatever their case; the returned
    // pointer is valid only while the vector lives.
    const std::string wanted = upperCase(id);
    for (const TDeviceInstance &instance : instances)
        if (upperCase(instance.instanceId) == wanted)
            return &instance;
    return nullptr;
}

// Always yields at least one field: "" gives [""], and "a\tb\t" gives ["a", "b", ""].
std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

// ---- device instance sources ------------------------------------------------

std::vector<TDeviceInstance> parseDeviceTable(std::string_view text)
{
    // Each line is split on '\n' with one trailing '\r' dropped, so LF and CRLF files parse alike.
    std::vector<TDeviceInstance> instances;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the last line takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view content = trimmed(line);
        // Comment detection looks at the trimmed line, so an indented '#' still marks a comment,
        // while a '#' later in a line is kept.
        if (content.empty() || content.front() == '#')
            continue;
        // Fields are split from the untrimmed line and trimmed one by one; e.g. "\tttyUSB9\tno id"
        // gives an empty first field and is skipped below.
        const std::vector<std::string_view> fields = splitTabs(line);
        if (fields.size() < 2 || trimmed(fields[0]).empty() || trimmed(fields[1]).empty())
            continue;
        // The friendly name is optional; fields after the third are ignored.
        instances.push_back({std::string(trimmed(fields[0])), std::string(trimmed(fields[1])),
                             fields.size() > 2 ? std::string(trimmed(fields[2])) : std::string()});
    }
    return instances;
}

std::vector<TDeviceInstance> TDeviceTableSource::instances()
{
    // Read whole and unconverted; an unopenable file lists nothing rather than failing.
    std::ifstream file(path_, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return parseDeviceTable(content.str());
}

// Builds the registry-style id from udev's parts; e.g. ("1234", "5c32", 2, "1-1.4") gives
// "USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002".
std::string usbInstanceId(std::string_view vendorId, std::string_view productId, int interfaceNumber,
                          std::string_view usbDevicePath)
{
    char interfacePart[32];
    // The interface number appears twice: as two hex digits after MI_ and as four at the end,
    // which modemInterfaceId rewrites.
    std::snprintf(interfacePart, sizeof interfacePart, "&MI_%02X\\", interfaceNumber & 0xFF);
    char serialPart[32];
    std::snprintf(serialPart, sizeof serialPart, "&0&%04X", interfaceNumber & 0xFFFF);
    return "USB\\VID_" + upperCase(vendorId) + "&PID_" + upperCase(productId) + interfacePart +
           std::string(usbDevicePath) + serialPart;
}

namespace {

// One deleter for all three udev handle kinds, used as the unique_ptr deleter so each reference is
// dropped on every return path.
struct UdevRelease {
    void operator()(udev *u) const { udev_unref(u); }
    void operator()(udev_enumerate *e) const { udev_enumerate_unref(e); }
    void operator()(udev_device *d) const { udev_device_unref(d); }
};

// A null device or absent attribute gives an empty string; present values are trimmed.
std::string attribute(udev_device *device, const char *name)
{
    const char *value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
    return value ? std::string(trimmed(value)) : std::string();
}

// Gives no instance unless the tty has both a USB interface parent and a USB device parent with
// vendor, product, an interface number and a sysname.
std::optional<TDeviceInstance> usbTtyInstance(udev_device *tty)
{
    // Parents belong to the child; they are not released separately.
    udev_device *interface = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_interface");
    udev_device *usbDevice = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    const char *portName = udev_device_get_sysname(tty);
    if (!interface || !usbDevice || !portName)
        return std::nullopt;
    const std::string vendor = attribute(usbDevice, "idVendor");
    const std::string product = attribute(usbDevice, "idProduct");
    const std::string interfaceText = attribute(interface, "bInterfaceNumber");
    const char *usbPath = udev_device_get_sysname(usbDevice);
    unsigned interfaceNumber = 0;
    // bInterfaceNumber is read as base 16, so "0a" gives 10; an empty or non-hex value fails the
    // parse and drops the port.
    const auto parsed = std::from_chars(interfaceText.data(), interfaceText.data() + interfaceText.size(),
                                        interfaceNumber, 16);
    if (vendor.empty() || product.empty() || parsed.ec != std::errc() || !usbPath)
        return std::nullopt;

    std::string friendly = attribute(usbDevice, "product");
    // e.g. product "Modem" on ttyUSB4 gives "Modem (ttyUSB4)"; without a product attribute a
    // generic label is used.
    friendly = (friendly.empty() ? std::string("USB serial port") : friendly) + " (" + portName + ")";
    return TDeviceInstance{usbInstanceId(vendor, product, static_cast<int>(interfaceNumber), usbPath),
                           portName, friendly};
}

}  // namespace

std::vector<TDeviceInstance> TUdevDeviceSource::instances()
{
    std::vector<TDeviceInstance> out;
    // No udev context means an empty list, so discovery simply finds nothing this pass.
    std::unique_ptr<udev, UdevRelease> context(udev_new());
    if (!context)
        return out;
    std::unique_ptr<udev_enumerate, UdevRelease> enumeration(udev_enumerate_new(context.get()));
    // Only the USB serial driver's ports can be candidates (their numbers
    // stand where COM numbers stood). Matching their names lets the scan skip
    // the many other ttys (consoles, pseudo-terminals) without looking at
    // each, which matters as discovery scans twice a second while no modem
    // is plugged in.
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
        udev_enumerate_add_match_sysname(enumeration.get(), (std::string(kTtyPrefix) + "*").c_str()) < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        return out;
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get()))
    {
        // Each listed path is opened as a device and released at the end of its iteration; paths
        // that fail to open are skipped.
        std::unique_ptr<udev_device, UdevRelease> tty(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty)
            continue;
        if (auto instance = usbTtyInstance(tty.get()))
            out.push_back(std::move(*instance));
    }
    return out;
}

// A set, non-empty TESSARO_DEVICE_TABLE selects the table file; otherwise udev is scanned.
std::unique_ptr<TDeviceInstanceSource> makeDeviceInstanceSource()
{
    const char *table = std::getenv("TESSARO_DEVICE_TABLE");
    if (table && *table)
        return std::make_unique<TDeviceTableSource>(table);
    return std::make_unique<TUdevDeviceSource>();
}

// ---- candidates ---------------------------------------------------------------

std::optional<int> portNumberFromName(std::string_view portName)
{
    portName = trimmed(portName);
    // The prefix alone ("ttyUSB") has no number and is rejected before parsing.
    if (!portName.starts_with(kTtyPrefix) || portName.size() == kTtyPrefix.size())
        return std::nullopt;
    const std::string_view digits = portName.substr(kTtyPrefix.size());
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must fill the rest of the name and be non-negative: "ttyUSB1x" stops early, and
    // "ttyUSB-1" parses as -1 and is rejected.
    if (ec != std::errc() || end != digits.data() + digits.size() || number < 0)
        return std::nullopt;
    return number;
}

std::string portNameFromNumber(int portNumber) { return std::string(kTtyPrefix) + std::to_string(portNumber); }

// Plain substring tests over the whole id and case-sensitive, which is why candidatePorts passes
// an uppercased id.
bool isDiagnosticInterface(std::string_view id)
{
    if (contains(id, "5A12") || contains(id, "5C32"))
        return contains(id, "MI_02");
    return contains(id, "5C31") && contains(id, "MI_01");
}

// e.g. "...MI_02\\1-1.4&0&0002" becomes "...MI_00\\1-1.4&0&0000": MI_02 is tried first and MI_01
// only if no MI_02 was found, then the last character is forced to '0'.
std::string modemInterfaceId(std::string_view id)
{
    std::string modem(id);
    if (!replaceAll(modem, "MI_02", "MI_00"))
        replaceAll(modem, "MI_01", "MI_00");
    if (!modem.empty())
        modem.back() = '0';
    return modem;
}

TPortList_Type candidatePorts(const std::vector<TDeviceInstance> &instances)
{
    TPortList_Type list;
    for (const TDeviceInstance &instance : instances) {
        // The uppercased id drives matching and is what the port stores; name keeps the id's
        // original case.
        const std::string id = upperCase(instance.instanceId);
        if (!isDiagnosticInterface(id))
            continue;
        // A diagnostic interface without a ttyUSB number is logged and left out rather than
        // failing the list.
        const std::optional<int> number = portNumberFromName(instance.portName);
        if (!number) {
            DebugOutput("Connection Manager : TDrvComm port name not understood: " + instance.portName);
            continue;
        }
        TPortInfo port;
        port.portNumber = *number;
        port.name = instance.instanceId.substr(0, 255);
        port.instanceId = id;

        // The MI_00 lookup is case-insensitive; without a matching row both modem names stay
        // empty.
        if (const TDeviceInstance *modem = findInstance(instances, modemInterfaceId(id))) {
            port.modemFriendlyName = std::string(trimmed(modem->friendlyName));
            // The modem's port name is taken only alongside a non-empty friendly name, so the two
            // are set together or not at all.
            if (!port.modemFriendlyName.empty())
                port.modemPortName = std::string(trimmed(modem->portName));
        }
        list.ports.push_back(std::move(port));
    }
    // count always equals ports.size().
    list.count = static_cast<int>(list.ports.size());
    return list;
}

// ---- probes ---------------------------------------------------------------------

namespace {

// Needs the low byte of the library's status to be zero and response bytes 3 and 4, the
// little-endian status word, to be zero; a reply of 4 bytes or fewer fails.
bool statusWordIsZero(std::int32_t helmStatus, std::span<const std::uint8_t> response)
{
    return (helmStatus & 0xFF) == 0 && response.size() > 4 && response[3] == 0 && response[4] == 0;
}

}  // namespace

bool cdmaProbeAccepted(std::int32_t helmStatus, std::span<const std::uint8_t> response)
{
    // On top of a zero status word, byte 11 must exist and hold one of the two accepted marks;
    // 0x01 fails.
    return statusWordIsZero(helmStatus, response) && response.size() > 11 &&
           (response[11] == 0x9A || response[11] == 0xEF);
}

bool wcdmaProbeAccepted(std::int32_t helmStatus, std::span<const std::uint8_t> response)
{
    return statusWordIsZero(helmStatus, response);
}

// ---- TDrvComm ---------------------------------------------------------------------

TDrvComm::TDrvComm(const THELMAPI &api, TDeviceInstanceSource &source, std::unique_ptr<TDiscoveryTimer> timer,
                   TModemNamesReceiver &names)
    : api_(api), source_(source), timer_(std::move(timer)), names_(names)
{
    // The tick callback captures this, which is why the destructor stops the timer and waits for
    // idleness before the object goes.
    timer_->start(kInterval, [this] { tmrTimer(); });
    timer_->setEnabled(true);
}

// Disables further ticks and raises stopping_, which also makes a running pass stop before its
// next port.
TDrvComm::~TDrvComm()
{
    timer_->setEnabled(false);
    stopping_.store(true);
    {
        std::unique_lock lock(idleMutex_);
        // Blocks until idle_ is true; tmrTimer holds it false for the length of a tick, so a tick
        // in progress finishes before the timer is released.
        idleChanged_.wait(lock, [this] { return idle_; });
    }
    timer_.reset();
}

// The flag is changed under the mutex and waiters woken after it is released, so the destructor's
// wait cannot miss the change.
void TDrvComm::setIdle(bool idle)
{
    {
        std::lock_guard lock(idleMutex_);
        idle_ = idle;
    }
    idleChanged_.notify_all();
}

void TDrvComm::tmrTimer()
{
    setIdle(false);
    // The timer is off while the pass runs so ticks do not pile up behind a slow pass; it is
    // re-enabled afterwards.
    timer_->setEnabled(false);
    // An exception from a pass is logged and discovery goes on with the next tick.
    try {
        if (GetCDMAPort() == -1 || GetWCDMAPort() == -1)
            DiscoveryPass();
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : TDrvComm.tmrTimer ") + e.what());
    }
    setIdle(true);
    // Once the destructor has asked to stop, the timer stays off.
    if (!stopping_.load())
        timer_->setEnabled(true);
}

void TDrvComm::DiscoveryPass()
{
    // Candidates are rebuilt from the source on every pass, so ports that appear or vanish are
    // seen at the next tick.
    const TPortList_Type candidates = candidatePorts(source_.instances());
    names_.CandidatesListed(candidates.count);
    std::vector<std::string> notPermitted;
    for (const TPortInfo &port : candidates.ports) {
        // Checked before each open, so stopping never leaves a handle open; an interrupted pass
        // sends no not-permitted report.
        if (stopping_.load())
            return;
        std::int32_t handle = -1;
        const std::string portName = portNameFromNumber(port.portNumber);
        // Only the low byte of the open result is compared, matching how statusWordIsZero reads
        // probe statuses.
        const std::int32_t opened = api_.HELM_Open(&handle, portName.c_str(), kBaudRate) & 0xFF;
        if (opened == HELM_ACCESS_DENIED)
            notPermitted.push_back(portName);
        if (opened != HELM_OK)
            continue;  // held by a controller, gone, or not ours to open
        // Each side is probed only while still unknown, and one port may satisfy both, as the
        // WCDMA check runs on the same handle after CDMA.
        if (GetCDMAPort() == -1 && cdmaProbe(handle)) {
            SetCDMAPort(port.portNumber);
            names_.SetCDMAModem(port.modemFriendlyName, port.modemPortName);
        }
        if (GetWCDMAPort() == -1 && wcdmaProbe(handle)) {
            SetWCDMAPort(port.portNumber);
            names_.SetWCDMAModem(port.modemFriendlyName, port.modemPortName);
        }
        api_.HELM_Close(handle);
    }
    // Sent after every completed pass, with an empty list when no open was refused, so the
    // receiver can clear an earlier report.
    names_.PortsNotPermitted(notPermitted);
}

// Sends the three-byte request into a zero-filled buffer and lets the given rule judge the
// library's status and the whole buffer.
bool TDrvComm::probe(std::int32_t handle, const std::uint8_t (&request)[3],
                     bool (*accepted)(std::int32_t, std::span<const std::uint8_t>)) const
{
    std::vector<std::uint8_t> response(kProbeResponseCapacity, 0);
    const std::int32_t status =
        api_.HELM_NmeaCommand(handle, request, 3, response.data(), static_cast<std::int32_t>(response.size()),
                              kProbeTimeoutMs);
    return accepted(status, response);
}

// The two probes differ only in request bytes and acceptance rule.
bool TDrvComm::cdmaProbe(std::int32_t handle) const { return probe(handle, kCdmaProbe, cdmaProbeAccepted); }
bool TDrvComm::wcdmaProbe(std::int32_t handle) const { return probe(handle, kWcdmaProbe, wcdmaProbeAccepted); }

}  // namespace tessaro
