// tessaro-modemsim: a ready emulated modem for trying the program by hand.
//
//   tessaro-modemsim [--pin] [--dir DIRECTORY]
//
// Prints the environment that points the program at it (HELM_DEVICE_DIR and
// TESSARO_DEVICE_TABLE, as shell assignments) and stays up until interrupted.
#include "DemoModem.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <pthread.h>

namespace {

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s [--pin] [--dir DIRECTORY]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    modemsim::DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pin") == 0)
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
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    modemsim::DemoModem modem(options);
    for (const auto &[name, value] : modem.environment())
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    std::printf("# emulated modem ready%s; stop with Ctrl+C\n",
                options.simAsksForPin ? " (SIM asks for PIN 1234)" : "");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stops, &signal);
    return 0;
}
