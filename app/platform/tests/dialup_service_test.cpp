// The pppd dial-up service against a fake pppd: a shell script that replays a
// recorded pppd transcript, records the command line it was given and the
// credentials file it could read, and writes its pid file as pppd does.

#include "DialupPppd.h"
#include "DialupService.h"
#include "TempDir.h"

#include "DebugOutput.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

const std::string kPassword = "s3cr3t pa$$word";
const std::string kUser = "ewa.nowak";

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `condition` every 5 ms and returns true as soon as it holds. After the deadline passes it
// returns false without checking again, so the default 10 s allows about 2000 polls.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Collects every progress event the service delivers, under one mutex, so test code can wait for a
// given event and then read the whole sequence. The callback captures `this`.
class Progress {
public:
    DialProgressCallback Callback()
    {
        return [this](const DialProgress& p) {
            std::lock_guard guard(mutex_);
            events_.push_back(p);
            changed_.notify_all();
        };
    }
    // Checks only the newest event, not the whole history. The predicate is tested before any
    // waiting, so an event that already matches returns at once. Returns false if nothing matches
    // within 10 s.
    bool WaitFor(const std::function<bool(const DialProgress&)>& match)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return !events_.empty() && match(events_.back()); });
    }
    // Returns a copy, so callers can iterate it without holding the lock while the callback keeps
    // appending.
    std::vector<DialProgress> Events()
    {
        std::lock_guard guard(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DialProgress> events_;
};

class DialupServiceTest : public testing::Test {
protected:
    // Builds a sandbox tree in the temporary directory and points every path option of the service
    // into it, so no test touches the real run, peers, sysfs or resolver files.
    void SetUp() override
    {
        // Creates "private" empty. Several tests check that it is still empty afterwards, which
        // proves the service removed what it put there.
        for (const char* sub : {"run", "private", "transcripts", "net/ppp0/statistics", "bin", "peers", "etc"})
            std::filesystem::create_directories(dir_.path() / sub);
        // The package's peers files, and a system whose default route and
        // resolver the call took.
        for (const char* entry : {"CDMA", "WCDMA"})
            std::ofstream(dir_.path() / "peers" / pppd::LinkName(entry)) << "noauth\n";
        // Written in the column layout of the kernel's route table. ppp0's default row
        // (destination 00000000) is listed first with metric 0, ahead of eth0's with metric 100.
        std::ofstream(dir_.path() / "etc/route")
            << "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
               "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\n"
               "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n";
        // This is the same address that Status reports as the connection's remote address, so it
        // counts as the resolver in use.
        std::ofstream(dir_.path() / "etc/resolv.conf") << "nameserver 10.64.64.1\n";
        options_.procNetRoute = dir_.path() / "etc/route";
        options_.resolvConf = dir_.path() / "etc/resolv.conf";
        options_.resolvedServers = dir_.path() / "etc/resolved";
        // An hour-long delay keeps the set-up report out of tests that count or inspect the last
        // event.
        options_.setupCheckDelay = std::chrono::hours(1);  // the tests of the set-up shorten it
        // Worked number: 2^32 is 4294967296, so this value is 2^32 + 104. A 32-bit counter would
        // have wrapped to 104.
        std::ofstream(dir_.path() / "net/ppp0/statistics/tx_bytes") << "4294967400\n";  // past 2^32
        std::ofstream(dir_.path() / "net/ppp0/statistics/rx_bytes") << "5282\n";
        // The script at this path exists only after WriteFakePppd runs. RefusedBeforeStarting
        // relies on it being absent.
        options_.pppdPath = (dir_.path() / "bin/pppd").string();
        options_.chatPath = "/usr/sbin/chat";
        options_.runDirectory = dir_.path() / "run";
        options_.privateDirectoryBase = dir_.path() / "private";
        options_.sysClassNet = dir_.path() / "net";
        options_.peersDirectory = dir_.path() / "peers";
        options_.transcriptDirectory = dir_.path() / "transcripts";
    }

    // A fake pppd that replays `fixture` (without its last line, the exit
    // status) up to the line matching `stopBefore`, then exits with `exitCode`
    // or, when `exitCode` is negative, waits for SIGTERM and exits with 5 (or,
    // with `deafToTerm`, waits on regardless).
    void WriteFakePppd(const std::string& fixture, const std::string& stopBefore, int exitCode,
                       bool deafToTerm = false)
    {
        // The argv, credentials and credentials-mode records go to the temporary root, outside the
        // private directory the service cleans up.
        const std::string records = dir_.path().string();
        std::string script = "#!/bin/sh\n";
        // Writes one argument per line. That is why tests search for options in the form
        // "\nname\n".
        script += "printf '%s\\n' \"$@\" > '" + records + "/argv'\n";
        script += "prev=; link=\n";
        // The argument after "file" is copied, along with its octal mode, while it still exists.
        // The argument after "linkname" or "call" becomes the link name that the pid file is named
        // after.
        script += "for a in \"$@\"; do\n";
        script += "  [ \"$prev\" = file ] && { cp \"$a\" '" + records + "/credentials'; stat -c %a \"$a\" > '" +
                  records + "/credentials-mode'; }\n";
        script += "  [ \"$prev\" = linkname ] && link=$a\n";
        script += "  [ \"$prev\" = call ] && link=$a\n";  // the peers file names the link
        script += "  prev=$a\n";
        script += "done\n";
        // Three trap cases. With deafToTerm, TERM is ignored. With a negative exitCode, TERM
        // removes the pid file and exits with 5. Otherwise there is no trap, and the script ends
        // on its own with exitCode.
        if (deafToTerm)
            script += "trap '' TERM\n";
        else if (exitCode < 0)
            script += "trap 'rm -f " + options_.runDirectory.string() + "/ppp-'$link.pid'; exit 5' TERM\n";
        // The pid file holds the shell's pid on its first line and "ppp0" on its second, at
        // run/ppp-<link>.pid.
        script += "printf '%s\\nppp0\\n' $$ > '" + options_.runDirectory.string() + "/ppp-'$link.pid\n";
        // The first sed drops the fixture's last line, which is its exit status. The optional
        // second sed deletes everything from the first line starting with `stopBefore` to the end.
        // For example, "Terminating on signal" cuts the transcript off just before the hang-up
        // lines.
        script += "sed '$d' '" + std::string(DIALUP_FIXTURE_DIR) + "/" + fixture + "'";
        if (!stopBefore.empty())
            script += " | sed '/^" + stopBefore + "/,$d'";
        script += "\n";
        // The sleep runs in the background and the script waits on it, so the TERM trap fires
        // right away instead of after a foreground command ends.
        if (exitCode < 0)
            script += "while :; do sleep 0.05 & wait $!; done\n";
        else
            script += "rm -f '" + options_.runDirectory.string() + "/ppp-'$link.pid\nexit " +
                      std::to_string(exitCode) + "\n";
        // owner_all gives read, write and execute to the owner only. APppdThisUserMayNotRunIsNamed
        // then strips the execute bit.
        const auto path = dir_.path() / "bin/pppd";
        std::ofstream(path) << script;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // Builds a dial request for the WCDMA entry whose peers file SetUp wrote. User and password
    // default to empty.
    DialParameters Wcdma(std::string user = {}, std::string password = {}) const
    {
        return DialParameters{{"WCDMA", "*99#", "Modem", "/dev/null"}, std::move(user), std::move(password), {}, 0};
    }

    TempDir dir_;
    PppdServiceOptions options_;
};

TEST_F(DialupServiceTest, ProgressInOrderThenHangUpOfTheRunningLink)
{
    // With exitCode -1, the fake replays up to the hang-up lines and then keeps running until
    // SIGTERM.
    WriteFakePppd("wcdma-connect-hangup.log", "Terminating on signal", -1);
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    // Starts as a value other than None, so the expectation below proves that Dial wrote the
    // error.
    DialupError error = DialupError::UnknownExit;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(error, DialupError::None);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.state == DialState::Connected; }));

    std::vector<DialState> states;
    for (const DialProgress& p : progress.Events()) {
        EXPECT_EQ(p.handle, handle);
        EXPECT_EQ(p.error, DialupError::None);
        states.push_back(p.state);
    }
    // These are the eight states a full connect produces, in order. The set-up report is absent
    // because SetUp's delay is an hour.
    const std::vector<DialState> expected = {DialState::OpenPort,        DialState::PortOpened,
                                             DialState::ConnectDevice,   DialState::DeviceConnected,
                                             DialState::AllDevicesConnected, DialState::AuthProject,
                                             DialState::Projected,       DialState::Connected};
    EXPECT_EQ(states, expected);

    const ConnectionStatus status = service->Status(handle);
    EXPECT_EQ(status.error, DialupError::None);
    EXPECT_EQ(status.interfaceName, "ppp0");
    EXPECT_EQ(status.remoteAddress, "10.64.64.1");
    const auto statistics = service->Statistics(handle);
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->bytesSent, 4294967400u);  // the kernel's 64-bit counter, past 2^32
    EXPECT_EQ(statistics->bytesReceived, 5282u);

    const auto active = service->ActiveConnections();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].handle, handle);
    EXPECT_EQ(active[0].entryName, "WCDMA");

    // Counts events before HangUp so the last check can prove no callback fires after a requested
    // hang-up.
    const std::size_t eventsBeforeHangUp = progress.Events().size();
    EXPECT_EQ(service->HangUp(handle), DialupError::None);
    // HangUp returns before the link is gone, so this polls until the handle is no longer known.
    EXPECT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
    EXPECT_FALSE(service->Statistics(handle));
    EXPECT_EQ(service->HangUp(handle), DialupError::InvalidHandle);
    EXPECT_TRUE(service->ActiveConnections().empty());
    EXPECT_EQ(progress.Events().size(), eventsBeforeHangUp) << "no progress after a requested hang-up";
}

