// The emulator's dial-up modem port without a real PPP link: its answers to
// AT commands, and its data mode with a stand-in for the network-side pppd
// (a script that echoes the line, sleeps or fails), run over the real pty.

#include "ModemPort.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace modemsim;
using namespace std::chrono_literals;

namespace {

// One command line, the dial outcome configured for it, the exact reply text expected and whether
// the reply switches to data mode.
struct CommandCase {
    const char* line;
    DialOutcome outcome;
    const char* reply;
    bool connect;
};

TEST(ModemCommands, AnswersLikeADialUpModem)
{
    // Case does not matter and trailing spaces are allowed. The configured outcome affects only
    // recognised dial numbers: ATD12345 gets NO CARRIER even with Connect, and a line that is not
    // an AT command gets ERROR.
    const std::vector<CommandCase> cases = {
        {"AT", DialOutcome::Connect, "\r\nOK\r\n", false},
        {"atz", DialOutcome::Connect, "\r\nOK\r\n", false},
        {"AT+CGDCONT=1,\"IP\",\"internet\"", DialOutcome::Connect, "\r\nOK\r\n", false},
        {"ATE0 ", DialOutcome::Connect, "\r\nOK\r\n", false},
        {"ATD*99#", DialOutcome::Connect, "\r\nCONNECT 115200\r\n", true},
        {"ATD*99***1#", DialOutcome::Connect, "\r\nCONNECT 115200\r\n", true},
        {"ATD#777", DialOutcome::Connect, "\r\nCONNECT 115200\r\n", true},
        {"ATD#777", DialOutcome::NoCarrier, "\r\nNO CARRIER\r\n", false},
        {"ATD*99#", DialOutcome::Busy, "\r\nBUSY\r\n", false},
        {"ATD12345", DialOutcome::Connect, "\r\nNO CARRIER\r\n", false},
        {"AT+BOGUS", DialOutcome::Connect, "\r\nERROR\r\n", false},
        {"hello", DialOutcome::Connect, "\r\nERROR\r\n", false},
    };
    for (const CommandCase& c : cases) {
        // answerModemCommand is called directly, with no port or pty involved.
        const ModemReply reply = answerModemCommand(c.line, c.outcome);
        EXPECT_EQ(reply.text, c.reply) << c.line;
        EXPECT_EQ(reply.connect, c.connect) << c.line;
    }
}

class ModemPortTest : public testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in the pattern's own buffer and returns the path of the
    // directory it created.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "modemport-test-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        std::filesystem::remove_all(dir_);
    }

    // Writes a shell script, executable by its owner, into the test directory; each call
    // overwrites the previous one. ownNetworkNamespace is false, so the script runs without its
    // own network namespace.
    NetworkSide Script(const std::string& body)
    {
        const std::string path = dir_ + "/network-side";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        NetworkSide side;
        side.pppdPath = path;
        side.ownNetworkNamespace = false;
        return side;
    }

    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. Raw mode passes bytes
    // through unchanged, without echo or CR/LF translation.
    void Open(const ModemPort& port)
    {
        fd_ = ::open(port.path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd_, 0);
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }

    void Send(const std::string& text) { ASSERT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size())); }

    // Reads until `expected` has arrived (or 5 s passed); returns what arrived.
    std::string ReadUntil(const std::string& expected)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (got.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return got;
    }

    std::string dir_;
    int fd_ = -1;
};

TEST_F(ModemPortTest, CommandsOverThePortAndARefusedDial)
{
    ModemPort port(dir_, 3);
    port.setDialOutcome(DialOutcome::NoCarrier);
    Open(port);
    Send("AT\r");
    EXPECT_EQ(ReadUntil("OK\r\n"), "\r\nOK\r\n");
    Send("ATD*99#\r");
    EXPECT_EQ(ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(port.inDataMode());
    // Each command is recorded without its carriage return.
    EXPECT_EQ(port.lines(), (std::vector<std::string>{"AT", "ATD*99#"}));
}

TEST_F(ModemPortTest, DataModeRelaysTheLineToTheNetworkSide)
{
    // The network side echoes what it receives on its tty ($1).
    ModemPort port(dir_, 3, Script("exec cat 0<>\"$1\" 1>&0"));
    Open(port);
    Send("ATD*99#\r");
    EXPECT_EQ(ReadUntil("CONNECT 115200\r\n"), "\r\nCONNECT 115200\r\n");
    EXPECT_TRUE(port.inDataMode());
    // The frame bytes must come back unchanged, so data mode relays the line byte for byte.
    Send("~\x7d\x23payload~");
    EXPECT_EQ(ReadUntil("payload~"), "~\x7d\x23payload~");
}

TEST_F(ModemPortTest, DialerClosingThePortEndsTheNetworkSide)
{
    ModemPort port(dir_, 3, Script("exec sleep 30"));
    Open(port);
    Send("ATD#777\r");
    ReadUntil("CONNECT 115200\r\n");
    ASSERT_TRUE(port.inDataMode());
    ::close(fd_);
    // Cleared so TearDown does not close the descriptor a second time.
    fd_ = -1;
    ASSERT_TRUE(port.waitForCommandMode(5s));
    // The sleeping script cannot end on its own within 5 s, so it must have been killed by a
    // signal.
    EXPECT_TRUE(WIFSIGNALED(port.lastNetworkExitStatus()));
    // And the port answers commands again.
    Open(port);
    Send("AT\r");
    EXPECT_EQ(ReadUntil("OK\r\n"), "\r\nOK\r\n");
}

TEST_F(ModemPortTest, NetworkSideEndingDropsTheCarrier)
{
    ModemPort port(dir_, 3, Script("exit 4"));
    Open(port);
    Send("ATD*99#\r");
    // The script exits at once, so CONNECT and the following NO CARRIER arrive within the same
    // read.
    EXPECT_EQ(ReadUntil("NO CARRIER\r\n"), "\r\nCONNECT 115200\r\n\r\nNO CARRIER\r\n");
    ASSERT_TRUE(port.waitForCommandMode(5s));
    // The network side's own exit status, 4, is kept by the port.
    EXPECT_EQ(WEXITSTATUS(port.lastNetworkExitStatus()), 4);
}

}  // namespace
