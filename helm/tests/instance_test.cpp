// Handles, opening and closing, notifications and device modes, through the
// exported interface over pseudo-terminals.
#include "EmulatorFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace helmtest {
namespace {

// Adds nothing to the fixture; each test sets up its own ports.
class Instances : public EmulatorTest {};

TEST_F(Instances, OpenRefusesBadArguments)
{
    // Port 0 exists, so the first three refusals come from the arguments and not from the device.
    emulator->addFramedPort(0, echoWith({}));
    int handle = 123;
    // A zero baud rate, a null name or a null handle pointer is refused before the handle is
    // touched, so it keeps 123. An open that fails at the device instead sets the handle to -1.
    EXPECT_EQ(HELM_Open(&handle, "ttyUSB0", 0), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_Open(&handle, nullptr, 115200), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_Open(nullptr, "ttyUSB0", 115200), HELM_INVALID_PARAMETER);
    EXPECT_EQ(handle, 123);
    EXPECT_EQ(HELM_Open(&handle, "ttyUSB9", 115200), HELM_SYSTEM_ERROR);
    EXPECT_EQ(handle, -1);
    // Nothing was left open: the port can be opened now.
    EXPECT_EQ(openPort(0), 0);
}

// Root opens every device: for the length of a test it acts as "nobody".
class ActingAsOrdinaryUser {
public:
    // Records whether the process runs as root, so the effective user is changed, and later
    // restored, only in that case.
    ActingAsOrdinaryUser() : wasRoot_(::geteuid() == 0)
    {
        // ok_ reports whether seteuid succeeded; without root it stays true because nothing had to
        // change.
        if (wasRoot_)
            ok_ = ::seteuid(65534) == 0;
    }
    // Restores root on leaving scope, so the rest of the test and the fixture teardown run with
    // the original rights.
    ~ActingAsOrdinaryUser()
    {
        if (wasRoot_)
            (void)::seteuid(0);
    }
    bool ok() const { return ok_; }

private:
    bool wasRoot_;
    bool ok_ = true;
};

TEST_F(Instances, PortThisUserMayNotOpenIsAccessDeniedNotASystemError)
{
    emulator->addFramedPort(0, echoWith({}));
    // canonical resolves the port path to the device behind it, so chmod and stat act on the
    // device itself rather than on a link.
    const std::string device = std::filesystem::canonical(emulator->portPath(0)).string();
    struct stat before{};
    ASSERT_EQ(::stat(device.c_str(), &before), 0);
    // Mode 0 clears every permission bit; root would still open the device, hence the change of
    // user below.
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
    int byName = 0, byPath = 0;
    {
        ActingAsOrdinaryUser user;
        ASSERT_TRUE(user.ok());
        // Both a bare port name and a full path must report HELM_ACCESS_DENIED and leave the
        // handle at -1.
        EXPECT_EQ(HELM_Open(&byName, "ttyUSB0", 115200), HELM_ACCESS_DENIED);
        EXPECT_EQ(HELM_Open(&byPath, device.c_str(), 115200), HELM_ACCESS_DENIED);
    }
    EXPECT_EQ(byName, -1);
    EXPECT_EQ(byPath, -1);
    // A port that is not there is no permission matter.
    int missing = 0;
    EXPECT_EQ(HELM_Open(&missing, "ttyUSB9", 115200), HELM_SYSTEM_ERROR);
    // The saved permission bits are put back, masked to the bits chmod takes, so the port can be
    // opened again.
    ASSERT_EQ(::chmod(device.c_str(), before.st_mode & 07777), 0);
    EXPECT_EQ(openPort(0), 0);
}

TEST_F(Instances, TwentySlotsLowestFreeFirst)
{
    // 21 ports exist but there are only 20 slots, filled 0 to 19 in opening order.
    for (int i = 0; i < 21; ++i)
        emulator->addFramedPort(i, echoWith({}));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(openPort(i), i);
    int handle = 0;
    // The 21st open finds no free slot and yields HELM_NOT_AVAILABLE and a handle of -1.
    EXPECT_EQ(HELM_Open(&handle, "ttyUSB20", 115200), HELM_NOT_AVAILABLE);
    EXPECT_EQ(handle, -1);
    // The refused instance closed its port again.
    EXPECT_EQ(HELM_Close(7), HELM_OK);
    // A closed handle is no longer valid, so closing it twice is refused.
    EXPECT_EQ(HELM_Close(7), HELM_INVALID_PARAMETER);
    // The new instance takes slot 7, the lowest free one, not a number after 19.
    EXPECT_EQ(openPort(20), 7);
}

TEST_F(Instances, PortIsExclusive)
{
    emulator->addFramedPort(0, echoWith({}));
    const int first = openPort(0);
    int second = 0;
    // A second open of a held port fails with HELM_SYSTEM_ERROR. After the close, reopening
    // returns the same handle.
    EXPECT_EQ(HELM_Open(&second, "ttyUSB0", 115200), HELM_SYSTEM_ERROR);
    EXPECT_EQ(HELM_Close(first), HELM_OK);
    EXPECT_EQ(openPort(0), first);
}

TEST_F(Instances, HandleChecks)
{
    char name[16];
    int rate = 0;
    // -1 and 20 lie outside the slots 0 to 19, and 3 is in range but not open; every call must
    // refuse all three.
    for (int bad : {-1, 20, 3}) {
        EXPECT_EQ(HELM_Close(bad), HELM_INVALID_PARAMETER);
        EXPECT_EQ(HELM_GetPortName(bad, name), HELM_INVALID_PARAMETER);
        EXPECT_EQ(HELM_SetNotifyOn(bad, 4), HELM_INVALID_PARAMETER);
        EXPECT_EQ(HELM_SetDeviceMode(bad, 0), HELM_INVALID_PARAMETER);
        EXPECT_EQ(HELM_NmeaCommand(bad, reinterpret_cast<const uint8_t *>("abc"), 3, nullptr, 0, 10),
                  HELM_INVALID_PARAMETER);
    }
    emulator->addFramedPort(12, echoWith({}));
    // Opened at 9600, so the rate read back can be checked against the one given.
    const int h = openPort(12, 9600);
    EXPECT_EQ(HELM_GetPortName(h, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_GetPortName(h, name), HELM_OK);
    EXPECT_STREQ(name, "ttyUSB12");
    EXPECT_EQ(HELM_GetPortBaudRate(h, nullptr), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_GetPortBaudRate(h, &rate), HELM_OK);
    EXPECT_EQ(rate, 9600);
    EXPECT_EQ(HELM_RegisterNotificationCallback(h, nullptr, 0), HELM_INVALID_PARAMETER);
    // Notification ids 0 to 8 are accepted; 9 is refused by both switching on and switching off.
    EXPECT_EQ(HELM_SetNotifyOn(h, 9), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_SetNotifyOn(h, 8), HELM_OK);
    EXPECT_EQ(HELM_SetNotifyOff(h, 9), HELM_INVALID_PARAMETER);
}

TEST_F(Instances, NotificationsOnlyWithCallbackAndFlag)
{
    emulator->addFramedPort(0, echoWith({}));
    const int h = openPort(0);
    const uint8_t request[] = {0xCF, 0x01, 0x00};
    uint8_t response[32];
    auto &rec = NotificationRecorder::slot(1);

    // The flag is on but no callback is registered yet, so the request raises nothing.
    HELM_SetNotifyOn(h, 0);
    ASSERT_EQ(HELM_NmeaCommand(h, request, 3, response, sizeof response, 2000), HELM_OK);
    EXPECT_EQ(rec.counts[0], 0);  // no callback yet

    ASSERT_EQ(HELM_RegisterNotificationCallback(h, &NotificationRecorder::callback, 1), HELM_OK);
    // Ids 0 to 3 and 8 are switched on. The request raises ids 0 and 1 once each, and 2 and 3 at
    // some point, while id 8 is not raised by a request.
    for (int id : {0, 1, 2, 3, 8})
        HELM_SetNotifyOn(h, id);
    ASSERT_EQ(HELM_NmeaCommand(h, request, 3, response, sizeof response, 2000), HELM_OK);
    // The dispatch notifications of the first response may still straddle the
    // registration, so only the write notifications are counted exactly.
    EXPECT_TRUE(eventually([&] { return rec.counts[2] >= 1 && rec.counts[3] >= 1; }));
    EXPECT_EQ(rec.counts[0], 1);
    EXPECT_EQ(rec.counts[1], 1);
    EXPECT_EQ(rec.counts[8], 0);

    // With id 0 off, only id 1 goes on counting: it reaches 2 while id 0 stays at 1.
    HELM_SetNotifyOff(h, 0);
    ASSERT_EQ(HELM_NmeaCommand(h, request, 3, response, sizeof response, 2000), HELM_OK);
    EXPECT_EQ(rec.counts[0], 1);
    EXPECT_EQ(rec.counts[1], 2);

    HelmItem *item = nullptr;
    uint8_t *data = nullptr;
    // No unsolicited NMEA line was received, so nothing is queued and item stays null.
    EXPECT_EQ(HELM_GetNmeaURC(h, &item, &data), HELM_NOT_AVAILABLE);
    EXPECT_EQ(item, nullptr);
}

TEST_F(Instances, DeviceModeSwitching)
{
    emulator->addFramedPort(0, echoWith({}));
    const int h = openPort(0);
    // Asking for HELM_MODE_NMEA is refused, as is -1, while asking twice for diagnostic mode is
    // accepted both times.
    EXPECT_EQ(HELM_SetDeviceMode(h, HELM_MODE_NMEA), HELM_INVALID_PARAMETER);  // even while in it
    EXPECT_EQ(HELM_SetDeviceMode(h, -1), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_SetDeviceMode(h, HELM_MODE_DIAG), HELM_OK);
    EXPECT_EQ(HELM_SetDeviceMode(h, HELM_MODE_DIAG), HELM_OK);

    // Leaving AT mode frees whatever unread unsolicited lines and log copies
    // there are.
    emulator->setFrameHandler(0, {});
    // A text port answers OK to everything. Its handle is put in AT mode with the data URC and
    // data log notices switched on.
    emulator->addTextPort(1, [](const std::string &) { return std::vector<Answer>{Answer::text("\r\nOK\r\n")}; });
    const int at = openPort(1);
    HELM_RegisterNotificationCallback(at, &NotificationRecorder::callback, 2);
    HELM_SetNotifyOn(at, HELM_NOTIFY_DATA_URC);
    HELM_SetNotifyOn(at, HELM_NOTIFY_DATA_LOG);
    ASSERT_EQ(HELM_SetDeviceMode(at, HELM_MODE_AT), HELM_OK);
    char response[64];
    ASSERT_EQ(HELM_ATCommandByString(at, "AT", response, sizeof response, 1, 2000), HELM_OK);
    // The unsolicited RING arrives asynchronously, so eventually waits until it has been counted.
    emulator->sendText(1, "\r\nRING\r\n");
    ASSERT_TRUE(eventually([] { return NotificationRecorder::slot(2).counts[HELM_NOTIFY_DATA_URC] == 1; }));
    ASSERT_EQ(HELM_SetDeviceMode(at, HELM_MODE_DIAG), HELM_OK);
    HelmItem *item = nullptr;
    uint8_t *data = nullptr;
    // After the switch to diagnostic mode, both queues are empty; the queued line was freed on
    // leaving AT mode.
    EXPECT_EQ(HELM_GetDataURC(at, &item, &data), HELM_NOT_AVAILABLE);
    EXPECT_EQ(HELM_GetDataLog(at, &item, &data), HELM_NOT_AVAILABLE);
}

TEST_F(Instances, OpenCloseManyTimes)
{
    emulator->addFramedPort(0, echoWith({}));
    const uint8_t request[] = {0xCF, 0x01, 0x00};
    uint8_t response[16];
    // 1000 rounds of open and close must get slot 0 back each time. Every hundredth round sends a
    // request to check the reopened instance still works.
    for (int i = 0; i < 1000; ++i) {
        const int h = openPort(0);
        ASSERT_EQ(h, 0);
        if (i % 100 == 0) {
            ASSERT_EQ(HELM_NmeaCommand(h, request, 3, response, sizeof response, 2000), HELM_OK);
        }
        ASSERT_EQ(HELM_Close(h), HELM_OK);
    }
}

TEST_F(Instances, CloseWhileARequestWaits)
{
    // The handler never answers, so the request, with its 60 s timeout, stays waiting until the
    // close.
    emulator->addFramedPort(0, [](const Bytes &) { return std::vector<Answer>{}; });
    const int h = openPort(0);
    std::atomic<int> status{-1};
    std::thread requester([&] {
        const uint8_t request[] = {0xCF, 0x01, 0x00};
        uint8_t response[16];
        status = HELM_NmeaCommand(h, request, 3, response, sizeof response, 60000);
    });
    // waitForRequests makes sure the request has reached the emulator first, so the close really
    // meets a waiting request.
    ASSERT_TRUE(emulator->waitForRequests(0, 1, std::chrono::seconds(5)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HELM_Close(h), HELM_OK);
    requester.join();
    // Closing ends the wait: the requester reports HELM_TIMEOUT, and the time check requires this
    // well before its 60 s timeout.
    EXPECT_EQ(status, HELM_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Instances, CloseWhileThePeerFloods)
{
    emulator->addFramedPort(0, echoWith({}));
    const int h = openPort(0);
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        // 4096 bytes of i * 31, cut to a byte, alternate with a valid 300-byte frame to keep the
        // reader busy while the close runs.
        Bytes junk(4096);
        for (std::size_t i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<std::uint8_t>(i * 31);
        const Bytes frame = modemsim::encodeFrame(Bytes(300, 0x55));
        while (flooding) {
            emulator->sendRaw(0, junk);
            emulator->sendRaw(0, frame);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(HELM_Close(h), HELM_OK);
    // The flood stops only after the close returns, so the close is made against a reader still
    // receiving data.
    flooding = false;
    flood.join();
}

TEST_F(Instances, PeerVanishingMidRequest)
{
    // Each request makes the emulator drop the port instead of answering.
    emulator->addFramedPort(0, [](const Bytes &) { return std::vector<Answer>{Answer::dropPort()}; });
    const int h = openPort(0);
    HELM_RegisterNotificationCallback(h, &NotificationRecorder::callback, 3);
    HELM_SetNotifyOn(h, HELM_NOTIFY_PORT_ERROR);
    const uint8_t request[] = {0xCF, 0x01, 0x00};
    uint8_t response[16];
    // The lost port gives HELM_TIMEOUT, not an error code, and the port-error notice is raised
    // once.
    EXPECT_EQ(HELM_NmeaCommand(h, request, 3, response, sizeof response, 300), HELM_TIMEOUT);
    auto &rec = NotificationRecorder::slot(3);
    ASSERT_TRUE(eventually([&] { return rec.counts[HELM_NOTIFY_PORT_ERROR] == 1; }));
    // Later requests time out too, and the error is not raised again.
    EXPECT_EQ(HELM_NmeaCommand(h, request, 3, response, sizeof response, 100), HELM_TIMEOUT);
    // The wait leaves time for a second notice to appear if one were raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(rec.counts[HELM_NOTIFY_PORT_ERROR], 1);
    EXPECT_EQ(HELM_Close(h), HELM_OK);

    // The modem comes back: a new open works.
    emulator->setFrameHandler(0, echoWith({}));
    // After the close, restoring the port with an echo handler lets a new open and request
    // succeed.
    emulator->restorePort(0);
    const int again = openPort(0);
    EXPECT_EQ(HELM_NmeaCommand(again, request, 3, response, sizeof response, 2000), HELM_OK);
}

// An owner opens the port and only then switches the port-error notice on;
// a port lost in between is told when the notice goes on, once.
TEST_F(Instances, PortLostBeforeItsNoticeIsSwitchedOnIsToldThen)
{
    emulator->addFramedPort(0, echoWith({}));
    const int h = openPort(0);
    HELM_RegisterNotificationCallback(h, &NotificationRecorder::callback, 5);
    auto &rec = NotificationRecorder::slot(5);
    rec.reset();
    emulator->losePort(0);
    // With the notice still off, losing the port must not call back yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the reader meets the hang-up
    EXPECT_EQ(rec.counts[HELM_NOTIFY_PORT_ERROR], 0) << "told before anybody asked";

    // Switching the notice on reports the earlier loss at once, and switching it off and on again
    // does not report it a second time.
    EXPECT_EQ(HELM_SetNotifyOn(h, HELM_NOTIFY_PORT_ERROR), HELM_OK);
    EXPECT_EQ(rec.counts[HELM_NOTIFY_PORT_ERROR], 1);
    HELM_SetNotifyOff(h, HELM_NOTIFY_PORT_ERROR);
    HELM_SetNotifyOn(h, HELM_NOTIFY_PORT_ERROR);
    EXPECT_EQ(rec.counts[HELM_NOTIFY_PORT_ERROR], 1) << "told once";
    EXPECT_EQ(HELM_Close(h), HELM_OK);
}

TEST_F(Instances, TwentyInstancesAtOnce)
{
    // Each port's echo carries its own index, so a response that reached the wrong instance would
    // show.
    for (int i = 0; i < 20; ++i)
        emulator->addFramedPort(i, echoWith({static_cast<std::uint8_t>(i)}));
    std::vector<int> handles;
    for (int i = 0; i < 20; ++i)
        handles.push_back(openPort(i));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 20; ++n) {
                const uint8_t request[] = {0xCF, static_cast<uint8_t>(n), 0x00};
                uint8_t response[16] = {};
                // Twenty threads each send twenty requests on their own handle at the same time.
                // Byte 5 of every response must be that port's index, and a failed call or a wrong
                // byte counts as a failure.
                if (HELM_NmeaCommand(handles[i], request, 3, response, sizeof response, 5000) != HELM_OK ||
                    response[5] != i)
                    ++failures;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    for (int h : handles)
        EXPECT_EQ(HELM_Close(h), HELM_OK);
}

}  // namespace
}  // namespace helmtest
