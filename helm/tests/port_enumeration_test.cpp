// Port enumeration: the callback protocol over a fixture device source, the
// rules that judge udev's tty devices, and a smoke run of the real source.

#include "DeviceSourceUdev.h"
#include "PortEnumeration.h"
#include "helm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

using helm::DeviceClass;
using helm::DeviceListing;
using helm::DeviceRecord;

// Hands back the same fixed listing on every call and counts the calls, so a test can check
// whether enumeration asked the source at all.
class FixtureDeviceSource : public helm::DeviceSource {
public:
    explicit FixtureDeviceSource(DeviceListing listing) : listing_(std::move(listing)) {}
    DeviceListing listDevices() override
    {
        ++calls;
        // The listing is returned by value, so every call sees it unchanged, error field included.
        return listing_;
    }
    int calls = 0;

private:
    DeviceListing listing_;
};

using Port = std::pair<std::string, std::string>;  // port name, friendly name

// What the enumeration callback saw. The callback stops the walk once it has
// seen stopAfter ports (0: never).
struct CallbackLog {
    // ports and userValues grow together, one entry per callback call, so index i in one matches
    // index i in the other.
    std::vector<Port> ports;
    std::vector<int32_t> userValues;
    std::size_t stopAfter = 0;
};
// Global because the callback gets only two strings and an int32 user value and cannot reach test
// state through its arguments; SetUp resets it before each fixture test.
CallbackLog callbackLog;

int32_t recordPort(const char *portName, const char *friendlyName, int32_t userValue)
{
    callbackLog.ports.emplace_back(portName, friendlyName);
    callbackLog.userValues.push_back(userValue);
    // The count is checked after the append, so the walk stops on the callback that makes the
    // count reach stopAfter: with stopAfter 2 the first call returns 1 and the second returns 0.
    // With stopAfter 0 the size is at least 1 and never equal, so the walk never stops.
    return callbackLog.ports.size() == callbackLog.stopAfter ? 0 : 1;
}

class PortEnumerationTest : public testing::Test {
protected:
    void SetUp() override { callbackLog = {}; }

    // The mix covers every filter: entries of class Other, names such as lp0 and tty1 that the
    // name rule below rejects even though they are classed as serial ports, and friendly names
    // that are missing or empty.
    static DeviceListing machineWithModem()
    {
        DeviceListing listing;
        listing.devices = {
            {DeviceClass::SerialPort, "ttyS0", std::nullopt},
            {DeviceClass::Modem, "ttyUSB0", "Dual-mode Modem (ttyUSB0)"},
            {DeviceClass::Other, "ttyUSB9", "Card reader (ttyUSB9)"},
            {DeviceClass::SerialPort, "lp0", "Printer port"},
            {DeviceClass::SerialPort, "tty1", std::nullopt},
            {DeviceClass::SerialPort, "ttyACM0", ""},
            {DeviceClass::Modem, "ttyUSB2", std::nullopt},
        };
        return listing;
    }
};

TEST_F(PortEnumerationTest, ComPortsAreAllSerialPortsModemsIncludedInSourceOrder)
{
    FixtureDeviceSource source(machineWithModem());
    helm::ScopedDeviceSource installed(source);

    EXPECT_EQ(HELM_EnumComPorts(recordPort, 42), HELM_OK);
    // A missing friendly name (ttyS0) and an empty one (ttyACM0) both come back as the port name.
    // Modems are included, and the order is the listing's, not sorted: ttyUSB2 comes after
    // ttyACM0.
    const std::vector<Port> expected = {{"ttyS0", "ttyS0"},
                                        {"ttyUSB0", "Dual-mode Modem (ttyUSB0)"},
                                        {"ttyACM0", "ttyACM0"},
                                        {"ttyUSB2", "ttyUSB2"}};
    EXPECT_EQ(callbackLog.ports, expected);
    // The user value must reach every call unchanged.
    EXPECT_EQ(callbackLog.userValues, std::vector<int32_t>(expected.size(), 42));
}

