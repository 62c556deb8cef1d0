// The phonebook window's rules that need neither a store nor a modem: the SIM
// entry record, the free record number and the typed name limit.

#include "PhonebookLogic.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaro {
namespace {

std::vector<std::uint8_t> NameBytes(const TPBEntry &entry)
{
    return {entry.name, entry.name + entry.nameLength};
}

TEST(SimEntryRecord, MarkAndCutFollowTheCharactersOfTheName)
{
    struct Case {
        std::string name;
        int simNameLength;
        std::uint8_t mark;
        std::string written;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"Ann", 14, 9, "Ann", {0, 'A', 0, 'n', 0, 'n'}},
        {"José", 14, 4, "José", {0, 'J', 0, 'o', 0, 's', 0, 0xE9}},
        // No byte of "Ł" (U+0141) is above 127, but the card must keep it as UCS-2.
        {"Łukasz", 14, 4, "Łukasz", {0x01, 0x41, 0, 'u', 0, 'k', 0, 'a', 0, 's', 0, 'z'}},
        {"Abcdefghijklmnopq", 14, 9, "Abcdefghijklmn", {}},  // 14 characters of the default alphabet
        {"Małgorzata", 14, 4, "Małgor", {}},                  // (14 - 2) bytes: 6 characters
        {"Małgorzata", 15, 4, "Małgor", {}},                  // only whole characters
        {"Ελένη", 30, 4, "Ελένη", {0x03, 0x95, 0x03, 0xBB, 0x03, 0xAD, 0x03, 0xBD, 0x03, 0xB7}},
        {std::string(40, 'x'), 200, 9, std::string(32, 'x'), {}},  // never above 65 bytes
        {"Ann", 0, 9, "", {}},
    };
    for (const Case &c : cases) {
        const TSimEntryWrite write = BuildSimEntry(3, c.name, "+48600", c.simNameLength);
        EXPECT_EQ(write.entry.numberType, c.mark) << c.name;
        EXPECT_EQ(write.entry.nameEncoding, c.mark) << c.name;
        EXPECT_EQ(write.writtenName, c.written) << c.name;
        EXPECT_EQ(write.entry.nameLength % 2, 0) << c.name;
        EXPECT_LE(write.entry.nameLength, 65) << c.name;
        if (!c.bytes.empty()) {
            EXPECT_EQ(NameBytes(write.entry), c.bytes) << c.name;
        }
        EXPECT_EQ(std::uint32_t{write.entry.id}, 3u);  // a copy: the record is packed
        EXPECT_EQ(std::string(write.entry.number, write.entry.numberLength), "+48600");
    }
}

TEST(SimEntryRecord, CharactersBeyondUCS2BecomeOneReplacementCharacter)
{
    const TSimEntryWrite write = BuildSimEntry(1, "A\xF0\x9F\x98\x80" "B", "1", 30);
    EXPECT_EQ(write.writtenName, "A\xEF\xBF\xBD" "B");
    EXPECT_EQ(write.entry.nameLength, 6);
}

TEST(SimRecordNumber, SmallestNumberNoEntryCarries)
{
    auto entries = [](std::vector<std::uint32_t> ids) {
        TArGet_list_type list;
        for (std::uint32_t id : ids) {
            TPBEntry entry{};
            entry.id = id;
            list.push_back(entry);
        }
        return list;
    };
    struct Case {
        TPBInfo info;
        std::vector<std::uint32_t> ids;
        std::optional<std::uint32_t> record;
        bool full;
    };
    const Case cases[] = {
        {{250, 3, 14}, {1, 2, 4}, 3u, false},
        {{250, 0, 14}, {}, 1u, false},
        {{250, 3, 14}, {4, 0, 2}, 1u, false},  // an unread slot carries no number
        {{3, 3, 14}, {1, 2, 3}, std::nullopt, true},
        {{3, 2, 14}, {1, 2, 3}, std::nullopt, false},  // count behind the list: every number taken
        {{0, 0, 0}, {}, std::nullopt, true},            // no SIM phonebook read
    };
    for (const Case &c : cases) {
        bool full = !c.full;
        EXPECT_EQ(FreeSimRecord(c.info, entries(c.ids), full), c.record);
        EXPECT_EQ(full, c.full);
    }
}

TEST(TypedNameLimit, FollowsGroupAndWideCharacters)
{
    EXPECT_EQ(TypedNameLimit(kSelectorPC, 14, u"Anna"), 32);
    EXPECT_EQ(TypedNameLimit(kSelectorAll, 14, u"Łucja"), 32);
    EXPECT_EQ(TypedNameLimit(kSelectorUSIM, 14, u"Anna"), 14);
    EXPECT_EQ(TypedNameLimit(kSelectorUSIM, 14, u"José"), 6);
    EXPECT_EQ(TypedNameLimit(kSelectorUSIM, 0, u"é"), 0);
    for (char32_t c : {U'0', U'9', U'#', U'*', U'+'})
        EXPECT_TRUE(IsNumberCharacter(c));
    for (char32_t c : {U'a', U' ', U'-', U'(', U'٣'})
        EXPECT_FALSE(IsNumberCharacter(c));
}

}  // namespace
}  // namespace tessaro
