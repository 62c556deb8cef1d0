/*
 * Supports running pppd and reading what it prints. It checks entry names, numbers, credentials,
 * ports and access point names, and builds the chat script, the credential options and pppd's
 * argument list. CheckLinkSetup compares the routing table and resolver files with the new link.
 * LogInterpreter keeps state across calls: feed it each output line in order through OnLine, which
 * returns the dial states newly reached, then call OnExit with pppd's wait status to get a
 * DialupError.
 */
#include "DialupPppd.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace tessaro::pppd {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a prefix longer than the text just fails to match.
    return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Removes CR, LF and spaces from the end, but only spaces from the start.
std::string_view TrimLine(std::string_view text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The first word after `prefix` (an address or an interface name).
std::string WordAfter(std::string_view line, std::string_view prefix)
{
    // Callers check StartsWith first, because a line shorter than the prefix would make substr
    // throw. With no space after the word, the rest of the line is taken.
    std::string_view rest = line.substr(prefix.size());
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find(' ')));
}

// Order in which the states are reached; a state is reported only when it lies
// beyond the last one.
int Rank(DialState state)
{
    // States not listed rank -1, so AdvanceTo never reports them as reached.
    switch (state) {
    case DialState::OpenPort: return 0;
    case DialState::PortOpened: return 1;
    case DialState::ConnectDevice: return 2;
    case DialState::DeviceConnected: return 3;
    case DialState::AllDevicesConnected: return 4;
    case DialState::Authenticate: return 5;
    case DialState::Authenticated: return 6;
    case DialState::AuthProject: return 7;
    case DialState::Projected: return 8;
    case DialState::Connected: return 9;
    default: return -1;
    }
}

// pppd prefixes its lines when it writes them to a log file; output on a pipe
// has none. Chat's verbose lines may carry "chat[pid]: ".
std::string_view StripPrefix(std::string_view line)
{
    // Cuts a "name[pid]: " prefix only when "]: " appears within the first 40 characters and a
    // chat[ or pppd[ tag starts before it. Example: "host pppd[7]: Using interface ppp0" becomes
    // "Using interface ppp0".
    const auto colon = line.find("]: ");
    if (colon != std::string_view::npos && colon < 40 &&
        (StartsWith(line, "chat[") || line.find(" chat[") < colon || line.find(" pppd[") < colon ||
         StartsWith(line, "pppd[")))
        line.remove_prefix(colon + 3);
    return line;
}

}  // namespace

// Example: entry "Home" gives "TessaroNet-Home", and LinkPidFile turns that into
// <runDirectory>/ppp-TessaroNet-Home.pid.
std::string LinkName(std::string_view entryName) { return "TessaroNet-" + std::string(entryName); }

std::filesystem::path LinkPidFile(const std::filesystem::path& runDirectory, std::string_view linkName)
{
    return runDirectory / ("ppp-" + std::string(linkName) + ".pid");
}

