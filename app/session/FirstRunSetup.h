#pragma once

// What the first run does with the access point it asked for (the wizard's
// answers): the configuration take-over, the modem's packet-data context and
// the UMTS profile in use.

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "uDiagpkt.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

// PDP type positions in the list.
inline constexpr std::int32_t kPDPTypeIP = 0;
inline constexpr std::int32_t kPDPTypePPP = 1;

// The first run's answers: the access point, the login of the default CDMA
// profile, and whether the network kind is chosen by hand.
struct TPDPWizardValues {
    std::string apn;
    std::string login;     // of the default CDMA profile
    std::string password;  // of the default CDMA profile; never logged
    bool manual = false;
    std::int32_t pdpType = kPDPTypeIP;
};

// What the first run starts with: the suggested access point, the login of
// the default CDMA profile and the main window's mode.
TPDPWizardValues FirstRunStartValues(const TConfigInfo_Type &config, bool manualMode, const std::string &defaultAPN);

// An access point name: dot-separated labels of letters, digits and
// hyphens, at most kAccessPointNameMaxLength characters in all.
inline constexpr std::size_t kAccessPointNameMaxLength = 100;
bool IsAccessPointName(std::string_view apn);

// Leading and trailing blanks (and control characters) removed.
std::string TrimBlanks(std::string_view text);

// Values a chosen provider plan adds to the wizard's own: the provider's
// name and the user name and password of the GSM/UMTS access point, and the
// CDMA dial number. Empty when no provider was chosen or the plan has none.
struct TWizardProviderExtras {
    std::string umtsUserName;
    std::string umtsPassword;
    std::string cdmaDialNumber;
    std::string umtsProviderName;
};

// The default CDMA profile (1..10; anything else is profile 1).
TCDMAProfile &DefaultCDMAProfile(TConfigInfo_Type &config);
const TCDMAProfile &DefaultCDMAProfile(const TConfigInfo_Type &config);

// Takes the wizard's values over into the record: manual mode, APN, PDP
// type, user name and password of the default CDMA profile (trimmed),
// default UMTS profile number 1; a chosen CDMA dial number too.
void TakeOverWizardValues(TConfigInfo_Type &config, const TPDPWizardValues &values,
                          const TWizardProviderExtras &extras);

// Context 1 with the record's PDP type and APN.
TPDPContext WizardPDPContext(const TConfigInfo_Type &config);

// The UMTS profile of the wizard: in use (flag 1, context number 1), the
// record's PDP type and APN, named after the default CDMA profile or, when
// that has no name, after the chosen provider or else the APN; the name is
// cut to what the store holds.
TUMTSProfileInfoList WizardUMTSProfile(const TConfigInfo_Type &config, const TWizardProviderExtras &extras);

// Profile names hold at most this many characters.
inline constexpr std::size_t kUMTSProfileNameMaxLength = 12;

enum class TProfileStoreResult {
    Stored,
    NameInUse,     // a profile of that name exists: nothing stored
    Full,          // 16 profiles stored already
    InsertFailed,  // the former profile in use could not be released, or the insert failed
};

// Stores the profile as the one in use, the former one released (context
// number 0).
TProfileStoreResult StoreWizardProfile(TDM &store, const TUMTSProfileInfoList &profile);

// The message shown for a result; empty when nothing is shown.
std::string ProfileStoreMessage(TProfileStoreResult result);

}  // namespace tessaro
