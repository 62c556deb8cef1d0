#pragma once

// The rules of the settings window, without Qt: the service-centre text, the
// UMTS profile list, the ten CDMA dial profiles, the network list, the new-PIN
// checks and what the main window takes over when the window closes with OK.
// The pages load values from here, read them back into it and forward its
// answers; the tests check the rules directly.

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "uDiagpkt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class OperatorNameTable;

// ---- Service centre (General page) -------------------------------------

// The text as typed: only digits, "#", "*" and "+" stay, a "+" only as the
// first character, at most `maxLength` characters.
std::string CleanCentreText(const std::string &typed, std::size_t maxLength = 20);
// The text shown for the modem's record ("+" and the digits for 0x91).
std::string CentreText(const TSMSCenter &centre);
// The record to write for a text: 0x91 with the digits after the "+" when the
// text has one, 0x81 with all of it otherwise. Other bytes are kept.
TSMSCenter CentreFromText(const std::string &text, const TSMSCenter &current);

// ---- UMTS profiles (Connection page) -----------------------------------

inline constexpr int kMaxUMTSProfiles = kUMTSProfileListSize;

// The fields the page edits.
struct TUMTSProfileEdits {
    std::string name, userName, password, apn;
    int pdpType = 0;  // 0 IP, 1 PPP
};

enum class TProfileRefusal { None, Full, EmptyName, SameName, NoSelection, BasicProfile };

// The profiles as listed, records parallel to the names.
class TUMTSProfileBook {
public:
    void Load(const TUMTSProfileList &stored, int count);
    const std::vector<TUMTSProfileInfoList> &Profiles() const { return profiles_; }
    int Count() const { return static_cast<int>(profiles_.size()); }
    std::vector<std::string> Names() const;

    TUMTSProfileEdits EditsOf(int position) const;
    // Whether the edits differ from the stored profile.
    bool Differs(int position, const TUMTSProfileEdits &edits) const;

    TProfileRefusal CanCreate() const;
    // Appends a new profile; refused for an empty name or one that differs
    // from a listed name only in case.
    TProfileRefusal Add(const TUMTSProfileEdits &edits);
    TProfileRefusal Update(int position, const TUMTSProfileEdits &edits);
    // Removes the profile and its record; position 0 is the basic profile.
    // When the removed profile was the one in use, the basic profile takes
    // its context number 1, so a dial always finds a profile.
    TProfileRefusal Remove(int position);
    // Context number 1 on this profile only.
    void SetDefault(int position);
    // Position of the profile in use (context number 1), or -1 when none is.
    int InUse() const;
    // The 1-based number of the profile in use for the configuration; 1
    // when none is in use.
    int DefaultProfileNumber() const;

    // The context written to the modem for a profile.
    static TPDPContext ContextOf(const TUMTSProfileInfoList &profile);

private:
    static void Store(TUMTSProfileInfoList &record, const TUMTSProfileEdits &edits);
    std::vector<TUMTSProfileInfoList> profiles_;
};

// Writes the list over the store's, all or nothing: false, with the stored
// profiles as they were, when any of it fails.
bool RewriteUMTSProfiles(TDM &store, const std::vector<TUMTSProfileInfoList> &profiles);

// ---- CDMA profiles (CDMA page) -----------------------------------------

class TCDMAProfileBook {
public:
    explicit TCDMAProfileBook(TCDMAConfig &config) : config_(config) {}

    // Names of the profiles with a name, in profile order (listed positions).
    std::vector<std::string> Names() const;
    // The listed position of the default profile: none for a number of 0 or
    // less, 0 for a number beyond the listed names.
    std::optional<int> DefaultPosition() const;
    void SetDefaultPosition(int position) { config_.DefaultProfileNumber = position + 1; }

    const TCDMAProfile &At(int position) const { return config_.Profiles.at(position); }
    TProfileRefusal CanCreate() const;
    // Stores the profile at a listed position or, for -1, at the next one;
    // a blank name is refused for both (a profile without a name is not
    // listed). Returns the position stored, or nothing (with the reason).
    std::optional<int> Store(int position, const TCDMAProfile &profile, TProfileRefusal &refusal);
    // Removes a listed profile; those still listed move up in their order and
    // the rest are empty. The default moves to the first one when it pointed
    // at the removed one.
    TProfileRefusal Remove(int position);

private:
    TCDMAConfig &config_;
};

// ---- Network list (Network page) ---------------------------------------

struct TNetworkRowTexts {
    std::string provider, mcc, mnc, access;
};
TNetworkRowTexts NetworkRowTexts(const TPLMNEntry &entry, const OperatorNameTable &table);
// Whether a row may be saved as the manual choice (not forbidden).
bool RowSelectable(const TPLMNList &list, int row);
TPLMNSelect ManualSelection(const TPLMNEntry &entry);
TPLMNSelect AutomaticSelection();

// ---- Tool page ---------------------------------------------------------

enum class TNewPINRefusal { None, Empty, Different, TooShort };
TNewPINRefusal CheckNewPIN(const std::string &newPin, const std::string &confirmPin);

// ---- Taking the result over --------------------------------------------

// Whether the window's record differs from the main window's in what makes
// the main window take it over (and clear the send-ok flag).
bool SettingsChanged(const TConfigInfo_Type &current, const TConfigInfo_Type &edited);
// Takes the window's record over as a whole when it changed (the message
// counter, which only the main window advances, stays). Returns whether it did.
bool TakeOverSettings(TConfigInfo_Type &current, const TConfigInfo_Type &edited);

}  // namespace tessaro
