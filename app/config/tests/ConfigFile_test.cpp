/*
 * Checks the configuration loaders and savers against Config.ini text, either through an IniFile
 * parsed in memory or through a real file in a TempDir. Loads fill a TConfigInfo_Type, correcting
 * bad values and leaving fields the file lacks untouched. Saves write their keys in a fixed order,
 * keep lines they do not own, and leave the file readable by its owner only. SampleConfig moves
 * most saved settings off their defaults, so a round trip through the file shows whether each one
 * comes back.
 */
#include "ConfigFile.h"

#include <gtest/gtest.h>

#include "IniFile.h"
#include "TempDir.h"

#include <sys/stat.h>

#include <fstream>

namespace tessaro {
namespace {

std::string ReadText(const std::filesystem::path& path)
{
    // Binary mode hands CRLF pairs to the comparison exactly as they are in the file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed before the call returns.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ConfigLoad, MissingFileGivesTheDefaults)
{
    TempDir dir;
    TConfigInfo_Type config;
    // Loading a path that does not exist leaves the defaults, and the last check shows it must not
    // create the file either.
    LoadConfiguration(dir.path() / "Config.ini", config);

    EXPECT_FALSE(config.Initialization);
    EXPECT_FALSE(config.ManualMode);
    EXPECT_EQ(config.DefaultProfileNumber, 1);
    EXPECT_FALSE(config.WindowsStartup);
    EXPECT_TRUE(config.TrayEnable);
    EXPECT_EQ(config.ManualType, 1);
    EXPECT_EQ(config.Language, 0);
    EXPECT_EQ(config.UMTS.ConnectionType, 0);
    EXPECT_FALSE(config.UMTS.NetworkManualSelection);
    EXPECT_EQ(config.UMTS.NetworkSelect, "");
    EXPECT_EQ(config.UMTS.APN, "internet");
    EXPECT_TRUE(config.UMTS.SMSSound);
    EXPECT_TRUE(config.UMTS.SMSWarning);
    EXPECT_EQ(config.UMTS.SMSValidity, 3);
    EXPECT_FALSE(config.UMTS.SMSDelivery);
    EXPECT_EQ(config.UMTS.SMSSeqNum, 0);
    EXPECT_EQ(config.CDMA.DefaultProfileNumber, 1);
    EXPECT_EQ(config.CDMA.ComPort, -1);
    for (const TCDMAProfile& profile : config.CDMA.Profiles)
        EXPECT_EQ(profile, TCDMAProfile{});
    EXPECT_EQ(config.SMSUniqueID, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Config.ini"));
}

TEST(ConfigLoad, OutOfRangeCDMADefaultProfileBecomesOne)
{
    // Zero, eleven, a negative and a non-number all fall back to 1, while 1, 7 and 10 are kept, so
    // the tests bound the accepted numbers at 1 and 10.
    for (const char* value : {"0", "11", "-3", "abc"}) {
        TConfigInfo_Type config;
        LoadConfiguration(IniFile::Parse(std::string("[CDMA]\nDefaultProfileNumber=") + value), config);
        EXPECT_EQ(config.CDMA.DefaultProfileNumber, 1) << value;
    }
    for (int number : {1, 7, 10}) {
        TConfigInfo_Type config;
        LoadConfiguration(IniFile::Parse("[CDMA]\nDefaultProfileNumber=" + std::to_string(number)), config);
        EXPECT_EQ(config.CDMA.DefaultProfileNumber, number);
    }
}

TEST(ConfigLoad, ProfilesAndPasswords)
{
    TConfigInfo_Type config;
    // Section names match regardless of case, so "cdma profile 10" fills the tenth profile. The
    // number needs two digits, so "CDMA PROFILE 2" fills nothing. "8E9EKE" decodes to "abc"; "not
    // valid" is not a code text and gives an empty password.
    LoadConfiguration(IniFile::Parse("[CDMA PROFILE 01]\n"
                                     "Profile Name=Home\nDial Number=#777\n"
                                     "User Name=user\nPassword=8E9EKE\n"
                                     "[cdma profile 10]\nProfile Name=Last\nPassword=not valid\n"
                                     "[CDMA PROFILE 2]\nProfile Name=wrong section name\n"),
                      config);
    EXPECT_EQ(config.CDMA.Profiles[0], (TCDMAProfile{"Home", "#777", "user", "abc"}));
    EXPECT_EQ(config.CDMA.Profiles[9].ProfileName, "Last");
    EXPECT_EQ(config.CDMA.Profiles[9].Password, "");
    EXPECT_EQ(config.CDMA.Profiles[1].ProfileName, "");
}

TEST(ConfigLoad, ByteFieldsKeepTheLowEightBits)
{
    TConfigInfo_Type config;
    // 258 is 0x102, whose low byte is 2; 255 already fits a byte and is kept.
    LoadConfiguration(IniFile::Parse("[UMTS]\nConnetion Type=258\nSMS Validity=255\n"), config);
    EXPECT_EQ(config.UMTS.ConnectionType, 2);
    EXPECT_EQ(config.UMTS.SMSValidity, 255);
}

TEST(ConfigLoad, SMSUniqueIDIsTakenFromTheFileOnlyWhileZero)
{
    // The first load finds the id at 0 and takes 40. After the id has become 45, a later load of
    // 12 leaves it at 45.
    IniFile file = IniFile::Parse("[UMTS]\nSMS UniqueID=40\n");
    TConfigInfo_Type config;
    LoadConfiguration(file, config);
    EXPECT_EQ(config.SMSUniqueID, 40);

    config.SMSUniqueID = 45;  // messages were sent since
    LoadConfiguration(IniFile::Parse("[UMTS]\nSMS UniqueID=12\n"), config);
    EXPECT_EQ(config.SMSUniqueID, 45);
}

TEST(ConfigLoad, FieldsNotInTheFileSurviveALoad)
{
    // An empty IniFile supplies no key, so a load must not reset SMSBearer and PDPType to their
    // defaults.
    TConfigInfo_Type config;
    config.UMTS.SMSBearer = 2;
    config.UMTS.PDPType = 1;
    LoadConfiguration(IniFile(), config);
    EXPECT_EQ(config.UMTS.SMSBearer, 2);
    EXPECT_EQ(config.UMTS.PDPType, 1);
}

// A configuration whose saved settings mostly differ from the defaults, with two filled CDMA
// profiles and a nonzero unique id.
TConfigInfo_Type SampleConfig()
{
    TConfigInfo_Type config;
    config.ManualMode = true;
    config.DefaultProfileNumber = 3;
    config.WindowsStartup = true;
    config.TrayEnable = false;
    config.Language = 1;
    config.ManualType = 2;
    config.UMTS.ConnectionType = 2;
    config.UMTS.NetworkManualSelection = true;
    config.UMTS.NetworkSelect = "26001";
    config.UMTS.APN = "web.example";
    config.UMTS.SMSSound = false;
    config.UMTS.SMSWarning = false;
    config.UMTS.SMSValidity = 1;
    config.UMTS.SMSDelivery = true;
    config.CDMA.DefaultProfileNumber = 2;
    config.CDMA.ComPort = 5;
    config.CDMA.Profiles[0] = {"Basic", "#777", "user", "abc"};
    config.CDMA.Profiles[1] = {"Second", "*99#", "", ""};
    config.SMSUniqueID = 77;
    return config;
}

TEST(ConfigSave, WritesEveryKeyInOrder)
{
    IniFile file;
    TConfigInfo_Type config = SampleConfig();
    // Saving also sets Initialization in the configuration passed in, and that value is written as
    // 1.
    SaveConfiguration(file, config);
    EXPECT_TRUE(config.Initialization);

    std::string expected =
        "[Setting]\n"
        "Initialization=1\n"
        "Manual Mode=1\n"
        "DefaultProfileNumber=3\n"
        "Windows Startup=1\n"
        "Tray Enable=0\n"
        "Manual Type=2\n"
        "[Language]\n"
        "Language=1\n"
        "[UMTS]\n"
        "Connetion Type=2\n"
        "Network Manual Selection=1\n"
        "Network Select=26001\n"
        "APN=web.example\n"
        "SMS Swith=0\n"
        "SMS Warning=0\n"
        "SMS Validity=1\n"
        "SMS Delivery=1\n"
        "[CDMA]\n"
        "DefaultProfileNumber=2\n"
        "Com Port=5\n"
        "[CDMA PROFILE 01]\n"
        "Profile Name=Basic\n"
        "Dial Number=#777\n"
        "User Name=user\n"
        "Password=8E9EKE\n"
        "[CDMA PROFILE 02]\n"
        "Profile Name=Second\n"
        "Dial Number=*99#\n"
        "User Name=\n"
        "Password=\n";
    // Profiles 3 to 10 are empty but still get a section with all four keys, each with an empty
    // value.
    for (int n = 3; n <= 10; ++n) {
        expected += "[" + CDMAProfileSection(n) + "]\n";
        expected += "Profile Name=\nDial Number=\nUser Name=\nPassword=\n";
    }
    EXPECT_EQ(file.ToText(), expected);
    // Numbers below ten get a leading zero, as in "CDMA PROFILE 01".
    EXPECT_EQ(CDMAProfileSection(10), "CDMA PROFILE 10");
}

TEST(ConfigSave, RoundTripsThroughTheFileWithPrivateMode)
{
    TempDir dir;
    std::filesystem::path path = dir.path() / "Config.ini";
    TConfigInfo_Type saved = SampleConfig();
    ASSERT_TRUE(SaveConfiguration(path, saved));

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask 07777 drops the file-type bits of st_mode, so the set-id and sticky bits are
    // checked along with the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    TConfigInfo_Type loaded;
    LoadConfiguration(path, loaded);
    // The unique id is not written by a save; everything else comes back.
    EXPECT_EQ(loaded.SMSUniqueID, 0);
    // With the one field a save leaves out copied over, the whole-struct comparison covers every
    // other field.
    loaded.SMSUniqueID = saved.SMSUniqueID;
    EXPECT_EQ(loaded, saved);
}

TEST(ConfigSave, KeepsForeignLinesAndOldUniqueID)
{
    TempDir dir;
    std::filesystem::path path = dir.path() / "Config.ini";
    // The file has CRLF lines, a comment, keys the loader does not use, and
    // DefaultProfileNumber=11, which is out of range.
    WriteText(path,
              "; my notes\r\n[UMTS]\r\nSMS UniqueID=9\r\nSMS_SeqNum=4\r\nFuture Key=x\r\n"
              "[CDMA]\r\nDefaultProfileNumber=11\r\n");
    TConfigInfo_Type config;
    LoadConfiguration(path, config);
    ASSERT_TRUE(SaveConfiguration(path, config));

    std::string text = ReadText(path);
    // rfind at position 0 tests for a prefix. The comment, the foreign keys and SMS UniqueID=9
    // must open the saved file unchanged, since the save does not write the unique id.
    EXPECT_EQ(text.rfind("; my notes\r\n[UMTS]\r\nSMS UniqueID=9\r\nSMS_SeqNum=4\r\nFuture Key=x\r\n", 0), 0u);
    // The corrected profile number reaches the file with the save.
    EXPECT_NE(text.find("[CDMA]\r\nDefaultProfileNumber=1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);  // CRLF throughout
}

TEST(ConfigSave, OnCloseWritesOnlyTheCloseKeys)
{
    TConfigInfo_Type config = SampleConfig();
    IniFile file;
    SaveOnClose(file, config);
    // Manual Type is written only in manual mode; with ManualMode false, only Manual Mode and the
    // unique id remain.
    EXPECT_EQ(file.ToText(), "[Setting]\nManual Mode=1\nManual Type=2\n[UMTS]\nSMS UniqueID=77\n");

    config.ManualMode = false;
    IniFile automatic;
    SaveOnClose(automatic, config);
    EXPECT_EQ(automatic.ToText(), "[Setting]\nManual Mode=0\n[UMTS]\nSMS UniqueID=77\n");
}

TEST(ConfigSave, SMSUniqueIDAlone)
{
    TempDir dir;
    std::filesystem::path path = dir.path() / "Config.ini";
    WriteText(path, "[UMTS]\nAPN=kept\nSMS UniqueID=1\n");
    TConfigInfo_Type config;
    config.SMSUniqueID = 200;
    ASSERT_TRUE(SaveSMSUniqueID(path, config));
    // Only the value of SMS UniqueID changes; APN and the LF line endings stay as they were.
    EXPECT_EQ(ReadText(path), "[UMTS]\nAPN=kept\nSMS UniqueID=200\n");
}

TEST(ConfigSave, UnreadableFileIsNotReplaced)
{
    TempDir dir;
    std::filesystem::path path = dir.path() / "Config.ini";
    // A directory at the file's path makes reading fail. Both savers must then report failure and
    // leave the directory in place.
    std::filesystem::create_directory(path);  // cannot be read as a file
    TConfigInfo_Type config;
    EXPECT_FALSE(SaveConfiguration(path, config));
    EXPECT_FALSE(SaveSMSUniqueID(path, config));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
}  // namespace tessaro
