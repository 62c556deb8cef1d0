// The demo's dial-up service against the demo modem's dial-up ports: a real
// AT dial over the pty, progress in order, varying traffic, hang-up, and the
// modem's refusal.

#include "DemoModem.h"
#include "DialupService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

// Collects the progress reports of one dial under a mutex, so the test thread can wait on them
// while the service delivers reports from its own thread. Reports are kept in arrival order and
// never removed.
class Progress {
public:
    // The callback captures this, so the Progress must outlive every dial it is handed to. Each
    // report is appended and every waiter is woken.
    DialProgressCallback Callback()
    {
        return [this](const DialProgress &p) {
            std::lock_guard guard(lock_);
            reports_.push_back(p);
            changed_.notify_all();
        };
    }
    // Returns true once any report so far matches wanted, not only the latest one. The predicate
    // is checked before the first wait and again on each notification, so a report that arrived
    // before the call still counts. Returns false when the timeout (20 s by default) runs out.
    bool WaitFor(const std::function<bool(const DialProgress &)> &wanted, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, timeout, [&] {
            for (const DialProgress &p : reports_)
                if (wanted(p))
                    return true;
            return false;
        });
    }
    // Returns a copy taken under the lock, so callers can walk it while more reports keep
    // arriving.
    std::vector<DialProgress> Reports()
    {
        std::lock_guard guard(lock_);
        return reports_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<DialProgress> reports_;
};

// Polls the condition every 10 ms until it holds or the deadline has passed. The condition is
// always checked at least once, even with a zero timeout.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class DemoDialupTest : public ::testing::Test {
protected:
    // The demo's environment is applied before the service is created, so it is already in place
    // when the service starts. The 5 ms step delay keeps each dial short, and answerTimeout bounds
    // the wait for the modem's answer.
    void SetUp() override
    {
        demo_.applyEnvironment();
        DemoDialupOptions options;
        options.stepDelay = 5ms;
        options.answerTimeout = 10s;
        service_ = CreateDemoDialupService(options);
    }
    // The service is reset before the two variables are removed, so it ends while the environment
    // is still set. demo_ is destroyed afterwards, with the fixture.
    void TearDown() override
    {
        service_.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
    }

    // Dial parameters for the demo modem's WCDMA dial-up port. The port name follows
    // kWcdmaModemPort; a value of 7, for example, gives ttyUSB7.
    DialParameters Wcdma() const
    {
        DialParameters p;
        p.entry.name = "WCDMA";
        p.entry.phoneNumber = "*99#";
        p.entry.port = "ttyUSB" + std::to_string(modemsim::DemoModem::kWcdmaModemPort);
        p.userName = "user";
        p.password = "secret";
        return p;
    }

    // Declared before service_, so even without TearDown's reset the service would be destroyed
    // first.
    modemsim::DemoModem demo_;
    std::unique_ptr<DialupService> service_;
};

bool IsConnected(const DialProgress &p) { return p.state == DialState::Connected; }
bool IsError(const DialProgress &p) { return p.error != DialupError::None; }

TEST_F(DemoDialupTest, ConnectsThroughTheProgressStatesInOrderWithVaryingTrafficThenHangsUp)
{
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service_->Dial(Wcdma(), progress.Callback(), error);
    // A zero handle means Dial refused at once; the error code is printed as an int.
    ASSERT_NE(handle, 0u) << int(error);
    ASSERT_TRUE(progress.WaitFor(IsConnected));

    // Every report must carry this dial's handle and no error. The states are then compared as a
    // whole list, so a repeated, missing or extra state fails; AuthProject in particular must not
    // appear.
    std::vector<DialState> states;
    for (const DialProgress &p : progress.Reports()) {
        EXPECT_EQ(p.handle, handle);
        EXPECT_EQ(p.error, DialupError::None);
        states.push_back(p.state);
    }
    const std::vector<DialState> expected{
        DialState::OpenPort,      DialState::PortOpened,          DialState::ConnectDevice,
        DialState::DeviceConnected, DialState::AllDevicesConnected, DialState::Authenticate,
        DialState::Authenticated, DialState::Projected,           DialState::Connected};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(service_->Status(handle).state, DialState::Connected);
    EXPECT_FALSE(service_->Status(handle).interfaceName.empty());
    ASSERT_EQ(service_->ActiveConnections().size(), 1u);
    EXPECT_EQ(service_->ActiveConnections()[0].entryName, "WCDMA");

    // Counters only grow, and the rate changes from one second to the next.
    std::vector<ConnectionStatistics> samples;
    // A sample is kept only once durationMs is at least 1000 ms past the last kept sample, so five
    // samples span at least four seconds of the call. Calls where Statistics returns nothing are
    // skipped. The limit is 30 s.
    ASSERT_TRUE(WaitUntil([&] {
        const auto s = service_->Statistics(handle);
        if (s && (samples.empty() || s->durationMs >= samples.back().durationMs + 1000))
            samples.push_back(*s);
        return samples.size() >= 5;
    }, 30s));
    std::vector<double> rates;
    // Each rate is bytes received per millisecond over one interval; for example, 12000 bytes over
    // 1000 ms gives 12. Kept samples are at least 1000 ms apart, so the divisor is never zero.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_GE(samples[i].bytesReceived, samples[i - 1].bytesReceived);
        EXPECT_GE(samples[i].bytesSent, samples[i - 1].bytesSent);
        rates.push_back(double(samples[i].bytesReceived - samples[i - 1].bytesReceived) /
                        double(samples[i].durationMs - samples[i - 1].durationMs));
    }
    EXPECT_GT(samples.back().bytesReceived, 0u);
    EXPECT_GT(samples.back().bytesSent, 0u);
    // At least two intervals must differ in their receive rate.
    EXPECT_NE(*std::min_element(rates.begin(), rates.end()), *std::max_element(rates.begin(), rates.end()));

    // The count is taken before HangUp, so any report that arrives afterwards is caught.
    const std::size_t reportsBefore = progress.Reports().size();
    EXPECT_EQ(service_->HangUp(handle), DialupError::None);
    // The link ends asynchronously: the handle becomes invalid only once the link is gone, so
    // Status is polled rather than relying on HangUp's return value.
    ASSERT_TRUE(WaitUntil([&] { return service_->Status(handle).error == DialupError::InvalidHandle; }));
    EXPECT_FALSE(service_->Statistics(handle));
    EXPECT_TRUE(service_->ActiveConnections().empty());
    EXPECT_EQ(progress.Reports().size(), reportsBefore) << "nothing is reported for a hung-up link";
    // A handle that has already been hung up is rejected, not accepted a second time.
    EXPECT_EQ(service_->HangUp(handle), DialupError::InvalidHandle);

    // The line is free again for the next call.
    Progress again;
    // A fresh Progress, so reports from the first call cannot satisfy IsConnected.
    ASSERT_NE(service_->Dial(Wcdma(), again.Callback(), error), 0u);
    EXPECT_TRUE(again.WaitFor(IsConnected));
}