TEST_F(DialupServiceTest, ThePeersFileCarriesTheOptionsAndTheSetUpIsReportedOnce)
{
    // 100 ms lets the set-up check run while the fake link stays up.
    options_.setupCheckDelay = 100ms;
    WriteFakePppd("wcdma-connect-hangup.log", "Terminating on signal", -1);
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.setupReport; }));
    const std::string argv = ReadText(dir_.path() / "argv");
    // rfind with position 0 matches only at the start. A result of 0 means argv begins with "call"
    // followed by the link name.
    EXPECT_EQ(argv.rfind("call\nTessaroNet-WCDMA\n", 0), 0u) << argv;
    EXPECT_EQ(argv.find("defaultroute"), std::string::npos) << "left to the peers file";
    const DialProgress report = progress.Events().back();
    EXPECT_EQ(report.state, DialState::Connected);
    EXPECT_EQ(report.error, DialupError::None);
    EXPECT_TRUE(report.setup.Complete());
    EXPECT_EQ(report.subject, (options_.peersDirectory / "TessaroNet-WCDMA").string());
    // Sleeps three times the check delay, so a second report would have arrived by now.
    std::this_thread::sleep_for(300ms);
    // Worked count: eight connect states plus one set-up report gives 9.
    EXPECT_EQ(progress.Events().size(), 9u) << "the eight states to Connected, then the one report";
    service->HangUp(handle);
    EXPECT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
}