TEST_F(PortEnumerationTest, ModemPortsAreOnlyTheModems)
{
    FixtureDeviceSource source(machineWithModem());
    helm::ScopedDeviceSource installed(source);

    // A negative user value checks that the value is passed through without any change of sign or
    // width.
    EXPECT_EQ(HELM_EnumModemPorts(recordPort, -7), HELM_OK);
    const std::vector<Port> expected = {{"ttyUSB0", "Dual-mode Modem (ttyUSB0)"},
                                        {"ttyUSB2", "ttyUSB2"}};
    EXPECT_EQ(callbackLog.ports, expected);
    EXPECT_EQ(callbackLog.userValues, std::vector<int32_t>(expected.size(), -7));
}

TEST_F(PortEnumerationTest, ZeroFromTheCallbackStopsTheWalkWithSuccess)
{
    FixtureDeviceSource source(machineWithModem());
    helm::ScopedDeviceSource installed(source);

    // Stops after 1 and after 2 show that no call follows the one that returned 0, and that
    // stopping still counts as HELM_OK.
    for (std::size_t stopAfter : {1u, 2u}) {
        callbackLog = {};
        callbackLog.stopAfter = stopAfter;
        EXPECT_EQ(HELM_EnumComPorts(recordPort, 0), HELM_OK);
        EXPECT_EQ(callbackLog.ports.size(), stopAfter);
    }
    callbackLog = {};
    callbackLog.stopAfter = 1;
    // The stop counts calls over the modem subset only, so the first call, and the only one, is
    // ttyUSB0.
    EXPECT_EQ(HELM_EnumModemPorts(recordPort, 0), HELM_OK);
    EXPECT_EQ(callbackLog.ports, (std::vector<Port>{{"ttyUSB0", "Dual-mode Modem (ttyUSB0)"}}));
}

TEST_F(PortEnumerationTest, NullCallbackIsRefusedWithoutAskingTheSource)
{
    FixtureDeviceSource source(machineWithModem());
    helm::ScopedDeviceSource installed(source);

    EXPECT_EQ(HELM_EnumComPorts(nullptr, 0), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_EnumModemPorts(nullptr, 0), HELM_INVALID_PARAMETER);
    // Both functions must refuse the null callback before they fetch the listing.
    EXPECT_EQ(source.calls, 0);
}

TEST_F(PortEnumerationTest, SourceFailureGivesSystemErrorWithItsErrno)
{
    DeviceListing failing = machineWithModem();
    // A nonzero error marks the listing as failed even though it still holds devices, and none of
    // them may reach the callback.
    failing.error = EACCES;
    FixtureDeviceSource source(failing);
    helm::ScopedDeviceSource installed(source);

    // errno is cleared first, so the check shows that the call copied the listing's error into
    // errno.
    errno = 0;
    EXPECT_EQ(HELM_EnumComPorts(recordPort, 0), HELM_SYSTEM_ERROR);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_EQ(HELM_EnumModemPorts(recordPort, 0), HELM_SYSTEM_ERROR);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(callbackLog.ports.empty());
}

TEST_F(PortEnumerationTest, EmptyMachineEndsWithSuccessAndNoCalls)
{
    // A default-constructed listing has no devices and is expected to count as success.
    FixtureDeviceSource source(DeviceListing{});
    helm::ScopedDeviceSource installed(source);

    EXPECT_EQ(HELM_EnumComPorts(recordPort, 0), HELM_OK);
    EXPECT_TRUE(callbackLog.ports.empty());
}

TEST(SerialPortName, OnlyTtyFollowedByALetter)
{
    // The prefix is matched without regard to case ("TTYUSB0"), and the character after it must be
    // a letter, so a bare "tty" and virtual consoles such as tty1 fail.
    for (const char *name : {"ttyS0", "ttyUSB12", "ttyACM0", "ttyAMA0", "TTYUSB0"})
        EXPECT_TRUE(helm::isSerialPortName(name)) << name;
    for (const char *name : {"", "tty", "tty1", "tty63", "lp0", "console", "ptmx", "rfcomm0", "COM5"})
        EXPECT_FALSE(helm::isSerialPortName(name)) << name;
}

// Sets a device parent by default, so each case changes only the fact under test.
helm::TtyFacts tty(const char *name, std::optional<int> uartType = std::nullopt,
                   std::optional<helm::UsbInterfaceFacts> usbInterface = std::nullopt)
{
    helm::TtyFacts facts;
    facts.name = name;
    facts.hasDeviceParent = true;
    facts.uartType = uartType;
    facts.usbInterface = std::move(usbInterface);
    return facts;
}

