// The SIM phonebook import into the store's "USIM" group.

#include "DMUnit.h"
#include "SimPhonebookImport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace tessaro;

namespace {

TPBEntry Entry(std::uint32_t id, const std::string &number, const std::vector<std::uint8_t> &name)
{
    TPBEntry e{};
    e.id = id;
    e.numberLength = static_cast<std::uint8_t>(number.size());
    std::memcpy(e.number, number.data(), number.size());
    e.nameLength = static_cast<std::uint8_t>(name.size());
    std::memcpy(e.name, name.data(), name.size());
    return e;
}

std::vector<std::uint8_t> Text(const std::string &s) { return {s.begin(), s.end()}; }

class SimImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("tessaro-simimport-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        store = std::make_unique<TDM>(dir / kDatabaseFileName, dir);
        ASSERT_TRUE(store->IsConnected()) << store->StartupError();
    }
    void TearDown() override
    {
        store.reset();
        std::filesystem::remove_all(dir);
    }
    int SimGroup()
    {
        const int id = store->GetGroupIDToGroupName(kSimGroupName);
        return id < 0 ? kSimGroupFallbackId : id;
    }

    std::filesystem::path dir;
    std::unique_ptr<TDM> store;
};

}  // namespace

TEST(SimEntryText, NamesAreBytesOrBigEndianUCS2)
{
    EXPECT_EQ(SimEntryName(Entry(1, "1", Text("Anna"))), "Anna");
    // Any byte with the top bit set makes the name UCS-2: 0x0141 0x00F3 = "Łó".
    EXPECT_EQ(SimEntryName(Entry(1, "1", {0x01, 0x41, 0x00, 0xF3})), "\xC5\x81\xC3\xB3");
    // No byte above 127, but a high byte below 0x20 in whole pairs: UCS-2 as
    // well ("Łu", "A"); 8-bit names hold no control characters.
    EXPECT_EQ(SimEntryName(Entry(1, "1", {0x01, 0x41, 0x00, 0x75})), "\xC5\x81u");
    EXPECT_EQ(SimEntryName(Entry(1, "1", {0x00, 0x41})), "A");
    // An odd count, or no such high byte: one character a byte.
    EXPECT_EQ(SimEntryName(Entry(1, "1", {0x41, 0x00, 0x42})), std::string("A\0B", 3));
    EXPECT_EQ(SimEntryName(Entry(1, "1", Text("Ab12"))), "Ab12");
    // An odd UCS-2 byte count: the lone last byte is dropped.
    EXPECT_EQ(SimEntryName(Entry(1, "1", {0x00, 0xE9, 0x80})), "\xC3\xA9");
    // Lengths beyond the fields are clamped.
    TPBEntry wild = Entry(1, "123", Text("X"));
    wild.numberLength = 255;
    wild.nameLength = 255;
    EXPECT_EQ(SimEntryNumber(wild).size(), TPBEntry::kNumberSize);
    EXPECT_LE(SimEntryName(wild).size(), std::size_t{TPBEntry::kNameSize * 3});
}

TEST_F(SimImport, ReplacesTheGroupTrimmedAndSkipsRepeatedIndexes)
{
    const TArGet_list_type first = {Entry(1, " +48600100200 ", Text("  Anna ")), Entry(2, "112", Text("SOS")),
                                    Entry(2, "999", Text("Twice"))};
    ASSERT_EQ(ImportSimPhonebook(*store, first), TSimImportResult::Done);
    const int group = SimGroup();
    EXPECT_EQ(store->GetUserInfoCountToGroupID(group), 2);
    const TPhonebookUserInfo anna = store->GetUserInfoToIndex(1, group, false);
    EXPECT_EQ(anna.name, "Anna");
    EXPECT_EQ(anna.phoneNumber, "+48600100200");
    EXPECT_EQ(store->GetUserInfoToIndex(2, group, false).name, "SOS");

    // A second import is a full refresh, not an addition.
    ASSERT_EQ(ImportSimPhonebook(*store, {Entry(5, "5", Text("Five"))}), TSimImportResult::Done);
    EXPECT_EQ(store->GetUserInfoCountToGroupID(group), 1);
    EXPECT_EQ(store->GetUserInfoToIndex(5, group, false).name, "Five");
}