TEST_F(DialupServiceTest, RouteAndNameServersThatDidNotTakeAreReportedWhileTheLinkStays)
{
    std::ofstream(dir_.path() / "etc/route")
        << "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
           "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n"
           "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\n";
    std::ofstream(dir_.path() / "etc/resolv.conf") << "nameserver 192.168.1.1\n";
    options_.setupCheckDelay = 100ms;
    WriteFakePppd("wcdma-connect-hangup.log", "Terminating on signal", -1);
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.setupReport; }));
    const LinkSetup setup = progress.Events().back().setup;
    EXPECT_FALSE(setup.defaultRouteTaken);
    EXPECT_EQ(setup.defaultRouteInterface, "wlan0");
    EXPECT_EQ(setup.unusedNameServers, std::vector<std::string>{"10.64.64.1"});
    EXPECT_EQ(service->Status(handle).error, DialupError::None) << "the link stays up";
    service->HangUp(handle);
    EXPECT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
}

TEST_F(DialupServiceTest, WithoutItsPeersFileOnlyRootDials)
{
    WriteFakePppd("wcdma-connect-hangup.log", "Terminating on signal", -1);
    // Removes the WCDMA peers file that SetUp wrote. The CDMA file stays.
    std::filesystem::remove(options_.peersDirectory / "TessaroNet-WCDMA");
    {
        auto service = CreatePppdDialupService(options_);
        DialupError error = DialupError::None;
        EXPECT_EQ(service->Dial(Wcdma(), {}, error), 0u);
        EXPECT_EQ(error, DialupError::PeersFileMissing);
        EXPECT_EQ(service->DialFailureSubject(), (options_.peersDirectory / "TessaroNet-WCDMA").string());
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "argv")) << "pppd never started";
        // The refusal comes before anything is written to the private directory.
        EXPECT_TRUE(std::filesystem::is_empty(options_.privateDirectoryBase));
    }
    options_.runAsRoot = true;
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(service->DialFailureSubject(), "");
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.state == DialState::Connected; }));
    const std::string argv = ReadText(dir_.path() / "argv");
    // Each search string spans adjacent argv lines. So "defaultroute" must be immediately followed
    // by "replacedefaultroute", and "linkname" by the link name.
    for (const char* option : {"\nnoauth\n", "\nlinkname\nTessaroNet-WCDMA\n", "\ndefaultroute\nreplacedefaultroute\n",
                               "\nusepeerdns\n"})
        EXPECT_NE(argv.find(option), std::string::npos) << option << " in " << argv;
    EXPECT_EQ(argv.find("call"), std::string::npos);
    service->HangUp(handle);
    EXPECT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
}

