// The phonebook rules with a real store and the real UMTS controller, over
// libHELM.so and a pty, against the emulated modem's SIM phonebook.

#include "ControllerFixture.h"
#include "PhonebookLogic.h"
#include "UMTSSimPhonebook.h"
#include "StoreTestSupport.h"

#include <deque>

#if HAVE_EMULATOR_AND_LIBRARY

namespace tessaro {
namespace {

using testing::isRequest;
using testing::kWCDMAPort;
using namespace std::chrono_literals;

// Answers questions from a script and records every message.
class ScriptedPrompts : public TPhonebookPrompts {
public:
    // Records every question. With no scripted answer left, the test fails and the answer is No,
    // so the code under test never waits.
    bool Ask(LangKey question) override
    {
        asked.push_back(question);
        if (answers.empty())
            ADD_FAILURE() << "unexpected question " << LanguageKeyName(question);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    void Tell(LangKey message) override { told.push_back(message); }

    std::deque<bool> answers;
    std::vector<LangKey> asked;
    std::vector<LangKey> told;
};

class PhonebookSimTest : public testing::ControllerTest {
protected:
    void SetUp() override
    {
        // The card starts with records 1, 2 and 4. The first free record is therefore 3, which
        // most tests below expect for their first SIM write.
        umtsModem.update([](modemsim::VendorState &s) {
            s.phonebookNameLength = 14;
            s.phonebook = {{1, "+48601", {'A', 'd', 'a', 'm'}, 145},
                           {2, "+48602", {'B', 'e', 'a', 't', 'a'}, 145},
                           {4, "+48604", {'D', 'a', 'r', 'e', 'k'}, 145}};
        });
        makeUMTS();
        umts->StartWorker();
        ASSERT_TRUE(waitForUMTSState(csIdle));
        // The main window's part: the results go to the operations, and
        // those of the SIM's requests to the phonebook.
        operations.Attach(umts.get());
        window.onResult = [this](const TUMTSResult &result) { operations.Deliver(result); };
        sim.onResult = [this](TSimChange change, bool done) { outcomes.push_back(logic.OnSimResult(change, done)); };
        // The SIM list is read before the logic gets the SIM, so Show and the first count already
        // see its capacity of 250.
        operations.ReadSimPhonebook();
        ASSERT_TRUE(waitFor([&] { return !window.MessagesOf(UM_UMTS_RESULT).empty(); }));
        logic.SetSim(&sim);
        logic.Show();
    }

