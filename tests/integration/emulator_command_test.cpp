// The emulator command, started as a separate process the way a person starts
// it, is found by the program's port discovery through the real library, and
// tells on request how many requests each of its ports received.
#include "uDrvComm.h"
#include "uHELMAPI.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the emulator inherits this process's environment.
extern char **environ;

namespace {

// Runs the command with its output on a pipe; reads the environment lines it
// prints before it says it is ready.
class EmulatorProcess {
public:
    // Spawns the command with its stdout redirected into a pipe, then reads NAME=value lines until
    // the ready marker. Lines without '=' are ignored. If pipe fails, pid_ stays -1 and running()
    // is false.
    explicit EmulatorProcess(const std::string &command)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char *argv[] = {const_cast<char *>(command.c_str()), nullptr};
        // argv[0] is the command path itself; no other arguments are passed.
        if (posix_spawn(&pid_, command.c_str(), &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        FILE *out = ::fdopen(fds[0], "r");
        char line[4096];
        while (out && std::fgets(line, sizeof line, out)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            // rfind with position 0 tests whether the line starts with the marker.
            if (text.rfind("# emulated modem ready", 0) == 0)
                break;
            if (auto eq = text.find('='); eq != std::string::npos)
                environment[text.substr(0, eq)] = text.substr(eq + 1);
        }
        // The stream stays open, positioned just after the ready line, so requestTally can
        // continue reading from there.
        output_ = out;
    }
    // Sends SIGTERM and waits for the child. exitedCleanly is true only for a normal exit with
    // status 0; death by signal leaves it false.
    ~EmulatorProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (output_)
            std::fclose(output_);
    }
    bool running() const { return pid_ > 0; }
    // Asks for the request counts (SIGUSR1) and returns the lines printed
    // before the block's end.
    std::vector<std::string> requestTally()
    {
        std::vector<std::string> lines;
        // Returns an empty list when the process is not running or the signal cannot be sent. If
        // the output ends before the end marker, the lines read so far are returned.
        if (pid_ <= 0 || !output_ || ::kill(pid_, SIGUSR1) != 0)
            return lines;
        char line[4096];
        while (std::fgets(line, sizeof line, output_)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            if (text == "# end of requests")
                break;
            lines.push_back(text);
        }
        return lines;
    }
    std::map<std::string, std::string> environment;
    bool exitedCleanly = false;

private:
    pid_t pid_ = -1;
    FILE *output_ = nullptr;
};

// start and setEnabled do nothing, so no discovery callback is ever scheduled and a pass runs only
// when the test calls DiscoveryPass.
class ManualTimer : public tessaro::TDiscoveryTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void setEnabled(bool) override {}
};

// Records the port each Set call reports; a field stays empty if its call never comes.
struct Names : tessaro::TModemNamesReceiver {
    std::string cdmaPort, wcdmaPort;
    void SetCDMAModem(const std::string &, const std::string &port) override { cdmaPort = port; }
    void SetWCDMAModem(const std::string &, const std::string &port) override { wcdmaPort = port; }
};

TEST(EmulatorCommand, IsDiscoveredThroughTheRealLibrary)
{
    EmulatorProcess emulator(EMULATOR_COMMAND);
    ASSERT_TRUE(emulator.running());
    ASSERT_EQ(emulator.environment.count("HELM_DEVICE_DIR"), 1u);
    ASSERT_EQ(emulator.environment.count("TESSARO_DEVICE_TABLE"), 1u);
    // The emulator's printed variables are copied into this process, overwriting any existing
    // ones, before the library is bound and discovery runs.
    for (const auto &[name, value] : emulator.environment)
        ::setenv(name.c_str(), value.c_str(), 1);

    tessaro::THELMAPI api;
    ASSERT_TRUE(api.Bind());
    auto source = tessaro::makeDeviceInstanceSource();
    Names names;
    {
        tessaro::TDrvComm discovery(api, *source, std::make_unique<ManualTimer>(), names);
        discovery.DiscoveryPass();
        EXPECT_GE(discovery.GetCDMAPort(), 0);
        EXPECT_GE(discovery.GetWCDMAPort(), 0);
        // The two modem types must be found on different ports.
        EXPECT_NE(discovery.GetCDMAPort(), discovery.GetWCDMAPort());
    }
    EXPECT_FALSE(names.cdmaPort.empty());
    EXPECT_FALSE(names.wcdmaPort.empty());
}

TEST(EmulatorCommand, CountsTheRequestsEachPortReceived)
{
    EmulatorProcess emulator(EMULATOR_COMMAND);
    ASSERT_TRUE(emulator.running());
    const std::string deviceDir = emulator.environment["HELM_DEVICE_DIR"];
    ASSERT_FALSE(deviceDir.empty());
    ::setenv("HELM_DEVICE_DIR", deviceDir.c_str(), 1);
    // Before any request, both ports report a count of zero.
    ASSERT_EQ(emulator.requestTally(),
              (std::vector<std::string>{"requests ttyUSB5 cdma 0", "requests ttyUSB7 wcdma 0"}));

    tessaro::THELMAPI api;
    ASSERT_TRUE(api.Bind());
    int handle = -1;
    // Opens the CDMA port at 115200 baud; the handle comes back through the out parameter.
    ASSERT_EQ(api.HELM_Open(&handle, "ttyUSB5", 115200), HELM_OK);
    // Two status requests, one battery request (sub-command 11) and one that
    // the modem does not know: every good frame counts.
    const uint8_t status[] = {207, 1, 0};
    const uint8_t battery[] = {207, 11, 0};
    const uint8_t unknown[] = {0x55};
    uint8_t response[1685];
    // Each of the three frames is 3 bytes long and has 2000 ms to be answered.
    for (const uint8_t *request : {status, status, battery})
        EXPECT_EQ(api.HELM_NmeaCommand(handle, request, 3, response, sizeof response, 2000), HELM_OK);
    // The reply to the unknown frame is not checked; only its counting matters, with a 500 ms
    // limit.
    api.HELM_NmeaCommand(handle, unknown, 1, response, sizeof response, 500);
    api.HELM_Close(handle);

    // Four requests: two status frames, the battery frame and the unknown one. The WCDMA port was
    // never touched and stays at 0.
    EXPECT_EQ(emulator.requestTally(), (std::vector<std::string>{"requests ttyUSB5 cdma 4 85/0=1 207/1=2 207/11=1",
                                                                   "requests ttyUSB7 wcdma 0"}));
}

}  // namespace
