#pragma once

// The emulator's dial-up modem port: answers the AT commands a dialer's chat
// script sends (AT, ATZ, AT+CGDCONT, ATD*99#, ATD#777) and, after CONNECT,
// joins the line to a network-side pppd, so that a real PPP link runs across
// it. The network side runs in a network namespace of its own, so traffic
// really crosses the link (needs root and kernel PPP support; the VM test has
// both).

#include "Emulator.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace modemsim {

enum class DialOutcome { Connect, NoCarrier, Busy };

// The answer to one command line in command mode; `connect` is set when the
// line was a dial that connects.
struct ModemReply {
    std::string text;
    bool connect = false;
};
ModemReply answerModemCommand(const std::string &line, DialOutcome outcome);

// A handler for Emulator::addTextPort that answers like a modem port but
// carries no PPP after CONNECT (for tests of the chat alone).
LineHandler modemLineHandler(std::shared_ptr<std::atomic<DialOutcome>> outcome);

// The network side of the line.
struct NetworkSide {
    enum class Auth { None, Pap, Chap };

    std::string pppdPath = "/usr/sbin/pppd";
    std::string localAddress = "10.64.64.1";
    std::string remoteAddress = "10.64.64.2";
    Auth auth = Auth::None;
    std::string user;      // the secret the network accepts (given to pppd in a 0600 file)
    std::string password;
    bool ownNetworkNamespace = true;
    std::string logFile;   // pppd's log file; empty: no log
    // A program run beside the network side's pppd, in its network
    // namespace, for as long as that pppd runs: a name server of the
    // network, for instance (argv; empty: none).
    std::vector<std::string> companion;
};

// An existing tty the modem port runs on instead of a pseudo-terminal: the
// device side of a USB serial gadget (/dev/ttyGS<n>).
struct ExistingTty {
    std::string path;
};

class ModemPort {
public:
    // Creates the port as deviceDir/ttyUSB<number> (a link to a pty).
    ModemPort(const std::string &deviceDir, int number, NetworkSide network = {});
    // Runs the port on an existing tty, set raw. A gadget's tty shows the
    // dialer neither opening nor closing the port: a call ends when the
    // network side ends (the dialer's pppd terminates the link) or when the
    // tty hangs up (the gadget left its host), after which it is opened again.
    explicit ModemPort(ExistingTty tty, NetworkSide network = {});
    ~ModemPort();
    ModemPort(const ModemPort &) = delete;
    ModemPort &operator=(const ModemPort &) = delete;

    std::string path() const;

    void setDialOutcome(DialOutcome outcome);
    void setNetworkSide(NetworkSide network);  // used by the next CONNECT

    // Command lines received, in order.
    std::vector<std::string> lines() const;
    // A network-side pppd is running (the line is in data mode).
    bool inDataMode() const;
    // Waits until the line is back in command mode (the dialer hung up or the
    // network side ended).
    bool waitForCommandMode(std::chrono::milliseconds timeout) const;
    // How the last network-side pppd ended (waitpid status); -1 while none has.
    int lastNetworkExitStatus() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace modemsim
