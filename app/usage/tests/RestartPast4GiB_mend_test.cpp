// A program restarted during a call that has moved more than 4 GiB carries
// on counting from where the earlier run left off: the link's counters go
// from the dial-up service through the data call's events into Usage.db at
// their full 64 bits. Over the real pppd back end with a fake pppd and a fake
// /sys/class/net.

#include "DataCall.h"
#include "TrafficDisplay.h"
#include "UsageMeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

// 2^30 bytes.
constexpr std::uint64_t kGiB = 1ull << 30;

// Collects jobs posted from any thread and runs them on the test's own thread in posting order.
class GuiQueue {
public:
    TPostToGui Poster()
    {
        // Pushing under the mutex and notifying lets the data call's worker threads post safely.
        return [this](std::function<void()> job) {
            std::lock_guard guard(mutex_);
            jobs_.push_back(std::move(job));
            posted_.notify_all();
        };
    }
    // Runs queued jobs one by one until `done` holds. At the deadline it returns `done()`'s answer
    // as it then stands.
    bool RunUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // The predicate form ignores spurious wakeups. The lock is released before the job
                // runs, so a job may post further jobs.
                if (!posted_.wait_until(lock, deadline, [this] { return !jobs_.empty(); }))
                    return done();
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

// Answers every view, controller and context query with no-ops or fixed values: a WCDMA modem on
// /dev/null, no CDMA, and fixed credentials. It records the traffic labels.
class QuietWindow : public TDataCallView, public TDataCallControllers, public TDataCallContext {
public:
    void SetUserMessage(const std::string &, const std::string &, int) override {}
    void EnableConnectButton(bool) override {}
    void ShowCallUpButtons() override {}
    void ShowCallDownButtons() override {}
    void EnableRadioButtons() override {}
    void SetTrafficLabel(TTrafficLabel label, const std::string &text) override { labels[label] = text; }
    // A message box means an error reached the person, so it fails the test.
    void ShowMessageBox(const std::string &text) override { ADD_FAILURE() << text; }
    void ShowBalloon(const std::string &) override {}
    void StartRateTimer() override {}
    void StopRateTimer() override {}
    void StartConnectFlagTimer() override {}
    void StartRasDispMessageTimer() override {}
    void StopRasDispMessageTimer() override {}
    void SetState(std::uint8_t) override {}
    void SetDataConnected() override {}
    void SetDataReleased() override {}
    bool CDMASelected() override { return false; }
    TCDMAProfile DefaultCDMAProfile() override { return {}; }
    TDialModemPort ModemPort(bool) override { return {"WCDMA modem", "/dev/null"}; }
    std::optional<TDialCredentials> UMTSProfileInUse() override { return TDialCredentials{"user", "s3cret", {}, 0}; }

    std::map<TTrafficLabel, std::string> labels;
};

class RestartPast4GiB : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-restart-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the writable buffer and creates the directory.
        dir_ = ::mkdtemp(pattern.data());
        // `run` holds pid files, `net/ppp0/statistics` the link counters the service reads, and
        // `bin` the fake pppd.
        for (const char *sub : {"run", "private", "net/ppp0/statistics", "bin"})
            std::filesystem::create_directories(dir_ / sub);
        options_.pppdPath = (dir_ / "bin/pppd").string();
        options_.chatPath = "/usr/sbin/chat";
        options_.runDirectory = dir_ / "run";
        options_.privateDirectoryBase = dir_ / "private";
        options_.sysClassNet = dir_ / "net";
        options_.peersDirectory = dir_ / "peers";
        // Options on the command line, as for root; the system's route and
        // resolver are not this fake link's to check.
        options_.runAsRoot = true;
        // An hour-long delay keeps the setup check from firing during the test.
        options_.setupCheckDelay = std::chrono::hours(1);
        WriteFakePppd();
        ledger_ = std::make_unique<TUsageLedger>((dir_ / "Usage.db").string());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void SetCounters(std::uint64_t received, std::uint64_t sent)
    {
        // Written as one number and a newline per file, as sysfs presents them.
        std::ofstream(dir_ / "net/ppp0/statistics/rx_bytes") << received << "\n";
        std::ofstream(dir_ / "net/ppp0/statistics/tx_bytes") << sent << "\n";
    }

