// The real device source of port enumeration: the tty devices udev knows.
// Gathering the facts about a tty (udev) is kept apart from judging them
// (deviceRecordFor), so the rules can be tested without the hardware.
#ifndef HELM_DEVICE_SOURCE_UDEV_H
#define HELM_DEVICE_SOURCE_UDEV_H

#include "PortEnumeration.h"

#include <optional>
#include <string>

namespace helm {

// The USB interface a tty belongs to, when it hangs off one.
struct UsbInterfaceFacts {
    int interfaceClass = 0;     // bInterfaceClass
    int interfaceSubClass = 0;  // bInterfaceSubClass
    std::string driver;         // driver bound to the interface, e.g. "option", "cdc_acm"
};

struct TtyFacts {
    std::string name;              // "ttyUSB0"
    bool hasDeviceParent = false;  // false for virtual ttys (consoles, pty masters, ...)
    std::optional<int> uartType;   // the "type" attribute of serial core ports; 0: no UART found
    std::optional<UsbInterfaceFacts> usbInterface;
    std::string model;             // product name of the hardware, empty when unknown
};

DeviceClass classifyTty(const TtyFacts &tty);

// The record a tty is reported with: its class, its name and, when the model is
// known, the friendly name "<model> (<name>)".
DeviceRecord deviceRecordFor(const TtyFacts &tty);

// Orders port names by their letters and then by their number, so ttyUSB2
// comes before ttyUSB10.
bool naturalPortOrder(const std::string &a, const std::string &b);

class UdevDeviceSource : public DeviceSource {
public:
    // The real serial ports (classes SerialPort and Modem) in natural order.
    DeviceListing listDevices() override;
};

}  // namespace helm

#endif  // HELM_DEVICE_SOURCE_UDEV_H
