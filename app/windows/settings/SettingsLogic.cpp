/*
 * Holds the settings window's rules, with no controls involved: SMS centre text, the UMTS and CDMA
 * profile lists, network list rows and selection records, the new-PIN check, and taking over an
 * edited configuration. TUMTSProfileBook works on its own copy, filled by Load and changed by Add,
 * Update, Remove and SetDefault. The profile whose contextNumber is 1 counts as the one in use.
 * TCDMAProfileBook edits its config_ in place and treats the profiles with names, packed at the
 * front of the fixed array, as the listed ones. Every refusal comes back as a TProfileRefusal or
 * TNewPINRefusal value instead of a message.
 */
#include "SettingsLogic.h"

#include "OperatorNameTable.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace tessaro {

namespace {

// The characters a centre number may hold: the ten digits, '#', '*' and '+'.
bool CentreCharacter(char c) { return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+'; }

// True for empty text and for text made only of spaces and control bytes; bytes are compared
// unsigned, so bytes above 127 are not blank.
bool IsBlank(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

bool SameIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Zero-fills the whole array and copies at most N-1 bytes, so the result always ends in a NUL and
// longer text is cut.
template <std::size_t N>
void CopyText(char (&target)[N], const std::string &text)
{
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

// ---------------------------------------------------------------- centre

std::string CleanCentreText(const std::string &typed, std::size_t maxLength)
{
    // Drops every character that is not a centre character and every '+' once something is kept;
    // past maxLength nothing more is added. Example: "+12+3a4" with maxLength 3 gives "+12".
    std::string out;
    for (char c : typed) {
        if (!CentreCharacter(c) || (c == '+' && !out.empty()))
            continue;
        if (out.size() < maxLength)
            out.push_back(c);
    }
    return out;
}

std::string CentreText(const TSMSCenter &centre)
{
    // The count is capped at the array's size and strnlen stops at the first NUL, so a count
    // larger than the digits actually held adds no zero bytes to the text.
    const std::size_t length = std::min<std::size_t>(centre.digitCount, sizeof centre.digits);
    std::string digits(centre.digits, strnlen(centre.digits, length));
    // An international centre shows a leading '+'; the loop below then drops anything that is not
    // a centre character.
    if (centre.typeOfAddress == kInternationalNumber)
        digits.insert(digits.begin(), '+');
    std::string kept;
    for (char c : digits)
        if (CentreCharacter(c))
            kept.push_back(c);
    return kept;
}

TSMSCenter CentreFromText(const std::string &text, const TSMSCenter &current)
{
    TSMSCenter centre = current;
    // Any '+' marks the number international, but only a leading '+' is removed before the digits
    // are stored.
    const bool international = text.find('+') != std::string::npos;
    const std::string digits = international && !text.empty() && text.front() == '+' ? text.substr(1) : text;
    centre.typeOfAddress = international ? kInternationalNumber : kOtherNumber;
    // The count and the copy are capped at the array's size; fields of current not set here are
    // kept.
    centre.digitCount = static_cast<std::uint8_t>(std::min(digits.size(), sizeof centre.digits));
    std::memset(centre.digits, 0, sizeof centre.digits);
    std::memcpy(centre.digits, digits.data(), centre.digitCount);
    return centre;
}

// ---------------------------------------------------------------- UMTS profiles

void TUMTSProfileBook::Load(const TUMTSProfileList &stored, int count)
{
    // A negative count loads nothing and a count above kMaxUMTSProfiles loads only that many.
    count = std::clamp(count, 0, kMaxUMTSProfiles);
    profiles_.assign(stored.begin(), stored.begin() + count);
}

std::vector<std::string> TUMTSProfileBook::Names() const
{
    std::vector<std::string> names;
    for (const auto &p : profiles_)
        names.push_back(p.profileName);
    return names;
}

TUMTSProfileEdits TUMTSProfileBook::EditsOf(int position) const
{
    // at() throws std::out_of_range for a position outside the list.
    const auto &p = profiles_.at(position);
    return {p.profileName, p.userName, p.password, p.apn, p.pdpType};
}

bool TUMTSProfileBook::Differs(int position, const TUMTSProfileEdits &edits) const
{
    const TUMTSProfileEdits stored = EditsOf(position);
    // Only the five editable fields are compared; contextNumber and the flag fields do not count.
    return stored.name != edits.name || stored.userName != edits.userName || stored.password != edits.password ||
           stored.apn != edits.apn || stored.pdpType != edits.pdpType;
}

TProfileRefusal TUMTSProfileBook::CanCreate() const
{
    return Count() >= kMaxUMTSProfiles ? TProfileRefusal::Full : TProfileRefusal::None;
}

void TUMTSProfileBook::Store(TUMTSProfileInfoList &record, const TUMTSProfileEdits &edits)
{
    // Sets the flag and clears both auth fields on every store; contextNumber is left alone, so
    // Update keeps the in-use mark and a record from Add stays at zero.
    record.flag = 1;
    record.profileName = edits.name;
    record.userName = edits.userName;
    record.password = edits.password;
    record.apn = edits.apn;
    record.pdpType = edits.pdpType;
    record.authIncluded = 0;
    record.authType = 0;
}

TProfileRefusal TUMTSProfileBook::Add(const TUMTSProfileEdits &edits)
{
    // Checks run in this order: full list, empty name, then a name already used, ignoring case.
    // Update makes none of these name checks.
    if (CanCreate() != TProfileRefusal::None)
        return TProfileRefusal::Full;
    if (edits.name.empty())
        return TProfileRefusal::EmptyName;
    for (const auto &p : profiles_)
        if (SameIgnoringCase(p.profileName, edits.name))
            return TProfileRefusal::SameName;
    TUMTSProfileInfoList record{};
    Store(record, edits);
    profiles_.push_back(record);
    return TProfileRefusal::None;
}

TProfileRefusal TUMTSProfileBook::Update(int position, const TUMTSProfileEdits &edits)
{
    if (position < 0 || position >= Count())
        return TProfileRefusal::NoSelection;
    Store(profiles_[position], edits);
    return TProfileRefusal::None;
}

TProfileRefusal TUMTSProfileBook::Remove(int position)
{
    if (position < 0 || position >= Count())
        return TProfileRefusal::NoSelection;
    // Position 0 is the basic profile and is never removed, so the list never becomes empty
    // through Remove.
    if (position == 0)
        return TProfileRefusal::BasicProfile;
    const bool wasInUse = profiles_[position].contextNumber == 1;
    profiles_.erase(profiles_.begin() + position);
    // When the removed profile was the one in use and no other is marked, the first profile takes
    // the mark.
    if (wasInUse && InUse() < 0)
        profiles_.front().contextNumber = 1;
    return TProfileRefusal::None;
}

void TUMTSProfileBook::SetDefault(int position)
{
    if (position < 0 || position >= Count())
        return;
    // Every existing mark is cleared first, so exactly one profile is in use afterwards.
    for (auto &p : profiles_)
        if (p.contextNumber == 1)
            p.contextNumber = 0;
    profiles_[position].contextNumber = 1;
}

int TUMTSProfileBook::InUse() const
{
    for (int i = 0; i < Count(); ++i)
        if (profiles_[i].contextNumber == 1)
            return i;
    return -1;
}

int TUMTSProfileBook::DefaultProfileNumber() const
{
    const int position = InUse();
    // The number is 1-based, and 1 when nothing is in use. Example: in use at position 2 gives 3.
    return position < 0 ? 1 : position + 1;
}

TPDPContext TUMTSProfileBook::ContextOf(const TUMTSProfileInfoList &profile)
{
    TPDPContext context{};
    // constant1 is always 1; the APN is cut to fit and NUL-ended by CopyText.
    context.constant1 = 1;
    context.pdpType = static_cast<std::uint8_t>(profile.pdpType);
    CopyText(context.apn, profile.apn);
    return context;
}

// The whole list goes to the store in one call; its result is passed back unchanged.
bool RewriteUMTSProfiles(TDM &store, const std::vector<TUMTSProfileInfoList> &profiles)
{
    return store.ReplaceUMTSProfiles(profiles);
}

// ---------------------------------------------------------------- CDMA profiles

std::vector<std::string> TCDMAProfileBook::Names() const
{
    std::vector<std::string> names;
    // Only named slots are listed, which relies on the named profiles being packed at the front.
    for (const auto &p : config_.Profiles)
        if (!p.ProfileName.empty())
            names.push_back(p.ProfileName);
    return names;
}

std::optional<int> TCDMAProfileBook::DefaultPosition() const
{
    // The stored number is 1-based: zero or less gives no default, and a number past the listed
    // profiles falls back to position 0. Example: 3 with two listed profiles gives 0.
    const int number = config_.DefaultProfileNumber;
    if (number <= 0)
        return std::nullopt;
    const int position = number - 1;
    return position >= static_cast<int>(Names().size()) ? 0 : position;
}

TProfileRefusal TCDMAProfileBook::CanCreate() const
{
    // Full once every slot of the fixed array holds a name.
    return Names().size() >= config_.Profiles.size() ? TProfileRefusal::Full : TProfileRefusal::None;
}

std::optional<int> TCDMAProfileBook::Store(int position, const TCDMAProfile &profile, TProfileRefusal &refusal)
{
    refusal = TProfileRefusal::None;
    const int listed = static_cast<int>(Names().size());
    // A blank name is refused before the position is looked at. A negative position means a new
    // profile, placed in the first slot after the listed ones.
    if (IsBlank(profile.ProfileName)) {
        refusal = TProfileRefusal::EmptyName;
        return std::nullopt;
    }
    if (position < 0) {
        if (CanCreate() != TProfileRefusal::None) {
            refusal = TProfileRefusal::Full;
            return std::nullopt;
        }
        position = listed;
    } else if (position >= listed) {
        refusal = TProfileRefusal::NoSelection;
        return std::nullopt;
    }
    // Listed profiles are packed at the front, so a listed position is also
    // the profile's index.
    config_.Profiles[position] = profile;
    return position;
}

TProfileRefusal TCDMAProfileBook::Remove(int position)
{
    const int listed = static_cast<int>(Names().size());
    if (position < 0 || position >= listed)
        return TProfileRefusal::NoSelection;
    if (position == 0)
        return TProfileRefusal::BasicProfile;
    // Rebuilds the array: the listed profiles except the removed one are kept in order, all slots
    // are cleared, and the kept ones are written back packed at the front.
    std::vector<TCDMAProfile> kept;
    int seen = 0;
    for (const auto &p : config_.Profiles) {
        if (p.ProfileName.empty())
            continue;
        if (seen++ != position)
            kept.push_back(p);
    }
    config_.Profiles.fill({});
    std::copy(kept.begin(), kept.end(), config_.Profiles.begin());
    // Example: removing position 1 (number 2) turns a default of 2 into 1 and a default of 3 into
    // 2.
    if (config_.DefaultProfileNumber == position + 1)
        config_.DefaultProfileNumber = 1;
    else if (config_.DefaultProfileNumber > position + 1)
        --config_.DefaultProfileNumber;  // the default moved up with its profile
    return TProfileRefusal::None;
}

// ---------------------------------------------------------------- network list

TNetworkRowTexts NetworkRowTexts(const TPLMNEntry &entry, const OperatorNameTable &table)
{
    TNetworkRowTexts texts;
    const PlmnDigits mcc{entry.mcc[0], entry.mcc[1], entry.mcc[2]};
    const PlmnDigits mnc{entry.mnc[0], entry.mnc[1], entry.mnc[2]};
    if (const auto name = table.Lookup(mcc, mnc))
        texts.provider = std::string(*name);
    // Digit slots holding 10 or more are skipped. Example: mnc {0, 1, 15} gives "  01".
    for (std::uint8_t d : entry.mcc)
        if (d < 10)
            texts.mcc.push_back(static_cast<char>('0' + d));
    std::string mncDigits;
    for (std::uint8_t d : entry.mnc)
        if (d < 10)
            mncDigits.push_back(static_cast<char>('0' + d));
    texts.mnc = "  " + mncDigits;
    // A radio access of 0 shows "2G" and 2 shows "3G"; any other value shows nothing.
    texts.access = entry.radioAccess == 0 ? "  2G" : entry.radioAccess == 2 ? "  3G" : "";
    return texts;
}

bool RowSelectable(const TPLMNList &list, int row)
{
    const int count = static_cast<int>(diagpkt::entryCount(list));
    // A row is selectable only inside the list's entry count and only when its entry is not
    // forbidden.
    return count > 0 && row >= 0 && row < count && !diagpkt::isForbidden(list.entries[row]);
}

TPLMNSelect ManualSelection(const TPLMNEntry &entry)
{
    TPLMNSelect select{};
    // Mode 1 is the manual choice of this entry's codes and radio access; constant2 is always 2.
    select.mode = 1;
    select.constant2 = 2;
    std::copy(std::begin(entry.mcc), std::end(entry.mcc), select.mcc);
    std::copy(std::begin(entry.mnc), std::end(entry.mnc), select.mnc);
    select.radioAccess = entry.radioAccess;
    return select;
}

TPLMNSelect AutomaticSelection()
{
    TPLMNSelect select{};
    // Mode 0 carries no network codes, only the same constant2.
    select.mode = 0;
    select.constant2 = 2;
    return select;
}

// ---------------------------------------------------------------- tool page

TNewPINRefusal CheckNewPIN(const std::string &newPin, const std::string &confirmPin)
{
    // Checks run in this order: empty, different, shorter than 4. So "12" against "13" is refused
    // as Different, not TooShort.
    if (newPin.empty() || confirmPin.empty())
        return TNewPINRefusal::Empty;
    if (newPin != confirmPin)
        return TNewPINRefusal::Different;
    if (newPin.size() < 4 || confirmPin.size() < 4)
        return TNewPINRefusal::TooShort;
    return TNewPINRefusal::None;
}

// ---------------------------------------------------------------- take-over

bool SettingsChanged(const TConfigInfo_Type &current, const TConfigInfo_Type &edited)
{
    // Only these fields count as changes; an edit touching other fields alone makes this false, so
    // TakeOverSettings copies nothing.
    if (current.CDMA.Profiles != edited.CDMA.Profiles)
        return true;
    const TUMTSConfig &a = current.UMTS, &b = edited.UMTS;
    return current.CDMA.DefaultProfileNumber != edited.CDMA.DefaultProfileNumber ||
           current.DefaultProfileNumber != edited.DefaultProfileNumber ||
           a.NetworkManualSelection != b.NetworkManualSelection || a.SMSSound != b.SMSSound ||
           a.SMSWarning != b.SMSWarning || a.SMSDelivery != b.SMSDelivery || a.SMSBearer != b.SMSBearer ||
           a.SMSValidity != b.SMSValidity;
}

bool TakeOverSettings(TConfigInfo_Type &current, const TConfigInfo_Type &edited)
{
    if (!SettingsChanged(current, edited))
        return false;
    // The message counter is kept from the current record, so copying the edited record over it
    // does not set the counter back.
    const std::int32_t messageCounter = current.SMSUniqueID;
    current = edited;
    current.SMSUniqueID = messageCounter;
    return true;
}

}  // namespace tessaro
