// The settings window's rules, without a display.

#include "OperatorNameTable.h"
#include "SettingsLogic.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessaro;

namespace {

// Only a leading plus survives; later pluses and every character other than digits, '#' and '*'
// are dropped, and the text is cut to twenty characters, as the 24-digit case shows.
TEST(CentreText, PlusStaysOnlyFirstAndOtherCharactersGo)
{
    const std::pair<const char *, const char *> cases[] = {
        {"12+3", "123"},       {"+48+790", "+48790"}, {"++1", "+1"},
        {"a#*9 -", "#*9"},     {"", ""},              {"123456789012345678901234", "12345678901234567890"},
    };
    for (const auto &[typed, kept] : cases)
        EXPECT_EQ(CleanCentreText(typed), kept) << typed;
}

TEST(CentreText, LeadingPlusMeansInternationalWithOneDigitLess)
{
    TSMSCenter current{};
    current.keep1 = 7;
    // A leading plus selects the international type and is left out of the digits, so twelve
    // characters give eleven digits; keep1 is carried over from the current centre.
    const TSMSCenter international = CentreFromText("+48790998250", current);
    EXPECT_EQ(international.typeOfAddress, kInternationalNumber);
    EXPECT_EQ(international.digitCount, 11);
    EXPECT_STREQ(international.digits, "48790998250");
    EXPECT_EQ(international.keep1, 7);
    EXPECT_EQ(CentreText(international), "+48790998250");

    // The shorter text replaces every digit of the longer one and, lacking a plus, takes the
    // other-number type.
    const TSMSCenter other = CentreFromText("0790", international);
    EXPECT_EQ(other.typeOfAddress, kOtherNumber);
    EXPECT_EQ(other.digitCount, 4);
    EXPECT_STREQ(other.digits, "0790");  // no digit of the longer number left behind
    EXPECT_EQ(CentreText(other), "0790");
}

// The user name is derived from the profile name, so a test can check that each record stays with
// its own profile.
TUMTSProfileInfoList Profile(const char *name, const char *apn, int context = 0)
{
    TUMTSProfileInfoList p{};
    p.flag = 1;
    p.profileName = name;
    p.apn = apn;
    p.userName = std::string("user-") + name;
    p.contextNumber = context;
    return p;
}

TUMTSProfileBook FourProfiles()
{
    TUMTSProfileList stored{};
    stored[0] = Profile("Basic", "internet", 1);
    stored[1] = Profile("Work", "work.apn");
    stored[2] = Profile("Home", "home.apn");
    stored[3] = Profile("Travel", "roam.apn");
    TUMTSProfileBook book;
    book.Load(stored, 4);
    return book;
}

TEST(UMTSProfiles, RemovingTheThirdKeepsTheOthersWithTheirRecords)
{
    TUMTSProfileBook book = FourProfiles();
    // Removing index 2 shifts Travel down to index 2 with its APN and user name intact.
    ASSERT_EQ(book.Remove(2), TProfileRefusal::None);
    ASSERT_EQ(book.Count(), 3);
    const std::pair<const char *, const char *> expected[] = {
        {"Basic", "internet"}, {"Work", "work.apn"}, {"Travel", "roam.apn"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(book.Profiles()[i].profileName, expected[i].first) << i;
        EXPECT_EQ(book.Profiles()[i].apn, expected[i].second) << i;
        EXPECT_EQ(book.Profiles()[i].userName, std::string("user-") + expected[i].first) << i;
    }
    // Index 0 is the basic profile and cannot be removed; index 3 lies past the three that are
    // left, so it counts as no selection.
    EXPECT_EQ(book.Remove(0), TProfileRefusal::BasicProfile);
    EXPECT_EQ(book.Remove(3), TProfileRefusal::NoSelection);
}

TEST(UMTSProfiles, NewNamesMustBeGivenAndDifferBeyondCase)
{
    TUMTSProfileBook book = FourProfiles();
    // hOmE matches Home when case is ignored and is refused; an empty name is refused as well, and
    // neither is added.
    EXPECT_EQ(book.Add({"hOmE", "", "", "x"}), TProfileRefusal::SameName);
    EXPECT_EQ(book.Add({"", "", "", "x"}), TProfileRefusal::EmptyName);
    EXPECT_EQ(book.Count(), 4);
    // The added profile comes out with flag 1, context 0 and pdpType 1; it does not take context 1
    // while Basic holds it.
    EXPECT_EQ(book.Add({"Homes", "u", "p", "h.apn", 1}), TProfileRefusal::None);
    const TUMTSProfileInfoList &added = book.Profiles().back();
    EXPECT_EQ(added.flag, 1);
    EXPECT_EQ(added.contextNumber, 0);
    EXPECT_EQ(added.pdpType, 1);
    EXPECT_EQ(added.apn, "h.apn");
    // Fills the book to kMaxUMTSProfiles with distinct names; the next Add is refused as Full.
    while (book.Count() < kMaxUMTSProfiles)
        ASSERT_EQ(book.Add({"P" + std::to_string(book.Count()), "", "", ""}), TProfileRefusal::None);
    EXPECT_EQ(book.Add({"One more", "", "", ""}), TProfileRefusal::Full);
}

TEST(UMTSProfiles, OneDefaultAndItsContext)
{
    TUMTSProfileBook book = FourProfiles();
    // SetDefault moves context 1 to index 2 and clears it on every other profile.
    book.SetDefault(2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(book.Profiles()[i].contextNumber, i == 2 ? 1 : 0) << i;
    // EditsOf returns the profile's current values, so Differs stays false until a field such as
    // the password changes.
    EXPECT_FALSE(book.Differs(2, book.EditsOf(2)));
    TUMTSProfileEdits edits = book.EditsOf(2);
    edits.password = "secret";
    EXPECT_TRUE(book.Differs(2, edits));

    // ContextOf builds the PDP context from the stored profile: constant1 1, pdpType 0 and the
    // profile's APN.
    const TPDPContext context = TUMTSProfileBook::ContextOf(book.Profiles()[2]);
    EXPECT_EQ(context.constant1, 1);
    EXPECT_EQ(context.pdpType, 0);
    EXPECT_STREQ(context.apn, "home.apn");
}

TCDMAConfig ThreeCDMAProfiles(int defaultNumber)
{
    TCDMAConfig config;
    config.DefaultProfileNumber = defaultNumber;
    config.Profiles[0] = {"Basic", "#777", "u0", "p0"};
    config.Profiles[1] = {"Second", "#778", "u1", "p1"};
    config.Profiles[2] = {"Third", "#779", "u2", "p2"};
    return config;
}

TEST(CDMAProfiles, DefaultPositionFromTheStoredNumber)
{
    // Zero and negative numbers give no default, 1 to 3 map to position number minus one, and 4 or
    // 10, beyond the three stored profiles, fall back to position 0.
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt}, {-3, std::nullopt}, {1, 0}, {3, 2}, {4, 0}, {10, 0}};
    for (const auto &[number, position] : cases) {
        TCDMAConfig config = ThreeCDMAProfiles(number);
        EXPECT_EQ(TCDMAProfileBook(config).DefaultPosition(), position) << number;
    }
}

TEST(CDMAProfiles, RemovingRepacksAndTheDefaultFollowsItsProfile)
{
    TCDMAConfig config = ThreeCDMAProfiles(3);
    TCDMAProfileBook book(config);
    // Removing position 1 moves Third down to it and empties every later slot; the default number
    // drops from 3 to 2 so that it still names Third.
    ASSERT_EQ(book.Remove(1), TProfileRefusal::None);
    EXPECT_EQ(book.Names(), (std::vector<std::string>{"Basic", "Third"}));
    EXPECT_EQ(config.Profiles[1], (TCDMAProfile{"Third", "#779", "u2", "p2"}));
    for (int i = 2; i < kCDMAProfileCount; ++i)
        EXPECT_EQ(config.Profiles[i], TCDMAProfile{}) << i;
    EXPECT_EQ(config.DefaultProfileNumber, 2);  // still "Third"
    ASSERT_EQ(book.Remove(1), TProfileRefusal::None);
    // Removing Third, the default's own profile, sets the number back to 1, the basic profile.
    EXPECT_EQ(config.DefaultProfileNumber, 1);  // its profile is gone
    EXPECT_EQ(book.Remove(0), TProfileRefusal::BasicProfile);
}

TEST(CDMAProfiles, NewProfilesGoToTheNextPositionUntilTen)
{
    TCDMAConfig config = ThreeCDMAProfiles(1);
    TCDMAProfileBook book(config);
    TProfileRefusal refusal;
    // Store with -1 adds a profile: an empty name is refused, otherwise it lands at the next
    // position, 3 here, which Store returns.
    EXPECT_EQ(book.Store(-1, {"", "1", "", ""}, refusal), std::nullopt);
    EXPECT_EQ(refusal, TProfileRefusal::EmptyName);
    EXPECT_EQ(book.Store(-1, {"Fourth", "#7", "", ""}, refusal), 3);
    // Storing at a listed position overwrites it in place and returns that position; position 7
    // lies past the listed profiles and is refused.
    EXPECT_EQ(book.Store(1, {"Renamed", "#1", "", "x"}, refusal), 1);
    EXPECT_EQ(config.Profiles[1].ProfileName, "Renamed");
    EXPECT_EQ(book.Store(7, {"Beyond", "", "", ""}, refusal), std::nullopt);
    while (book.Names().size() < kCDMAProfileCount)
        ASSERT_TRUE(book.Store(-1, {"P" + std::to_string(book.Names().size()), "", "", ""}, refusal));
    EXPECT_EQ(book.Store(-1, {"Eleventh", "", "", ""}, refusal), std::nullopt);
    EXPECT_EQ(refusal, TProfileRefusal::Full);
}

TEST(NetworkList, RowsShowOperatorDigitsAndAccessAndForbiddenOnesCannotBeChosen)
{
    TPLMNList list{};
    list.count = 3;
    // The third entry has codes that neither the name table nor the access texts know, so its
    // provider and access come out empty.
    list.entries[0] = {1, {2, 6, 2}, {0, 2, 15}, 2};
    list.entries[1] = {3, {2, 6, 0}, {0, 3, 15}, 0};
    list.entries[2] = {1, {9, 9, 9}, {9, 9, 9}, 7};
    const OperatorNameTable table;
    const TNetworkRowTexts first = NetworkRowTexts(list.entries[0], table);
    EXPECT_EQ(first.provider, "Vodafone");
    EXPECT_EQ(first.mcc, "262");
    EXPECT_EQ(first.mnc, "  02");
    EXPECT_EQ(first.access, "  3G");
    EXPECT_EQ(NetworkRowTexts(list.entries[1], table).access, "  2G");
    EXPECT_EQ(NetworkRowTexts(list.entries[2], table).provider, "");
    EXPECT_EQ(NetworkRowTexts(list.entries[2], table).access, "");

    // Only rows inside count whose entry is not forbidden can be chosen; index 3 is past count,
    // and with count 0 no row is selectable.
    EXPECT_TRUE(RowSelectable(list, 0));
    EXPECT_FALSE(RowSelectable(list, 1));  // forbidden
    EXPECT_FALSE(RowSelectable(list, 3));
    list.count = 0;
    EXPECT_FALSE(RowSelectable(list, 0));

    const TPLMNSelect manual = ManualSelection(list.entries[0]);
    const std::uint8_t expected[9] = {1, 2, 2, 6, 2, 0, 2, 15, 2};
    // The selections are compared byte for byte, so the first nine bytes of each struct must hold
    // exactly these values.
    EXPECT_EQ(std::memcmp(&manual, expected, 9), 0);
    const TPLMNSelect automatic = AutomaticSelection();
    const std::uint8_t zeros[9] = {0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&automatic, zeros, 9), 0);
}

