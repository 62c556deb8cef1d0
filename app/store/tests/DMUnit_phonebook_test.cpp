/*
 * Tests the phonebook side of TDM: groups with fixed ids, the shared user list, lookups and
 * failure reporting. Listing and search calls replace that shared list and tell its observers.
 * Lookups work by number, by entry id, by group and by SIM index. Each test starts from
 * StoreTest's empty store, builds entries with Entry, and reads results back through UserInfoList.
 */
#include "StoreTestSupport.h"

#include <algorithm>
#include <vector>

namespace tessaro::test {
namespace {

class PhonebookTest : public StoreTest {
protected:
    void AddEntry(const std::string& name, const std::string& number, int groupId,
                  const std::string& simIndex = "")
    {
        ASSERT_TRUE(Store().UserInfoInsert(Entry(name, number, groupId, simIndex)));
    }

    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        for (const TPhonebookUserInfo& entry : Store().UserInfoList()) {
            names.push_back(entry.name);
        }
        return names;
    }

    // SearchUserInfoAll replaces the shared list, so any listing made before this call is gone
    // afterwards. at(0) throws when no entry matched.
    int IdOf(const std::string& name)
    {
        Store().SearchUserInfoAll(name);
        return Store().UserInfoList().at(0).id;
    }
};

// Before any group exists, lookups give -1 and false. GroupInfoInit takes id 0 and each
// GroupInfoInsert takes the next id, here 1 and 2.
TEST_F(PhonebookTest, ThreeGroupsGetIdsZeroOneAndTwo)
{
    EXPECT_EQ(Store().GetGroupIDToGroupName("PC"), -1);
    EXPECT_FALSE(Store().IsExistGroupName("PC"));

    EXPECT_TRUE(Store().GroupInfoInit("ALL GROUP"));
    EXPECT_TRUE(Store().GroupInfoInsert("PC"));
    EXPECT_TRUE(Store().GroupInfoInsert("USIM"));

    EXPECT_EQ(Store().GetGroupIDToGroupName("ALL GROUP"), 0);
    EXPECT_EQ(Store().GetGroupIDToGroupName("PC"), 1);
    EXPECT_EQ(Store().GetGroupIDToGroupName("USIM"), 2);
    EXPECT_TRUE(Store().IsExistGroupName("USIM"));

    // The stale entry shows that GetGroupInfoList replaces the vector rather than appending to it.
    TArrGroupInfo groups{{9, "stale"}};
    Store().GetGroupInfoList(groups);
    EXPECT_EQ(groups, (TArrGroupInfo{{0, "ALL GROUP"}, {1, "PC"}, {2, "USIM"}}));
    EXPECT_EQ(Store().GroupCount(), 3);
}

TEST_F(PhonebookTest, EmptyGroupTableGivesEmptyListAndCountZero)
{
    TArrGroupInfo groups{{9, "stale"}};
    Store().GetGroupInfoList(groups);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(Store().GroupCount(), 0);
}

// A second GroupInfoInit collides with id 0, fails, and writes exactly this one debug line.
TEST_F(PhonebookTest, SecondGroupWithIdZeroFailsWithItsDebugLine)
{
    ASSERT_TRUE(Store().GroupInfoInit("ALL GROUP"));
    DebugCapture debug;
    EXPECT_FALSE(Store().GroupInfoInit("ALL GROUP"));
    EXPECT_EQ(debug.Text(), "Connection Manager :  TDM.GroupInfoInit 1\n");
}

// Sorting ignores case ("Alice", "bob", "carol"). Group 5 has no entries, so its list is empty.
TEST_F(PhonebookTest, ListsAreOrderedByNameAndFilteredByGroup)
{
    AddEntry("carol", "300", 1);
    AddEntry("Alice", "100", 2, "1");
    AddEntry("bob", "200", 1);

    Store().OpenUserInfoList(-1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Alice", "bob", "carol"}));
    Store().OpenUserInfoList(1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"bob", "carol"}));
    Store().OpenUserInfoList(5);
    EXPECT_TRUE(ListedNames().empty());
}

