// The pppd back end's pure parts: phonebook entries, command line, chat
// script, credentials file, and progress and errors read from recorded pppd
// transcripts (dialup-fixtures/*.log, recorded in the PPP test VM; the last
// line of each is the exit status).

#include "DialupPppd.h"
#include "DialupService.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace tessaro;

namespace {

// Reads a recorded transcript line by line from DIALUP_FIXTURE_DIR. A file that cannot be opened
// gives an empty vector, which the parameterised test's size check rejects.
std::vector<std::string> FixtureLines(const std::string& name)
{
    std::ifstream in(std::string(DIALUP_FIXTURE_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The last line must read "exit status N". The length of the prefix is skipped and the rest is
// converted to the status.
int ExitStatusOf(const std::vector<std::string>& lines)
{
    return std::stoi(lines.back().substr(std::string("exit status ").size()));
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

}  // namespace

// ------------------------------------------------------------ phonebook

TEST(DialupPhonebook, ReadsEntryKeysWithPreferredFallback)
{
    TempDir dir;
    WriteText(dir.path() / "RASBOOK",
              "[CDMA]\nPhoneNumber=#777\nDevice=Modem (CDMA)\nPort=ttyUSB2\n"
              "[wcdma]\nphonenumber = *99#\nPreferredDevice=Modem (WCDMA)\nPreferredPort=ttyUSB3\nPort=\n");
    // The error starts at a value other than None, so the test shows that a successful read sets
    // it.
    DialupError error = DialupError::UnknownExit;
    auto cdma = ReadDialupEntry(dir.path() / "RASBOOK", "CDMA", error);
    ASSERT_TRUE(cdma);
    EXPECT_EQ(error, DialupError::None);
    EXPECT_EQ(cdma->phoneNumber, "#777");
    EXPECT_EQ(cdma->device, "Modem (CDMA)");
    EXPECT_EQ(cdma->port, "ttyUSB2");
    // The entry is looked up as "WCDMA" though it is written "[wcdma]", and its keys are matched
    // in any case. PreferredDevice and PreferredPort supply the values, and the empty Port is
    // passed over.
    auto wcdma = ReadDialupEntry(dir.path() / "RASBOOK", "WCDMA", error);
    ASSERT_TRUE(wcdma);
    EXPECT_EQ(wcdma->phoneNumber, "*99#");
    EXPECT_EQ(wcdma->device, "Modem (WCDMA)");
    EXPECT_EQ(wcdma->port, "ttyUSB3");
}

TEST(DialupPhonebook, MissingEntryAndUnreadableFile)
{
    TempDir dir;
    WriteText(dir.path() / "RASBOOK", "[CDMA]\nPhoneNumber=#777\n");
    DialupError error = DialupError::None;
    // A missing section and a missing file both give EntryNotFound. A path that exists but cannot
    // be read, here a directory, gives PhonebookUnreadable instead.
    EXPECT_FALSE(ReadDialupEntry(dir.path() / "RASBOOK", "WCDMA", error));
    EXPECT_EQ(error, DialupError::EntryNotFound);
    EXPECT_FALSE(ReadDialupEntry(dir.path() / "missing", "WCDMA", error));
    EXPECT_EQ(error, DialupError::EntryNotFound);
    std::filesystem::create_directory(dir.path() / "directory");
    EXPECT_FALSE(ReadDialupEntry(dir.path() / "directory", "WCDMA", error));
    EXPECT_EQ(error, DialupError::PhonebookUnreadable);
}

TEST(DialupPhonebook, WriteKeepsOtherContentAndIsPrivate)
{
    TempDir dir;
    const auto path = dir.path() / "RASBOOK";
    WriteText(path, "; kept\n[CDMA]\nPhoneNumber=#777\nDialMode=1\n[WCDMA]\nPhoneNumber=old\n");
    std::error_code error;
    // The old number is replaced in place. Device and PreferredDevice are written with the same
    // value, as are Port and PreferredPort, each pair after the number. The comment and the other
    // section stay as they were, and the file gets mode 0600.
    ASSERT_TRUE(WriteDialupEntry(path, {"WCDMA", "*99#", "Modem", "ttyUSB3"}, error));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "; kept\n[CDMA]\nPhoneNumber=#777\nDialMode=1\n[WCDMA]\nPhoneNumber=*99#\nDevice=Modem\n"
              "PreferredDevice=Modem\nPort=ttyUSB3\nPreferredPort=ttyUSB3\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ------------------------------------------------------------ command line

TEST(DialupPppdCommand, CarriesTheLinkOptionsAndNoSecret)
{
    // Without a peers name, the command line carries every option itself. The credentials are
    // passed only as the path of the file given after "file".
    pppd::CommandInput input;
    input.pppdPath = "/usr/sbin/pppd";
    input.device = "/dev/ttyUSB3";
    input.chatCommand = "/usr/sbin/chat -v -s -f /run/user/1000/tessaronet-dial-abc/chat";
    input.linkName = pppd::LinkName("WCDMA");
    input.credentialsFile = "/run/user/1000/tessaronet-dial-abc/credentials";
    const auto args = pppd::BuildArguments(input);

    // The vectors are compared whole, so both the order and the count of arguments matter. The
    // speed follows the device, and each numeric option is a separate argument after its name.
    const std::vector<std::string> expected = {
        "/usr/sbin/pppd", "/dev/ttyUSB3", "115200", "file", "/run/user/1000/tessaronet-dial-abc/credentials",
        "connect", "/usr/sbin/chat -v -s -f /run/user/1000/tessaronet-dial-abc/chat", "noauth", "linkname",
        "TessaroNet-WCDMA", "defaultroute", "replacedefaultroute", "usepeerdns", "nodetach", "noipdefault",
        "hide-password", "maxfail", "1", "lcp-echo-interval", "10", "lcp-echo-failure", "3", "debug"};
    EXPECT_EQ(args, expected);
}

TEST(DialupPppdCommand, PeersFileSuppliesThePrivilegedOptions)
{
    pppd::CommandInput input;
    input.pppdPath = "pppd";
    input.device = "/dev/ttyUSB3";
    input.chatCommand = "chat";
    input.linkName = "TessaroNet-CDMA";
    // With a peers name set, the command starts with "call" and that name, in place of the options
    // the peers file holds.
    input.peersName = "TessaroNet-CDMA";
    const auto args = pppd::BuildArguments(input);
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[1], "call");
    EXPECT_EQ(args[2], "TessaroNet-CDMA");
    // The peers file holds the privileged options and those an administrator
    // may change there (a route option given here could clash with theirs).
    for (const char* left : {"noauth", "linkname", "file", "defaultroute", "replacedefaultroute", "usepeerdns"})
        EXPECT_EQ(std::count(args.begin(), args.end(), left), 0) << left;
}

TEST(DialupPppdCommand, ThePackagedPeersFilesHoldWhatTheCommandLineLeavesOut)
{
    // For each entry, the packaged peers template must hold exactly the options that the command
    // line leaves out, once its comment lines are dropped and its placeholder is replaced by the
    // link name.
    for (const char* entry : {"CDMA", "WCDMA"}) {
        std::ifstream file(std::string(PEERS_TEMPLATE));
        std::string options, line;
        while (std::getline(file, line))
            if (!line.empty() && line[0] != '#')
                options += line + "\n";
        const std::string linkName = pppd::LinkName(entry);
        std::string expected = "noauth\nlinkname " + linkName +
                               "\ndefaultroute\nreplacedefaultroute\nusepeerdns\n";
        const std::size_t at = options.find("TessaroNet-@ENTRY@");
        ASSERT_NE(at, std::string::npos);
        // 18 is the length of "TessaroNet-@ENTRY@" (11 plus 7), so the whole placeholder is
        // replaced.
        options.replace(at, 18, linkName);
        EXPECT_EQ(options, expected);
    }
}

TEST(DialupPppdCommand, ChatScriptDialsAndAbortsOnFailureAnswers)
{
    // Without an access point, the script only wakes the modem with AT and then dials. TIMEOUT 10
    // covers the short commands and TIMEOUT 60 the wait for CONNECT.
    EXPECT_EQ(pppd::ChatScript("*99#"),
              "ABORT 'NO CARRIER'\nABORT 'BUSY'\nABORT 'ERROR'\nABORT 'NO DIALTONE'\nTIMEOUT 10\n'' 'AT'\n"
              "OK 'ATD*99#'\nTIMEOUT 60\nCONNECT ''\n");
    // With an access point, context 1 is set to it before the dial.
    EXPECT_EQ(pppd::ChatScript("*99#", "web.example", 0),
              "ABORT 'NO CARRIER'\nABORT 'BUSY'\nABORT 'ERROR'\nABORT 'NO DIALTONE'\nTIMEOUT 10\n'' 'AT'\n"
              "OK 'AT+CGDCONT=1,\"IP\",\"web.example\"'\nOK 'ATD*99#'\nTIMEOUT 60\nCONNECT ''\n");
    // The third argument chooses the context type: 0 gives "IP" and 1 gives "PPP".
    EXPECT_NE(pppd::ChatScript("*99#", "x", 1).find("AT+CGDCONT=1,\"PPP\",\"x\""), std::string::npos);
    // An access point that fails the character check is dropped rather than escaped, which leaves
    // the script with no context line.
    EXPECT_EQ(pppd::ChatScript("*99#", "x'\nATZ"), pppd::ChatScript("*99#")) << "an unsafe access point is left out";
}

TEST(DialupPppdCommand, OnlyAccessPointCharactersPass)
{
    // In these cases letters, digits and ".", "-", "_", ":", "/" and "@" pass, while blanks,
    // quotes, backslashes, control characters, "^", "$" and parentheses fail, as does the empty
    // name.
    for (const char* good : {"internet", "web.vodafone.de", "wap.o2-uk_x", "http://172.18.83.129", "user@apn"})
        EXPECT_TRUE(pppd::IsSafeAccessPointName(good)) << good;
    for (const char* bad : {"", "a b", "in'ternet", "in\"ternet", "in\\ternet", "x\nATZ", "^M", "$(reboot)"})
        EXPECT_FALSE(pppd::IsSafeAccessPointName(bad)) << bad;
    // A name of 101 characters is refused for its length alone.
    EXPECT_FALSE(pppd::IsSafeAccessPointName(std::string(101, 'a')));
}

TEST(DialupPppdCommand, OnlyDialCharactersPass)
{
    // Digits and the dial marks "*", "#", "+", "," and "W" pass. A quote, blank, backslash, line
    // break, ";" or shell character fails, as does the empty string.
    for (const char* good : {"*99#", "#777", "+48123456789", "0,,123W45", "*99***1#"})
        EXPECT_TRUE(pppd::IsDialableNumber(good)) << good;
    for (const char* bad : {"", "*99#'", "1 2", "12\\n", "12\nOK", "$(reboot)", "#777;`x`", "12\"3"})
        EXPECT_FALSE(pppd::IsDialableNumber(bad)) << bad;
    // Credentials are checked more loosely: blanks, quotes, "$" and backslashes pass, since
    // CredentialsOptions quotes them, and only a line break is refused.
    EXPECT_TRUE(pppd::IsAcceptableCredential("p a$$ \"w\\ord\""));
    EXPECT_FALSE(pppd::IsAcceptableCredential("line\nbreak"));
}

TEST(DialupPppdCommand, CredentialsAreQuotedForTheOptionsFile)
{
    // Each value is put in double quotes, with every backslash and quote escaped by a backslash.
    // An empty user name leaves out the user line.
    EXPECT_EQ(pppd::CredentialsOptions("user", "pa\"ss\\word x"), "user \"user\"\npassword \"pa\\\"ss\\\\word x\"\n");
    EXPECT_EQ(pppd::CredentialsOptions("", "secret"), "password \"secret\"\n");
}

TEST(DialupPppdCommand, PortDevices)
{
    TempDir dir;
    WriteText(dir.path() / "ttyUSB3", "");
    // A bare port name is looked up in the given directory first and falls back to /dev. A full
    // /dev path is kept as it is. An empty name, a name with "/" or "..", and a name that starts
    // with "-" give nullopt, even under /dev.
    EXPECT_EQ(pppd::ResolvePortDevice("ttyUSB3", dir.path().string()), (dir.path() / "ttyUSB3").string());
    EXPECT_EQ(pppd::ResolvePortDevice("ttyUSB4", dir.path().string()), "/dev/ttyUSB4");
    EXPECT_EQ(pppd::ResolvePortDevice("ttyUSB4", ""), "/dev/ttyUSB4");
    EXPECT_EQ(pppd::ResolvePortDevice("/dev/ttyACM0", ""), "/dev/ttyACM0");
    for (const char* bad : {"", "../etc/passwd", "usb/tty", "-option", "/dev/../etc/shadow"})
        EXPECT_FALSE(pppd::ResolvePortDevice(bad, "")) << bad;
}

// ------------------------------------------------------------ progress and errors

struct TranscriptCase {
    const char* fixture;
    // The states reported by OnLine, in order, across all lines but the exit line.
    std::vector<DialState> states;
    DialupError error;
    // The failure answer chat saw from the modem; empty when it saw none.
    const char* modemAnswer;
    // Empty when pppd never reached the point of naming an interface.
    const char* interfaceName;
};

class DialupTranscript : public testing::TestWithParam<TranscriptCase> {};

TEST_P(DialupTranscript, StatesInOrderAndExitError)
{
    const TranscriptCase& c = GetParam();
    const auto lines = FixtureLines(c.fixture);
    ASSERT_GE(lines.size(), 2u);
    pppd::LogInterpreter interpreter;
    std::vector<DialState> states;
    // The last line holds the exit status rather than pppd output, so it is kept for OnExit.
    // W_EXITCODE builds the wait status of a normal exit.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        for (DialState s : interpreter.OnLine(lines[i]))
            states.push_back(s);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(interpreter.OnExit(W_EXITCODE(ExitStatusOf(lines), 0)), c.error);
    EXPECT_EQ(interpreter.modemAnswer(), c.modemAnswer);
    EXPECT_EQ(interpreter.interfaceName(), c.interfaceName);
}

using S = DialState;
// The device phase that every transcript whose chat script succeeded goes through before
// authentication.
const std::vector<DialState> kDevice = {S::PortOpened, S::ConnectDevice, S::DeviceConnected, S::AllDevicesConnected};

std::vector<DialState> Join(std::vector<DialState> a, const std::vector<DialState>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// PAP and CHAP add Authenticate and Authenticated before AuthProject. A wrong password stops after
// Authenticate, a failed chat stops after ConnectDevice, and a missing kernel driver reports no
// state at all. A normal hang-up ends as LinkTerminated.
INSTANTIATE_TEST_SUITE_P(
    Recorded, DialupTranscript,
    testing::Values(
        TranscriptCase{"wcdma-connect-hangup.log", Join(kDevice, {S::AuthProject, S::Projected, S::Connected}),
                       DialupError::LinkTerminated, "", "ppp0"},
        TranscriptCase{"cdma-pap-connect-hangup.log",
                       Join(kDevice, {S::Authenticate, S::Authenticated, S::AuthProject, S::Projected, S::Connected}),
                       DialupError::LinkTerminated, "", "ppp0"},
        TranscriptCase{"cdma-chap-connect-hangup.log",
                       Join(kDevice, {S::Authenticate, S::Authenticated, S::AuthProject, S::Projected, S::Connected}),
                       DialupError::LinkTerminated, "", "ppp0"},
        TranscriptCase{"cdma-pap-wrong-password.log", Join(kDevice, {S::Authenticate}),
                       DialupError::AuthenticationFailed, "", "ppp0"},
        TranscriptCase{"wcdma-no-carrier.log", {S::PortOpened, S::ConnectDevice}, DialupError::ChatFailed,
                       "NO CARRIER", ""},
        TranscriptCase{"wcdma-modem-silent.log", {S::PortOpened, S::ConnectDevice}, DialupError::ChatFailed, "", ""},
        TranscriptCase{"no-kernel-support.log", {}, DialupError::NoKernelSupport, "", ""}));

TEST(DialupTranscript, AddressesOfTheLink)
{
    pppd::LogInterpreter interpreter;
    // Every line, including the closing exit line, is fed here as if it were output.
    for (const std::string& line : FixtureLines("wcdma-connect-hangup.log"))
        interpreter.OnLine(line);
    EXPECT_EQ(interpreter.localAddress(), "10.64.64.2");
    EXPECT_EQ(interpreter.remoteAddress(), "10.64.64.1");
}

TEST(DialupTranscript, NameServersAndTheIpUpScript)
{
    pppd::LogInterpreter interpreter;
    for (const std::string& line : FixtureLines("wcdma-connect-hangup.log"))
        interpreter.OnLine(line);
    EXPECT_EQ(interpreter.nameServers(), std::vector<std::string>{"10.64.64.1"}) << "the same server once";
    EXPECT_FALSE(interpreter.ipUpStarted()) << "the chat script is no ip-up";
    // A different secondary server is appended after the first. The ip-up flags change only on the
    // matching "Script ... started" and "finished" lines.
    interpreter.OnLine("secondary DNS address 10.64.64.9");
    interpreter.OnLine("Script /etc/ppp/ip-up started (pid 312)");
    EXPECT_TRUE(interpreter.ipUpStarted());
    EXPECT_FALSE(interpreter.ipUpFinished());
    interpreter.OnLine("Script /etc/ppp/ip-up finished (pid 312), status = 0x0");
    EXPECT_TRUE(interpreter.ipUpFinished());
    EXPECT_EQ(interpreter.nameServers(), (std::vector<std::string>{"10.64.64.1", "10.64.64.9"}));
}

TEST(DialupTranscript, WhatThisUserMayNotOpen)
{
    // Only "Permission denied" and "Operation not permitted" lines yield a denied path, namely the
    // file named in the line. A busy port or a root-only option yields none.
    const std::pair<const char*, const char*> cases[] = {
        {"Failed to open /dev/ttyUSB3: Permission denied", "/dev/ttyUSB3"},
        {"Couldn't open the /dev/ppp device: Permission denied", "/dev/ppp"},
        {"Couldn't open the /dev/ppp device: Operation not permitted", "/dev/ppp"},
        {"Can't open options file /etc/ppp/peers/TessaroNet-CDMA: Permission denied", "/etc/ppp/peers/TessaroNet-CDMA"},
        {"Failed to open /dev/ttyUSB3: Device or resource busy", ""},
        {"pppd: using the noauth option requires root privilege", ""},
    };
    for (const auto& [line, path] : cases) {
        pppd::LogInterpreter interpreter;
        interpreter.OnLine(line);
        EXPECT_EQ(interpreter.deniedPath(), path) << line;
    }
}

// ------------------------------------------------------------ the link's set-up

TEST(DialupLinkSetup, DefaultRouteAndNameServersAsTheSystemHasThem)
{
    // Text in the layout of the kernel's route table, with one tab-separated line per route:
    // destination, gateway and mask in hexadecimal, and flags and metric as columns.
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string lan = "dummy0\t00000000\t014DA8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                            "dummy0\t004DA8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const std::string ppp = "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string wifi600 = "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    const std::string pppDown = "ppp0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n";
    // taken means that ppp0 holds the default route in effect; elsewhere names the interface that
    // holds it when ppp0 does not.
    struct Case {
        const char* what;
        std::string routes;
        bool taken;
        const char* elsewhere;
    } cases[] = {
        {"replaced", header + ppp, true, ""},
        {"the call's first among equal metrics", header + ppp + lan, true, ""},
        {"the LAN's kept", header + lan + ppp, false, "dummy0"},
        {"a lower metric wins", header + wifi600 + ppp, true, ""},
        {"no default route at all", header, false, ""},
        {"a route that is not up", header + pppDown + lan, false, "dummy0"},
    };
    // Among default routes, the lowest metric wins, and among equal metrics the one listed first
    // wins. A ppp0 route with flags 0000 does not count, which leaves dummy0's route in effect.
    for (const Case& c : cases) {
        // The second argument is the list of servers received from the peer, empty here. The third
        // holds the route table, the resolv.conf text and the resolver's own list.
        const LinkSetup setup = pppd::CheckLinkSetup("ppp0", {}, {c.routes, "", ""});
        EXPECT_EQ(setup.defaultRouteTaken, c.taken) << c.what;
        EXPECT_EQ(setup.defaultRouteInterface, c.elsewhere) << c.what;
        EXPECT_TRUE(setup.unusedNameServers.empty()) << "no servers given, none to miss";
    }

    const std::vector<std::string> servers = {"10.64.64.1", "10.64.64.9"};
    struct DnsCase {
        const char* what;
        std::string resolvConf, resolved;
        bool used;
    } dnsCases[] = {
        {"merged into resolv.conf", "nameserver 10.64.64.9\nsearch lan\n", "", true},
        {"resolv.conf unchanged", "search lan\nnameserver 192.168.77.1\n", "", false},
        {"no resolv.conf", "", "", false},
        {"systemd-resolved uses them", "nameserver 127.0.0.53\noptions edns0\n", "nameserver 10.64.64.1\n", true},
        {"systemd-resolved does not", "nameserver 127.0.0.53\n", "nameserver 192.168.77.1\n", false},
        {"a commented server is none", "# nameserver 10.64.64.1\nnameserver 192.168.77.1\n", "", false},
    };
    // A server counts as used when an uncommented nameserver line in resolv.conf names it, or,
    // when resolv.conf points at the local stub resolver, when the resolver's list names it. One
    // used server is enough; when none is used, all of them are reported.
    for (const DnsCase& c : dnsCases) {
        const LinkSetup setup = pppd::CheckLinkSetup("ppp0", servers, {header + ppp, c.resolvConf, c.resolved});
        EXPECT_EQ(setup.unusedNameServers.empty(), c.used) << c.what;
        if (!c.used) {
            EXPECT_EQ(setup.unusedNameServers, servers) << c.what;
        }
        // The route table here always gives the default route to ppp0.
        EXPECT_TRUE(setup.defaultRouteTaken);
    }
}

TEST(DialupTranscript, ALaterLineNeverTakesTheStateBack)
{
    pppd::LogInterpreter interpreter;
    // Once negotiation has begun, chat lines that belong to an earlier stage report no state and
    // leave AuthProject in place.
    interpreter.OnLine("Serial connection established.");
    interpreter.OnLine("sent [IPCP ConfReq id=0x1]");
    EXPECT_TRUE(interpreter.OnLine("send (AT^M)").empty());
    EXPECT_TRUE(interpreter.OnLine("CONNECT").empty());
    EXPECT_EQ(interpreter.state(), S::AuthProject);
}

struct ExitCase {
    int status;
    const char* hint;  // a line pppd wrote before it ended
    DialupError error;
};

TEST(DialupExitStatus, EachDocumentedStatusHasItsError)
{
    // A hint line refines statuses 1, 2 and 7: a permission text gives NotPermitted, a busy device
    // gives PortInUse, and any other open failure gives PortOpenFailed. Statuses 0 and 5 both end
    // as LinkTerminated, 8 and 18 both as ChatFailed, and 14 and unlisted ones such as 42 as
    // UnknownExit.
    const std::vector<ExitCase> cases = {
        {0, "", DialupError::LinkTerminated},
        {1, "", DialupError::FatalError},
        {1, "Couldn't open the /dev/ppp device: Permission denied", DialupError::NotPermitted},
        {2, "", DialupError::OptionsRejected},
        {2, "pppd: using the noauth option requires root privilege", DialupError::NotPermitted},
        {3, "", DialupError::NotPermitted},
        {4, "", DialupError::NoKernelSupport},
        {5, "", DialupError::LinkTerminated},
        {6, "", DialupError::PortInUse},
        {7, "Failed to open /dev/ttyUSB3: Device or resource busy", DialupError::PortInUse},
        {7, "Failed to open /dev/ttyUSB3: Permission denied", DialupError::NotPermitted},
        {7, "Failed to open /dev/ttyUSB3: No such file or directory", DialupError::PortOpenFailed},
        {8, "", DialupError::ChatFailed},
        {10, "", DialupError::NegotiationFailed},
        {11, "", DialupError::PeerAuthenticationFailed},
        {12, "", DialupError::IdleTimeout},
        {13, "", DialupError::ConnectTimeLimit},
        {14, "", DialupError::UnknownExit},
        {15, "", DialupError::PeerNotResponding},
        {16, "", DialupError::ModemHungUp},
        {17, "", DialupError::LoopbackDetected},
        {18, "", DialupError::ChatFailed},
        {19, "", DialupError::AuthenticationFailed},
        {42, "", DialupError::UnknownExit},
    };
    for (const ExitCase& c : cases) {
        pppd::LogInterpreter interpreter;
        // The empty hint is fed as a line too, and must change nothing.
        interpreter.OnLine(c.hint);
        EXPECT_EQ(interpreter.OnExit(W_EXITCODE(c.status, 0)), c.error) << c.status << " " << c.hint;
    }
    // A process killed by a signal has no exit status and gives UnknownExit.
    EXPECT_EQ(pppd::LogInterpreter().OnExit(W_EXITCODE(0, SIGKILL)), DialupError::UnknownExit);
}

TEST(DialupErrorTexts, DistinctAndNamingTheModemAnswer)
{
    std::set<std::string> texts;
    // Every listed error must have a text of its own, which the size of the set checks. The
    // ChatFailed text quotes the modem's answer, and the NotPermitted text mentions dialout.
    const std::vector<DialupError> errors = {
        DialupError::InvalidHandle,     DialupError::EntryNotFound,     DialupError::PhonebookUnreadable,
        DialupError::NoPort,            DialupError::InvalidPhoneNumber, DialupError::InvalidCredentials,
        DialupError::CannotStart,       DialupError::NoKernelSupport,   DialupError::NotPermitted,
        DialupError::OptionsRejected,   DialupError::PortInUse,         DialupError::PortOpenFailed,
        DialupError::ChatFailed,        DialupError::NegotiationFailed, DialupError::PeerAuthenticationFailed,
        DialupError::IdleTimeout,       DialupError::ConnectTimeLimit,  DialupError::PeerNotResponding,
        DialupError::ModemHungUp,       DialupError::LoopbackDetected,  DialupError::AuthenticationFailed,
        DialupError::LinkTerminated,    DialupError::FatalError,        DialupError::UnknownExit,
        DialupError::PeersFileMissing};
    for (DialupError e : errors)
        texts.insert(DialupErrorText(e));
    EXPECT_EQ(texts.size(), errors.size());
    EXPECT_NE(DialupErrorText(DialupError::ChatFailed, "BUSY").find("\"BUSY\""), std::string::npos);
    EXPECT_NE(DialupErrorText(DialupError::NotPermitted).find("dialout"), std::string::npos);
}
