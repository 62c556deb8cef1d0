// Names sort, search and compare as people read them, in any script, and the
// file stays an ordinary SQLite file.

#include "StoreTestSupport.h"
#include "UnicodeNames.h"

#include <algorithm>
#include <random>
#include <vector>

namespace tessaro::test {
namespace {

// Each Polish letter follows its base letter and case is ignored, so "ćma" sits between "Cezary"
// and "Lucyna". Byte order would put "ćma" and "Łukasz" after "Zenon".
const std::vector<std::string> kOrderedNames = {"Cezary", "ćma", "Lucyna", "Łukasz", "Małgosia", "Marek", "Zenon"};

// The fixed seed repeats the same shuffle every run. If the shuffle happened to leave the names
// sorted, reversing them ensures sorting still has work to do.
std::vector<std::string> Shuffled(std::vector<std::string> names)
{
    std::mt19937 random(13);
    std::shuffle(names.begin(), names.end(), random);
    if (names == kOrderedNames)
        std::reverse(names.begin(), names.end());
    return names;
}

class NamesTest : public StoreTest {
protected:
    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        for (const TPhonebookUserInfo& entry : Store().UserInfoList())
            names.push_back(entry.name);
        return names;
    }
    void AddAll(const std::vector<std::string>& names, int groupId)
    {
        int number = 100;
        for (const std::string& name : names)
            ASSERT_TRUE(Store().UserInfoInsert(Entry(name, std::to_string(number++), groupId)));
    }
};

// The empty name, "C" and "C.UTF-8" all go through the root fallback. The last two checks show
// case is ignored at secondary strength while accents still count.
TEST(NameCollator, PolishLettersFollowTheirBaseLetterInEveryLocaleWeShip)
{
    for (const char* locale : {"", "C", "C.UTF-8", "pl_PL.UTF-8", "en_GB.UTF-8", "pl"}) {
        TNameCollator collator(locale);
        std::vector<std::string> names = Shuffled(kOrderedNames);
        std::sort(names.begin(), names.end(),
                  [&](const std::string& a, const std::string& b) { return collator.Compare(a, b) < 0; });
        EXPECT_EQ(names, kOrderedNames) << "locale " << locale;
        EXPECT_EQ(collator.Compare("łódź", "ŁÓDŹ"), 0) << "locale " << locale;
        EXPECT_NE(collator.Compare("lodz", "łódź"), 0) << "locale " << locale;
    }
}

// "%luk%" misses "Łukasz" because folding keeps ł apart from l, and "%STRASSE%" finds "Straße"
// because folding turns ß into ss. "a%b" fails on "aXbY" because "Y" is left after the last "b",
// and "_" needs exactly one character.
TEST(NameLike, MatchesWithoutRegardToCaseInAnyScript)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"%łuk%", "Łukasz", true},     {"%ŁUK%", "Łukasz", true},   {"%luk%", "Łukasz", false},
        {"%ΕΛΈ%", "Ελένη", true},      {"_ukasz", "Łukasz", true},  {"Ł%z", "łukasz", true},
        {"%STRASSE%", "Straße", true}, {"%12%", "+48 123", true},   {"%x%", "Łukasz", false},
        {"%", "", true},               {"_", "", false},            {"%a%b", "aXbYb", true},
        {"a%b", "aXbY", false},        {"%%", "anything", true},    {"Zenon", "zenon", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameLikeMatches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

// Three list paths are checked for alphabetic order: all groups (-1), a single group, and a search
// with empty text.
TEST_F(NamesTest, ListsComeBackInTheOrderOfTheAlphabet)
{
    AddAll(Shuffled(kOrderedNames), 1);
    Store().OpenUserInfoList(-1);
    EXPECT_EQ(ListedNames(), kOrderedNames);
    Store().OpenUserInfoList(1);
    EXPECT_EQ(ListedNames(), kOrderedNames);
    Store().SearchUserInfo("", -1);
    EXPECT_EQ(ListedNames(), kOrderedNames);
}

// "ŁUCJA" is in group 2, so group-1 searches and the searches for "łuk" must leave it out, while
// "łuc" in group 2 finds it.
TEST_F(NamesTest, SearchFindsPolishNamesWhateverTheCase)
{
    AddAll({"Łukasz", "Lucyna", "Zenon"}, 1);
    ASSERT_TRUE(Store().UserInfoInsert(Entry("ŁUCJA", "500", 2, "1")));
    for (const char* text : {"łuk", "ŁUK", "Łuk"}) {
        Store().SearchUserInfo(text, -1);
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Łukasz"})) << text;
        Store().SearchUserInfo(text, 1);
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Łukasz"})) << text;
        Store().SearchUserInfoAll(text);
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Łukasz"})) << text;
    }
    Store().SearchUserInfo("łuc", 2);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"ŁUCJA"}));
    // AddAll gave the numbers 100, 101 and 102 in order, so "01" matches only Lucyna's 101.
    Store().SearchUserInfoAll("01");  // numbers still match as before
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Lucyna"}));
}

