#include "SmsBoxBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaro {
namespace {

struct Entry {
    std::uint32_t timeStamp;
    int readFlag;
};

std::vector<int> SortedPositions(const std::vector<Entry>& entries)
{
    std::vector<TSMSDataSet> messages(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        messages[i].position = static_cast<int>(i);
        messages[i].timeStamp = entries[i].timeStamp;
        messages[i].readFlag = entries[i].readFlag;
    }
    SortSmsBox(messages);
    std::vector<int> positions;
    for (const TSMSDataSet& message : messages) {
        positions.push_back(message.position);
    }
    return positions;
}

TEST(SortSmsBox, OrdersNewestFirstKeepingTheOrderOfEqualStamps)
{
    EXPECT_EQ(SortedPositions({{100, 1}, {300, 1}, {200, 1}, {300, 1}, {100, 1}}),
              (std::vector<int>{1, 3, 2, 0, 4}));
    // Time stamps compare as unsigned numbers.
    EXPECT_EQ(SortedPositions({{1, 1}, {0x80000000u, 1}}), (std::vector<int>{1, 0}));
}

TEST(SortSmsBox, EachUnreadMessageChangesPlacesWithTheFirstReadOneBeforeIt)
{
    // Read 0, read 1, unread 2, unread 3 (equal stamps): 2 swaps with 0, then
    // 3 with 1, so the read ones end in the order 0, 1 again.
    EXPECT_EQ(SortedPositions({{5, 1}, {5, 1}, {5, 0}, {5, 0}}), (std::vector<int>{2, 3, 0, 1}));
    // Read 0, read 1, unread 2: the read ones change order.
    EXPECT_EQ(SortedPositions({{5, 1}, {5, 1}, {5, 0}}), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(SortedPositions({{9, 1}, {5, 0}, {3, 1}, {1, 0}}), (std::vector<int>{1, 3, 2, 0}));
}

TEST(TrimControlAndBlank, RemovesCharactersUpToBlankAtBothEnds)
{
    EXPECT_EQ(TrimControlAndBlank(" \t\r\n x y \x01"), "x y");
    EXPECT_EQ(TrimControlAndBlank("   "), "");
    EXPECT_EQ(TrimControlAndBlank("ż "), "ż");
}

}  // namespace
}  // namespace tessaro
