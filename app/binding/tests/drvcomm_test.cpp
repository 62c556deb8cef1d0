/*
 * Unit tests in two groups: the pure helpers (table parsing, instance ids, port names, candidate
 * rules, probe acceptance), then TDrvComm passes over a HELM table filled with plain functions.
 * The scripted functions share one global ScriptedLibrary that logs every open, probe and close
 * and tracks which handles are open. Each test drives a pass by calling the ManualTimer's stored
 * tick by hand, so passes run synchronously on the test thread. TearDown then checks that no
 * scripted handle was left open.
 */
#include "DiscoveryFakes.h"
#include "uDrvComm.h"
#include "uHELMAPI.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tessaro;

// ---- table file, instance ids, candidate rules --------------------------------

TEST(DeviceTable, ParsesInstancesAndSkipsCommentsAndBrokenLines)
{
    // Expected outcome per line: the CRLF comment and blank lines are dropped, the indented '#'
    // line counts as a comment after trimming, the MI_00 line keeps an empty friendly name, the
    // line with one field and the line with an empty first field are skipped, and the last line
    // keeps only its first three fields.
    const std::string text =
        "# written by the emulator\r\n"
        "USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002\tttyUSB5\tTessaro Modem Diag (ttyUSB5)\r\n"
        "\n"
        "   # indented comment\n"
        "USB\\VID_1234&PID_5C32&MI_00\\1-1.4&0&0000\tttyUSB4\n"          // no friendly name
        "USB\\VID_1234&PID_5C32&MI_01\\1-1.4&0&0001\n"                  // no port name: skipped
        "\tttyUSB9\tno id\n"                                             // no id: skipped
        "USB\\VID_1234&PID_5C31&MI_01\\2-1&0&0001\tttyUSB7\tModem # 2\tignored\n";
    const auto instances = parseDeviceTable(text);
    // Three survive: the MI_02 line, the MI_00 line without a friendly name and the 5C31 line.
    ASSERT_EQ(instances.size(), 3u);
    EXPECT_EQ(instances[0].instanceId, "USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002");
    EXPECT_EQ(instances[0].portName, "ttyUSB5");
    EXPECT_EQ(instances[0].friendlyName, "Tessaro Modem Diag (ttyUSB5)");
    EXPECT_EQ(instances[1].portName, "ttyUSB4");
    EXPECT_EQ(instances[1].friendlyName, "");
    // A '#' inside a field is kept; only a line whose trimmed text starts with '#' is a comment.
    // The fourth field "ignored" is dropped.
    EXPECT_EQ(instances[2].friendlyName, "Modem # 2");
}

TEST(DeviceTable, MissingFileListsNothing)
{
    // An unopenable path yields an empty list rather than an error.
    TDeviceTableSource source("/nonexistent/tessaro-device-table");
    EXPECT_TRUE(source.instances().empty());
}

TEST(DeviceInstance, UdevIdsTakeTheWindowsShape)
{
    // Trace: "&MI_02\\" comes from interface 2 in two hex digits, "&0&0002" from the same number
    // in four, and "5c32" is uppercased; the second check shows modemInterfaceId maps interface 2
    // to interface 0 of the same device.
    EXPECT_EQ(usbInstanceId("1234", "5c32", 2, "1-1.4"), "USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002");
    EXPECT_EQ(modemInterfaceId(usbInstanceId("1234", "5c32", 2, "1-1.4")), usbInstanceId("1234", "5c32", 0, "1-1.4"));
}

TEST(DeviceInstance, UdevListsOnlyUsbInterfacesInTheSameShape)
{
    // Runs against whatever udev lists on the host; with no USB serial ports attached the loop
    // body never runs.
    for (const TDeviceInstance &instance : TUdevDeviceSource().instances()) {
        EXPECT_TRUE(instance.instanceId.starts_with("USB\\VID_")) << instance.instanceId;
        EXPECT_FALSE(instance.portName.empty());
    }
}

TEST(DeviceInstance, PortNames)
{
    EXPECT_EQ(portNumberFromName("ttyUSB5"), 5);
    EXPECT_EQ(portNumberFromName(" ttyUSB12 "), 12);
    // Rejected in turn for: no digits, another prefix, another prefix, a negative number, trailing
    // text, and an empty name.
    for (const char *bad : {"ttyUSB", "ttyACM0", "COM3", "ttyUSB-1", "ttyUSB1x", ""})
        EXPECT_EQ(portNumberFromName(bad), std::nullopt) << bad;
    EXPECT_EQ(portNameFromNumber(7), "ttyUSB7");
}