// Group and profile names match ignoring case but not accents. GroupInfoInit took id 0, so the
// first GroupInfoInsert got id 1.
TEST_F(NamesTest, GroupAndProfileNamesDifferingOnlyInCaseAreTheSameName)
{
    ASSERT_TRUE(Store().GroupInfoInit("ALL GROUP"));
    ASSERT_TRUE(Store().GroupInfoInsert("ŁÓDŹ"));
    EXPECT_TRUE(Store().IsExistGroupName("łódź"));
    EXPECT_EQ(Store().GetGroupIDToGroupName("łódź"), 1);
    EXPECT_FALSE(Store().IsExistGroupName("lodz"));
    EXPECT_EQ(Store().GetGroupIDToGroupName("all group"), 0);

    TUMTSProfileInfoList profile;
    profile.profileName = "ŁÓDŹ";
    ASSERT_TRUE(Store().SetUMTSProfileInfo(profile));
    EXPECT_FALSE(Store().IsEmptyUMTSProfileName("łódź"));
    EXPECT_TRUE(Store().IsEmptyUMTSProfileName("lodz"));
}

// The tables as earlier builds created them; rows written by any SQLite client.
TEST_F(NamesTest, FileOfAnEarlierBuildOpensAndBehavesTheSame)
{
    {
        // Builds the tables over a plain connection, with only the built-in NOCASE and the old
        // index. The store opened afterwards must still sort and search them by Unicode rules.
        SQLite::Database old(DatabasePath().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(
            "CREATE TABLE GroupInfo ( GI_ID INTEGER NOT NULL PRIMARY KEY, GI_NAME TEXT(150) NULL COLLATE NOCASE "
            "CHECK(length(GI_NAME) <= 150))");
        old.exec(
            "CREATE TABLE UserInfo ( UI_ID INTEGER NOT NULL PRIMARY KEY, UI_SIM_INDEX TEXT(50) NULL "
            "CHECK(length(UI_SIM_INDEX) <= 50), UI_NAME TEXT(150) NULL COLLATE NOCASE CHECK(length(UI_NAME) <= "
            "150), UI_PHONENUMBER TEXT(50) NULL CHECK(length(UI_PHONENUMBER) <= 50), UI_HOMENUMBER TEXT(50) NULL "
            "CHECK(length(UI_HOMENUMBER) <= 50), UI_OFFICENUMBER TEXT(50) NULL CHECK(length(UI_OFFICENUMBER) <= "
            "50), UI_EMAIL TEXT(50) NULL CHECK(length(UI_EMAIL) <= 50), UI_REMARK TEXT(150) NULL "
            "CHECK(length(UI_REMARK) <= 150), GI_ID INTEGER NULL)");
        old.exec("CREATE INDEX UserInfo_Name ON UserInfo (UI_NAME)");
        old.exec("INSERT INTO GroupInfo VALUES (0, 'ALL GROUP'), (1, 'PC'), (2, 'ŁÓDŹ')");
        SQLite::Statement insert(old, "INSERT INTO UserInfo (UI_NAME, UI_PHONENUMBER, GI_ID) VALUES (?, ?, 1)");
        for (const std::string& name : Shuffled(kOrderedNames)) {
            insert.bind(1, name);
            insert.bind(2, "600");
            insert.exec();
            insert.reset();
        }
    }
    Store().OpenUserInfoList(-1);
    EXPECT_EQ(ListedNames(), kOrderedNames);
    Store().SearchUserInfo("ŁUK", 1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Łukasz"}));
    EXPECT_EQ(Store().GetGroupIDToGroupName("łódź"), 2);
    ASSERT_TRUE(Store().UserInfoInsert(Entry("Ala", "700", 1)));
    Store().OpenUserInfoList(1);
    // "Ala" was inserted last but is listed first, so the order comes from the query and not from
    // the insert order.
    EXPECT_EQ(ListedNames().front(), "Ala");
}

// After the store is used, the schema text names neither function and the integrity check passes.
// Ordering and "=" on the built-in NOCASE columns still work for a client that never registered
// the functions.
TEST_F(NamesTest, NewFileNamesNeitherFunctionAndReadsWithoutThem)
{
    ASSERT_TRUE(Store().UserInfoInsert(Entry("Łukasz", "600", 1)));
    ASSERT_TRUE(Store().GroupInfoInsert("PC"));
    // Closing the store leaves the plain read-only connection as the only one on the file.
    CloseStore();

    // A plain connection, as the sqlite3 tool or an earlier build opens it.
    SQLite::Database plain(DatabasePath().string(), SQLite::OPEN_READONLY);
    SQLite::Statement schema(plain, "SELECT group_concat(sql, ' ') FROM sqlite_master");
    ASSERT_TRUE(schema.executeStep());
    const std::string ddl = schema.getColumn(0).getString();
    EXPECT_EQ(ddl.find(kNameCollation), std::string::npos);
    EXPECT_EQ(ddl.find(kNameLikeFunction), std::string::npos);
    EXPECT_EQ(plain.execAndGet("PRAGMA integrity_check").getString(), "ok");
    EXPECT_EQ(plain.execAndGet("SELECT UI_NAME FROM UserInfo ORDER BY UI_NAME").getString(), "Łukasz");
    // The built-in NOCASE of GI_NAME is enough for ASCII, so 'pc' finds "PC".
    EXPECT_EQ(plain.execAndGet("SELECT GI_ID FROM GroupInfo WHERE GI_NAME = 'pc'").getInt(), 1);
}

}  // namespace
}  // namespace tessaro::test
