#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessaro {

// One CDMA dial profile of Config.ini (sections "CDMA PROFILE 01" .. "10").
// The password is held in clear text in memory and encoded in the file.
struct TCDMAProfile {
    std::string ProfileName;
    std::string DialNumber;
    std::string UserName;
    std::string Password;

    bool operator==(const TCDMAProfile&) const = default;
};

inline constexpr int kCDMAProfileCount = 10;

struct TCDMAConfig {
    int32_t DefaultProfileNumber = 1;  // 1..10
    std::array<TCDMAProfile, kCDMAProfileCount> Profiles{};
    int32_t ComPort = -1;

    bool operator==(const TCDMAConfig&) const = default;
};

struct TUMTSConfig {
    bool SMSSound = true;               // "SMS Swith": arrival sound
    bool SMSWarning = true;             // "SMS Warning": arrival balloon
    bool SMSDelivery = false;           // "SMS Delivery": delivery reports
    uint8_t SMSBearer = 0;              // settings dialog only, never stored
    uint8_t SMSValidity = 3;            // "SMS Validity"
    uint8_t ConnectionType = 0;         // "Connetion Type" (mode preference)
    bool NetworkManualSelection = false;
    std::string NetworkSelect;
    std::string APN = "internet";
    uint8_t SMSSeqNum = 0;              // read, never written
    int32_t PDPType = 0;                // set by the APN wizard, never stored

    bool operator==(const TUMTSConfig&) const = default;
};

// The configuration record the main window holds and hands (as a copy) to the
// settings dialog. Default values are those of a missing Config.ini.
struct TConfigInfo_Type {
    bool Initialization = false;  // false until the first save: first run
    bool ManualMode = false;
    int32_t DefaultProfileNumber = 1;  // default UMTS profile, 1-based
    bool WindowsStartup = false;
    bool TrayEnable = true;
    int32_t Language = 0;              // 1 = English, anything else Polish
    int32_t ManualType = 1;            // 1 = WCDMA, 2 = CDMA
    TUMTSConfig UMTS;
    TCDMAConfig CDMA;
    int32_t SMSUniqueID = 0;

    bool operator==(const TConfigInfo_Type&) const = default;
};

}  // namespace tessaro