TEST(Candidates, ProductTableDecidesTheDiagnosticInterface)
{
    // The product part of the id picks which interface is diagnostic: MI_02 for 5C32 and 5A12,
    // MI_01 for 5C31; an unknown product is never a candidate.
    const std::vector<std::pair<const char *, bool>> cases = {
        {"USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002", true},
        {"USB\\VID_1234&PID_5C32&MI_00\\1-1.4&0&0000", false},
        {"USB\\VID_1234&PID_5A12&MI_02\\X&0&0002", true},
        {"USB\\VID_1234&PID_5A12&MI_01\\X&0&0001", false},
        {"USB\\VID_1234&PID_5C31&MI_01\\X&0&0001", true},
        {"USB\\VID_1234&PID_5C31&MI_02\\X&0&0002", false},
        {"USB\\VID_1234&PID_9999&MI_02\\X&0&0002", false},
    };
    for (const auto &[id, candidate] : cases)
        EXPECT_EQ(isDiagnosticInterface(id), candidate) << id;
}

TEST(Candidates, ModemInterfaceDerivation)
{
    EXPECT_EQ(modemInterfaceId("USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002"),
              "USB\\VID_1234&PID_5C32&MI_00\\1-1.4&0&0000");
    EXPECT_EQ(modemInterfaceId("USB\\VID_1234&PID_5C31&MI_01\\7&2&0001"), "USB\\VID_1234&PID_5C31&MI_00\\7&2&0000");
    // MI_02 wins over MI_01 when both appear.
    EXPECT_EQ(modemInterfaceId("MI_01MI_02X"), "MI_01MI_000");
    // An empty id stays empty because the last character is only overwritten when there is one.
    EXPECT_EQ(modemInterfaceId(""), "");
}

TEST(Candidates, CandidateCarriesItsModemInterfaceNames)
{
    // Only the two diagnostic rows become candidates: the lowercase 5C32 MI_02 row matches because
    // candidatePorts uppercases ids first, and the 5A12 row is dropped because "ttyS0" has no
    // ttyUSB number.
    const std::vector<TDeviceInstance> instances = {
        {"usb\\vid_1234&pid_5c32&mi_02\\1-1.4&0&0002", "ttyUSB5", "Diag"},
        {"USB\\VID_1234&PID_5C32&MI_00\\1-1.4&0&0000", "  ttyUSB4 ", "  Tessaro Modem (ttyUSB4)  "},
        {"USB\\VID_1234&PID_5C31&MI_01\\2-1&0&0001", "ttyUSB8", ""},
        {"USB\\VID_1234&PID_5C31&MI_00\\2-1&0&0000", "ttyUSB7", ""},  // no friendly name: no port name read
        {"USB\\VID_1234&PID_5A12&MI_02\\3-1&0&0002", "ttyS0", "odd"},  // not a port we can number
    };
    const TPortList_Type list = candidatePorts(instances);
    ASSERT_EQ(list.count, 2);
    ASSERT_EQ(list.ports.size(), 2u);
    EXPECT_EQ(list.ports[0].portNumber, 5);
    // The stored instanceId is the uppercased form of the lowercase input.
    EXPECT_EQ(list.ports[0].instanceId, "USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002");
    // The modem row's friendly name and port name arrive trimmed of the blanks around them.
    EXPECT_EQ(list.ports[0].modemFriendlyName, "Tessaro Modem (ttyUSB4)");
    EXPECT_EQ(list.ports[0].modemPortName, "ttyUSB4");
    EXPECT_EQ(list.ports[0].flag, 0);
    EXPECT_EQ(list.ports[1].portNumber, 8);
    // The 5C31 modem row exists but has an empty friendly name, so its port name is not copied
    // either.
    EXPECT_EQ(list.ports[1].modemFriendlyName, "");
    EXPECT_EQ(list.ports[1].modemPortName, "");
}

