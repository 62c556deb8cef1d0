#pragma once

// The dial-up service the data call uses: named entries of the dial-up
// phonebook file (RASBOOK), an asynchronous dial that reports its progress
// states in order, hang-up, connection status and statistics, the program's
// active connections, and error texts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tessaro {

// Progress states, numbered as the data call's status texts are.
enum class DialState : std::uint32_t {
    OpenPort = 0,
    PortOpened = 1,
    ConnectDevice = 2,
    DeviceConnected = 3,
    AllDevicesConnected = 4,
    Authenticate = 5,
    AuthNotify = 6,
    AuthRetry = 7,
    AuthCallback = 8,
    AuthChangePassword = 9,
    AuthProject = 10,
    AuthLinkSpeed = 11,
    AuthAck = 12,
    ReAuthenticate = 13,
    Authenticated = 14,
    PrepareForCallback = 15,
    WaitForModemReset = 16,
    WaitForCallback = 17,
    Projected = 18,
    Connected = 0x2000,
    Disconnected = 0x2001,
};

enum class DialupError : int {
    None = 0,
    InvalidHandle = 6,           // no such connection (any more)
    EntryNotFound = 600,         // the phonebook has no such entry
    PhonebookUnreadable,         // the phonebook file cannot be read
    NoPort,                      // the entry names no port
    InvalidPhoneNumber,          // characters a modem does not dial
    InvalidCredentials,          // user name or password with control characters
    CannotStart,                 // pppd could not be started (not installed?)
    NoKernelSupport,             // exit 4
    NotPermitted,                // exit 3, or permission denied on /dev/ppp or the port
    OptionsRejected,             // exit 2
    PortInUse,                   // exit 6, or the port is held exclusively
    PortOpenFailed,              // exit 7
    ChatFailed,                  // exit 8: the modem did not answer CONNECT
    NegotiationFailed,           // exit 10
    PeerAuthenticationFailed,    // exit 11
    IdleTimeout,                 // exit 12
    ConnectTimeLimit,            // exit 13
    PeerNotResponding,           // exit 15
    ModemHungUp,                 // exit 16
    LoopbackDetected,            // exit 17
    AuthenticationFailed,        // exit 19: the network refused our credentials
    LinkTerminated,              // exit 5: stopped by a signal
    FatalError,                  // exit 1
    UnknownExit,                 // any other exit status, or killed
    PeersFileMissing,            // a user other than root, and no peers file for the entry
};

// The text shown for an error. `modemAnswer` (for ChatFailed: what the modem
// answered instead of CONNECT, e.g. "NO CARRIER") is named in the text when
// given.
std::string DialupErrorText(DialupError error, std::string_view modemAnswer = {});

// One entry of the phonebook file: a section "CDMA" or "WCDMA" with the keys
// PhoneNumber, Device/PreferredDevice and Port/PreferredPort.
struct DialupEntry {
    std::string name;
    std::string phoneNumber;
    std::string device;
    std::string port;
};

// Reads one entry. "Port" is used, "PreferredPort" when "Port" is empty (the
// same for the device). EntryNotFound when the section is missing,
// PhonebookUnreadable when the file exists but cannot be read.
std::optional<DialupEntry> ReadDialupEntry(const std::filesystem::path& phonebook, std::string_view entryName,
                                           DialupError& error);

// Writes the entry's keys into the phonebook, leaving every other line as it
// was. The file is written atomically, mode 0600.
bool WriteDialupEntry(const std::filesystem::path& phonebook, const DialupEntry& entry, std::error_code& error);

// What a dial needs: the entry (read from the phonebook) and the stored
// credentials. User name and password are never logged and never appear on a
// command line.
struct DialParameters {
    DialupEntry entry;
    std::string userName;
    std::string password;
    // GSM/UMTS: the access point the modem's context 1 is set to before the
    // dial (empty: the context the modem holds); PDP type 0 IP, 1 PPP.
    std::string apn;
    std::int32_t pdpType = 0;
};

// 0 is "no connection".
using DialupHandle = std::uint32_t;

// What the system made of a link that came up: whether its default route now
// goes over the link, and whether the resolver uses the network's name
// servers.
struct LinkSetup {
    bool defaultRouteTaken = true;
    // When not taken: the interface the default route goes through instead
    // (empty: the system has no default route at all).
    std::string defaultRouteInterface;
    // The name servers the network gave, when the resolver uses none of them.
    std::vector<std::string> unusedNameServers;

    bool Complete() const { return defaultRouteTaken && unusedNameServers.empty(); }
};

// One progress notification. The first is OpenPort, as the dial starts;
// `error` is None while the dial goes on; a failure arrives once, with the state reached so far and the error (and for
// ChatFailed the modem's answer in `modemAnswer`). A link that ends after
// Connected is reported as Disconnected with the reason.
//
// Once the link is up and the system's scripts have run, one more report
// follows with state Connected and `setupReport` set: `setup` says whether the
// route and the name servers took (`subject` then names the peers file the
// route options came from, if any).
struct DialProgress {
    DialupHandle handle = 0;
    DialState state = DialState::OpenPort;
    DialupError error = DialupError::None;
    std::string modemAnswer;
    // The file an error concerns, when known: the device or program this user
    // may not use (NotPermitted), the peers file (OptionsRejected).
    std::string subject;
    bool setupReport = false;
    LinkSetup setup;
};