TEST(NewPIN, ChecksInOrder)
{
    // Emptiness of either field is checked first, then a mismatch, then length, so "123" twice
    // fails only as too short, while four or eight digits pass.
    const std::tuple<const char *, const char *, TNewPINRefusal> cases[] = {
        {"", "1234", TNewPINRefusal::Empty},    {"1234", "", TNewPINRefusal::Empty},
        {"1234", "1235", TNewPINRefusal::Different}, {"123", "123", TNewPINRefusal::TooShort},
        {"1234", "1234", TNewPINRefusal::None}, {"12345678", "12345678", TNewPINRefusal::None},
    };
    for (const auto &[newPin, confirm, refusal] : cases)
        EXPECT_EQ(CheckNewPIN(newPin, confirm), refusal) << newPin << "/" << confirm;
}

TEST(TakeOver, OnlyTheComparedFieldsMakeTheRecordTakenOverAsAWhole)
{
    TConfigInfo_Type current;
    current.SMSUniqueID = 41;
    TConfigInfo_Type edited = current;
    edited.UMTS.ConnectionType = 2;  // confirmed by the modem, not compared
    edited.UMTS.APN = "other";
    TConfigInfo_Type kept = current;
    // ConnectionType and APN differ but neither is compared, so nothing is taken over and kept
    // stays equal to current.
    EXPECT_FALSE(TakeOverSettings(kept, edited));
    EXPECT_EQ(kept, current);

    // Each change touches a single compared field; any one of them makes the whole edited record,
    // APN included, replace the target.
    const std::function<void(TConfigInfo_Type &)> changes[] = {
        [](TConfigInfo_Type &c) { c.CDMA.Profiles[4].Password = "x"; },
        [](TConfigInfo_Type &c) { c.CDMA.DefaultProfileNumber = 2; },
        [](TConfigInfo_Type &c) { c.DefaultProfileNumber = 3; },
        [](TConfigInfo_Type &c) { c.UMTS.NetworkManualSelection = true; },
        [](TConfigInfo_Type &c) { c.UMTS.SMSSound = false; },
        [](TConfigInfo_Type &c) { c.UMTS.SMSWarning = false; },
        [](TConfigInfo_Type &c) { c.UMTS.SMSDelivery = true; },
        [](TConfigInfo_Type &c) { c.UMTS.SMSBearer = 1; },
        [](TConfigInfo_Type &c) { c.UMTS.SMSValidity = 0; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        TConfigInfo_Type changed = edited;
        changed.SMSUniqueID = 3;  // a stale counter in the window's copy
        changes[i](changed);
        TConfigInfo_Type target = current;
        ASSERT_TRUE(TakeOverSettings(target, changed)) << i;
        EXPECT_EQ(target.UMTS.APN, "other") << i;  // as a whole
        // SMSUniqueID is the exception: the target keeps its 41 rather than the stale 3 from the
        // window's copy.
        EXPECT_EQ(target.SMSUniqueID, 41) << i;
    }
}

}  // namespace
