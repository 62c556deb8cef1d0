// The tty devices of the machine, from udev, judged by these rules:
//
// Real device. A tty without a device parent is virtual (consoles, the tty and
// ptmx nodes, pseudo-terminals) and is not a port.
//
// ttyS and other serial core ports. The 8250 driver registers ports for the
// legacy I/O addresses even when no UART answers there, so most machines show
// ttyS0..ttyS3 although few have the hardware. Serial core ports expose the
// UART type in the "type" attribute, 0 meaning that no UART was found; such a
// port is left out. A tty without that attribute (USB serial, ACM) is kept.
//
// Modem. A tty is a modem's interface when its USB interface is
// - a CDC ACM interface (class 02, subclass 02): the USB class for modems, or
// - vendor-specific (class ff) and bound to a driver made for mobile broadband
//   modems (option, qcserial, sierra, ...). Vendor-specific alone is not
//   enough: plain USB serial adapters (ftdi_sio, cp210x, pl2303, ch341) are
//   vendor-specific too.
// Every other real tty is a plain serial port.

#include "DeviceSourceUdev.h"

#include <libudev.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace helm {
namespace {

constexpr int kUsbClassCommunications = 0x02;
constexpr int kUsbSubClassAcm = 0x02;
constexpr int kUsbClassVendorSpecific = 0xFF;

constexpr std::array<std::string_view, 6> kModemInterfaceDrivers = {
    "option", "qcserial", "qcaux", "sierra", "zte_ev", "hso"};

bool isModemInterface(const UsbInterfaceFacts &interface)
{
    if (interface.interfaceClass == kUsbClassCommunications)
        return interface.interfaceSubClass == kUsbSubClassAcm;
    if (interface.interfaceClass == kUsbClassVendorSpecific)
        return std::find(kModemInterfaceDrivers.begin(), kModemInterfaceDrivers.end(),
                         interface.driver) != kModemInterfaceDrivers.end();
    return false;
}

// --- udev access ---------------------------------------------------------

struct UdevDeleter {
    void operator()(udev *u) const { udev_unref(u); }
    void operator()(udev_enumerate *e) const { udev_enumerate_unref(e); }
    void operator()(udev_device *d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

std::string textOrEmpty(const char *text) { return text != nullptr ? text : ""; }

std::optional<int> numberAttribute(udev_device *device, const char *name, int base)
{
    const char *value = udev_device_get_sysattr_value(device, name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    char *end = nullptr;
    const long number = std::strtol(value, &end, base);
    if (end == value) return std::nullopt;
    return static_cast<int>(number);
}

std::optional<UsbInterfaceFacts> usbInterfaceOf(udev_device *tty)
{
    // The parent belongs to tty's reference; it must not be unreferenced here.
    udev_device *interface = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_interface");
    if (interface == nullptr) return std::nullopt;
    UsbInterfaceFacts facts;
    facts.interfaceClass = numberAttribute(interface, "bInterfaceClass", 16).value_or(0);
    facts.interfaceSubClass = numberAttribute(interface, "bInterfaceSubClass", 16).value_or(0);
    facts.driver = textOrEmpty(udev_device_get_driver(interface));
    return facts;
}

// The USB product string, else the model names udev's hardware database and
// device probing put on the tty.
std::string modelOf(udev_device *tty)
{
    if (udev_device *usbDevice = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
        std::string product = textOrEmpty(udev_device_get_sysattr_value(usbDevice, "product"));
        if (!product.empty()) return product;
    }
    for (const char *property : {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}) {
        std::string model = textOrEmpty(udev_device_get_property_value(tty, property));
        if (!model.empty()) return model;
    }
    return {};
}

TtyFacts factsOf(udev_device *tty)
{
    TtyFacts facts;
    facts.name = textOrEmpty(udev_device_get_sysname(tty));
    facts.hasDeviceParent = udev_device_get_parent(tty) != nullptr;
    facts.uartType = numberAttribute(tty, "type", 10);
    facts.usbInterface = usbInterfaceOf(tty);
    facts.model = modelOf(tty);
    return facts;
}

int lastErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Splits "ttyUSB10" into "ttyUSB" and "10".
std::pair<std::string_view, std::string_view> lettersAndNumber(std::string_view name)
{
    std::size_t split = name.size();
    while (split > 0 && name[split - 1] >= '0' && name[split - 1] <= '9') --split;
    return {name.substr(0, split), name.substr(split)};
}

}  // namespace

DeviceClass classifyTty(const TtyFacts &tty)
{
    if (!tty.hasDeviceParent) return DeviceClass::Other;
    if (tty.uartType && *tty.uartType == 0) return DeviceClass::Other;
    if (tty.usbInterface && isModemInterface(*tty.usbInterface)) return DeviceClass::Modem;
    return DeviceClass::SerialPort;
}

DeviceRecord deviceRecordFor(const TtyFacts &tty)
{
    DeviceRecord record;
    record.deviceClass = classifyTty(tty);
    record.portName = tty.name;
    if (!tty.model.empty()) record.friendlyName = tty.model + " (" + tty.name + ")";
    return record;
}

bool naturalPortOrder(const std::string &a, const std::string &b)
{
    auto [lettersA, numberA] = lettersAndNumber(a);
    auto [lettersB, numberB] = lettersAndNumber(b);
    if (lettersA != lettersB) return lettersA < lettersB;
    auto withoutLeadingZeros = [](std::string_view digits) {
        const std::size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    };
    numberA = withoutLeadingZeros(numberA);
    numberB = withoutLeadingZeros(numberB);
    if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
    if (numberA != numberB) return numberA < numberB;
    return a < b;
}

DeviceListing UdevDeviceSource::listDevices()
{
    DeviceListing listing;
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) {
        listing.error = lastErrorOr(ENOMEM);
        return listing;
    }
    UdevEnumeratePtr enumeration(udev_enumerate_new(context.get()));
    if (!enumeration) {
        listing.error = lastErrorOr(ENOMEM);
        return listing;
    }
    int status = udev_enumerate_add_match_subsystem(enumeration.get(), "tty");
    if (status >= 0) status = udev_enumerate_scan_devices(enumeration.get());
    if (status < 0) {
        listing.error = -status;
        return listing;
    }

    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get()))
    {
        UdevDevicePtr tty(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty) continue;  // gone since the scan
        DeviceRecord record = deviceRecordFor(factsOf(tty.get()));
        if (record.deviceClass != DeviceClass::Other) listing.devices.push_back(std::move(record));
    }
    std::sort(listing.devices.begin(), listing.devices.end(),
              [](const DeviceRecord &a, const DeviceRecord &b) { return naturalPortOrder(a.portName, b.portName); });
    return listing;
}

}  // namespace helm
