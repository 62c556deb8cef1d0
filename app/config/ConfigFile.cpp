/*
 * Loads Config.ini into a TConfigInfo_Type through IniFile and writes parts of the record back.
 * Reading takes each default from a freshly built record. Each write, whether the full save, the
 * close-time save or the SMS-id save, goes through UpdateFile. UpdateFile loads the whole file,
 * applies one change to it and saves it with kConfigFileMode, so a write never starts from an
 * empty file.
 */
#include "ConfigFile.h"

#include "AppPaths.h"
#include "DebugOutput.h"
#include "IniFile.h"
#include "PasswordCodec.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <system_error>

namespace tessaro {
namespace {

constexpr mode_t kConfigFileMode = 0600;

namespace Section {
constexpr const char* Setting = "Setting";
constexpr const char* Language = "Language";
constexpr const char* UMTS = "UMTS";
constexpr const char* CDMA = "CDMA";
}  // namespace Section

// Key names as the file has always spelled them.
namespace Key {
constexpr const char* Initialization = "Initialization";
constexpr const char* ManualMode = "Manual Mode";
constexpr const char* DefaultProfileNumber = "DefaultProfileNumber";
constexpr const char* WindowsStartup = "Windows Startup";
constexpr const char* TrayEnable = "Tray Enable";
constexpr const char* ManualType = "Manual Type";
constexpr const char* SMSSeqNum = "SMS_SeqNum";
constexpr const char* Language = "Language";
constexpr const char* ConnectionType = "Connetion Type";
constexpr const char* NetworkManualSelection = "Network Manual Selection";
constexpr const char* NetworkSelect = "Network Select";
constexpr const char* APN = "APN";
constexpr const char* SMSSound = "SMS Swith";
constexpr const char* SMSWarning = "SMS Warning";
constexpr const char* SMSValidity = "SMS Validity";
constexpr const char* SMSDelivery = "SMS Delivery";
constexpr const char* SMSUniqueID = "SMS UniqueID";
constexpr const char* ComPort = "Com Port";
constexpr const char* ProfileName = "Profile Name";
constexpr const char* DialNumber = "Dial Number";
constexpr const char* UserName = "User Name";
constexpr const char* Password = "Password";
}  // namespace Key

// Serves the byte-wide fields (SMS_SeqNum, Connetion Type, SMS Validity). A stored 260 comes back
// as 4, and a stored -1 as 255.
uint8_t ReadByte(const IniFile& file, const char* section, const char* key, uint8_t defaultValue)
{
    // Stored into a byte field: only the low 8 bits are kept.
    return static_cast<uint8_t>(file.ReadInteger(section, key, defaultValue));
}

// Reads the file, changes it and writes it back in one go.
bool UpdateFile(const std::filesystem::path& path, const std::function<void(IniFile&)>& change)
{
    std::error_code error;
    // When Load yields no file, the change is never applied and nothing is saved, so the caller's
    // false means the file is as it was.
    std::optional<IniFile> file = IniFile::Load(path, error);
    if (!file) {
        WarningOutput("Connection Manager : Config.ini cannot be read: " + error.message());
        return false;
    }
    change(*file);
    // The same path is saved with the owner-only mode. On failure the warning carries the error
    // code's message.
    if (!file->Save(path, kConfigFileMode, error)) {
        WarningOutput("Connection Manager : Config.ini cannot be written: " + error.message());
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path ConfigFilePath()
{
    return DataDirectory() / "Config.ini";
}

std::string CDMAProfileSection(int number)
{
    // "%.2d" pads to two digits: 3 gives "CDMA PROFILE 03" and 10 gives "CDMA PROFILE 10". The
    // 13-character prefix plus the longest int and the terminator is 25 bytes, so 32 is enough for
    // any number.
    char name[32];
    std::snprintf(name, sizeof name, "CDMA PROFILE %.2d", number);
    return name;
}

void LoadConfiguration(const IniFile& file, TConfigInfo_Type& config)
{
    // A default-constructed record supplies every fallback, so a missing key reads as a fresh
    // record's value (APN "internet", TrayEnable true).
    const TConfigInfo_Type defaults;
    config.Initialization = file.ReadBool(Section::Setting, Key::Initialization, defaults.Initialization);
    config.ManualMode = file.ReadBool(Section::Setting, Key::ManualMode, defaults.ManualMode);
    config.DefaultProfileNumber =
        file.ReadInteger(Section::Setting, Key::DefaultProfileNumber, defaults.DefaultProfileNumber);
    config.WindowsStartup = file.ReadBool(Section::Setting, Key::WindowsStartup, defaults.WindowsStartup);
    config.TrayEnable = file.ReadBool(Section::Setting, Key::TrayEnable, defaults.TrayEnable);
    config.ManualType = file.ReadInteger(Section::Setting, Key::ManualType, defaults.ManualType);
    // SMS_SeqNum is read from the Setting section although the value lands in the UMTS part of the
    // record.
    config.UMTS.SMSSeqNum = ReadByte(file, Section::Setting, Key::SMSSeqNum, defaults.UMTS.SMSSeqNum);
    config.Language = file.ReadInteger(Section::Language, Key::Language, defaults.Language);

    TUMTSConfig& umts = config.UMTS;
    umts.ConnectionType = ReadByte(file, Section::UMTS, Key::ConnectionType, defaults.UMTS.ConnectionType);
    umts.NetworkManualSelection =
        file.ReadBool(Section::UMTS, Key::NetworkManualSelection, defaults.UMTS.NetworkManualSelection);
    umts.NetworkSelect = file.ReadString(Section::UMTS, Key::NetworkSelect, defaults.UMTS.NetworkSelect);
    umts.APN = file.ReadString(Section::UMTS, Key::APN, defaults.UMTS.APN);
    umts.SMSSound = file.ReadBool(Section::UMTS, Key::SMSSound, defaults.UMTS.SMSSound);
    umts.SMSWarning = file.ReadBool(Section::UMTS, Key::SMSWarning, defaults.UMTS.SMSWarning);
    umts.SMSValidity = ReadByte(file, Section::UMTS, Key::SMSValidity, defaults.UMTS.SMSValidity);
    umts.SMSDelivery = file.ReadBool(Section::UMTS, Key::SMSDelivery, defaults.UMTS.SMSDelivery);

    TCDMAConfig& cdma = config.CDMA;
    cdma.DefaultProfileNumber =
        file.ReadInteger(Section::CDMA, Key::DefaultProfileNumber, defaults.CDMA.DefaultProfileNumber);
    // Out-of-range numbers reset to profile 1: a stored 0 or 11 both become 1, so later indexing
    // of Profiles[number - 1] stays within the array.
    if (cdma.DefaultProfileNumber < 1 || cdma.DefaultProfileNumber > kCDMAProfileCount)
        cdma.DefaultProfileNumber = 1;
    cdma.ComPort = file.ReadInteger(Section::CDMA, Key::ComPort, defaults.CDMA.ComPort);
    // Profile n sits at index n - 1. Missing profile keys read as empty strings rather than taking
    // record defaults.
    for (int n = 1; n <= kCDMAProfileCount; ++n) {
        const std::string section = CDMAProfileSection(n);
        TCDMAProfile& profile = cdma.Profiles[n - 1];
        profile.ProfileName = file.ReadString(section, Key::ProfileName, "");
        profile.DialNumber = file.ReadString(section, Key::DialNumber, "");
        profile.UserName = file.ReadString(section, Key::UserName, "");
        profile.Password = DecodePassword(file.ReadString(section, Key::Password, ""));
    }

    // If the record already holds 17, a stored 42 is ignored. If it holds 0, the stored 42 is
    // taken.
    if (config.SMSUniqueID == 0)
        config.SMSUniqueID = file.ReadInteger(Section::UMTS, Key::SMSUniqueID, defaults.SMSUniqueID);
}

void LoadConfiguration(const std::filesystem::path& path, TConfigInfo_Type& config)
{
    std::error_code error;
    std::optional<IniFile> file = IniFile::Load(path, error);
    if (!file) {
        WarningOutput("Connection Manager : Config.ini cannot be read: " + error.message());
        // An empty IniFile stands in, so every field below still gets overwritten, each with its
        // default. The exceptions are SMSBearer, PDPType and a nonzero SMSUniqueID.
        file.emplace();
    }
    LoadConfiguration(*file, config);
}

void SaveConfiguration(IniFile& file, TConfigInfo_Type& config)
{
    // The flag is set in the caller's record, not only in the file. Through the path overload this
    // runs only once the file has loaded.
    config.Initialization = true;

    file.WriteBool(Section::Setting, Key::Initialization, config.Initialization);
    file.WriteBool(Section::Setting, Key::ManualMode, config.ManualMode);
    file.WriteInteger(Section::Setting, Key::DefaultProfileNumber, config.DefaultProfileNumber);
    file.WriteBool(Section::Setting, Key::WindowsStartup, config.WindowsStartup);
    file.WriteBool(Section::Setting, Key::TrayEnable, config.TrayEnable);
    file.WriteInteger(Section::Setting, Key::ManualType, config.ManualType);
    file.WriteInteger(Section::Language, Key::Language, config.Language);

    const TUMTSConfig& umts = config.UMTS;
    file.WriteInteger(Section::UMTS, Key::ConnectionType, umts.ConnectionType);
    file.WriteBool(Section::UMTS, Key::NetworkManualSelection, umts.NetworkManualSelection);
    file.WriteString(Section::UMTS, Key::NetworkSelect, umts.NetworkSelect);
    file.WriteString(Section::UMTS, Key::APN, umts.APN);

    const TCDMAConfig& cdma = config.CDMA;
    // The CDMA keys are written between the UMTS connection keys and the UMTS SMS keys. SMSSeqNum
    // and SMSUniqueID are never written here.
    file.WriteInteger(Section::CDMA, Key::DefaultProfileNumber, cdma.DefaultProfileNumber);
    file.WriteInteger(Section::CDMA, Key::ComPort, cdma.ComPort);

    file.WriteBool(Section::UMTS, Key::SMSSound, umts.SMSSound);
    file.WriteBool(Section::UMTS, Key::SMSWarning, umts.SMSWarning);
    file.WriteInteger(Section::UMTS, Key::SMSValidity, umts.SMSValidity);
    file.WriteBool(Section::UMTS, Key::SMSDelivery, umts.SMSDelivery);

    for (int n = 1; n <= kCDMAProfileCount; ++n) {
        const std::string section = CDMAProfileSection(n);
        const TCDMAProfile& profile = cdma.Profiles[n - 1];
        file.WriteString(section, Key::ProfileName, profile.ProfileName);
        file.WriteString(section, Key::DialNumber, profile.DialNumber);
        file.WriteString(section, Key::UserName, profile.UserName);
        // The record keeps clear text; only the file copy is encoded, and LoadConfiguration
        // decodes it again.
        file.WriteString(section, Key::Password, EncodePassword(profile.Password));
    }
}

bool SaveConfiguration(const std::filesystem::path& path, TConfigInfo_Type& config)
{
    // The lambda captures config by reference, so the Initialization change reaches the caller's
    // record only when UpdateFile gets as far as running it.
    return UpdateFile(path, [&config](IniFile& file) { SaveConfiguration(file, config); });
}

void SaveOnClose(IniFile& file, const TConfigInfo_Type& config)
{
    file.WriteBool(Section::Setting, Key::ManualMode, config.ManualMode);
    // Outside manual mode the file keeps whatever Manual Type it already held.
    if (config.ManualMode)
        file.WriteInteger(Section::Setting, Key::ManualType, config.ManualType);
    file.WriteInteger(Section::UMTS, Key::SMSUniqueID, config.SMSUniqueID);
}

bool SaveOnClose(const std::filesystem::path& path, const TConfigInfo_Type& config)
{
    return UpdateFile(path, [&config](IniFile& file) { SaveOnClose(file, config); });
}

bool SaveSMSUniqueID(const std::filesystem::path& path, const TConfigInfo_Type& config)
{
    // Only this one key is written; UpdateFile carries every other line of the file over
    // unchanged.
    return UpdateFile(path, [&config](IniFile& file) {
        file.WriteInteger(Section::UMTS, Key::SMSUniqueID, config.SMSUniqueID);
    });
}

}  // namespace tessaro
