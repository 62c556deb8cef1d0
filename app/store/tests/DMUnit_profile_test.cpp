/*
 * Tests the UMTS profile operations of the store. Profile builds a profile whose text fields all
 * come from its name. AddProfileInUse repeats the first-run steps: it checks the name and the
 * limit, moves the profile now on context number 1 to 0, then writes the new one with 1. The tests
 * cover empty answers, round trips through the cached list that GetUMTSProfileInfoList fills, the
 * limit of sixteen profiles, when that list is replaced, and how each operation reports a dropped
 * table.
 */
#include "StoreTestSupport.h"

#include <vector>

namespace tessaro::test {
namespace {

// Builds a profile whose APN, user name, password and profile name come from name, so "home" gives
// APN "internet.home" and user "user-home". The other fields are fixed, so two calls with the same
// arguments compare equal, which the round-trip test relies on.
TUMTSProfileInfoList Profile(const std::string& name, int contextNumber = 0)
{
    TUMTSProfileInfoList profile;
    profile.flag = 1;
    profile.contextNumber = contextNumber;
    profile.pdpType = 2;
    profile.ip = {10, 0, 0, 7};
    profile.apn = "internet." + name;
    profile.authIncluded = 1;
    profile.authType = 2;
    profile.userName = "user-" + name;
    profile.password = "secret-" + name;
    profile.profileName = name;
    return profile;
}

class ProfileTest : public StoreTest {
protected:
    // What the first-run setup does to add a profile and put it in use.
    bool AddProfileInUse(const std::string& name)
    {
        // Refuses a name already stored, compared without regard to case, and refuses once more
        // than 15 rows exist. With 16 stored, 16 > 15 holds, so the seventeenth addition fails
        // before anything is written.
        if (!Store().IsEmptyUMTSProfileName(name) || Store().GetUMTSProfileCount() > 15) {
            return false;
        }
        // The order matters. The profile on context number 1 is moved to 0 first, as the second
        // test shows, and only then is the new profile written with 1, so one row holds 1. The &&
        // skips the write if the move fails.
        return Store().SetUMTSProfileInfoContextNumberChange(0, 1) &&
               Store().SetUMTSProfileInfo(Profile(name, 1));
    }
};

// On an empty table GetUMTSProfileFromCN clears its out parameters rather than leaving the preset
// "u", "p" and "a"; compare the dropped-table test, where they are left as they were.
TEST_F(ProfileTest, EmptyTableGivesEmptyAnswers)
{
    EXPECT_EQ(Store().GetUMTSProfileCount(), 0);
    int count = -1;
    EXPECT_TRUE(Store().GetUMTSProfileInfoList(count));
    EXPECT_EQ(count, 0);
    std::string user = "u", password = "p", apn = "a";
    Store().GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
    EXPECT_EQ(apn, "");
    EXPECT_EQ(Store().GetUMTSProfileNameToContextNumber(1), "");
    EXPECT_TRUE(Store().IsEmptyUMTSProfileName("any"));
}

// After one save and one load, slot 0 of the cached list equals the saved profile field by field,
// and slot 1 stays default-constructed.
TEST_F(ProfileTest, ProfileRoundTripsEveryField)
{
    ASSERT_TRUE(Store().SetUMTSProfileInfo(Profile("home", 1)));
    int count = 0;
    ASSERT_TRUE(Store().GetUMTSProfileInfoList(count));
    ASSERT_EQ(count, 1);
    const TUMTSProfileList list = Store().UMTSProfileList();
    EXPECT_EQ(list[0], Profile("home", 1));
    EXPECT_EQ(list[1], TUMTSProfileInfoList{});

    std::string user, password, apn;
    Store().GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(user, "user-home");
    EXPECT_EQ(password, "secret-home");
    EXPECT_EQ(apn, "internet.home");
    EXPECT_EQ(Store().GetUMTSProfileNameToContextNumber(1), "home");
}

// Each addition moves the previous in-use profile to context 0, so after two additions one row is
// on 1, the newer "second", and "first" sits on 0.
TEST_F(ProfileTest, AddingASecondProfileLeavesExactlyTheNewOneInUse)
{
    ASSERT_TRUE(AddProfileInUse("first"));
    ASSERT_TRUE(AddProfileInUse("second"));
    EXPECT_FALSE(AddProfileInUse("FIRST"));  // names compare without regard to case

    EXPECT_EQ(Inspect().execAndGet("SELECT COUNT(*) FROM UMTS_PROFILE_TABLE WHERE PDP_CONTEXT_NUMBER = 1").getInt(),
              1);
    EXPECT_EQ(Store().GetUMTSProfileNameToContextNumber(1), "second");
    EXPECT_EQ(Store().GetUMTSProfileNameToContextNumber(0), "first");
}

// Sixteen additions pass the count check at 0 to 15 rows; the seventeenth sees 16 and is refused,
// so the count stays 16.
TEST_F(ProfileTest, SixteenProfilesFillTheListAndRefuseASeventeenth)
{
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(AddProfileInUse("p" + std::to_string(i)));
    }
    EXPECT_EQ(Store().GetUMTSProfileCount(), 16);
    EXPECT_FALSE(AddProfileInUse("p16"));
    EXPECT_EQ(Store().GetUMTSProfileCount(), 16);
}

// Saves 18 rows directly, bypassing the helper's limit, to show that the load keeps the first
// sixteen rows, p0 through p15, and reports 16.
TEST_F(ProfileTest, ListTakesTheFirstSixteenRows)
{
    for (int i = 0; i < 18; ++i) {
        ASSERT_TRUE(Store().SetUMTSProfileInfo(Profile("p" + std::to_string(i))));
    }
    int count = 0;
    ASSERT_TRUE(Store().GetUMTSProfileInfoList(count));
    EXPECT_EQ(count, 16);
    const TUMTSProfileList list = Store().UMTSProfileList();
    EXPECT_EQ(list[0].profileName, "p0");
    EXPECT_EQ(list[15].profileName, "p15");
}

// A load that finds no rows still returns true with count 0 but leaves the cached list as it was,
// so "b" stays in slot 1. A later load with one row replaces the whole list, which clears slot 1.
TEST_F(ProfileTest, EmptyTableLeavesThePreviousListAndRewriteReplacesIt)
{
    ASSERT_TRUE(Store().SetUMTSProfileInfo(Profile("a")));
    ASSERT_TRUE(Store().SetUMTSProfileInfo(Profile("b")));
    int count = 0;
    ASSERT_TRUE(Store().GetUMTSProfileInfoList(count));

    Store().DeleteUMTSProfileAll();
    EXPECT_EQ(Store().GetUMTSProfileCount(), 0);
    ASSERT_TRUE(Store().GetUMTSProfileInfoList(count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Store().UMTSProfileList()[1].profileName, "b");

    ASSERT_TRUE(Store().SetUMTSProfileInfo(Profile("c")));
    ASSERT_TRUE(Store().GetUMTSProfileInfoList(count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Store().UMTSProfileList()[0].profileName, "c");
    EXPECT_EQ(Store().UMTSProfileList()[1], TUMTSProfileInfoList{});
}

// With the table dropped, six of the calls log their own name and return 0, false or "", and
// IsEmptyUMTSProfileName returns false, so AddProfileInUse would refuse. GetUMTSProfileFromCN logs
// an open failure and leaves its out parameters. GetUMTSProfileInfoList leaves both count and the
// cached list untouched, while DeleteUMTSProfileAll throws instead of logging.
TEST_F(ProfileTest, WithoutTheTableEachOperationReportsItsOwnWay)
{
    ASSERT_TRUE(Store().SetUMTSProfileInfo(Profile("kept")));
    int count = 0;
    ASSERT_TRUE(Store().GetUMTSProfileInfoList(count));
    Inspect().exec("DROP TABLE UMTS_PROFILE_TABLE");

    DebugCapture debug;
    EXPECT_EQ(Store().GetUMTSProfileCount(), 0);
    EXPECT_FALSE(Store().IsEmptyUMTSProfileName("x"));
    EXPECT_EQ(Store().GetUMTSProfileNameToContextNumber(1), "");
    std::string user = "u", password = "p", apn = "a";
    Store().GetUMTSProfileFromCN(1, user, password, apn);
    count = 7;
    EXPECT_FALSE(Store().GetUMTSProfileInfoList(count));
    EXPECT_FALSE(Store().SetUMTSProfileInfo(Profile("new")));
    EXPECT_FALSE(Store().SetUMTSProfileInfoContextNumberChange(0, 1));
    EXPECT_THROW(Store().DeleteUMTSProfileAll(), std::exception);

    EXPECT_EQ(debug.Text(),
              "Connection Manager :  TDM.GetUMTSProfileCount 1\n"
              "Connection Manager :  TDM.IsEmptyUMTSProfileName 1\n"
              "Connection Manager :  TDM.GetUMTSProfileNameToContextNumber 1\n"
              "Connection Manager : GetUMTSProfileFromCN : Open Fail!\n"
              "Connection Manager :  TDM.GetUMTSProfileInfoList 1\n"
              "Connection Manager :  TDM.SetUMTSProfileInfo 1\n"
              "Connection Manager :  TDM.SetUMTSProfileInfoContextNumberChange 1\n");
    EXPECT_EQ(user + password + apn, "upa");
    EXPECT_EQ(count, 7);
    EXPECT_EQ(Store().UMTSProfileList()[0].profileName, "kept");
}

}  // namespace
}  // namespace tessaro::test