bool IsValidEntryName(std::string_view name)
{
    // Allows 1 to 64 ASCII letters, digits, '-' and '_', so the name has no slash, dot or space.
    if (name.empty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool IsDialableNumber(std::string_view number)
{
    if (number.empty() || number.size() > 64)
        return false;
    // No character in this set is a quote, a backslash or a space, which ChatScript depends on.
    constexpr std::string_view allowed = "0123456789*#+,PpTtWw!@;";
    return std::all_of(number.begin(), number.end(),
                       [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

bool IsAcceptableCredential(std::string_view value)
{
    // Rejects control characters below 0x20 and DEL, so a value cannot add a line to the options
    // text; an empty value passes. Quotes and backslashes are escaped later by QuotedOption.
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::optional<std::string> ResolvePortDevice(std::string_view port, std::string_view deviceDirectory)
{
    // Any ".." is refused, and an absolute path is returned as given. A name with a slash, or with
    // a leading '-' that could read as an option, is refused. A bare name such as "ttyUSB0" is
    // taken from deviceDirectory if it exists there, else from /dev/ttyUSB0.
    if (port.empty() || Contains(port, ".."))
        return std::nullopt;
    if (port.front() == '/')
        return std::string(port);
    if (Contains(port, "/") || port.front() == '-')
        return std::nullopt;
    if (!deviceDirectory.empty()) {
        std::filesystem::path candidate = std::filesystem::path(deviceDirectory) / port;
        std::error_code ignored;
        if (std::filesystem::exists(candidate, ignored))
            return candidate.string();
    }
    return "/dev/" + std::string(port);
}

bool IsSafeAccessPointName(std::string_view apn)
{
    // Allows 1 to 100 characters: letters, digits and . - _ : / @. None of them is a quote, so the
    // name can sit inside the AT+CGDCONT quotes.
    if (apn.empty() || apn.size() > 100)
        return false;
    constexpr std::string_view allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_:/@";
    return std::all_of(apn.begin(), apn.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

// Each ABORT line ends the chat on that modem answer. The 10 s timeout covers the AT exchanges and
// the 60 s one the wait for CONNECT. Example: number "*99#", apn "internet", pdpType 0 gives OK
// 'AT+CGDCONT=1,"IP","internet"' and then OK 'ATD*99#'. An access point that fails the check
// leaves the CGDCONT line out.
std::string ChatScript(std::string_view phoneNumber, std::string_view apn, std::int32_t pdpType)
{
    // The number has been checked with IsDialableNumber and the access point
    // with IsSafeAccessPointName, so neither can end a quoted string, start an
    // escape or end the AT command's own quotes.
    std::string script;
    script += "ABORT 'NO CARRIER'\n";
    script += "ABORT 'BUSY'\n";
    script += "ABORT 'ERROR'\n";
    script += "ABORT 'NO DIALTONE'\n";
    script += "TIMEOUT 10\n";
    script += "'' 'AT'\n";
    if (IsSafeAccessPointName(apn))
        script += std::string("OK 'AT+CGDCONT=1,\"") + (pdpType == 1 ? "PPP" : "IP") + "\",\"" +
                  std::string(apn) + "\"'\n";
    script += "OK 'ATD" + std::string(phoneNumber) + "'\n";
    script += "TIMEOUT 60\n";
    script += "CONNECT ''\n";
    return script;
}

namespace {

std::string QuotedOption(std::string_view value)
{
    // Example: a"b becomes "a\"b", and a\b becomes "a\\b".
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace

std::string CredentialsOptions(std::string_view userName, std::string_view password)
{
    std::string text;
    // An empty user name or password leaves its line out, so giving neither yields an empty
    // string.
    if (!userName.empty())
        text += "user " + QuotedOption(userName) + "\n";
    if (!password.empty())
        text += "password " + QuotedOption(password) + "\n";
    return text;
}

std::vector<std::string> BuildArguments(const CommandInput& input)
{
    // The first element is pppd's own path, in argv order.
    std::vector<std::string> args = {input.pppdPath};
    // The peers file comes first: the privileged options it holds (noauth,
    // linkname) are then in place for a user who is not root.
    if (!input.peersName.empty())
        args.insert(args.end(), {"call", input.peersName});
    // The device comes after the peers file's options, at a fixed speed of 115200.
    args.insert(args.end(), {input.device, "115200"});
    if (!input.credentialsFile.empty())
        args.insert(args.end(), {"file", input.credentialsFile});
    args.insert(args.end(), {"connect", input.chatCommand});
    // The route and name-server options stay with the peers file when there
    // is one: an administrator who changes them there (nodefaultroute, say)
    // would otherwise see the call refused for an option given here.
    if (input.peersName.empty())
        args.insert(args.end(),
                    {"noauth", "linkname", input.linkName, "defaultroute", "replacedefaultroute", "usepeerdns"});
    // nodetach keeps pppd in the foreground so its output and exit status stay with this program.
    // maxfail 1 stops pppd after one failed attempt. An LCP echo is sent every 10 s, and the link
    // ends after 3 go unanswered. debug makes pppd print the negotiation lines that LogInterpreter
    // reads.
    args.insert(args.end(), {"nodetach", "noipdefault", "hide-password", "maxfail", "1", "lcp-echo-interval", "10",
                             "lcp-echo-failure", "3", "debug"});
    return args;
}

// ---------------------------------------------------------------- the link's set-up

namespace {

// Splits on spaces and tabs and drops empty words: "  a\tb " gives "a" and "b".
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

template <typename LineHandler>
void ForEachLine(std::string_view text, LineHandler&& handle)
{
    while (!text.empty()) {
        // A last line with no newline is still handled, and a trailing newline adds no empty line:
        // "a\n" handles only "a".
        const std::size_t end = std::min(text.find('\n'), text.size());
        handle(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

std::vector<std::string> NameServers(std::string_view resolvConf)
{
    std::vector<std::string> servers;
    ForEachLine(resolvConf, [&](std::string_view line) {
        const std::vector<std::string_view> words = Words(line);
        if (words.size() >= 2 && words[0] == "nameserver")
            servers.emplace_back(words[1]);
    });
    return servers;
}

}  // namespace

LinkSetup CheckLinkSetup(std::string_view interfaceName, const std::vector<std::string>& nameServers,
                         const SetupFiles& files)
{
    LinkSetup setup;

    // /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    // (hexadecimal); the default route in use is the one of lowest metric,
    // the first listed among equals.
    constexpr unsigned long kRouteUp = 0x1;
    std::optional<unsigned long> bestMetric;
    // Counts only default routes (destination and mask 00000000) whose up flag is set. A strictly
    // lower metric replaces the best so far, so the first of equal metrics wins. Example: ppp0
    // with metric 0 and eth0 with 100 make ppp0 the route in use. Unparsable numbers read as 0.
    ForEachLine(files.procNetRoute, [&](std::string_view line) {
        const std::vector<std::string_view> words = Words(line);
        if (words.size() < 8 || words[1] != "00000000" || words[7] != "00000000")
            return;
        const unsigned long flags = std::strtoul(std::string(words[3]).c_str(), nullptr, 16);
        const unsigned long metric = std::strtoul(std::string(words[6]).c_str(), nullptr, 10);
        if (!(flags & kRouteUp) || (bestMetric && metric >= *bestMetric))
            return;
        bestMetric = metric;
        setup.defaultRouteInterface = std::string(words[0]);
    });
    // The name is cleared when this link holds the route, so it names another interface only when
    // that one won. With no default route at all, defaultRouteTaken is false and the name stays
    // empty.
    setup.defaultRouteTaken = bestMetric && setup.defaultRouteInterface == interfaceName;
    if (setup.defaultRouteTaken)
        setup.defaultRouteInterface.clear();

    // Nothing is checked when the link brought no name servers. Otherwise the whole list goes to
    // unusedNameServers when none of its servers is among those in use.
    if (!nameServers.empty()) {
        std::vector<std::string> inUse = NameServers(files.resolvConf);
        // systemd-resolved's stub: the servers it forwards to are what count.
        if (std::find(inUse.begin(), inUse.end(), "127.0.0.53") != inUse.end())
            inUse = NameServers(files.resolvedServers);
        const bool used = std::any_of(nameServers.begin(), nameServers.end(), [&](const std::string& server) {
            return std::find(inUse.begin(), inUse.end(), server) != inUse.end();
        });
        if (!used)
            setup.unusedNameServers = nameServers;
    }
    return setup;
}

// ---------------------------------------------------------------- log reading

void LogInterpreter::AdvanceTo(DialState target, std::vector<DialState>& reached)
{
    // The device states follow one another; a line that proves a later one
    // (e.g. "Serial connection established." without chat output) implies the
    // earlier ones.
    static constexpr std::array deviceChain = {DialState::PortOpened, DialState::ConnectDevice,
                                               DialState::DeviceConnected, DialState::AllDevicesConnected};
    // A target at or below the current rank is ignored, so states are never reported twice or
    // backwards. Example: from PortOpened to AllDevicesConnected, ConnectDevice and
    // DeviceConnected are pushed first, then the target.
    const int targetRank = Rank(target);
    if (targetRank <= Rank(state_))
        return;
    for (DialState step : deviceChain) {
        if (Rank(step) > Rank(state_) && Rank(step) < targetRank) {
            reached.push_back(step);
            state_ = step;
        }
    }
    reached.push_back(target);
    state_ = target;
}

std::vector<DialState> LogInterpreter::OnLine(std::string_view rawLine)
{
    std::vector<DialState> reached;
    // Trimming first lets leading spaces not hide the chat[ or pppd[ tag; trimming again removes
    // spaces left after the prefix.
    const std::string_view line = TrimLine(StripPrefix(TrimLine(rawLine)));
    if (line.empty())
        return reached;

    // These flags are checked on every line, whatever branch follows, and only OnExit reads them.
    // "ermission denied" matches both "Permission" and "permission".
    if (Contains(line, "ermission denied") || Contains(line, "Operation not permitted") ||
        Contains(line, "privileged option") || Contains(line, "requires root privilege"))
        permissionDenied_ = true;
    if (Contains(line, "Device or resource busy") || Contains(line, "is locked by pid"))
        portBusy_ = true;
    // "Failed to open /dev/ttyUSB0: Permission denied", "Couldn't open the
    // /dev/ppp device: Permission denied", "Can't open options file
    // /etc/ppp/peers/x: Permission denied"
    if (Contains(line, ": Permission denied") || Contains(line, ": Operation not permitted")) {
        // The text before the last ": " names what failed to open. "Failed to open /dev/ttyUSB0:
        // Permission denied" gives "/dev/ttyUSB0". "Couldn't open the /dev/ppp device: ..." gives
        // "/dev/ppp", after dropping 18 characters at the front and " device" at the end.
        std::string_view opened = line.substr(0, line.rfind(": "));
        if (StartsWith(opened, "Failed to open "))
            deniedPath_ = std::string(opened.substr(15));
        else if (StartsWith(opened, "Can't open options file "))
            deniedPath_ = std::string(opened.substr(24));
        else if (StartsWith(opened, "Couldn't open the ") && opened.size() > 25 &&
                 opened.substr(opened.size() - 7) == " device")
            deniedPath_ = std::string(opened.substr(18, opened.size() - 25));
    }

    // chat, verbose: "abort on (NO CARRIER)", "send (AT^M)", "expect (OK)", ...
    if (StartsWith(line, "abort on (") || StartsWith(line, "timeout set to") || StartsWith(line, "send (") ||
        StartsWith(line, "expect (")) {
        AdvanceTo(DialState::ConnectDevice, reached);
    } else if (StartsWith(line, "Failed (") && line.back() == ')') {
        // Keeps the text inside the parentheses: "Failed (NO CARRIER)" gives "NO CARRIER".
        modemAnswer_ = std::string(line.substr(8, line.size() - 9));
    } else if (line == "CONNECT" || StartsWith(line, "CONNECT ") || line == "Serial connection established.") {
        AdvanceTo(DialState::AllDevicesConnected, reached);
    } else if (StartsWith(line, "Using interface ")) {
        interfaceName_ = WordAfter(line, "Using interface ");
    } else if (StartsWith(line, "sent [PAP AuthReq") || StartsWith(line, "rcvd [CHAP Challenge")) {
        AdvanceTo(DialState::Authenticate, reached);
    } else if (Contains(line, "authentication succeeded")) {
        AdvanceTo(DialState::Authenticated, reached);
    } else if (StartsWith(line, "sent [IPCP ConfReq")) {
        AdvanceTo(DialState::AuthProject, reached);
    } else if (StartsWith(line, "local  IP address") || StartsWith(line, "local IP address")) {
        // The address follows whichever spelling matched, with one or two spaces after "local".
        localAddress_ = WordAfter(line, StartsWith(line, "local  ") ? "local  IP address" : "local IP address");
    } else if (StartsWith(line, "primary   DNS address") || StartsWith(line, "secondary DNS address")) {
        // Both prefixes are 21 characters long.
        const std::string server = WordAfter(line, "primary   DNS address");
        // A server reported more than once is listed only once, in the order first seen.
        if (!server.empty() && std::find(nameServers_.begin(), nameServers_.end(), server) == nameServers_.end())
            nameServers_.push_back(server);
    } else if (StartsWith(line, "Script ") && Contains(line, "/ip-up ")) {
        // "Script /etc/ppp/ip-up started (pid 7)", "... finished (pid 7), status = 0x0"
        if (Contains(line, " started "))
            ipUpStarted_ = true;
        else if (Contains(line, " finished "))
            ipUpFinished_ = true;
    } else if (StartsWith(line, "remote IP address")) {
        // A remote address means IP negotiation is done, so the same OnLine result reports
        // Projected and then Connected.
        remoteAddress_ = WordAfter(line, "remote IP address");
        AdvanceTo(DialState::Projected, reached);
        AdvanceTo(DialState::Connected, reached);
    }
    return reached;
}

DialupError LogInterpreter::OnExit(int waitStatus) const
{
    // A process ended by a signal has no exit code and gives UnknownExit.
    if (!WIFEXITED(waitStatus))
        return DialupError::UnknownExit;
    // The exit code is refined by what the log showed: permission messages turn codes 1, 2 and 7
    // into NotPermitted, and a busy or locked port turns 7 into PortInUse. Codes not listed, such
    // as 9 or 14, give UnknownExit.
    switch (WEXITSTATUS(waitStatus)) {
    case 0:
    case 5:
        return DialupError::LinkTerminated;
    case 1:
        return permissionDenied_ ? DialupError::NotPermitted : DialupError::FatalError;
    case 2:
        return permissionDenied_ ? DialupError::NotPermitted : DialupError::OptionsRejected;
    case 3:
        return DialupError::NotPermitted;
    case 4:
        return DialupError::NoKernelSupport;
    case 6:
        return DialupError::PortInUse;
    case 7:
        // A busy port is checked before the permission flag, so a locked port reads as PortInUse
        // even when a permission line also appeared.
        if (portBusy_)
            return DialupError::PortInUse;
        return permissionDenied_ ? DialupError::NotPermitted : DialupError::PortOpenFailed;
    case 8:
    case 18:
        return DialupError::ChatFailed;
    case 10:
        return DialupError::NegotiationFailed;
    case 11:
        return DialupError::PeerAuthenticationFailed;
    case 12:
        return DialupError::IdleTimeout;
    case 13:
        return DialupError::ConnectTimeLimit;
    case 15:
        return DialupError::PeerNotResponding;
    case 16:
        return DialupError::ModemHungUp;
    case 17:
        return DialupError::LoopbackDetected;
    case 19:
        return DialupError::AuthenticationFailed;
    default:
        return DialupError::UnknownExit;
    }
}

}  // namespace tessaro::pppd