    // Replays the transcript up to the hang-up, then waits for SIGTERM.
    void WriteFakePppd()
    {
        const std::string run = options_.runDirectory.string();
        // The script takes the argument after `linkname`. On TERM it removes its pid file and
        // exits 5. It writes its pid and `ppp0` to the pid file and prints the fixture transcript
        // without its last line and without the part from "Terminating on signal" onwards.
        std::string script = "#!/bin/sh\nprev=; link=\n";
        script += "for a in \"$@\"; do [ \"$prev\" = linkname ] && link=$a; prev=$a; done\n";
        script += "trap 'rm -f " + run + "/ppp-'$link.pid'; exit 5' TERM\n";
        script += "printf '%s\\nppp0\\n' $$ > '" + run + "/ppp-'$link.pid\n";
        script += "sed '$d' '" + std::string(DIALUP_FIXTURE_DIR) +
                  "/wcdma-connect-hangup.log' | sed '/^Terminating on signal/,$d'\n";
        // Sleeping in the background and waiting on it lets the TERM trap run at once, not after a
        // foreground sleep ends.
        script += "while :; do sleep 0.05 & wait $!; done\n";
        const auto path = dir_ / "bin/pppd";
        std::ofstream(path) << script;
        // owner_all makes the script executable.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // The link of the earlier run: its pppd still runs, known by its pid file.
    pid_t StartEarlierLink()
    {
        const std::string pppd = options_.pppdPath;
        // The link name gives the pid file the name the service looks for at 685.
        char *argv[] = {const_cast<char *>(pppd.c_str()), const_cast<char *>("linkname"),
                        const_cast<char *>("TessaroNet-WCDMA"), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // The transcript on stdout is discarded.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t earlier = 0;
        const int spawned = ::posix_spawn(&earlier, pppd.c_str(), &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        EXPECT_EQ(spawned, 0);
        const auto pidFile = options_.runDirectory / "ppp-TessaroNet-WCDMA.pid";
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The wait returns once the pid file exists, or after 10 s, so the service can find the
        // earlier link.
        while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return earlier;
    }

    std::uint64_t Received(TDay day) const
    {
        const auto days = ledger_->Days(day, TDay{std::chrono::sys_days{day} + std::chrono::days{1}});
        // A day with no row counts as 0.
        return days.empty() ? 0 : days[0].received;
    }

    std::filesystem::path dir_;
    PppdServiceOptions options_;
    GuiQueue gui_;
    QuietWindow window_;
    std::unique_ptr<TUsageLedger> ledger_;
};

TEST_F(RestartPast4GiB, TheLaterRunCountsOnlyWhatTheEarlierOneHadNotCounted)
{
    const TDay today{std::chrono::year{2024}, std::chrono::month{5}, std::chrono::day{14}};
    const auto start = TUsageMeter::Clock::now();
    // The earlier run counted the call up to 4.5 GiB received, then ended
    // without hanging up.
    {
        // The meter is destroyed at the end of the block without CallEnded, as when a run ends
        // mid-call. A sample at `start + kWriteEvery` is due for writing, which 716 confirms.
        TUsageMeter earlier(*ledger_, {});
        earlier.CallStarted("3", start);
        earlier.Sample(4 * kGiB + kGiB / 2, kGiB / 8, today, start + TUsageMeter::kWriteEvery);
    }
    ASSERT_EQ(Received(today), 4 * kGiB + kGiB / 2);

    // Meanwhile the link moved on to 4.6 GiB. The later run finds it, counts
    // it, and hangs it up before its own dial; the data call's events reach
    // the meter as the usage tracker passes them on.
    SetCounters(4 * kGiB + kGiB / 2 + 100'000'000, kGiB / 8 + 1'000'000);
    const pid_t earlierLink = StartEarlierLink();
    // Collects the earlier pppd's exit status once the service terminates it.
    std::thread reaper([earlierLink] {
        int status = 0;
        ::waitpid(earlierLink, &status, 0);
    });
    TUsageMeter meter(*ledger_, {});
    TTrafficTotals totals;
    std::vector<TCallEvent> events;
    auto service = CreatePppdDialupService(options_);
    TDataCall call(*service, dir_ / "RASBOOK", window_, window_, window_, gui_.Poster(),
                   TDataCallTiming{50ms, 0ms, 3ms, 1000ms});
    // Passes events to the meter as TUsageTracker::OnCallEvent does, without the redial plan.
    call.onCallEvent = [&](const TCallEvent &event) {
        events.push_back(event);
        const ConnectionStatistics sample{event.durationMs, event.bytesSent, event.bytesReceived};
        switch (event.kind) {
        case TCallEvent::Kind::Up: {
            totals.Reset();
            const auto counted = totals.Update(sample);
            meter.CallStarted(std::to_string(event.handle), TUsageMeter::Clock::now(), event.leftover);
            if (event.leftover)
                meter.Sample(counted.received, counted.sent, today, TUsageMeter::Clock::now());
            break;
        }
        case TCallEvent::Kind::Sample: {
            const auto counted = totals.Update(sample);
            meter.Sample(counted.received, counted.sent, today, TUsageMeter::Clock::now());
            break;
        }
        case TCallEvent::Kind::Down: {
            const auto counted = totals.Update(sample);
            meter.CallEnded(counted.received, counted.sent, today);
            break;
        }
        }
    };
    call.Connect();
    ASSERT_FALSE(events.empty());
    // The first event reports the earlier run's link as leftover, with its full counters.
    EXPECT_TRUE(events.front().leftover);
    // The new link's counters start from nothing.
    SetCounters(0, 0);
    // Runs posted jobs until the new call is up and no dial or hang-up is under way.
    ASSERT_TRUE(gui_.RunUntil([&] { return !call.DialPending() && call.HasConnection() && !call.HangingUp(); }));
    call.Disconnect();
    ASSERT_TRUE(gui_.RunUntil([&] { return !call.HangingUp(); }));
    reaper.join();

    // 4.5 GiB plus 100,000,000 is 4,931,838,208, above 2^32 (4,294,967,296), so a 32-bit path
    // would have cut it short.
    EXPECT_EQ(events.front().bytesReceived, 4 * kGiB + kGiB / 2 + 100'000'000);
    // The ledger gains only the 100,000,000 bytes on top of the earlier 4.5 GiB, not the whole
    // leftover total a second time.
    EXPECT_EQ(Received(today), 4 * kGiB + kGiB / 2 + 100'000'000);
    const auto days = ledger_->Days(today, TDay{std::chrono::sys_days{today} + std::chrono::days{1}});
    // Both runs' bytes fall on the same day's single row.
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].sent, kGiB / 8 + 1'000'000);
}

}  // namespace