// "12" matches the name "Zed 12" and the number "+48123". An empty search returns all four
// entries, including "Nobody" with no number.
TEST_F(PhonebookTest, SearchesMatchNameOrNumberAnywhere)
{
    AddEntry("Zed 12", "555", 1);
    AddEntry("Anna", "+48123", 2, "3");
    AddEntry("Bart", "999", 1);
    AddEntry("Nobody", "", 2, "4");

    Store().SearchUserInfo("12", -1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Anna", "Zed 12"}));
    Store().SearchUserInfo("12", 1);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"Zed 12"});
    Store().SearchUserInfoAll("AN");  // names compare without regard to case
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"Anna"});
    Store().SearchUserInfoAll("");
    EXPECT_EQ(ListedNames().size(), 4u);
}

// Each list replacement calls every registered observer. After the picker is removed, only the
// phonebook hears OpenUserInfoList, so the counts are 2 and 1.
TEST_F(PhonebookTest, ObserversHearEveryReplacementOfTheSharedList)
{
    AddEntry("Anna", "123", 1);
    int phonebookCalls = 0;
    int pickerCalls = 0;
    std::vector<std::string> seenByPicker;
    const auto phonebook = Store().AddUserInfoListObserver([&] { ++phonebookCalls; });
    const auto picker = Store().AddUserInfoListObserver([&] {
        ++pickerCalls;
        seenByPicker = ListedNames();  // reading back from inside the call is allowed
    });

    Store().SearchUserInfoAll("Ann");
    EXPECT_EQ(seenByPicker, std::vector<std::string>{"Anna"});
    Store().RemoveUserInfoListObserver(picker);
    Store().OpenUserInfoList(-1);
    EXPECT_EQ(phonebookCalls, 2);
    EXPECT_EQ(pickerCalls, 1);
    Store().RemoveUserInfoListObserver(phonebook);
}

// With the table dropped, the read fails. The list is emptied, observers are told once, and the
// exception reaches the caller.
TEST_F(PhonebookTest, FailedListReadEmptiesTheListTellsObserversAndThrows)
{
    AddEntry("Anna", "123", 1);
    Store().OpenUserInfoList(-1);
    int calls = 0;
    Store().AddUserInfoListObserver([&] { ++calls; });
    Inspect().exec("DROP TABLE UserInfo");

    EXPECT_THROW(Store().OpenUserInfoList(-1), std::exception);
    EXPECT_TRUE(Store().UserInfoList().empty());
    EXPECT_EQ(calls, 1);
}

// "601" matches nothing and leaves the text as it was. "600" matches both Zoe and Adam, and the
// expected name is "Adam".
TEST_F(PhonebookTest, NameLookupByNumberLeavesTheTextWhenNothingMatches)
{
    AddEntry("Zoe", "600", 1);
    AddEntry("Adam", "600", 2, "1");
    std::string name = "unchanged";
    Store().GetUserNameToPhoneNumber("601", name);
    EXPECT_EQ(name, "unchanged");
    Store().GetUserNameToPhoneNumber("600", name);
    EXPECT_EQ(name, "Adam");
}

// Non-ASCII letters and an apostrophe must come back unchanged. After the delete, the group lookup
// for the id gives -1.
TEST_F(PhonebookTest, EntryRoundTripUpdateAndDelete)
{
    TPhonebookUserInfo entry = Entry("Zażółć O'Brien", "+48 600", 1);  // stored as received
    entry.homeNumber = "h";
    entry.officeNumber = "o";
    entry.email = "a@b.c";
    entry.remark = "r";
    ASSERT_TRUE(Store().UserInfoInsert(entry));
    Store().OpenUserInfoList(1);
    TPhonebookUserInfo stored = Store().UserInfoList().at(0);
    TPhonebookUserInfo expected = entry;
    expected.id = stored.id;
    EXPECT_EQ(stored, expected);

    stored.name = "Renamed";
    stored.groupId = 2;
    EXPECT_TRUE(Store().UserInfoUpdate(stored));
    EXPECT_EQ(Store().GetGroupIDToUserID(stored.id), 2);

    TPhonebookUserInfo ghost = stored;
    ghost.id = stored.id + 100;
    // An update of an id that does not exist still reports success.
    EXPECT_TRUE(Store().UserInfoUpdate(ghost));  // commits, changes nothing
    Store().OpenUserInfoList(-1);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"Renamed"});

    EXPECT_TRUE(Store().UserInfoDelete(stored.id));
    EXPECT_EQ(Store().GetGroupIDToUserID(stored.id), -1);
}

