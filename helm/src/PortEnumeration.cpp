// HELM_EnumComPorts and HELM_EnumModemPorts.
//
// Which devices each export reports:
// - HELM_EnumComPorts: every serial port, modems included. On Linux a modem's
//   interface is an ordinary tty that can be opened like any other port, so it
//   belongs in the list of the machine's serial ports.
// - HELM_EnumModemPorts: only the serial interfaces of modems (see
//   DeviceSourceUdev.cpp for how a tty is recognised as one).
// - Either way only names of serial tty devices are reported ("tty" followed
//   by a letter: ttyS0, ttyUSB3, ttyACM0, ttyAMA0, ...). This filter takes the
//   place of the "COM" name check and leaves out virtual consoles (tty1),
//   printers (lp0) and the like should a source offer them.
//
// The callback runs on the caller's thread, once per port, in the source's
// order; a zero result stops the walk. A port without a friendly name is
// reported with its port name as friendly name. The list is taken from the
// source before the first call, so a callback may itself enumerate.

#include "PortEnumeration.h"

#include "DeviceSourceUdev.h"
#include "helm.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <new>

namespace helm {
namespace {

std::atomic<DeviceSource *> installedSource{nullptr};

DeviceSource &currentSource()
{
    static UdevDeviceSource udevSource;
    DeviceSource *installed = installedSource.load();
    return installed != nullptr ? *installed : udevSource;
}

enum class PortSelection { AllSerialPorts, ModemsOnly };

bool isSelected(DeviceClass deviceClass, PortSelection selection)
{
    switch (deviceClass) {
    case DeviceClass::Modem:
        return true;
    case DeviceClass::SerialPort:
        return selection == PortSelection::AllSerialPorts;
    case DeviceClass::Other:
        break;
    }
    return false;
}

const std::string &friendlyNameOf(const DeviceRecord &device)
{
    if (device.friendlyName && !device.friendlyName->empty()) return *device.friendlyName;
    return device.portName;
}

int32_t enumeratePorts(PortSelection selection, HelmEnumCallback callback, int32_t userValue)
{
    if (callback == nullptr) return HELM_INVALID_PARAMETER;
    try {
        const DeviceListing listing = currentSource().listDevices();
        if (listing.failed()) {
            errno = listing.error;
            return HELM_SYSTEM_ERROR;
        }
        for (const DeviceRecord &device : listing.devices) {
            if (!isSelected(device.deviceClass, selection) || !isSerialPortName(device.portName))
                continue;
            if (callback(device.portName.c_str(), friendlyNameOf(device).c_str(), userValue) == 0)
                break;
        }
        return HELM_OK;
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return HELM_SYSTEM_ERROR;
    } catch (...) {
        errno = EIO;
        return HELM_SYSTEM_ERROR;
    }
}

bool startsWithIgnoringCase(const std::string &text, const char *prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

}  // namespace

bool isSerialPortName(const std::string &name)
{
    constexpr std::size_t kPrefixLength = 3;
    return startsWithIgnoringCase(name, "tty") && name.size() > kPrefixLength &&
           std::isalpha(static_cast<unsigned char>(name[kPrefixLength]));
}

ScopedDeviceSource::ScopedDeviceSource(DeviceSource &source)
    : previous_(installedSource.exchange(&source))
{
}

ScopedDeviceSource::~ScopedDeviceSource() { installedSource.store(previous_); }

}  // namespace helm

extern "C" {

HELM_API int32_t HELM_EnumComPorts(HelmEnumCallback callback, int32_t user_value)
{
    return helm::enumeratePorts(helm::PortSelection::AllSerialPorts, callback, user_value);
}

HELM_API int32_t HELM_EnumModemPorts(HelmEnumCallback callback, int32_t user_value)
{
    return helm::enumeratePorts(helm::PortSelection::ModemsOnly, callback, user_value);
}

}  // extern "C"