TEST_F(DemoDialupTest, ModemRefusalEndsTheDialWithItsAnswer)
{
    // One refusal outcome together with the answer text the modem gives for it.
    struct Case {
        modemsim::DialOutcome outcome;
        const char *answer;
    };
    for (const Case &c : {Case{modemsim::DialOutcome::NoCarrier, "NO CARRIER"},
                          Case{modemsim::DialOutcome::Busy, "BUSY"}}) {
        SCOPED_TRACE(c.answer);
        // The outcome stays set on the demo modem for this iteration's dial; the next iteration
        // replaces it.
        demo_.setDialOutcome(c.outcome);
        Progress progress;
        DialupError error = DialupError::None;
        const DialupHandle handle = service_->Dial(Wcdma(), progress.Callback(), error);
        ASSERT_NE(handle, 0u);
        // Waits for the first report that carries an error.
        ASSERT_TRUE(progress.WaitFor(IsError));
        const std::vector<DialProgress> reports = progress.Reports();
        const DialProgress &last = reports.back();
        EXPECT_EQ(last.error, DialupError::ChatFailed);
        EXPECT_EQ(last.modemAnswer, c.answer);
        // The refusal is reported at the ConnectDevice step, the step during which the modem
        // answered.
        EXPECT_EQ(last.state, DialState::ConnectDevice);
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(), IsError), 1);
        EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), IsConnected));
        // The handle must be released before the next iteration dials the same port again.
        EXPECT_TRUE(WaitUntil([&] { return service_->Status(handle).error == DialupError::InvalidHandle; }));
    }
}

TEST_F(DemoDialupTest, BadEntriesFailAtOnceOrAsTheModemPortFails)
{
    Progress progress;
    DialupError error = DialupError::None;
    DialParameters badNumber = Wcdma();
    badNumber.entry.phoneNumber = "*99#\"; reboot";
    // A number that holds a quote and a semicolon is rejected synchronously: Dial returns 0 and
    // sets the error.
    EXPECT_EQ(service_->Dial(badNumber, progress.Callback(), error), 0u);
    EXPECT_EQ(error, DialupError::InvalidPhoneNumber);

    DialParameters noPort = Wcdma();
    noPort.entry.port.clear();
    EXPECT_EQ(service_->Dial(noPort, progress.Callback(), error), 0u);
    EXPECT_EQ(error, DialupError::NoPort);

    // The port name is well formed but no such device exists, so Dial accepts it and the failure
    // comes later as the last report.
    DialParameters missingPort = Wcdma();
    missingPort.entry.port = "ttyUSB42";
    ASSERT_NE(service_->Dial(missingPort, progress.Callback(), error), 0u);
    ASSERT_TRUE(progress.WaitFor(IsError));
    EXPECT_EQ(progress.Reports().back().error, DialupError::PortOpenFailed);
}

TEST_F(DemoDialupTest, HangUpDuringTheDialAndDestructionWithALinkUpEndCleanly)
{
    // A separate service with 200 ms steps, so the hang-up lands after PortOpened but well before
    // Connected.
    DemoDialupOptions slow;
    slow.stepDelay = 200ms;
    auto service = CreateDemoDialupService(slow);
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress &p) { return p.state == DialState::PortOpened; }));
    EXPECT_EQ(service->HangUp(handle), DialupError::None);
    ASSERT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
    const std::vector<DialProgress> reports = progress.Reports();
    EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), IsConnected));

    Progress up;
    // The fixture's service dials while the slow service still exists, its own link already ended.
    ASSERT_NE(service_->Dial(Wcdma(), up.Callback(), error), 0u);
    ASSERT_TRUE(up.WaitFor(IsConnected));
    service_.reset();  // must hang up and join without a hang
}

}  // namespace
