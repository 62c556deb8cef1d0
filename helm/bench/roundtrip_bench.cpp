// Round trip of one framed request through the library against the emulator,
// compared with a raw write/read echo over a pty pair measured in the same run.
//
//   helm_roundtrip_bench [iterations]
#include "Emulator.h"
#include "helm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A peer thread echoes every byte on the master; the caller writes a request
// of the same size as the framed one and waits for as many bytes back.
std::vector<double> rawEcho(int iterations, std::size_t size)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);

    std::thread peer([&] {
        std::vector<unsigned char> buf(4096);
        for (;;) {
            ssize_t n = ::read(master, buf.data(), buf.size());
            if (n <= 0)
                return;
            if (buf[0] == 0xFF)
                return;
            if (::write(master, buf.data(), static_cast<std::size_t>(n)) < 0)
                return;
        }
    });

    std::vector<unsigned char> out(size, 0x41), in(size);
    std::vector<double> samples;
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        if (::write(slave, out.data(), out.size()) < 0)
            break;
        std::size_t got = 0;
        while (got < size) {
            pollfd pfd{slave, POLLIN, 0};
            ::poll(&pfd, 1, 1000);
            ssize_t n = ::read(slave, in.data() + got, size - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const unsigned char stop = 0xFF;
    if (::write(slave, &stop, 1) < 0) {
    }
    peer.join();
    ::close(slave);
    ::close(master);
    return samples;
}

}  // namespace

int main(int argc, char **argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    modemsim::Emulator emulator;
    ::setenv("HELM_DEVICE_DIR", emulator.deviceDir().c_str(), 1);
    emulator.addFramedPort(0, [](const modemsim::Bytes &r) {
        modemsim::Bytes echo(r.begin(), r.begin() + 3);
        echo.insert(echo.end(), {0, 0});
        return std::vector<modemsim::Answer>{modemsim::Answer::frame(echo)};
    });
    int handle = -1;
    if (HELM_Open(&handle, "ttyUSB0", 115200) != HELM_OK) {
        std::fprintf(stderr, "cannot open the emulated port\n");
        return 1;
    }
    const unsigned char request[] = {0xCF, 0x01, 0x00};
    unsigned char response[132];
    std::vector<double> library;
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        if (HELM_NmeaCommand(handle, request, 3, response, sizeof response, 2000) != HELM_OK) {
            std::fprintf(stderr, "request %d failed\n", i);
            return 1;
        }
        library.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    HELM_Close(handle);

    // The framed request is 6 bytes on the wire and its answer 8: echo 7.
    const std::vector<double> raw = rawEcho(iterations, 7);
    const double lib = median(library), echo = median(raw);
    std::printf("iterations: %d\n", iterations);
    std::printf("library round trip (HELM_NmeaCommand vs emulator), median: %.1f us\n", lib);
    std::printf("raw pty write/read echo, median:                        %.1f us\n", echo);
    std::printf("ratio library/raw: %.2f\n", lib / echo);
    return 0;
}
