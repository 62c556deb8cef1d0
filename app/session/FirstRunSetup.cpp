/*
 * Turns the first-run wizard's answers into configuration, a packet-data context and a stored UMTS
 * profile. FirstRunStartValues seeds the wizard from the default CDMA profile, and
 * TakeOverWizardValues writes the answers back into the record. WizardPDPContext and
 * WizardUMTSProfile read only that record plus the provider extras, so the take-over has to come
 * first. StoreWizardProfile checks the name and the capacity before it changes the store, and
 * ProfileStoreMessage maps its result to the text shown.
 */
#include "FirstRunSetup.h"

#include "LanguageTexts.h"

#include <utility>

namespace tessaro {

namespace {

// The capacity behind the Full result: with 16 or more profiles stored, nothing is inserted.
constexpr int kMaxUMTSProfiles = 16;

// The first `count` characters of a UTF-8 text.
std::string CutToCharacters(const std::string &text, std::size_t count)
{
    // A character is a lead byte plus the continuation bytes (10xxxxxx) after it, so a cut never
    // splits a multibyte sequence. For example, "aéb" with count 2 takes 'a', then the two bytes
    // of 'é', so end is 3 and the result is "aé".
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < count; ++characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

}  // namespace

// Only the login and password come from the default CDMA profile. The APN comes from the caller,
// and pdpType keeps its default, IP.
TPDPWizardValues FirstRunStartValues(const TConfigInfo_Type &config, bool manualMode, const std::string &defaultAPN)
{
    TPDPWizardValues values;
    const TCDMAProfile &profile = DefaultCDMAProfile(config);
    values.apn = defaultAPN;
    values.login = profile.UserName;
    values.password = profile.Password;
    values.manual = manualMode;
    return values;
}

bool IsAccessPointName(std::string_view apn)
{
    // Empty names, and names longer than the limit, fail before any character is looked at.
    if (apn.empty() || apn.size() > kAccessPointNameMaxLength)
        return false;
    std::size_t labelLength = 0;
    for (const char c : apn) {
        if (c == '.') {
            // A dot with no label before it fails, which covers a leading dot and doubled dots
            // such as "a..b".
            if (labelLength == 0)
                return false;
            labelLength = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed)
            return false;
        ++labelLength;
    }
    // A trailing dot leaves the last label empty, so "a.b." fails here while "a.b" passes.
    return labelLength > 0;
}

std::string TrimBlanks(std::string_view text)
{
    // Every byte up to 0x20 counts as blank, so control characters are stripped too. Bytes of
    // multibyte UTF-8 are above 0x7F and are kept.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

const TCDMAProfile &DefaultCDMAProfile(const TConfigInfo_Type &config)
{
    const int number = config.CDMA.DefaultProfileNumber;
    // Numbers outside 1..kCDMAProfileCount fall back to the first profile. With ten profiles, for
    // example, 0 and 11 both give index 0.
    const int index = number >= 1 && number <= kCDMAProfileCount ? number - 1 : 0;
    return config.CDMA.Profiles[static_cast<std::size_t>(index)];
}

TCDMAProfile &DefaultCDMAProfile(TConfigInfo_Type &config)
{
    // Reuses the const lookup. The record is reached non-const here, so casting the const away
    // yields a reference into the caller's modifiable record.
    return const_cast<TCDMAProfile &>(DefaultCDMAProfile(std::as_const(config)));
}

void TakeOverWizardValues(TConfigInfo_Type &config, const TPDPWizardValues &values,
                          const TWizardProviderExtras &extras)
{
    config.ManualMode = values.manual;
    config.UMTS.APN = values.apn;
    config.UMTS.PDPType = values.pdpType;
    TCDMAProfile &profile = DefaultCDMAProfile(config);
    // Trimmed, so a login pasted with a trailing space or newline is stored without it.
    profile.UserName = TrimBlanks(values.login);
    profile.Password = TrimBlanks(values.password);
    // An empty dial number leaves the profile's own number in place.
    if (!extras.cdmaDialNumber.empty())
        profile.DialNumber = extras.cdmaDialNumber;
    config.DefaultProfileNumber = 1;
}

TPDPContext WizardPDPContext(const TConfigInfo_Type &config)
{
    // The PDP type is narrowed to a byte; the list positions 0 (IP) and 1 (PPP) fit.
    return diagpkt::makePDPContext(static_cast<std::uint8_t>(config.UMTS.PDPType), config.UMTS.APN);
}

TUMTSProfileInfoList WizardUMTSProfile(const TConfigInfo_Type &config, const TWizardProviderExtras &extras)
{
    TUMTSProfileInfoList profile;
    // Flag 1 and context number 1 mark this profile as the one in use. No authentication is
    // included.
    profile.flag = 1;
    profile.contextNumber = 1;
    profile.pdpType = config.UMTS.PDPType;
    profile.apn = config.UMTS.APN;
    profile.authIncluded = 0;
    profile.authType = 0;
    // The access point's own login, when the chosen provider has one, so the
    // dial that reads this profile can use it.
    profile.userName = extras.umtsUserName;
    profile.password = extras.umtsPassword;
    // A profile without a name shows as an empty row in the settings.
    std::string name = TrimBlanks(DefaultCDMAProfile(config).ProfileName);
    if (name.empty())
        name = TrimBlanks(extras.umtsProviderName);
    if (name.empty())
        name = TrimBlanks(config.UMTS.APN);
    // Trimmed again after the cut, because a cut can end on a blank. "My Provider X" cut to 12
    // characters gives "My Provider ", which becomes "My Provider".
    profile.profileName = TrimBlanks(CutToCharacters(name, kUMTSProfileNameMaxLength));
    return profile;
}

TProfileStoreResult StoreWizardProfile(TDM &store, const TUMTSProfileInfoList &profile)
{
    // The name is checked first, so a taken name leaves the store untouched.
    if (!store.IsEmptyUMTSProfileName(profile.profileName))
        return TProfileStoreResult::NameInUse;
    if (store.GetUMTSProfileCount() >= kMaxUMTSProfiles)
        return TProfileStoreResult::Full;
    // Releases the former profile in use before the insert. The release is not undone if
    // SetUMTSProfileInfo then fails.
    if (!store.SetUMTSProfileInfoContextNumberChange(0, 1))
        return TProfileStoreResult::InsertFailed;
    if (!store.SetUMTSProfileInfo(profile))
        return TProfileStoreResult::InsertFailed;
    return TProfileStoreResult::Stored;
}

std::string ProfileStoreMessage(TProfileStoreResult result)
{
    // Stored and NameInUse fall through to the empty text, meaning no message is shown. The second
    // argument of each ExtraText call is the English text that goes with the key.
    switch (result) {
    case TProfileStoreResult::Full: return ExtraText("TN_WIZARD_DB_FULL", "DB is full. error code 002");
    case TProfileStoreResult::InsertFailed: return ExtraText("TN_WIZARD_DB_INSERT", "DB insert error. error code 001");
    case TProfileStoreResult::Stored:
    case TProfileStoreResult::NameInUse: break;
    }
    return {};
}

}  // namespace tessaro