TEST(Probes, AcceptanceRules)
{
    // Builds a reply of the probe buffer's size with the status word little-endian in bytes 3 and
    // 4 and a chosen byte 11; e.g. status 0x0100 puts 0 in byte 3 and 1 in byte 4.
    auto reply = [](std::uint8_t sub, std::uint16_t status, std::uint8_t byte11) {
        std::vector<std::uint8_t> r(1685, 0);
        r[0] = 0xCF;
        r[1] = sub;
        r[3] = static_cast<std::uint8_t>(status);
        r[4] = static_cast<std::uint8_t>(status >> 8);
        r[11] = byte11;
        return r;
    };
    EXPECT_TRUE(cdmaProbeAccepted(HELM_OK, reply(0x0A, 0, 0x9A)));
    EXPECT_TRUE(cdmaProbeAccepted(HELM_OK, reply(0x0A, 0, 0xEF)));
    // Status is zero but byte 11 is neither of the two values the CDMA rule accepts.
    EXPECT_FALSE(cdmaProbeAccepted(HELM_OK, reply(0x0A, 0, 0x01)));
    EXPECT_FALSE(cdmaProbeAccepted(HELM_OK, reply(0x0A, 0x0100, 0x9A)));
    EXPECT_FALSE(cdmaProbeAccepted(HELM_TIMEOUT, reply(0x0A, 0, 0x9A)));
    // Five bytes pass the status-word length check (more than 4) but not the CDMA rule's need for
    // more than 11.
    EXPECT_FALSE(cdmaProbeAccepted(HELM_OK, std::vector<std::uint8_t>{0xCF, 0x0A, 0, 0, 0}));  // too short for byte 11
    EXPECT_TRUE(wcdmaProbeAccepted(HELM_OK, reply(0x05, 0, 0)));
    EXPECT_FALSE(wcdmaProbeAccepted(HELM_OK, reply(0x05, 1, 0)));
    EXPECT_FALSE(wcdmaProbeAccepted(HELM_ERROR_RESPONSE, reply(0x05, 0, 0)));
}

// ---- discovery passes over a scripted library ------------------------------------

