// Which library thread hands a received frame over. A plain framed answer goes
// from the reader straight to the waiting caller; whatever a callback is told
// about (the dispatch notifications, asynchronous diagnostic packets) still
// comes from the dispatcher thread. An idle port's threads do not wake.
#include "EmulatorFixture.h"

#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>

namespace helmtest {
namespace {

// The names of the threads each notification id was raised on.
struct ThreadsByNotification {
    static ThreadsByNotification &instance()
    {
        static ThreadsByNotification recorder;
        return recorder;
    }
    static void callback(int32_t id, int32_t)
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        auto &self = instance();
        std::lock_guard guard(self.mutex);
        self.threads[id].insert(name);
    }
    std::set<std::string> of(int id)
    {
        std::lock_guard guard(mutex);
        return threads[id];
    }
    void reset()
    {
        std::lock_guard guard(mutex);
        threads.clear();
    }
    std::mutex mutex;
    std::map<int, std::set<std::string>> threads;
};

// Voluntary context switches (the times it went to sleep, so woke up) of the
// one thread of this process with the given name; -1 when there is not
// exactly one.
long sleepsOfThread(const std::string &name)
{
    long sleeps = -1;
    int found = 0;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        if (comm != name)
            continue;
        ++found;
        std::ifstream status(dir + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                sleeps = std::stol(line.substr(line.find(':') + 1));
        }
    }
    ::closedir(tasks);
    return found == 1 ? sleeps : -1;
}

class DispatchThreads : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        ThreadsByNotification::instance().reset();
        emulator->addFramedPort(0, echoWith({0x42}));
        handle = openPort(0);
    }
    int nmea(std::uint8_t sub = 0x01)
    {
        const std::uint8_t request[] = {0xCF, sub, 0x00};
        std::uint8_t response[16] = {};
        const int status = HELM_NmeaCommand(handle, request, 3, response, sizeof response, 2000);
        return status == HELM_OK && response[5] != 0x42 ? -1 : status;
    }
    int handle = -1;
};

TEST_F(DispatchThreads, WhatCallbacksAreToldOfComesFromTheDispatcher)
{
    ASSERT_EQ(HELM_RegisterNotificationCallback(handle, &ThreadsByNotification::callback, 0), HELM_OK);
    auto &threads = ThreadsByNotification::instance();
    const std::set<std::string> dispatcher{"dp ttyUSB0"};

    HELM_SetNotifyOn(handle, HELM_NOTIFY_BEFORE_DISPATCH);
    HELM_SetNotifyOn(handle, HELM_NOTIFY_AFTER_DISPATCH);
    ASSERT_EQ(nmea(), HELM_OK);
    EXPECT_TRUE(eventually([&] { return !threads.of(HELM_NOTIFY_AFTER_DISPATCH).empty(); }));
    EXPECT_EQ(threads.of(HELM_NOTIFY_BEFORE_DISPATCH), dispatcher);
    EXPECT_EQ(threads.of(HELM_NOTIFY_AFTER_DISPATCH), dispatcher);

    // A log packet ahead of the answer: queued and told on the dispatcher,
    // and the answer behind it still reaches the caller.
    HELM_SetNotifyOff(handle, HELM_NOTIFY_BEFORE_DISPATCH);
    HELM_SetNotifyOff(handle, HELM_NOTIFY_AFTER_DISPATCH);
    ASSERT_EQ(HELM_SetDeviceMode(handle, HELM_MODE_DIAG), HELM_OK);
    HELM_SetNotifyOn(handle, HELM_NOTIFY_DIAG_URC);
    emulator->setFrameHandler(0, [](const Bytes &r) {
        return std::vector<Answer>{Answer::frame({0x10, 0x01}), Answer::frame({r[0], 0x55})};
    });
    const std::uint8_t request[] = {0x0C, 0x00};
    std::uint8_t response[8] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(HELM_DiagCommand(handle, request, 2, response, sizeof response, 2000), HELM_OK);
        EXPECT_EQ(response[1], 0x55);
    }
    EXPECT_EQ(threads.of(HELM_NOTIFY_DIAG_URC), dispatcher);
    int queued = 0;
    HelmItem *item = nullptr;
    std::uint8_t *data = nullptr;
    while (HELM_GetDiagURC(handle, &item, &data) == HELM_OK) {
        EXPECT_EQ(item->first, 0x10);
        HELM_ReleaseDiagURC(handle, item);
        ++queued;
    }
    EXPECT_EQ(queued, 3);
}

// Holds the dispatcher inside the callback until opened.
struct DispatcherGate {
    static DispatcherGate &instance()
    {
        static DispatcherGate gate;
        return gate;
    }
    static void callback(int32_t, int32_t)
    {
        auto &self = instance();
        std::unique_lock lock(self.mutex);
        self.entered = true;
        self.changed.notify_all();
        self.changed.wait(lock, [&] { return self.open; });
    }
    void close()
    {
        std::lock_guard guard(mutex);
        entered = open = false;
    }
    void release()
    {
        std::lock_guard guard(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};

TEST_F(DispatchThreads, AnAnswerWaitsBehindAnItemTheDispatcherStillHolds)
{
    // The log packet goes to the dispatcher, whose callback holds it; the
    // answer right behind it must not reach the caller first (the late packet
    // would then be the response the next request reads).
    ASSERT_EQ(HELM_SetDeviceMode(handle, HELM_MODE_DIAG), HELM_OK);
    auto &gate = DispatcherGate::instance();
    gate.close();
    struct Opener {
        ~Opener() { DispatcherGate::instance().release(); }  // whatever happens, the dispatcher goes on
    } opener;
    HELM_RegisterNotificationCallback(handle, &DispatcherGate::callback, 0);
    HELM_SetNotifyOn(handle, HELM_NOTIFY_DIAG_URC);
    emulator->setFrameHandler(0, [](const Bytes &) { return std::vector<Answer>{Answer::frame({0x10, 0x01})}; });
    std::uint8_t response[8] = {};
    auto request = std::async(std::launch::async, [&] {
        const std::uint8_t diag[] = {0x0C, 0x00};
        return HELM_DiagCommand(handle, diag, 2, response, sizeof response, 5000);
    });
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate.entered; }));
    }
    emulator->sendFrame(0, {0x0C, 0x55});
    const bool answeredEarly = request.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    gate.release();
    EXPECT_FALSE(answeredEarly);
    EXPECT_EQ(request.get(), HELM_OK);
    EXPECT_EQ(response[1], 0x55);
}

TEST_F(DispatchThreads, AnswersLeaveTheDispatcherAsleepAndAnIdleReaderWaitsWithoutTicking)
{
    ASSERT_EQ(nmea(), HELM_OK);
    const long reader0 = sleepsOfThread("rd ttyUSB0");
    const long dispatcher0 = sleepsOfThread("dp ttyUSB0");
    ASSERT_GE(reader0, 0);
    ASSERT_GE(dispatcher0, 0);

    constexpr int kRequests = 20;
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(nmea(static_cast<std::uint8_t>(i)), HELM_OK);
    const long reader1 = sleepsOfThread("rd ttyUSB0");
    EXPECT_LE(sleepsOfThread("dp ttyUSB0") - dispatcher0, 2) << "answers went through the dispatcher";
    EXPECT_LE(reader1 - reader0, 2 * kRequests);

    // Nothing arrives, nothing is asked: the reader sleeps until it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_LE(sleepsOfThread("rd ttyUSB0") - reader1, 1) << "the idle reader woke by itself";
    ASSERT_EQ(nmea(), HELM_OK);
}

}  // namespace
}  // namespace helmtest
