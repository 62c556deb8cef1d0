// The data call over the real pppd back end of the dial-up service, with a
// fake pppd that replays a recorded transcript and waits to be hung up.

#include "DataCall.h"

#include <gtest/gtest.h>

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

// Stands in for the GUI thread. Jobs posted from any thread are queued under the mutex and run on
// whichever thread calls RunUntil.
class GuiQueue {
public:
    TPostToGui Poster()
    {
        // The lambda captures this, so the queue must outlive the call that holds the poster.
        return [this](std::function<void()> job) {
            std::lock_guard guard(mutex_);
            jobs_.push_back(std::move(job));
            posted_.notify_all();
        };
    }
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The condition is checked before each job. Returns true as soon as it holds.
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // On timeout, done() is asked one last time, so a condition met by the last job
                // still counts as success.
                if (!posted_.wait_until(lock, deadline, [this] { return !jobs_.empty(); }))
                    return done();
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job runs outside the lock, so it can post further jobs without deadlocking.
            job();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

// One object serves as view, controllers and context. It records messages, message boxes, labels
// and controller calls for the assertions, and its timers do nothing.
class Window : public TDataCallView, public TDataCallControllers, public TDataCallContext {
public:
    void SetUserMessage(const std::string& text, const std::string&, int) override { messages.push_back(text); }
    void EnableConnectButton(bool) override {}
    void ShowCallUpButtons() override {}
    void ShowCallDownButtons() override {}
    void EnableRadioButtons() override {}
    void SetTrafficLabel(TTrafficLabel label, const std::string& text) override { labels[label] = text; }
    void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
    void ShowBalloon(const std::string&) override {}
    void StartRateTimer() override {}
    void StopRateTimer() override {}
    void StartConnectFlagTimer() override {}
    void StartRasDispMessageTimer() override {}
    void StopRasDispMessageTimer() override {}

    // Controller calls are recorded as strings so the tests can compare their exact order.
    void SetState(std::uint8_t state) override { controller.push_back("SetState(" + std::to_string(state) + ")"); }
    void SetDataConnected() override { controller.push_back("SetDataConnected"); }
    void SetDataReleased() override { controller.push_back("SetDataReleased"); }

    bool CDMASelected() override { return false; }
    TCDMAProfile DefaultCDMAProfile() override { return {}; }
    TDialModemPort ModemPort(bool) override { return {"WCDMA modem", "/dev/null"}; }
    std::optional<TDialCredentials> UMTSProfileInUse() override { return TDialCredentials{"user", "s3cret", {}, 0}; }

