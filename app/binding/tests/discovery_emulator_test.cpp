// Port discovery end to end: the real libHELM.so, loaded by its bare name,
// probing emulated ports whose vendor model answers as the modem's do.

#if defined(HAVE_MODEMSIM) && defined(HAVE_HELM_LIBRARY)

#include "DiscoveryFakes.h"
#include "Emulator.h"
#include "VendorModem.h"
#include "uDrvComm.h"
#include "uHELMAPI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tessaro;
using bindingtest::ManualTimer;
using bindingtest::RecordingNames;
using modemsim::Personality;
using modemsim::VendorModem;

namespace {

constexpr int kModemPort = 4;   // MI_00 of the 5C32 modem
constexpr int kCdmaPort = 5;    // its MI_02
constexpr int kWcdmaPort = 7;   // MI_01 of a 5C31 modem
// The WCDMA modem's MI_00 port; it has no emulated framed port and is never probed, only named.
constexpr int kWcdmaModemPort = 6;

class DiscoveryOverEmulator : public ::testing::Test {
protected:
    // The environment variable and both framed ports are in place before the real library is
    // bound; the modem port 4 and port 6 are not served.
    void SetUp() override
    {
        ::setenv("HELM_DEVICE_DIR", emulator.deviceDir().c_str(), 1);
        emulator.addFramedPort(kCdmaPort, cdma.handler());
        emulator.addFramedPort(kWcdmaPort, wcdma.handler());
        ASSERT_TRUE(api.Bind());
    }

    // The device-instance table as the emulator's ports would appear.
    void writeTable(const std::string &lines)
    {
        tablePath = emulator.deviceDir() + "/devices.tsv";
        std::ofstream(tablePath) << "# instance id\tport\tfriendly name\n" << lines;
        ::setenv("TESSARO_DEVICE_TABLE", tablePath.c_str(), 1);
        // Made after TESSARO_DEVICE_TABLE is set, so makeDeviceInstanceSource returns a table-file
        // source reading this file instead of udev.
        source = makeDeviceInstanceSource();
    }

    void startDiscovery()
    {
        // The fixture keeps a raw pointer for ticking by hand while TDrvComm takes ownership of
        // the timer.
        auto owned = std::make_unique<ManualTimer>();
        timer = owned.get();
        drv = std::make_unique<TDrvComm>(api, *source, std::move(owned), names);
    }

    void TearDown() override
    {
        // Destroying TDrvComm first waits out any running pass while the emulator and library are
        // still alive, and before the table variable is removed.
        drv.reset();
        ::unsetenv("TESSARO_DEVICE_TABLE");
    }

    static std::string line(const std::string &id, int port, const std::string &friendly)
    {
        // One table row: instance id, "ttyUSB<port>" and friendly name, tab-separated.
        return id + "\tttyUSB" + std::to_string(port) + "\t" + friendly + "\n";
    }
    // The diagnostic rows (MI_02 on 5C32, MI_01 on 5C31) have empty friendly names; the names
    // handed to the receiver come from each device's MI_00 row. The 5C32 diagnostic row comes
    // first, so port 5 is probed first.
    const std::string bothModems =
        line("USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002", kCdmaPort, "") +
        line("USB\\VID_1234&PID_5C32&MI_00\\1-1.4&0&0000", kModemPort, "Tessaro CDMA Modem (ttyUSB4)") +
        line("USB\\VID_1234&PID_5C31&MI_01\\1-1.5&0&0001", kWcdmaPort, "") +
        line("USB\\VID_1234&PID_5C31&MI_00\\1-1.5&0&0000", kWcdmaModemPort, "Tessaro WCDMA Modem (ttyUSB6)");

    // The models outlive the emulator, whose port threads call into them.
    VendorModem cdma{Personality::CdmaDiag};
    VendorModem wcdma{Personality::WcdmaDiag};
    modemsim::Emulator emulator;
    THELMAPI api;
    std::string tablePath;
    std::unique_ptr<TDeviceInstanceSource> source;
    RecordingNames names;
    ManualTimer *timer = nullptr;
    // Declared last, so it is destroyed first.
    std::unique_ptr<TDrvComm> drv;
};

}  // namespace

