#pragma once

#include "ConfigInfo.h"

#include <filesystem>
#include <string>

namespace tessaro {

class IniFile;

// Config.ini: reading it into the configuration record and writing it back.
// Plain file work; the main window decides when (first show, after the
// settings dialog, at close).
//
// The file holds the dial-up passwords, so every write leaves it readable by
// its owner only (mode 0600). Writes keep every line of the file they do not
// set (comments, keys of other versions) and replace the file atomically.
// A write fails - returning false, leaving the file as it was - when the
// existing file cannot be read or the new one cannot be written.

// Config.ini in the per-user data directory.
std::filesystem::path ConfigFilePath();

// The name of the section of CDMA profile n (1..10): "CDMA PROFILE 01" ..
std::string CDMAProfileSection(int number);

// Reads every key into `config`, a missing key taking its default:
// the default CDMA profile number outside 1..10 becomes 1, the passwords
// are decoded, and "SMS UniqueID" is read only while the record's SMS unique
// id is 0 (so within one run the counter in memory wins over the file).
// Fields that Config.ini does not hold (SMS bearer, PDP type) are kept.
void LoadConfiguration(const IniFile& file, TConfigInfo_Type& config);
// The same from a file; a missing or unreadable file gives the defaults.
void LoadConfiguration(const std::filesystem::path& path, TConfigInfo_Type& config);

// Sets the initialization flag and writes every key except "SMS UniqueID"
// and "SMS_SeqNum", in the documented order, the passwords encoded. The
// caller copies its working manual mode into the record first.
void SaveConfiguration(IniFile& file, TConfigInfo_Type& config);
bool SaveConfiguration(const std::filesystem::path& path, TConfigInfo_Type& config);

// What the main window writes when it closes: "Manual Mode", "Manual Type"
// (only in manual mode) and "SMS UniqueID".
void SaveOnClose(IniFile& file, const TConfigInfo_Type& config);
bool SaveOnClose(const std::filesystem::path& path, const TConfigInfo_Type& config);

// Writes only "SMS UniqueID" (after each sent message).
bool SaveSMSUniqueID(const std::filesystem::path& path, const TConfigInfo_Type& config);

}  // namespace tessaro
