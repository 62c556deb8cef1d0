#pragma once

// The pieces of the pppd back end of the dial-up service that need no process:
// the command line, the chat script, the credentials file, and the reading of
// pppd's log output and exit status into progress states and errors.

#include "DialupService.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::pppd {

// "TessaroNet-<entry>": pppd's link name, which also names its pid file, so
// that a connection left by an earlier run can be found.
std::string LinkName(std::string_view entryName);
// <runDirectory>/ppp-<link name>.pid
std::filesystem::path LinkPidFile(const std::filesystem::path& runDirectory, std::string_view linkName);

// Entry names become part of file names: letters, digits, '-' and '_' only.
bool IsValidEntryName(std::string_view name);
// What a modem dials: digits, * # + , and the dial modifiers P T W !  @ ; (no
// quotes, blanks or backslashes, which the chat script would interpret).
bool IsDialableNumber(std::string_view number);
// No control characters (they cannot be written to a pppd options file).
bool IsAcceptableCredential(std::string_view value);

// The port's device path: an absolute path as it is; a bare name such as
// "ttyUSB3" is looked for in `deviceDirectory` (HELM_DEVICE_DIR) first when
// that is set, then in /dev. nullopt for a name with a '/' or "..".
std::optional<std::string> ResolvePortDevice(std::string_view port, std::string_view deviceDirectory);

// Access point names as the network knows them (letters, digits, '.', '-',
// and the few other characters some providers use), at most 100 characters;
// nothing the chat script or the AT command line would interpret.
bool IsSafeAccessPointName(std::string_view apn);

// The chat script (a file that chat reads with -f): abort on the modem's
// failure answers, wake the modem with AT, set context 1 to the access point
// when one is given and passes IsSafeAccessPointName, dial, wait for CONNECT.
std::string ChatScript(std::string_view phoneNumber, std::string_view apn = {}, std::int32_t pdpType = 0);

// "user" and "password" lines in pppd's options-file syntax, quoted.
std::string CredentialsOptions(std::string_view userName, std::string_view password);

struct CommandInput {
    std::string pppdPath;
    std::string device;           // resolved port device
    std::string chatCommand;      // e.g. "/usr/sbin/chat -v -s -f /run/user/1000/x/chat"
    std::string linkName;
    std::string credentialsFile;  // empty: no credentials
    // Non-empty: "call <peersName>"; the peers file holds the privileged
    // options (noauth, linkname) and the route and name-server options.
    // Empty (root only): they are given on the command line.
    std::string peersName;
};

// pppd's argument vector (argv[0] is the pppd path).
std::vector<std::string> BuildArguments(const CommandInput& input);

// The system's state once the link is up, as read from its files.
struct SetupFiles {
    std::string procNetRoute;     // /proc/net/route
    std::string resolvConf;       // /etc/resolv.conf (through its link)
    std::string resolvedServers;  // systemd-resolved's list of the servers it uses
};

// Whether the default route (the one with the lowest metric) goes through
// `interfaceName`, and whether the resolver uses one of `nameServers` (when
// /etc/resolv.conf points at systemd-resolved's stub, the servers resolved
// uses count).
LinkSetup CheckLinkSetup(std::string_view interfaceName, const std::vector<std::string>& nameServers,
                         const SetupFiles& files);

// Reads pppd's output (with "debug", and chat's verbose output on the same
// stream) line by line and reports each progress state reached, in order, once.
class LogInterpreter {
public:
    // States newly reached with this line, in order.
    std::vector<DialState> OnLine(std::string_view line);

    // The error for pppd's exit status (`waitStatus` as waitpid gives it).
    DialupError OnExit(int waitStatus) const;

    DialState state() const { return state_; }
    bool connected() const { return state_ == DialState::Connected; }
    const std::string& modemAnswer() const { return modemAnswer_; }
    const std::string& interfaceName() const { return interfaceName_; }
    const std::string& localAddress() const { return localAddress_; }
    const std::string& remoteAddress() const { return remoteAddress_; }
    // The name servers the network gave (with usepeerdns).
    const std::vector<std::string>& nameServers() const { return nameServers_; }
    // pppd's ip-up script: started, and finished.
    bool ipUpStarted() const { return ipUpStarted_; }
    bool ipUpFinished() const { return ipUpFinished_; }
    // What this user was not permitted to open, when pppd said so.
    const std::string& deniedPath() const { return deniedPath_; }

private:
    void AdvanceTo(DialState target, std::vector<DialState>& reached);

    DialState state_ = DialState::OpenPort;
    bool permissionDenied_ = false;
    bool portBusy_ = false;
    std::string modemAnswer_;
    std::string interfaceName_;
    std::string localAddress_;
    std::string remoteAddress_;
    std::vector<std::string> nameServers_;
    bool ipUpStarted_ = false;
    bool ipUpFinished_ = false;
    std::string deniedPath_;
};

}  // namespace tessaro::pppd
