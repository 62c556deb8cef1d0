/*
 * Implements the parts of the dial-up service that need no running link: error texts, reading and
 * writing one phonebook entry, and the byte-counter difference used for statistics. Phonebook
 * access goes through IniFile. ReadDialupEntry loads the file, decides whether the entry exists
 * from its keys, and takes each of device and port from the plain key or its Preferred twin.
 * WriteDialupEntry writes both twins and saves the whole file back with mode 0600. CounterAdvance
 * is plain arithmetic on two readings.
 */
#include "DialupService.h"

#include "IniFile.h"

namespace tessaro {

namespace {

// A missing key reads as empty here, so a missing primary key and an empty one both fall back. For
// example, Device= with PreferredDevice=/dev/ttyUSB0 gives /dev/ttyUSB0; when both are empty the
// result is empty.
std::string FirstNonEmpty(const IniFile& ini, std::string_view section, std::string_view key,
                          std::string_view fallbackKey)
{
    std::string value = ini.ReadString(section, key, "");
    return value.empty() ? ini.ReadString(section, fallbackKey, "") : value;
}

}  // namespace

std::string DialupErrorText(DialupError error, std::string_view modemAnswer)
{
    switch (error) {
    case DialupError::None:
        return "The operation completed successfully.";
    case DialupError::InvalidHandle:
        return "The connection does not exist (any more).";
    case DialupError::EntryNotFound:
        return "The dial-up phonebook has no entry of this name.";
    case DialupError::PhonebookUnreadable:
        return "The dial-up phonebook file cannot be read.";
    case DialupError::NoPort:
        return "The dial-up entry names no modem port.";
    case DialupError::InvalidPhoneNumber:
        return "The phone number holds characters a modem cannot dial.";
    case DialupError::InvalidCredentials:
        return "The user name or password holds control characters.";
    case DialupError::CannotStart:
        return "The dial-up program pppd could not be started; is the package ppp installed?";
    case DialupError::NoKernelSupport:
        return "This computer's kernel has no PPP support (the modules ppp_generic and ppp_async are "
               "missing or cannot be loaded).";
    case DialupError::NotPermitted:
        return "Not permitted to start a dial-up link: the user must be in the groups dip and dialout, "
               "and the TessaroNet peers files must be installed in /etc/ppp/peers.";
    case DialupError::OptionsRejected:
        return "pppd rejected the dial-up options.";
    case DialupError::PortInUse:
        return "The modem's port is in use by another program.";
    case DialupError::PortOpenFailed:
        return "The modem's port could not be opened.";
    case DialupError::ChatFailed:
        // The modem's answer is quoted verbatim, and an empty answer gets its own sentence instead
        // of empty quotes.
        if (modemAnswer.empty())
            return "The modem did not connect: it gave no answer to the dial command.";
        return "The modem did not connect: it answered \"" + std::string(modemAnswer) + "\".";
    case DialupError::NegotiationFailed:
        return "The link came up but no network protocol could be agreed with the network.";
    case DialupError::PeerAuthenticationFailed:
        return "The network failed to authenticate itself.";
    case DialupError::IdleTimeout:
        return "The connection was idle too long and has been ended.";
    case DialupError::ConnectTimeLimit:
        return "The connection time limit was reached.";
    case DialupError::PeerNotResponding:
        return "The network is not responding; the connection has been ended.";
    case DialupError::ModemHungUp:
        return "The modem hung up.";
    case DialupError::LoopbackDetected:
        return "The modem echoes everything sent to it (loopback); no connection is possible.";
    case DialupError::AuthenticationFailed:
        return "Authentication failed: the network refused the user name or password.";
    case DialupError::LinkTerminated:
        return "The connection was ended.";
    case DialupError::FatalError:
        return "The dial-up program pppd failed.";
    case DialupError::PeersFileMissing:
        return "The options file of the data call in /etc/ppp/peers is missing; reinstall the package tessaronet.";
    case DialupError::UnknownExit:
        break;
    }
    // UnknownExit, and any value that is not one of the enumerators, falls out of the switch to
    // this text.
    return "The dial-up program pppd ended unexpectedly.";
}

std::optional<DialupEntry> ReadDialupEntry(const std::filesystem::path& phonebook, std::string_view entryName,
                                           DialupError& error)
{
    std::error_code readError;
    // Load yields an empty file for a phonebook that does not exist, so that case ends below as
    // EntryNotFound rather than PhonebookUnreadable.
    std::optional<IniFile> ini = IniFile::Load(phonebook, readError);
    if (!ini) {
        error = DialupError::PhonebookUnreadable;
        return std::nullopt;
    }
    // The entry counts as present when its section holds at least one of the five keys, even with
    // an empty value. A header with none of them is EntryNotFound.
    if (!ini->Find(entryName, "PhoneNumber") && !ini->Find(entryName, "Port") &&
        !ini->Find(entryName, "PreferredPort") && !ini->Find(entryName, "Device") &&
        !ini->Find(entryName, "PreferredDevice")) {
        error = DialupError::EntryNotFound;
        return std::nullopt;
    }
    DialupEntry entry;
    entry.name = std::string(entryName);
    entry.phoneNumber = ini->ReadString(entryName, "PhoneNumber", "");
    entry.device = FirstNonEmpty(*ini, entryName, "Device", "PreferredDevice");
    entry.port = FirstNonEmpty(*ini, entryName, "Port", "PreferredPort");
    error = DialupError::None;
    return entry;
}

bool WriteDialupEntry(const std::filesystem::path& phonebook, const DialupEntry& entry, std::error_code& error)
{
    // A missing phonebook loads as an empty file, so the first write creates it with only this
    // section. Any other read failure returns false with Load's error.
    std::optional<IniFile> ini = IniFile::Load(phonebook, error);
    if (!ini)
        return false;
    ini->WriteString(entry.name, "PhoneNumber", entry.phoneNumber);
    // The plain key and its Preferred twin get the same value, so ReadDialupEntry finds it
    // whichever one it reads. Keys already present are replaced in place; new ones go at the
    // section's end.
    ini->WriteString(entry.name, "Device", entry.device);
    ini->WriteString(entry.name, "PreferredDevice", entry.device);
    ini->WriteString(entry.name, "Port", entry.port);
    ini->WriteString(entry.name, "PreferredPort", entry.port);
    return ini->Save(phonebook, 0600, error);
}

// A reading that did not go down gives the plain difference. A drop with the earlier reading
// within 32 bits is one wrap of a 32-bit counter. A drop from above 32 bits is a counter that
// started again.
std::optional<std::uint64_t> CounterAdvance(std::uint64_t previous, std::uint64_t current)
{
    constexpr std::uint64_t kLargest32 = 0xFFFFFFFFu;
    if (current >= previous)
        return current - previous;
    if (previous <= kLargest32)
        return (current - previous) & kLargest32;
    return std::nullopt;
}

}  // namespace tessaro
