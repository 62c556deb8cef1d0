// tessaro-modemsim: a ready emulated modem for trying the program by hand.
//
//   tessaro-modemsim [--pin] [--dir DIRECTORY]
//   tessaro-modemsim --gadget
//
// Prints the environment that points the program at it (HELM_DEVICE_DIR and
// TESSARO_DEVICE_TABLE, as shell assignments) and stays up until interrupted.
// On SIGUSR1 it prints the requests its diagnostic ports have received so far,
// one line a port, then a line "# end of requests":
//
//   requests ttyUSB5 cdma 1234 207/1=617 207/11=617
//
// (port, radio, all good frames, then each command/sub-command's count), which
// is how scripts/idle-benchmark counts the program's requests on the wire.
// With --gadget it runs on the device-side ports of USB serial gadgets
// (ttyGS0..4, see GadgetModem.h) instead, and the program finds the modem on
// the host side as it finds a plugged-in one: there is nothing to print.
#include "DemoModem.h"
#include "GadgetModem.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <pthread.h>

namespace {

void printRequestTally(modemsim::Emulator &emulator, int port, const char *radio)
{
    const modemsim::Emulator::RequestTally tally = emulator.requestTally(port);
    std::printf("requests %s %s %zu", emulator.portName(port).c_str(), radio, tally.total);
    for (const auto &[key, count] : tally.byCommand)
        std::printf(" %u/%u=%zu", key >> 16, key & 0xFFFF, count);
    std::printf("\n");
}

}  // namespace

namespace {

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s [--pin] [--dir DIRECTORY]\n       %s --gadget\n", program, program);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    modemsim::DemoOptions options;
    bool gadget = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gadget") == 0 && argc == 2)
            gadget = true;
        else if (std::strcmp(argv[i], "--pin") == 0)
            options.simAsksForPin = true;
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            options.deviceDir = argv[++i];
        else
            return usage(argv[0]);
    }

    // Block the stop signals before the emulator's threads start, so only the
    // main thread takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigset_t waited = stops;
    sigaddset(&waited, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    int signal = 0;
    if (gadget) {
        try {
            modemsim::GadgetModem modem;
            std::printf("# emulated modem ready on the USB serial gadget ports; stop with Ctrl+C\n");
            std::fflush(stdout);
            sigwait(&stops, &signal);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }

    modemsim::DemoModem modem(options);
    for (const auto &[name, value] : modem.environment())
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    std::printf("# emulated modem ready%s; stop with Ctrl+C\n",
                options.simAsksForPin ? " (SIM asks for PIN 1234)" : "");
    std::fflush(stdout);

    while (sigwait(&waited, &signal) == 0 && signal == SIGUSR1) {
        printRequestTally(modem.emulator(), modemsim::DemoModem::kCdmaDiagPort, "cdma");
        printRequestTally(modem.emulator(), modemsim::DemoModem::kWcdmaDiagPort, "wcdma");
        std::printf("# end of requests\n");
        std::fflush(stdout);
    }
    return 0;
}