namespace {

// What each scripted port does: open fails, or answers to the two probes.
struct ScriptedPort {
    // Defaults describe a port that opens but times out on both probes.
    bool opens = true;
    std::int32_t cdmaStatus = HELM_TIMEOUT;
    std::uint8_t cdmaByte11 = 0;
    std::int32_t wcdmaStatus = HELM_TIMEOUT;
    // Returned by scriptedOpen only when opens is false; HELM_ACCESS_DENIED here makes the pass
    // report the port as not permitted.
    std::int32_t openFailure = HELM_SYSTEM_ERROR;  // when it does not open
};

// Shared state for the scripted functions: the per-name script, an ordered call log, the handles
// currently open and the name behind each handle ever issued.
struct ScriptedLibrary {
    std::map<std::string, ScriptedPort> ports;
    std::vector<std::string> log;
    std::set<std::int32_t> openHandles;
    std::map<std::int32_t, std::string> handleNames;
};
// Plain function pointers carry no context, so the scripted functions reach the fixture's state
// through this pointer, set in SetUp and cleared in TearDown.
ScriptedLibrary *library = nullptr;

// A name with no script entry fails with HELM_SYSTEM_ERROR, so ports never scripted are skipped by
// the pass without being probed.
std::int32_t scriptedOpen(std::int32_t *handle, const char *name, std::int32_t baud)
{
    library->log.push_back(std::string("open ") + name + " " + std::to_string(baud));
    auto port = library->ports.find(name);
    if (port == library->ports.end())
        return HELM_SYSTEM_ERROR;
    if (!port->second.opens)
        return port->second.openFailure;
    *handle = static_cast<std::int32_t>(library->handleNames.size());
    library->handleNames[*handle] = name;
    library->openHandles.insert(*handle);
    return HELM_OK;
}

// Closes by handle and logs the name recorded at open; the handleNames entry stays so later
// handles stay distinct.
std::int32_t scriptedClose(std::int32_t handle)
{
    library->log.push_back("close " + library->handleNames[handle]);
    library->openHandles.erase(handle);
    return HELM_OK;
}

std::int32_t scriptedNmea(std::int32_t handle, const std::uint8_t *request, std::int32_t length,
                          std::uint8_t *response, std::int32_t size, std::uint32_t timeout)
{
    // Checks the call shape TDrvComm uses for both probes: a three-byte request, a 1685-byte
    // buffer and a 2000 ms timeout.
    EXPECT_EQ(length, 3);
    EXPECT_EQ(size, 1685);
    EXPECT_EQ(timeout, 2000u);
    const std::string &name = library->handleNames[handle];
    const ScriptedPort &port = library->ports[name];
    // The second request byte tells the CDMA probe from the WCDMA one.
    const bool cdma = request[1] == 0x0A;
    library->log.push_back((cdma ? "cdma probe " : "wcdma probe ") + name);
    // The first three bytes are echoed and bytes 3 and 4 stay as the caller zero-filled them, so
    // acceptance is decided by the returned status and, for CDMA, byte 11.
    std::copy(request, request + 3, response);
    if (cdma)
        response[11] = port.cdmaByte11;
    return cdma ? port.cdmaStatus : port.wcdmaStatus;
}

using bindingtest::ManualTimer;
using bindingtest::RecordingNames;

class FixedSource : public TDeviceInstanceSource {
public:
    // Returns a copy of list, so a test can change list between ticks.
    std::vector<TDeviceInstance> instances() override { return list; }
    std::vector<TDeviceInstance> list;
};

class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before TDrvComm is built, as its constructor starts the timer and any tick goes
        // through these functions.
        library = &scripted;
        api.HELM_Open = scriptedOpen;
        api.HELM_Close = scriptedClose;
        api.HELM_NmeaCommand = scriptedNmea;
        // Two devices, each with a diagnostic port (ttyUSB5, ttyUSB9) and a modem port carrying
        // the friendly name; only ttyUSB5 and ttyUSB9 are candidates, so only they are ever
        // opened.
        source.list = {
            {"USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002", "ttyUSB5", ""},
            {"USB\\VID_1234&PID_5C32&MI_00\\1-1.4&0&0000", "ttyUSB4", "Tessaro Modem (ttyUSB4)"},
            {"USB\\VID_1234&PID_5C31&MI_01\\1-1.5&0&0001", "ttyUSB9", ""},
            {"USB\\VID_1234&PID_5C31&MI_00\\1-1.5&0&0000", "ttyUSB8", "Tessaro Modem 2 (ttyUSB8)"},
        };
        auto owned = std::make_unique<ManualTimer>();
        timer = owned.get();
        drv = std::make_unique<TDrvComm>(api, source, std::move(owned), names);
    }
    void TearDown() override
    {
        drv.reset();
        // Every pass must close each handle it opened, including ports whose probes failed.
        EXPECT_TRUE(scripted.openHandles.empty());
        library = nullptr;
    }

    ScriptedLibrary scripted;
    THELMAPI api;  // filled by hand, never bound
    FixedSource source;
    RecordingNames names;
    ManualTimer *timer = nullptr;
    std::unique_ptr<TDrvComm> drv;
};

}  // namespace

TEST_F(Discovery, FindsEachPortByItsProbeAndHandsOverTheModemNames)
{
    // ttyUSB5 passes only the CDMA probe; ttyUSB9 fails the CDMA rule (byte 11 is 0x01) but passes
    // the WCDMA probe.
    scripted.ports["ttyUSB5"] = {true, HELM_OK, 0x9A, HELM_ERROR_RESPONSE};
    scripted.ports["ttyUSB9"] = {true, HELM_OK, 0x01, HELM_OK};
    // The constructor started the timer at 500 ms and enabled it before any tick.
    EXPECT_EQ(timer->interval, std::chrono::milliseconds(500));
    EXPECT_TRUE(timer->enabled);
    EXPECT_EQ(drv->GetCDMAPort(), -1);
    EXPECT_EQ(drv->GetWCDMAPort(), -1);

    timer->tick();

    EXPECT_EQ(drv->GetCDMAPort(), 5);
    EXPECT_EQ(drv->GetWCDMAPort(), 9);
    EXPECT_EQ(names.cdma, "Tessaro Modem (ttyUSB4)|ttyUSB4");
    EXPECT_EQ(names.wcdma, "Tessaro Modem 2 (ttyUSB8)|ttyUSB8");
    EXPECT_TRUE(timer->enabled);
    // Both probes go to ttyUSB5, but once CDMA is set there, ttyUSB9 only gets the WCDMA probe.
    EXPECT_EQ(scripted.log, (std::vector<std::string>{
                                "open ttyUSB5 115200", "cdma probe ttyUSB5", "wcdma probe ttyUSB5", "close ttyUSB5",
                                // CDMA is known by now: only the wcdma probe
                                "open ttyUSB9 115200", "wcdma probe ttyUSB9", "close ttyUSB9"}));

    // Both known: ticks do nothing.
    scripted.log.clear();
    timer->tick();
    EXPECT_TRUE(scripted.log.empty());

    // The UMTS side lost its port: the next tick probes again, only for WCDMA.
    drv->SetWCDMAPort(-1);
    // Only the WCDMA side is unknown, so ttyUSB5 is opened again for a WCDMA probe, rejected, and
    // the pass moves on to ttyUSB9.
    timer->tick();
    EXPECT_EQ(drv->GetWCDMAPort(), 9);
    EXPECT_EQ(scripted.log, (std::vector<std::string>{"open ttyUSB5 115200", "wcdma probe ttyUSB5", "close ttyUSB5",
                                                      "open ttyUSB9 115200", "wcdma probe ttyUSB9",
                                                      "close ttyUSB9"}));
}

