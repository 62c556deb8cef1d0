// Port enumeration: HELM_EnumComPorts and HELM_EnumModemPorts walk a list of
// devices taken from a replaceable device source. The real source asks udev
// (DeviceSourceUdev.h); tests install a fixture source with ScopedDeviceSource.
#ifndef HELM_PORT_ENUMERATION_H
#define HELM_PORT_ENUMERATION_H

#include <optional>
#include <string>
#include <vector>

namespace helm {

// What kind of device a source found.
enum class DeviceClass {
    SerialPort,  // a serial port that is not known to be a modem
    Modem,       // a serial interface of a modem; a serial port as well
    Other,       // anything else; never reported
};

struct DeviceRecord {
    DeviceClass deviceClass = DeviceClass::Other;
    std::string portName;                      // device name without /dev/, e.g. "ttyUSB0"
    std::optional<std::string> friendlyName;   // e.g. "Dual-mode Modem (ttyUSB0)"
};

// A source's answer: the devices in the order they are to be reported, or a
// non-zero errno value when the source failed.
struct DeviceListing {
    int error = 0;
    std::vector<DeviceRecord> devices;

    bool failed() const { return error != 0; }
};

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    virtual DeviceListing listDevices() = 0;
};

// Makes the enumeration exports use another source for as long as the object
// lives, then restores the previous one. Meant for tests; not thread-safe
// against an enumeration running at the same moment.
class ScopedDeviceSource {
public:
    explicit ScopedDeviceSource(DeviceSource &source);
    ~ScopedDeviceSource();
    ScopedDeviceSource(const ScopedDeviceSource &) = delete;
    ScopedDeviceSource &operator=(const ScopedDeviceSource &) = delete;

private:
    DeviceSource *previous_;
};

// True for the names of serial tty devices ("ttyS0", "ttyUSB3", "ttyACM0", ...);
// takes the place of the "COM" prefix check of port names.
bool isSerialPortName(const std::string &name);

}  // namespace helm

#endif  // HELM_PORT_ENUMERATION_H