    // The entries of the store's "USIM" group, name and SIM index.
    std::vector<std::pair<std::string, std::string>> SimGroup()
    {
        std::vector<std::pair<std::string, std::string>> out;
        // Opening the list changes the store's displayed list, which RowOf later reads, so callers
        // select a group again after using this.
        store.OpenUserInfoList(logic.GroupId(kSelectorUSIM));
        for (const TPhonebookUserInfo &entry : store.UserInfoList())
            out.emplace_back(entry.name, entry.simIndex);
        return out;
    }
    std::optional<modemsim::PhonebookEntry> CardEntry(std::uint32_t id)
    {
        for (const auto &entry : umtsModem.state().phonebook)
            if (entry.id == id)
                return entry;
        return std::nullopt;
    }
    // The last SIM write request as it went over the wire.
    modemsim::Bytes LastWrite()
    {
        modemsim::Bytes last;
        for (const auto &request : emulator.requests(kWCDMAPort))
            if (isRequest(request, 209, 1))
                last = request;
        return last;
    }
    // The record numbers of the SIM delete requests sent.
    std::vector<std::uint32_t> DeletedRecords()
    {
        std::vector<std::uint32_t> out;
        // A delete request carries the record number little-endian in bytes 4 to 7, so bytes 3, 0,
        // 0, 0 give 3. The top byte is widened before the shift so that a byte of 128 or more does
        // not overflow int.
        for (const auto &r : emulator.requests(kWCDMAPort))
            if (isRequest(r, 209, 3) && r.size() >= 8)
                out.push_back(r[4] | (r[5] << 8) | (r[6] << 16) | (std::uint32_t(r[7]) << 24));
        return out;
    }
    bool WaitForOutcome() { return waitFor([&] { return !outcomes.empty(); }); }
    int RowOf(const std::string &name)
    {
        const auto rows = store.UserInfoList();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    void AddUnder(int selector, const std::string &name, const std::string &number)
    {
        logic.SelectGroup(selector);
        logic.SetFields(name, number);
        // Row -1 means nothing is current, so the fields are always added as a new entry.
        logic.Save(-1);
    }

    test::TempDirectory directory;
    // Members are built in order: store and prompts before logic, and operations before sim,
    // because each later one keeps a reference to the earlier.
    TDM store{directory.path() / kDatabaseFileName, directory.path()};
    ScriptedPrompts prompts;
    TPhonebookLogic logic{store, prompts};
    TUMTSOperations operations;
    TUMTSSimPhonebook sim{operations};
    std::vector<TPhonebookLogic::TSimOutcome> outcomes;
};

// Show in SetUp created groups 0 to 2 in the new file. A second Show and a second logic find them
// and add none. The PC count is a plain number, while the USIM count shows stored entries against
// capacity.
TEST_F(PhonebookSimTest, GroupsAreCreatedOnANewFileOnceAndPCIsShown)
{
    TArrGroupInfo groups;
    store.GetGroupInfoList(groups);
    EXPECT_EQ(groups, (TArrGroupInfo{{0, "ALL GROUP"}, {1, "PC"}, {2, "USIM"}}));
    logic.Show();
    TPhonebookLogic another(store, prompts);
    another.Show();
    store.GetGroupInfoList(groups);
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(logic.SelectorIndex(), kSelectorPC);
    EXPECT_EQ(logic.CountText(), "0");
    logic.SelectGroup(kSelectorUSIM);
    EXPECT_EQ(logic.CountText(), "0/250");
}

TEST_F(PhonebookSimTest, AddUnderAllGroupsAnsweredNoGoesToTheSimUnderTheFirstFreeRecord)
{
    logic.SelectGroup(kSelectorAll);
    logic.SetFields("Celina", "+48603");
    // Under all groups the save asks where to store the entry. No picks the SIM, the selector
    // moves to USIM, and the entry takes record 3.
    prompts.answers = {false};  // not on the PC: on the SIM
    logic.Save(-1);

    EXPECT_EQ(prompts.asked, (std::vector<LangKey>{LangKey::IDI_PB_SAVE_STORAGE_ASK}));
    EXPECT_EQ(logic.SelectorIndex(), kSelectorUSIM);
    EXPECT_EQ(logic.CountText(), "1/250");
    EXPECT_TRUE(logic.NameText().empty());
    // The store row exists at once, so the count reads 1/250 before the card answers.
    EXPECT_TRUE(logic.AwaitingSim());  // save and delete wait for the result
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(logic.AwaitingSim());
    EXPECT_EQ(outcomes[0].balloon, LangKey::IDI_BLOOM_PB_NEW);
    EXPECT_TRUE(prompts.told.empty());

    EXPECT_EQ(SimGroup(), (std::vector<std::pair<std::string, std::string>>{{"Celina", "3"}}));
    const auto card = CardEntry(3);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->name, (modemsim::Bytes{'C', 'e', 'l', 'i', 'n', 'a'}));
    EXPECT_EQ(card->number, "+48603");
}

TEST_F(PhonebookSimTest, NameWithAccentIsWrittenAsUCS2AndLongNamesAreCutAsWritten)
{
    AddUnder(kSelectorUSIM, "José", "100");
    ASSERT_TRUE(WaitForOutcome());
    modemsim::Bytes write = LastWrite();
    ASSERT_GE(write.size(), 108u);
    // On the wire the mark is at offset 107 (4, UCS-2 for é), the name's byte count (8: four
    // characters at two bytes each) is at 41, and the name bytes follow.
    EXPECT_EQ(write[107], 4);
    EXPECT_EQ(write[41], 8);
    EXPECT_EQ(modemsim::Bytes(write.begin() + 42, write.begin() + 50),
              (modemsim::Bytes{0, 'J', 0, 'o', 0, 's', 0, 0xE9}));

    outcomes.clear();
    // ł forces UCS-2, and with name length 14 that allows 12 bytes, which is six characters:
    // "Bartło". It takes record 5, since 3 is José's and 4 is the card's.
    AddUnder(kSelectorUSIM, "Bartłomiej Kowalczyk", "101");  // six characters fit as UCS-2
    ASSERT_TRUE(WaitForOutcome());
    outcomes.clear();
    // All characters are below 128, so the default alphabet applies and 14 characters fit. It
    // takes record 6.
    AddUnder(kSelectorUSIM, "Maximilian Alexander", "102");  // fourteen in the default alphabet
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_EQ(LastWrite()[107], 9);

    const auto group = SimGroup();
    EXPECT_EQ(group, (std::vector<std::pair<std::string, std::string>>{
                         {"Bartło", "5"}, {"José", "3"}, {"Maximilian Ale", "6"}}));
    EXPECT_EQ(CardEntry(6)->name.size(), 14u);
    for (const auto &o : outcomes)
        EXPECT_FALSE(o.message);
}

TEST_F(PhonebookSimTest, DeletingASimEntrySendsItsRecordAndHoldsSaveAndDeleteUntilTheResult)
{
    AddUnder(kSelectorUSIM, "Celina", "+48603");
    ASSERT_TRUE(WaitForOutcome());
    outcomes.clear();
    logic.SelectGroup(kSelectorUSIM);
    const int row = RowOf("Celina");
    ASSERT_GE(row, 0);

    prompts.answers = {true};
    // The store row goes first, so the count falls to 0/250 before the delete's answer arrives.
    logic.Delete(row);
    EXPECT_TRUE(logic.AwaitingSim());
    EXPECT_EQ(logic.CountText(), "0/250");
    // While the request is out, neither save nor delete does anything.
    logic.SetFields("Edyta", "605");
    // Ignored while the delete is out, so the store stays empty.
    logic.Save(-1);
    EXPECT_EQ(store.GetUserInfoCount(), 0);
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(logic.AwaitingSim());
    EXPECT_EQ(outcomes[0].balloon, LangKey::IDI_BLOOM_PB_DEL);
    EXPECT_EQ(DeletedRecords(), (std::vector<std::uint32_t>{3}));
    EXPECT_FALSE(CardEntry(3));
}

TEST_F(PhonebookSimTest, FailedSimWriteKeepsTheRowAndSaysSo)
{
    // The card refuses the next write. The store row was written before the request, and the
    // failure leaves it in place.
    umtsModem.update([](modemsim::VendorState &s) {
        s.faults.push_back({209, 1, modemsim::Fault::ErrorStatus, -1, 0});
    });
    AddUnder(kSelectorUSIM, "Celina", "+48603");
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_EQ(outcomes[0].message, LangKey::IDI_PB_INSERT_FAIL);
    EXPECT_FALSE(outcomes[0].balloon);
    EXPECT_FALSE(logic.AwaitingSim());
    EXPECT_EQ(SimGroup(), (std::vector<std::pair<std::string, std::string>>{{"Celina", "3"}}));
}

TEST_F(PhonebookSimTest, ChangeUnderAllGroupsKeepsTheEntrysGroup)
{
    AddUnder(kSelectorUSIM, "Celina", "+48603");
    ASSERT_TRUE(WaitForOutcome());
    outcomes.clear();
    AddUnder(kSelectorPC, "Piotr", "700");

    // A SIM entry changed while all groups are shown is rewritten under its record.
    logic.SelectGroup(kSelectorAll);
    logic.PickRow(RowOf("Celina"));
    ASSERT_TRUE(logic.Editing());
    logic.SetFields("Celina Nowak", "+48609");
    // The answer No to the question about saving a new entry rewrites the picked entry. The SIM
    // entry stays in USIM under record 3, and the selector stays on all groups.
    prompts.answers = {false};  // No: change the picked entry
    logic.Save(RowOf("Celina"));
    EXPECT_EQ(logic.SelectorIndex(), kSelectorAll);
    EXPECT_EQ(logic.CountText(), "2");
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_EQ(CardEntry(3)->number, "+48609");
    EXPECT_EQ(SimGroup(), (std::vector<std::pair<std::string, std::string>>{{"Celina Nowak", "3"}}));

    // A PC entry stays on the PC, and the SIM is not asked.
    const std::size_t writes = requestsOf(kWCDMAPort, 209, 1);
    logic.SelectGroup(kSelectorAll);
    logic.PickRow(RowOf("Piotr"));
    logic.SetFields("Piotr Zieliński", "700");
    prompts.answers = {false};
    logic.Save(RowOf("Piotr"));
    EXPECT_FALSE(logic.AwaitingSim());
    logic.SelectGroup(kSelectorPC);
    ASSERT_EQ(store.UserInfoList().size(), 1u);
    EXPECT_EQ(store.UserInfoList()[0].name, "Piotr Zieliński");
    window.PumpFor(100ms);
    EXPECT_EQ(requestsOf(kWCDMAPort, 209, 1), writes);
}

TEST_F(PhonebookSimTest, CopiesBetweenPCAndSim)
{
    AddUnder(kSelectorPC, "Zofia Żak", "800");
    logic.SelectGroup(kSelectorPC);
    // The PC name goes to the SIM cut as written: Ż forces UCS-2, so six characters fit, "Zofia "
    // with its trailing space.
    logic.CopyRow(0);
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_EQ(SimGroup(), (std::vector<std::pair<std::string, std::string>>{{"Zofia ", "3"}}));
    EXPECT_EQ(store.GetUserInfoCountToGroupID(logic.GroupId(kSelectorPC)), 1);  // the PC entry stays

    logic.SelectGroup(kSelectorUSIM);
    // Copying to the PC waits for no SIM answer. It takes the cut name and leaves the SIM index
    // empty, so the PC now holds two entries.
    logic.CopyRow(0);
    logic.SelectGroup(kSelectorPC);
    std::vector<std::string> names;
    for (const auto &entry : store.UserInfoList()) {
        names.push_back(entry.name);
        EXPECT_TRUE(entry.simIndex.empty());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Zofia ", "Zofia Żak"}));
    EXPECT_TRUE(prompts.told.empty());
}

TEST_F(PhonebookSimTest, NoSimRequestCarriesARecordNumberTheSimCannotHave)
{
    // An empty index, 0, 251 (above the capacity of 250) and a non-number are not record numbers
    // the SIM can have.
    for (const char *index : {"", "0", "251", "x7"})
        ASSERT_TRUE(store.UserInfoInsert(test::Entry(std::string("Bad ") + index, "900", 2, index)));
    logic.SelectGroup(kSelectorUSIM);
    prompts.answers = {true, true, true, true};
    for (int i = 0; i < 4; ++i)
        logic.Delete(0);
    EXPECT_EQ(store.GetUserInfoCount(), 0);
    EXPECT_FALSE(logic.AwaitingSim());

    ASSERT_TRUE(store.UserInfoInsert(test::Entry("Odd", "901", 2, "251")));
    logic.SelectGroup(kSelectorUSIM);
    logic.PickRow(0);
    logic.SetFields("Odd one", "901");
    // No to the question about saving a new entry means a change. Index 251 has no record, so the
    // change is refused with a modify failure and no request goes out.
    prompts.answers = {false};
    logic.Save(0);
    EXPECT_EQ(prompts.told, (std::vector<LangKey>{LangKey::IDI_PB_MODIFY_FAIL}));
    window.PumpFor(100ms);
    EXPECT_EQ(requestsOf(kWCDMAPort, 209, 1) + requestsOf(kWCDMAPort, 209, 3), 0u);
}

TEST_F(PhonebookSimTest, FullSimAndFullPhonebookRefuseTheEntry)
{
    umtsModem.update([](modemsim::VendorState &s) { s.phonebookCapacity = 3; });
    operations.ReadSimPhonebook();
    ASSERT_TRUE(waitFor([&] { return umts->PhonebookInfo().capacity == 3; }));
    TPBInfo info = umts->PhonebookInfo();
    // The list still has records 1, 2 and 4, so record 3 is free. The count of 3 equals the
    // capacity, though, so the SIM counts as full: first "SIM full", then the insert failure.
    info.storedCount = 3;
    umts->SetPhonebookInfo(info);
    AddUnder(kSelectorUSIM, "Celina", "603");
    EXPECT_EQ(prompts.told, (std::vector<LangKey>{LangKey::IDI_PB_SIM_FULL, LangKey::IDI_PB_INSERT_FAIL}));

    prompts.told.clear();
    {
        SQLite::Database file((directory.path() / kDatabaseFileName).string(), SQLite::OPEN_READWRITE);
        // The 500 direct inserts commit together in one transaction.
        SQLite::Transaction bulk(file);
        for (int i = 0; i < kPhonebookEntryLimit; ++i)
            file.exec("INSERT INTO UserInfo (UI_NAME, UI_PHONENUMBER, GI_ID) VALUES ('N" + std::to_string(i) +
                      "', '1', 1)");
        bulk.commit();
    }
    // With the limit reached, the PC add is refused and the count stays at 500.
    AddUnder(kSelectorPC, "One too many", "1");
    EXPECT_EQ(prompts.told, (std::vector<LangKey>{LangKey::IDI_PB_FULL}));
    EXPECT_EQ(store.GetUserInfoCount(), kPhonebookEntryLimit);
}

}  // namespace
}  // namespace tessaro

#endif