TEST_F(DialupServiceTest, APppdThisUserMayNotRunIsNamed)
{
    WriteFakePppd("wcdma-connect-hangup.log", "", 5);
    // Leaves only owner read and write, so exec fails for lack of execute permission rather than
    // because the file is missing.
    std::filesystem::permissions(options_.pppdPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto service = CreatePppdDialupService(options_);
    DialupError error = DialupError::None;
    EXPECT_EQ(service->Dial(Wcdma(), {}, error), 0u);
    EXPECT_EQ(error, DialupError::NotPermitted);
    EXPECT_EQ(service->DialFailureSubject(), options_.pppdPath);
}

TEST_F(DialupServiceTest, OptionsPppdRefusesAreLaidAtThePeersFile)
{
    // Replays up to the first line starting with "abort on", then exits with 2. The test expects
    // the service to read this as options rejected and to name the peers file as the subject.
    WriteFakePppd("wcdma-connect-hangup.log", "abort on", 2);
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.error != DialupError::None; }));
    EXPECT_EQ(progress.Events().back().error, DialupError::OptionsRejected);
    EXPECT_EQ(progress.Events().back().subject, (options_.peersDirectory / "TessaroNet-WCDMA").string());
}

TEST_F(DialupServiceTest, LinkThatIgnoresTheHangUpIsKilledAfterTheGraceTime)
{
    // The fake ignores SIGTERM, so only whatever the service does after `hangUpGrace` can end it.
    WriteFakePppd("wcdma-connect-hangup.log", "Terminating on signal", -1, true);
    // 300 ms of grace against a 5 s wait leaves room for the service's escalation after the grace
    // time.
    options_.hangUpGrace = 300ms;
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.state == DialState::Connected; }));
    EXPECT_EQ(service->HangUp(handle), DialupError::None);
    EXPECT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }, 5s));
}

TEST_F(DialupServiceTest, CredentialsOnlyInAPrivateFileThatIsRemoved)
{
    // Replays the whole PAP transcript, then exits with 5. Only the fixture differs from other
    // tests; the entry is still WCDMA.
    WriteFakePppd("cdma-pap-connect-hangup.log", "", 5);
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    // Debug output is switched on before stderr is captured, so the search below covers the debug
    // lines too.
    SetDebugOutputEnabled(true);  // the developers' debug lines must be clean too
    testing::internal::CaptureStderr();
    const DialupHandle handle = service->Dial(Wcdma(kUser, kPassword), progress.Callback(), error);
    ASSERT_NE(handle, 0u);
    // Waits for the error event from the exit, then for the handle to become invalid, so clean-up
    // is complete before the files are inspected.
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.error != DialupError::None; }));
    ASSERT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
    const std::string ourLog = testing::internal::GetCapturedStderr();

    const std::string argv = ReadText(dir_.path() / "argv");
    EXPECT_EQ(argv.find(kPassword), std::string::npos);
    EXPECT_EQ(argv.find(kUser), std::string::npos);
    EXPECT_NE(argv.find("\nfile\n"), std::string::npos);
    // Compared against the copy the fake took while the file existed, since the private original
    // should already be gone.
    EXPECT_EQ(ReadText(dir_.path() / "credentials"), pppd::CredentialsOptions(kUser, kPassword));
    // `stat -c %a` prints the octal mode, so "600" means owner read and write only.
    EXPECT_EQ(ReadText(dir_.path() / "credentials-mode"), "600\n");
    EXPECT_TRUE(std::filesystem::is_empty(options_.privateDirectoryBase)) << "credentials and chat script removed";

    EXPECT_EQ(ourLog.find(kPassword), std::string::npos);
    // Checks every transcript file the service wrote, not only the latest.
    for (const auto& transcript : std::filesystem::directory_iterator(options_.transcriptDirectory))
        EXPECT_EQ(ReadText(transcript.path()).find(kPassword), std::string::npos);
}

TEST_F(DialupServiceTest, FailedChatReportsTheModemAnswerAndEnds)
{
    // The no-carrier fixture ends with exit 8. The expected result is a chat failure at
    // ConnectDevice, with the modem's answer attached.
    WriteFakePppd("wcdma-no-carrier.log", "", 8);
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.error != DialupError::None; }));
    const DialProgress last = progress.Events().back();
    EXPECT_EQ(last.state, DialState::ConnectDevice);
    EXPECT_EQ(last.error, DialupError::ChatFailed);
    EXPECT_EQ(last.modemAnswer, "NO CARRIER");
    EXPECT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
    EXPECT_TRUE(service->ActiveConnections().empty());
}