// Called on the service's own thread, in order, for one connection at a time.
// It may call the service (Status, HangUp) but must not destroy it.
using DialProgressCallback = std::function<void(const DialProgress&)>;

struct ConnectionStatus {
    DialupError error = DialupError::None;  // InvalidHandle once the link is gone
    DialState state = DialState::OpenPort;
    std::string interfaceName;              // "ppp0" once known
    std::string localAddress;
    std::string remoteAddress;
};

// Counters of the link: time since it came up, and the interface's byte
// counters as the system keeps them: 64-bit, or on a 32-bit system 32-bit
// ones that wrap (CounterAdvance tells the two apart).
struct ConnectionStatistics {
    std::uint32_t durationMs = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
};

// The bytes between two readings of one byte counter. A reading below the one
// before is a wrap when both fit in 32 bits, and otherwise a counter that
// started again (nullopt).
std::optional<std::uint64_t> CounterAdvance(std::uint64_t previous, std::uint64_t current);

struct ActiveConnection {
    DialupHandle handle = 0;
    std::string entryName;
};

class DialupService {
public:
    // Hangs up the links this service started and waits for them to end (a
    // program that ends without destroying it leaves its links up, to be found
    // by ActiveConnections of a later run).
    virtual ~DialupService() = default;

    // Starts a dial. On success the handle of the new connection is returned
    // and progress arrives through `callback`; on failure 0 is returned and
    // `error` says why (no callback follows).
    virtual DialupHandle Dial(const DialParameters& parameters, DialProgressCallback callback,
                              DialupError& error) = 0;
    // After a Dial that returned 0, from the thread that called it: the file
    // the failure concerns (as DialProgress::subject), or empty.
    virtual std::string DialFailureSubject() const { return {}; }

    // Asks the link to end. No progress is reported for it afterwards; the
    // status turns to InvalidHandle once the link is gone.
    virtual DialupError HangUp(DialupHandle handle) = 0;

    virtual ConnectionStatus Status(DialupHandle handle) = 0;

    // nullopt when the handle is invalid or the interface is not up yet.
    virtual std::optional<ConnectionStatistics> Statistics(DialupHandle handle) = 0;

    // The program's connections that are up or being set up, including those
    // an earlier run of the program left behind.
    virtual std::vector<ActiveConnection> ActiveConnections() = 0;
};

// Where the pppd back end finds its tools and files. Defaults: pppd from
// $TESSARO_PPPD or /usr/sbin/pppd, chat from $TESSARO_CHAT or /usr/sbin/chat,
// pid files in /var/run (or $TESSARO_PPP_RUN_DIR), private files under
// $XDG_RUNTIME_DIR or /tmp. With $TESSARO_PPP_TRANSCRIPT_DIR set, pppd's
// output of each dial is kept there (pppd hides passwords in its output) for
// troubleshooting.
struct PppdServiceOptions {
    std::string pppdPath;
    std::string chatPath;
    std::filesystem::path runDirectory;
    std::filesystem::path privateDirectoryBase;
    std::filesystem::path sysClassNet = "/sys/class/net";
    std::filesystem::path peersDirectory = "/etc/ppp/peers";
    // Root may dial without a peers file (the options then go on pppd's
    // command line); any other user needs /etc/ppp/peers/TessaroNet-<entry>.
    bool runAsRoot = false;
    // What the link's set-up is checked against once it is up.
    std::filesystem::path procNetRoute = "/proc/net/route";
    std::filesystem::path resolvConf = "/etc/resolv.conf";
    std::filesystem::path resolvedServers = "/run/systemd/resolve/resolv.conf";
    // How long after the link came up the set-up is checked when pppd runs
    // no ip-up script; with one, when it has finished (at the latest after
    // setupScriptLimit).
    std::chrono::milliseconds setupCheckDelay = std::chrono::seconds(2);
    std::chrono::milliseconds setupScriptLimit = std::chrono::seconds(30);
    std::filesystem::path transcriptDirectory;
    // pppd gets this long to end a link cleanly after a hang-up request.
    std::chrono::milliseconds hangUpGrace = std::chrono::seconds(10);

    static PppdServiceOptions FromEnvironment();
};

std::unique_ptr<DialupService> CreatePppdDialupService(PppdServiceOptions options = PppdServiceOptions::FromEnvironment());

}  // namespace tessaro

namespace tessaro {

// The demo's dial-up service: the same interface, but no pppd and no kernel
// PPP. It opens the entry's modem port, resets the modem and dials with AT
// commands as a chat script would (so the emulated modem can refuse with
// NO CARRIER or BUSY), then walks through the progress states to Connected
// and makes up a plausible, varying traffic until the link is hung up or the
// modem's port goes away. Used in demo mode only.
struct DemoDialupOptions {
    // Pause between two progress states, so that each can be seen.
    std::chrono::milliseconds stepDelay = std::chrono::milliseconds(250);
    // How long the modem has to answer a command.
    std::chrono::milliseconds answerTimeout = std::chrono::seconds(10);
    // Seed of the made-up traffic.
    std::uint32_t trafficSeed = 0x5EED;
};

std::unique_ptr<DialupService> CreateDemoDialupService(DemoDialupOptions options = {});

}  // namespace tessaro