TEST_F(Discovery, OnePortMayAnswerBothProbes)
{
    // ttyUSB9 has no script entry, so it fails to open and both sides come from ttyUSB5.
    scripted.ports["ttyUSB5"] = {true, HELM_OK, 0xEF, HELM_OK};
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), 5);
    EXPECT_EQ(drv->GetWCDMAPort(), 5);
    EXPECT_EQ(names.cdma, names.wcdma);
}

TEST_F(Discovery, PortsThatDoNotOpenOrDoNotAnswerAreSkippedUntilTheyDo)
{
    // This open failure uses the default HELM_SYSTEM_ERROR, so it is skipped without being
    // reported as not permitted.
    scripted.ports["ttyUSB5"] = {false, HELM_OK, 0x9A, HELM_OK};  // held by a controller
    scripted.ports["ttyUSB9"] = {true, HELM_OK, 0x01, HELM_TIMEOUT};
    // ttyUSB9 opens but its CDMA byte is rejected and its WCDMA probe times out, so neither side
    // is set.
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), -1);
    EXPECT_EQ(drv->GetWCDMAPort(), -1);
    EXPECT_TRUE(names.cdma.empty());

    scripted.ports["ttyUSB5"].opens = true;
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), 5);
    EXPECT_EQ(drv->GetWCDMAPort(), 5);
}

TEST_F(Discovery, PortsThisUserMayNotOpenAreReportedAfterEachPassUntilTheyOpen)
{
    // The fifth field makes the open fail with HELM_ACCESS_DENIED, which puts ttyUSB5 in the
    // pass's not-permitted list.
    scripted.ports["ttyUSB5"] = {false, HELM_OK, 0x9A, HELM_OK, HELM_ACCESS_DENIED};
    scripted.ports["ttyUSB9"] = {false, HELM_OK, 0x01, HELM_OK};  // held: no permission matter
    timer->tick();
    EXPECT_EQ(names.notPermittedReports, (std::vector<std::vector<std::string>>{{"ttyUSB5"}}));
    timer->tick();
    // The report comes at the end of each pass while any side is unknown, not only when the list
    // changes.
    EXPECT_EQ(names.notPermittedReports.size(), 2u) << "every pass tells";
    EXPECT_TRUE(timer->enabled) << "discovery goes on";

    // The user has been given the group: the next pass finds the modem.
    scripted.ports["ttyUSB5"].opens = true;
    scripted.ports["ttyUSB9"].opens = true;
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), 5);
    EXPECT_EQ(drv->GetWCDMAPort(), 5);
    // A pass in which every open succeeds still reports, with an empty list.
    EXPECT_EQ(names.notPermittedReports.back(), std::vector<std::string>{});
}

TEST_F(Discovery, NoInstancesMeansAQuietPass)
{
    // With no instances there are no candidates: nothing is opened, and the timer is re-enabled as
    // usual.
    source.list.clear();
    timer->tick();
    EXPECT_TRUE(scripted.log.empty());
    EXPECT_TRUE(timer->enabled);
}
