/*
 * Turns dial-up progress states, error codes and link-setup results into texts for the user in the
 * current language, each with an English default. DialStateKey maps a state number to a language
 * key, and DialErrorKey maps an error to the key that ExtraText looks up. WithPlace fills a "%1"
 * slot with a detail, and GroupFor picks the group to suggest for a refused file. DialErrorText
 * prefers a detailed text when a modem answer or a subject file is known; DialFailureText builds
 * on it, and LinkSetupText uses WithPlace. CutText bounds a text in bytes without splitting a
 * UTF-8 sequence.
 */
#include "DialTexts.h"

#include "AccessAdvice.h"
#include "LanguageTexts.h"

#include <sys/stat.h>

#include <optional>

namespace tessaro {

namespace {

// States 0 to 21 each map to their own key, and DialState's Connected and Disconnected map to
// message keys. Those two must differ from 0 to 21, because duplicate case labels would not
// compile. Any other number gives nullopt.
std::optional<LangKey> DialStateKey(std::uint32_t state)
{
    switch (state) {
    case 0: return LangKey::IDI_RASCS_OPEN_PORT;
    case 1: return LangKey::IDI_RASCS_PORT_OPENED;
    case 2: return LangKey::IDI_RASCS_CONNECT_DEVICE;
    case 3: return LangKey::IDI_RASCS_DeviceConnected;
    case 4: return LangKey::IDI_RASCS_ALL_DEVICE_CONNECTED;
    case 5: return LangKey::IDI_RASCS_AUTHENTICATE;
    case 6: return LangKey::IDI_RASCS_AUTH_NOTIFY;
    case 7: return LangKey::IDI_RASCS_AUTH_RETRY;
    case 8: return LangKey::IDI_RASCS_AUTH_CALLBACK;
    case 9: return LangKey::IDI_RASCS_AUTH_CHNAGE_PASSWORD;
    case 10: return LangKey::IDI_RASCS_AUTH_PROJECT;
    case 11: return LangKey::IDI_RASCS_AUTH_LINK_SPEED;
    case 12: return LangKey::IDI_RASCS_AUTH_ACK;
    case 13: return LangKey::IDI_RASCS_REAUTHENTICATE;
    case 14: return LangKey::IDI_RASCS_AUTHENTICATED;
    case 15: return LangKey::IDI_RASCS_PREPARE_CALLBACK;
    case 16: return LangKey::IDI_RASCS_WAIT_MODEM_RESET;
    case 17: return LangKey::IDI_RASCS_WAIT_CALLBACK;
    case 18: return LangKey::IDI_RASCS_PROJECTED;
    case 19: return LangKey::IDI_RASCS_START_AUTHENTICATION;
    case 20: return LangKey::IDI_RASCS_CALLBACK_COMPLETE;
    case 21: return LangKey::IDI_RASCS_LOGON_NETWORK;
    case static_cast<std::uint32_t>(DialState::Connected): return LangKey::IDI_RAS_MSG_CONNECTED;
    case static_cast<std::uint32_t>(DialState::Disconnected): return LangKey::IDI_RAS_MSG_DISCONNECTED;
    default: return std::nullopt;
    }
}

// The language-file key of each error's text.
const char *DialErrorKey(DialupError error)
{
    // With no default label, UnknownExit and any value outside the enumeration both reach the
    // final return.
    switch (error) {
    case DialupError::None: return "TN_DIAL_ERR_NONE";
    case DialupError::InvalidHandle: return "TN_DIAL_ERR_INVALID_HANDLE";
    case DialupError::EntryNotFound: return "TN_DIAL_ERR_ENTRY_NOT_FOUND";
    case DialupError::PhonebookUnreadable: return "TN_DIAL_ERR_PHONEBOOK_UNREADABLE";
    case DialupError::NoPort: return "TN_DIAL_ERR_NO_PORT";
    case DialupError::InvalidPhoneNumber: return "TN_DIAL_ERR_INVALID_NUMBER";
    case DialupError::InvalidCredentials: return "TN_DIAL_ERR_INVALID_CREDENTIALS";
    case DialupError::CannotStart: return "TN_DIAL_ERR_CANNOT_START";
    case DialupError::NoKernelSupport: return "TN_DIAL_ERR_NO_KERNEL_SUPPORT";
    case DialupError::NotPermitted: return "TN_DIAL_ERR_NOT_PERMITTED";
    case DialupError::OptionsRejected: return "TN_DIAL_ERR_OPTIONS_REJECTED";
    case DialupError::PortInUse: return "TN_DIAL_ERR_PORT_IN_USE";
    case DialupError::PortOpenFailed: return "TN_DIAL_ERR_PORT_OPEN_FAILED";
    case DialupError::ChatFailed: return "TN_DIAL_ERR_CHAT_FAILED";
    case DialupError::NegotiationFailed: return "TN_DIAL_ERR_NEGOTIATION_FAILED";
    case DialupError::PeerAuthenticationFailed: return "TN_DIAL_ERR_PEER_AUTHENTICATION";
    case DialupError::IdleTimeout: return "TN_DIAL_ERR_IDLE_TIMEOUT";
    case DialupError::ConnectTimeLimit: return "TN_DIAL_ERR_TIME_LIMIT";
    case DialupError::PeerNotResponding: return "TN_DIAL_ERR_PEER_NOT_RESPONDING";
    case DialupError::ModemHungUp: return "TN_DIAL_ERR_MODEM_HUNG_UP";
    case DialupError::LoopbackDetected: return "TN_DIAL_ERR_LOOPBACK";
    case DialupError::AuthenticationFailed: return "TN_DIAL_ERR_AUTHENTICATION_FAILED";
    case DialupError::LinkTerminated: return "TN_DIAL_ERR_LINK_TERMINATED";
    case DialupError::FatalError: return "TN_DIAL_ERR_FATAL";
    case DialupError::PeersFileMissing: return "TN_DIAL_ERR_PEERS_FILE_MISSING";
    case DialupError::UnknownExit: break;
    }
    return "TN_DIAL_ERR_UNKNOWN_EXIT";
}

// Only the first "%1" is replaced. A text without one, such as a translation that lost it, still
// shows the value in parentheses: "Failed" with "ttyUSB2" gives "Failed (ttyUSB2)".
std::string WithPlace(std::string text, std::string_view value)
{
    const std::size_t at = text.find("%1");
    if (at == std::string::npos)
        return text + " (" + std::string(value) + ")";
    return text.replace(at, 2, value);
}

// The group to name when `path` may not be used: its own, else what Debian
// gives modem ports (dialout) or pppd and its peers files (dip).
std::string GroupFor(std::string_view path)
{
    struct stat info{};
    // A failed stat, for example on a missing file, counts as not a device, so it falls back to
    // "dip". /dev/null is a character device and falls back to "dialout"; /dev/ppp is singled out
    // and gets "dip".
    const bool device = ::stat(std::string(path).c_str(), &info) == 0 && S_ISCHR(info.st_mode);
    return GroupToJoin(std::filesystem::path(path), device && path != "/dev/ppp" ? "dialout" : "dip");
}

}  // namespace

// The detailed variants are tried in order, and each needs its detail to be non-empty. Otherwise
// the error gets the generic text at the end.
std::string DialErrorText(DialupError error, std::string_view modemAnswer, std::string_view subject)
{
    // The English texts with a place for the detail, as the language files have them.
    if (error == DialupError::ChatFailed && !modemAnswer.empty())
        return WithPlace(ExtraText("TN_DIAL_ERR_CHAT_ANSWER", "The modem did not connect: it answered \"%1\"."),
                         modemAnswer);
    // The refused path is shown together with the group the user should join, as GroupFor chose
    // it.
    if (error == DialupError::NotPermitted && !subject.empty())
        return DialupAccessText(subject, GroupFor(subject));
    if (error == DialupError::PeersFileMissing && !subject.empty())
        return WithPlace(ExtraText("TN_DIAL_ERR_PEERS_FILE_NAMED",
                                   "The file %1 is missing; pppd needs it to make the data call for this account. "
                                   "The package tessaronet installs it: sudo apt-get install --reinstall -o "
                                   "Dpkg::Options::=--force-confmiss tessaronet"),
                         subject);
    if (error == DialupError::OptionsRejected && !subject.empty())
        return WithPlace(ExtraText("TN_DIAL_ERR_PEERS_FILE_OPTIONS",
                                   "pppd did not accept the dial-up options in %1; check that file (the package "
                                   "tessaronet installs it)."),
                         subject);
    // The generic text is the language file's entry under DialErrorKey, with the service's own
    // English text as the default.
    return ExtraText(DialErrorKey(error), DialupErrorText(error));
}

// Produces up to two notes joined by a space. The result is empty when the default route was taken
// and no name server went unused.
std::string LinkSetupText(const LinkSetup& setup, std::string_view optionsFile)
{
    std::string text;
    if (!setup.defaultRouteTaken) {
        // An empty interface means there is no default route at all. Otherwise the note names the
        // interface that holds the route.
        text = setup.defaultRouteInterface.empty()
                   ? ExtraText("TN_DIAL_NOTE_NO_ROUTE",
                               "Connected, but traffic does not go over the modem: no default route goes through it.")
                   : WithPlace(ExtraText("TN_DIAL_NOTE_ROUTE_ELSEWHERE",
                                         "Connected, but traffic does not go over the modem: the default route goes "
                                         "through %1."),
                               setup.defaultRouteInterface);
        // The hint about the options file is only added to the route note, never on its own.
        if (!optionsFile.empty())
            text += " " + WithPlace(ExtraText("TN_DIAL_NOTE_ROUTE_OPTIONS", "The route options are in %1."),
                                    optionsFile);
    }
    if (!setup.unusedNameServers.empty()) {
        std::string servers;
        for (const std::string& server : setup.unusedNameServers)
            servers += (servers.empty() ? "" : ", ") + server;
        // A separating space is added only when a route note comes before this one.
        if (!text.empty())
            text += " ";
        text += WithPlace(ExtraText("TN_DIAL_NOTE_DNS",
                                    "Connected, but the network's name servers (%1) are not in use, so names may "
                                    "not resolve."),
                          servers);
    }
    return text;
}

std::string DialStateText(std::uint32_t state)
{
    const std::optional<LangKey> key = DialStateKey(state);
    // An unknown state number gives the IDI_NONE text.
    return key ? LangText(*key) : LangText(LangKey::IDI_NONE);
}

std::string PhonebookFailureText(std::string_view reason)
{
    // Only the reason is limited to kMaxDialText bytes; the prefix is fixed English and not
    // counted.
    return "RAS Get failed: " + CutText(reason, kMaxDialText);
}

std::string DialFailureText(DialupError error, std::string_view subject)
{
    // No modem answer is passed, so a ChatFailed error here always gets its generic text.
    return LangText(LangKey::IDI_DIALUP_DIAL_FAIL) + DialErrorText(error, {}, subject);
}

std::string CutText(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    // Steps back from the byte at `limit` while it is a UTF-8 continuation byte (10xxxxxx), so the
    // cut lands before a lead byte. Example with limit 3 on "a", "b", 0xC3, 0xA9, "c": text[3] is
    // 0xA9, so end becomes 2. text[2] is 0xC3, which stops the loop, and the result is "ab".
    // text[end] is in range because the size exceeds the limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

}  // namespace tessaro