TEST_F(DialupServiceTest, LinkLostAfterConnectIsReportedAsDisconnected)
{
    // The link reaches Connected, the transcript stops before "Terminating on signal", and the
    // fake exits with 16. The expected result is Disconnected with ModemHungUp.
    WriteFakePppd("wcdma-connect-hangup.log", "Terminating on signal", 16);
    auto service = CreatePppdDialupService(options_);
    Progress progress;
    DialupError error = DialupError::None;
    const DialupHandle handle = service->Dial(Wcdma(), progress.Callback(), error);
    ASSERT_TRUE(progress.WaitFor([](const DialProgress& p) { return p.error != DialupError::None; }));
    const DialProgress last = progress.Events().back();
    EXPECT_EQ(last.state, DialState::Disconnected);
    EXPECT_EQ(last.error, DialupError::ModemHungUp);
    EXPECT_TRUE(WaitUntil([&] { return service->Status(handle).error == DialupError::InvalidHandle; }));
}

TEST_F(DialupServiceTest, EarlierRunsConnectionIsFoundAndHungUp)
{
    WriteFakePppd("wcdma-connect-hangup.log", "Terminating on signal", -1);
    // An earlier run's pppd: started apart from the service, output discarded.
    const pid_t earlier = ::fork();
    if (earlier == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::execl(options_.pppdPath.c_str(), "pppd", "linkname", "TessaroNet-CDMA", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto pidFile = options_.runDirectory / "ppp-TessaroNet-CDMA.pid";
    // The service must be created after this pid file exists, so that it finds the connection at
    // start-up.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pidFile); }));
    // A stale pid file of a run whose pppd is long gone is no connection.
    std::ofstream(options_.runDirectory / "ppp-TessaroNet-WCDMA.pid") << "999999\nppp1\n";

    // Created after both pid files exist. The test expects only the CDMA one with a live pid to be
    // listed.
    auto service = CreatePppdDialupService(options_);
    const auto active = service->ActiveConnections();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].entryName, "CDMA");
    const DialupHandle handle = active[0].handle;
    EXPECT_EQ(service->Status(handle).state, DialState::Connected);
    EXPECT_EQ(service->Status(handle).interfaceName, "ppp0");
    // A repeated ActiveConnections must not register the connection again under a new handle.
    EXPECT_EQ(service->ActiveConnections().size(), 1u) << "found once, same handle";
    EXPECT_EQ(service->ActiveConnections()[0].handle, handle);

    EXPECT_EQ(service->HangUp(handle), DialupError::None);
    // Waiting on the child reaps it. Its exit status 5 comes from the fake's TERM trap, which
    // shows HangUp sent SIGTERM.
    int status = 0;
    ASSERT_EQ(::waitpid(earlier, &status, 0), earlier);
    EXPECT_EQ(WEXITSTATUS(status), 5) << "ended by SIGTERM";
    EXPECT_EQ(service->Status(handle).error, DialupError::InvalidHandle);
    EXPECT_TRUE(service->ActiveConnections().empty());
}

TEST_F(DialupServiceTest, RefusedBeforeStarting)
{
    auto service = CreatePppdDialupService(options_);
    DialupError error = DialupError::None;
    DialParameters parameters = Wcdma();
    // The number carries a quote and a shell command, and must be refused before anything is
    // started.
    parameters.entry.phoneNumber = "*99#'; reboot; '";
    EXPECT_EQ(service->Dial(parameters, {}, error), 0u);
    EXPECT_EQ(error, DialupError::InvalidPhoneNumber);

    // A newline in the password is refused as invalid credentials.
    parameters = Wcdma(kUser, "line\nbreak");
    EXPECT_EQ(service->Dial(parameters, {}, error), 0u);
    EXPECT_EQ(error, DialupError::InvalidCredentials);

    parameters = Wcdma();
    // An empty port is refused with NoPort before pppd is looked up.
    parameters.entry.port = "";
    EXPECT_EQ(service->Dial(parameters, {}, error), 0u);
    EXPECT_EQ(error, DialupError::NoPort);

    // No pppd at the configured path (the fake was never written).
    EXPECT_EQ(service->Dial(Wcdma(), {}, error), 0u);
    EXPECT_EQ(error, DialupError::CannotStart);
    // CannotStart leaves no argv record and an empty private directory, so nothing was run or
    // written.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "argv"));
    EXPECT_TRUE(std::filesystem::is_empty(options_.privateDirectoryBase));
}

}  // namespace