TEST(TtyRules, ClassifiesByParentUartAndUsbInterface)
{
    helm::TtyFacts virtualConsole = tty("tty1");
    virtualConsole.hasDeviceParent = false;

    const struct {
        helm::TtyFacts facts;
        DeviceClass expected;
        const char *why;
    } cases[] = {
        {virtualConsole, DeviceClass::Other, "no device parent"},
        {tty("ttyS1", 0), DeviceClass::Other, "no UART behind the port"},
        {tty("ttyS0", 4), DeviceClass::SerialPort, "16550A"},
        {tty("ttyUSB0", std::nullopt, {{0xFF, 0xFF, "option"}}), DeviceClass::Modem, "modem driver"},
        {tty("ttyUSB1", std::nullopt, {{0xFF, 0x00, "qcserial"}}), DeviceClass::Modem, "modem driver"},
        {tty("ttyUSB2", std::nullopt, {{0xFF, 0x00, "ftdi_sio"}}), DeviceClass::SerialPort, "adapter"},
        {tty("ttyUSB3", std::nullopt, {{0xFF, 0x00, "cp210x"}}), DeviceClass::SerialPort, "adapter"},
        {tty("ttyACM0", std::nullopt, {{0x02, 0x02, "cdc_acm"}}), DeviceClass::Modem, "CDC ACM"},
        {tty("ttyACM1", std::nullopt, {{0x02, 0x0A, "cdc_acm"}}), DeviceClass::SerialPort, "not ACM"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(helm::classifyTty(c.facts), c.expected) << c.facts.name << ": " << c.why;
}

TEST(TtyRules, FriendlyNameIsModelAndPortWhenTheModelIsKnown)
{
    helm::TtyFacts known = tty("ttyUSB0", std::nullopt, {{0xFF, 0xFF, "option"}});
    // With a model set, the friendly name is the model followed by the port name in parentheses.
    known.model = "Dual-mode Modem";
    const DeviceRecord knownRecord = helm::deviceRecordFor(known);
    EXPECT_EQ(knownRecord.deviceClass, DeviceClass::Modem);
    EXPECT_EQ(knownRecord.portName, "ttyUSB0");
    EXPECT_EQ(knownRecord.friendlyName, "Dual-mode Modem (ttyUSB0)");

    // With no model there is no friendly name, and the enumeration then reports the port name in
    // its place, as the first test expects.
    EXPECT_EQ(helm::deviceRecordFor(tty("ttyS0", 4)).friendlyName, std::nullopt);
}

TEST(TtyRules, NaturalOrderComparesNumbersAsNumbers)
{
    // Plain string order would give ttyUSB02, ttyUSB10, ttyUSB2. Natural order gives 02, 2, 10,
    // and a leading zero sorts before the same value written without it.
    std::vector<std::string> names = {"ttyUSB10", "ttyS1", "ttyUSB2", "ttyACM0", "ttyUSB02", "ttyS0"};
    std::sort(names.begin(), names.end(), helm::naturalPortOrder);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS1", "ttyUSB02", "ttyUSB2",
                                               "ttyUSB10"}));
}

// Whatever ports this machine has, the real source must answer and report only
// real ports, in natural order.
TEST(UdevDeviceSource, ListsOnlyRealPortsInOrder)
{
    // Runs against udev on this machine, so the checks must hold for any set of ports, none
    // included.
    helm::UdevDeviceSource source;
    const DeviceListing listing = source.listDevices();
    ASSERT_FALSE(listing.failed()) << "errno " << listing.error;
    for (const DeviceRecord &device : listing.devices)
        EXPECT_NE(device.deviceClass, DeviceClass::Other) << device.portName;
    EXPECT_TRUE(std::is_sorted(listing.devices.begin(), listing.devices.end(),
                               [](const DeviceRecord &a, const DeviceRecord &b) {
                                   return helm::naturalPortOrder(a.portName, b.portName);
                               }));

    // No fixture is installed here, so the count is compared with the udev listing read above:
    // only the devices whose names pass the name rule are expected.
    callbackLog = {};
    EXPECT_EQ(HELM_EnumComPorts(recordPort, 0), HELM_OK);
    EXPECT_EQ(callbackLog.ports.size(),
              std::count_if(listing.devices.begin(), listing.devices.end(),
                            [](const DeviceRecord &d) { return helm::isSerialPortName(d.portName); }));
}

}  // namespace
