// The emulator on an existing tty instead of a pseudo-terminal of its own, as
// it runs on a USB serial gadget's ports. A pty's slave stands in for the
// gadget's tty (it starts, like one, in cooked mode with echo) and the master
// for the host side.

#include "Emulator.h"
#include "ModemPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <string>

using namespace modemsim;
using namespace std::chrono_literals;

namespace {

class AttachedTty : public testing::Test {
protected:
    void SetUp() override
    {
        host_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(host_, 0);
        ASSERT_EQ(::grantpt(host_), 0);
        ASSERT_EQ(::unlockpt(host_), 0);
        char name[128];
        ASSERT_EQ(::ptsname_r(host_, name, sizeof name), 0);
        ttyPath_ = name;
        ::fcntl(host_, F_SETFL, ::fcntl(host_, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override { ::close(host_); }

    void hostWrite(const Bytes &bytes) { ASSERT_EQ(::write(host_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void hostWrite(const std::string &text) { hostWrite(Bytes(text.begin(), text.end())); }

    // What the host side receives until `count` bytes have come or the time is up.
    Bytes hostRead(std::size_t count, std::chrono::milliseconds timeout = 5s)
    {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{host_, POLLIN, 0};
            ::poll(&pfd, 1, 20);
            std::uint8_t buffer[256];
            const ssize_t n = ::read(host_, buffer, sizeof buffer);
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Hangs up the tty under every open file, as the gadget's tty is when the
    // host goes away. Needs CAP_SYS_ADMIN.
    bool hangUpTty()
    {
        const int fd = ::open(ttyPath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool done = ::ioctl(fd, TIOCVHANGUP) == 0;
        ::close(fd);
        return done;
    }

    int host_ = -1;
    std::string ttyPath_;
};

const Bytes kRequest = {0xCF, 0x05, 0x00};
const Bytes kResponse = {0xCF, 0x05, 0x00, 0x00, 0x00};

FrameHandler answering()
{
    return [](const Bytes &request) {
        return request == kRequest ? std::vector<Answer>{Answer::frame(kResponse)} : std::vector<Answer>{};
    };
}

TEST_F(AttachedTty, FramedPortAnswersOverTheRawTtyWithoutEcho)
{
    Emulator emulator;
    emulator.attachFramedPort(1, ttyPath_, answering());
    hostWrite(encodeFrame(kRequest));
    const Bytes expected = encodeFrame(kResponse);
    EXPECT_EQ(hostRead(expected.size() + 8, 500ms), expected);
    EXPECT_EQ(emulator.requests(1), std::vector<Bytes>{kRequest});
}

TEST_F(AttachedTty, FramedPortWorksOnAfterTheTtyHangsUp)
{
    Emulator emulator;
    emulator.attachFramedPort(1, ttyPath_, answering());
    if (!hangUpTty())
        GTEST_SKIP() << "hanging up a tty needs CAP_SYS_ADMIN";
    // The emulator opens the tty again within its retry step; until then a
    // request may be lost, so the host asks until it gets an answer.
    const Bytes expected = encodeFrame(kResponse);
    Bytes got;
    for (int attempt = 0; attempt < 20 && got != expected; ++attempt) {
        hostWrite(encodeFrame(kRequest));
        got = hostRead(expected.size(), 250ms);
    }
    EXPECT_EQ(got, expected);
}

TEST_F(AttachedTty, ModemPortAnswersCommandsOnTheTty)
{
    ModemPort port(ExistingTty{ttyPath_});
    EXPECT_EQ(port.path(), ttyPath_);
    hostWrite("AT\r");
    const std::string ok = "\r\nOK\r\n";
    const Bytes got = hostRead(ok.size() + 4, 500ms);
    EXPECT_EQ(std::string(got.begin(), got.end()), ok);
    EXPECT_EQ(port.lines(), std::vector<std::string>{"AT"});
}

TEST_F(AttachedTty, ModemPortHangUpDuringACallEndsItAndTheNextCommandIsAnswered)
{
    const std::string script = "/tmp/tessaro-attached-network-side-" + std::to_string(::getpid());
    {
        std::FILE *file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("#!/bin/sh\nexec sleep 30\n", file);
        std::fclose(file);
        ::chmod(script.c_str(), 0700);
    }
    NetworkSide side;
    side.pppdPath = script;
    side.ownNetworkNamespace = false;
    ModemPort port(ExistingTty{ttyPath_}, side);
    hostWrite("ATD*99#\r");
    const std::string connect = "\r\nCONNECT 115200\r\n";
    const Bytes got = hostRead(connect.size());
    EXPECT_EQ(std::string(got.begin(), got.end()), connect);
    ASSERT_TRUE(port.inDataMode());
    if (!hangUpTty()) {
        ::unlink(script.c_str());
        GTEST_SKIP() << "hanging up a tty needs CAP_SYS_ADMIN";
    }
    EXPECT_TRUE(port.waitForCommandMode(8s));
    ::unlink(script.c_str());
    // Commands are answered again once the port has opened the tty afresh.
    std::string answer;
    for (int attempt = 0; attempt < 20 && answer.find("OK") == std::string::npos; ++attempt) {
        hostWrite("AT\r");
        const Bytes reply = hostRead(6, 250ms);
        answer.assign(reply.begin(), reply.end());
    }
    EXPECT_NE(answer.find("OK"), std::string::npos) << answer;
}

TEST(AttachedTtyMissing, AttachingToAMissingDeviceFails)
{
    Emulator emulator;
    EXPECT_THROW(emulator.attachFramedPort(1, "/dev/nonexistent-tessaro-tty", answering()), std::runtime_error);
    EXPECT_THROW(ModemPort(ExistingTty{"/dev/nonexistent-tessaro-tty"}), std::runtime_error);
}

}  // namespace
