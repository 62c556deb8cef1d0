// A modem reset played by two threads, as the controller tests do: one loses
// the port (a controller's worker, inside a request handler) while the other
// restores it as soon as the program side sees the hang-up. The port must come
// back whole every time: its link in the device directory, its pty, and
// answers on it.

#include "Emulator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace modemsim;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 5;

// The program's side of the port: opened through the link, raw.
class ProgramSide {
public:
    explicit ProgramSide(const std::string &path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd_ < 0)
            return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~ProgramSide()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProgramSide(const ProgramSide &) = delete;
    ProgramSide &operator=(const ProgramSide &) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool waitForHangUp(std::chrono::milliseconds timeout)
    {
        pollfd pfd{fd_, POLLIN, 0};
        return ::poll(&pfd, 1, static_cast<int>(timeout.count())) > 0 && (pfd.revents & (POLLHUP | POLLERR));
    }

    // Sends one request and returns whether its answer came back.
    bool answered(const Bytes &payload, std::chrono::milliseconds timeout)
    {
        const Bytes wire = encodeFrame(payload);
        if (::write(fd_, wire.data(), wire.size()) != static_cast<ssize_t>(wire.size()))
            return false;
        const Bytes expected = encodeFrame(payload);
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{fd_, POLLIN, 0};
            ::poll(&pfd, 1, 20);
            std::uint8_t buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
        }
        return got == expected;
    }

private:
    int fd_;
};

TEST(PortReset, APortRestoredAtItsHangUpWhileTheLossIsStillUnderWayComesBackWhole)
{
    Emulator emulator;
    emulator.addFramedPort(kPort, [](const Bytes &request) { return std::vector<Answer>{Answer::frame(request)}; });
    // Each round gives the restore a fresh chance to fall inside the loss; a
    // loss and a restore that interleave leave the port without its link.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ProgramSide before(emulator.portPath(kPort));
        ASSERT_TRUE(before.isOpen());
        std::thread reset([&] { emulator.losePort(kPort); });
        const bool hungUp = before.waitForHangUp(5s);
        emulator.restorePort(kPort);
        reset.join();
        ASSERT_TRUE(hungUp);

        ASSERT_TRUE(emulator.portPresent(kPort));
        ASSERT_TRUE(std::filesystem::exists(emulator.portPath(kPort))) << "the link is gone";
        ProgramSide after(emulator.portPath(kPort));
        ASSERT_TRUE(after.isOpen());
        ASSERT_TRUE(after.answered({0x4B, 0x01, static_cast<std::uint8_t>(round)}, 2s));
    }
}

}  // namespace