    std::vector<std::string> messages, boxes, controller;
    std::map<TTrafficLabel, std::string> labels;
};

class DataCallPppdTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-datacall-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside the buffer, which is why the mutable data() of a
        // std::string is passed.
        dir_ = ::mkdtemp(pattern.data());
        for (const char* sub : {"run", "private", "net/ppp0/statistics", "bin"})
            std::filesystem::create_directories(dir_ / sub);
        // These counters sit just below FormatTrafficAmount's thresholds. 1048575 / 1024 is
        // 1023.999, which "%.1f Kb" shows as "1024.0 Kb", and 1023 shows as "1023 B", as the first
        // test expects.
        std::ofstream(dir_ / "net/ppp0/statistics/tx_bytes") << "1048575\n";
        std::ofstream(dir_ / "net/ppp0/statistics/rx_bytes") << "1023\n";
        options_.pppdPath = (dir_ / "bin/pppd").string();
        options_.chatPath = "/usr/sbin/chat";
        options_.runDirectory = dir_ / "run";
        options_.privateDirectoryBase = dir_ / "private";
        options_.sysClassNet = dir_ / "net";
        options_.peersDirectory = dir_ / "peers";
        // Options on the command line, as for root; the system's route and
        // resolver are not this fake link's to check.
        options_.runAsRoot = true;
        // Pushes the setup check far beyond the length of the test.
        options_.setupCheckDelay = std::chrono::hours(1);
        WriteFakePppd();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Replays the transcript up to the hang-up, then waits for SIGTERM.
    void WriteFakePppd()
    {
        // The script takes the argument after "linkname" to name its pid file. It writes its pid
        // and "ppp0" there, then prints the transcript without its last line and without
        // everything from "Terminating on signal" on, so the service sees a connect but no
        // hang-up.
        const std::string run = options_.runDirectory.string();
        std::string script = "#!/bin/sh\nprev=; link=\n";
        script += "for a in \"$@\"; do [ \"$prev\" = linkname ] && link=$a; prev=$a; done\n";
        // On SIGTERM the pid file is removed, which is how the link disappears from the service's
        // view, and the script exits with 5.
        script += "trap 'rm -f " + run + "/ppp-'$link.pid'; exit 5' TERM\n";
        script += "printf '%s\\nppp0\\n' $$ > '" + run + "/ppp-'$link.pid\n";
        script += "sed '$d' '" + std::string(DIALUP_FIXTURE_DIR) +
                  "/wcdma-connect-hangup.log' | sed '/^Terminating on signal/,$d'\n";
        // Sleeping in the background and calling wait lets the TERM trap run at once, because the
        // shell only runs traps after a foreground command finishes, while wait is interrupted by
        // signals.
        script += "while :; do sleep 0.05 & wait $!; done\n";
        const auto path = dir_ / "bin/pppd";
        std::ofstream(path) << script;
        // The script must be executable by its owner so the service can start it as pppd.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    std::filesystem::path dir_;
    PppdServiceOptions options_;
    GuiQueue gui_;
    Window window_;
};

TEST_F(DataCallPppdTest, ConnectShowTotalsAndDisconnect)
{
    auto service = CreatePppdDialupService(options_);
    TDataCall call(*service, dir_ / "RASBOOK", window_, window_, window_, gui_.Poster());
    call.Connect();
    // Errors found when the dial starts show up at once as message boxes. The first one is printed
    // if any appears.
    ASSERT_TRUE(window_.boxes.empty()) << window_.boxes.front();
    // The dial finishes through jobs posted to the queue, so they are run until no dial is
    // pending.
    ASSERT_TRUE(gui_.RunUntil([&] { return !call.DialPending(); }));
    EXPECT_EQ(window_.messages.back(), "Connected.");
    EXPECT_EQ(window_.controller, (std::vector<std::string>{"SetState(4)", "SetDataConnected"}));

    // Reads the fake statistics files written in SetUp.
    call.OnTrafficTotalsTimer();
    EXPECT_EQ(window_.labels[TTrafficLabel::TotalSent], "1024.0 Kb");
    EXPECT_EQ(window_.labels[TTrafficLabel::TotalReceived], "1023 B");

    call.Disconnect();
    ASSERT_TRUE(gui_.RunUntil([&] { return !call.HangingUp(); }));
    EXPECT_EQ(window_.controller,
              (std::vector<std::string>{"SetState(4)", "SetDataConnected", "SetDataReleased", "SetState(3)"}));
    // The trap removed the pid file, so no connection remains.
    EXPECT_TRUE(service->ActiveConnections().empty());
}

TEST_F(DataCallPppdTest, LinkLeftByAnEarlierRunIsHungUpBeforeTheDial)
{
    // An earlier run's link: its pppd still runs, known only by its pid file.
    const std::string pppd = options_.pppdPath;
    // Starts the fake pppd directly under the CDMA link name, so it writes ppp-TessaroNet-CDMA.pid
    // as a link left behind by an earlier run would. Its stdout goes to /dev/null to keep the
    // transcript quiet.
    char* argv[] = {const_cast<char*>(pppd.c_str()), const_cast<char*>("linkname"),
                    const_cast<char*>("TessaroNet-CDMA"), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t earlier = 0;
    const int spawned = ::posix_spawn(&earlier, pppd.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    // Waits for the earlier pppd so it does not remain as a zombie once the call hangs it up. The
    // thread is joined at the end.
    std::thread reaper([earlier] {
        int status = 0;
        ::waitpid(earlier, &status, 0);
    });
    const auto pidFile = options_.runDirectory / "ppp-TessaroNet-CDMA.pid";
    // The script writes its pid file only after it starts, so the test waits for the file;
    // otherwise ActiveConnections could still be empty.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);

    auto service = CreatePppdDialupService(options_);
    ASSERT_EQ(service->ActiveConnections().size(), 1u);
    TDataCall call(*service, dir_ / "RASBOOK", window_, window_, window_, gui_.Poster(),
                   TDataCallTiming{50ms, 0ms, 3ms, 1000ms});
    call.Connect();
    // Hanging up the earlier link and dialing the new one take several posted steps, so all three
    // conditions are awaited together.
    ASSERT_TRUE(gui_.RunUntil([&] { return !call.DialPending() && call.HasConnection() && !call.HangingUp(); }));
    EXPECT_EQ(window_.messages.back(), "Connected.");
    const std::vector<ActiveConnection> active = service->ActiveConnections();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].entryName, "WCDMA") << "the earlier CDMA link is gone, the new one is up";
    call.Disconnect();
    ASSERT_TRUE(gui_.RunUntil([&] { return !call.HangingUp(); }));
    reaper.join();
}

}  // namespace