TEST_F(DiscoveryOverEmulator, FindsTheCdmaAndTheWcdmaPortByTheirProbes)
{
    writeTable(bothModems);
    startDiscovery();
    timer->tick();

    EXPECT_EQ(drv->GetCDMAPort(), kCdmaPort);
    EXPECT_EQ(drv->GetWCDMAPort(), kWcdmaPort);
    EXPECT_EQ(names.cdma, "Tessaro CDMA Modem (ttyUSB4)|ttyUSB4");
    EXPECT_EQ(names.wcdma, "Tessaro WCDMA Modem (ttyUSB6)|ttyUSB6");
    // The probes went out as three-byte requests.
    const auto toCdma = emulator.requests(kCdmaPort);
    // Port 5 is the first candidate and neither side is known yet, so it gets the CDMA probe and
    // then the WCDMA probe.
    ASSERT_EQ(toCdma.size(), 2u);
    EXPECT_EQ(toCdma[0], (modemsim::Bytes{0xCF, 0x0A, 0x00}));
    EXPECT_EQ(toCdma[1], (modemsim::Bytes{0xCF, 0x05, 0x00}));

    // Both known: a tick sends nothing.
    emulator.clearRecords(kCdmaPort);
    emulator.clearRecords(kWcdmaPort);
    // With both ports set, tmrTimer skips DiscoveryPass, so no port is opened.
    timer->tick();
    EXPECT_TRUE(emulator.requests(kCdmaPort).empty());
    EXPECT_TRUE(emulator.requests(kWcdmaPort).empty());

    // The UMTS side lost its port: the next tick finds the same one again.
    drv->SetWCDMAPort(-1);
    timer->tick();
    EXPECT_EQ(drv->GetWCDMAPort(), kWcdmaPort);
}

TEST_F(DiscoveryOverEmulator, StatusZeroWithoutTheCdmaMarkIsNotTheCdmaPort)
{
    writeTable(bothModems);
    // 0x01 is not one of the values the CDMA rule accepts, so port 5 answers with status zero yet
    // is rejected.
    cdma.update([](modemsim::VendorState &s) { s.cdmaProbeMark = 0x01; });
    startDiscovery();
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), -1);
    EXPECT_EQ(drv->GetWCDMAPort(), kWcdmaPort);

    // The mark is changed in the model between ticks; the next pass probes port 5 again because
    // CDMA is still -1.
    cdma.update([](modemsim::VendorState &s) { s.cdmaProbeMark = 0xEF; });
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), kCdmaPort);
}

TEST_F(DiscoveryOverEmulator, OnePortMayServeBothSides)
{
    writeTable(line("USB\\VID_1234&PID_5C31&MI_01\\1-1.5&0&0001", kWcdmaPort, "") +
               line("USB\\VID_1234&PID_5C31&MI_00\\1-1.5&0&0000", kWcdmaModemPort, "Tessaro Modem (ttyUSB6)"));
    // With an accepted CDMA mark the WCDMA model answers both probes, so port 7 becomes both sides
    // and both get the single device's MI_00 names.
    wcdma.update([](modemsim::VendorState &s) { s.cdmaProbeMark = 0x9A; });
    startDiscovery();
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), kWcdmaPort);
    EXPECT_EQ(drv->GetWCDMAPort(), kWcdmaPort);
    EXPECT_EQ(names.cdma, "Tessaro Modem (ttyUSB6)|ttyUSB6");
    EXPECT_EQ(names.wcdma, names.cdma);
}

TEST_F(DiscoveryOverEmulator, APortHeldByAControllerIsSkippedUntilReleased)
{
    writeTable(bothModems);
    std::int32_t held = -1;
    // Opened through the same library before discovery starts, so the pass's own open of ttyUSB5
    // fails and no probe reaches that port.
    ASSERT_EQ(api.HELM_Open(&held, "ttyUSB5", 115200), HELM_OK);
    startDiscovery();
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), -1);
    EXPECT_EQ(drv->GetWCDMAPort(), kWcdmaPort);
    EXPECT_TRUE(emulator.requests(kCdmaPort).empty());

    // Once the handle is closed the next pass opens ttyUSB5 and finds CDMA there.
    api.HELM_Close(held);
    timer->tick();
    EXPECT_EQ(drv->GetCDMAPort(), kCdmaPort);
}

TEST_F(DiscoveryOverEmulator, APortThatVanishedIsFoundAgainWhenItComesBack)
{
    writeTable(bothModems);
    startDiscovery();
    timer->tick();
    ASSERT_EQ(drv->GetWCDMAPort(), kWcdmaPort);

    // A modem reset: the port goes away and the controller gives its number up.
    emulator.losePort(kWcdmaPort);
    drv->SetWCDMAPort(-1);
    timer->tick();
    // The lost port cannot be probed, so WCDMA stays unknown while the timer remains enabled for
    // later passes.
    EXPECT_EQ(drv->GetWCDMAPort(), -1);
    EXPECT_TRUE(timer->enabled);

    emulator.restorePort(kWcdmaPort);
    timer->tick();
    EXPECT_EQ(drv->GetWCDMAPort(), kWcdmaPort);
}

#endif