// A 151-character name breaks UI_NAME's CHECK of 150. The insert fails, and the row count and the
// later insert show the failure was rolled back.
TEST_F(PhonebookTest, FailingInsertLeavesNoRowAndLogsItsLine)
{
    AddEntry("Anna", "123", 1);
    DebugCapture debug;
    EXPECT_FALSE(Store().UserInfoInsert(Entry(std::string(151, 'x'), "5", 1)));
    EXPECT_EQ(debug.Text(), "Connection Manager :  TDM.UserInfoInsert 1\n");
    EXPECT_EQ(RowCount("UserInfo"), 1);
    // The connection is usable again: the failed transaction was rolled back.
    EXPECT_TRUE(Store().UserInfoInsert(Entry("Bea", "5", 1)));
}

// Group -1 counts entries in every group.
TEST_F(PhonebookTest, CountsAndGroupDeletion)
{
    EXPECT_EQ(Store().GetUserInfoCount(), 0);
    EXPECT_EQ(Store().GetUserInfoCountToGroupID(-1), 0);
    AddEntry("a", "1", 1);
    AddEntry("b", "2", 1);
    AddEntry("c", "3", 2, "1");

    EXPECT_EQ(Store().GetUserInfoCount(), 3);
    EXPECT_EQ(Store().GetUserInfoCountToGroupID(-1), 3);
    EXPECT_EQ(Store().GetUserInfoCountToGroupID(1), 2);
    EXPECT_EQ(Store().GetUserInfoCountToGroupID(2), 1);

    EXPECT_TRUE(Store().SetDBUserInfoDeleteToGroupID(1));
    EXPECT_EQ(Store().GetUserInfoCount(), 1);
    EXPECT_EQ(Store().GetUserInfoCountToGroupID(1), 0);
}

// SIM indexes are matched within a group, so "1" exists in group 2 but not in group 1. With false,
// GetUserInfoToIndex looks up by SIM index; with true it looks up by entry id.
TEST_F(PhonebookTest, SimIndexLookups)
{
    AddEntry("Sim one", "111", 2, "1");
    AddEntry("Sim seven", "777", 2, "7");
    AddEntry("PC seven", "700", 1, "7");

    EXPECT_TRUE(Store().IsExistUserInfoSIMIndex("7", 2));
    EXPECT_FALSE(Store().IsExistUserInfoSIMIndex("3", 2));
    EXPECT_FALSE(Store().IsExistUserInfoSIMIndex("1", 1));

    const TPhonebookUserInfo bySim = Store().GetUserInfoToIndex(7, 2, false);
    EXPECT_EQ(bySim.name, "Sim seven");
    EXPECT_EQ(bySim.phoneNumber, "777");
    EXPECT_EQ(bySim.simIndex, "7");
    EXPECT_EQ(bySim.groupId, 2);

    const TPhonebookUserInfo byId = Store().GetUserInfoToIndex(IdOf("PC seven"), 1, true);
    EXPECT_EQ(byId.name, "PC seven");
    EXPECT_EQ(byId.id, IdOf("PC seven"));
    EXPECT_EQ(byId.homeNumber, "");  // only name, number, ids and SIM index are filled

    // A miss returns a default entry, and so does a valid id asked for in the wrong group.
    EXPECT_EQ(Store().GetUserInfoToIndex(42, 2, false), TPhonebookUserInfo{});
    EXPECT_EQ(Store().GetUserInfoToIndex(IdOf("PC seven"), 2, true), TPhonebookUserInfo{});
}

}  // namespace
}  // namespace tessaro::test
