// A received part the fetch hands over a second time (an earlier pass ended
// before the modem's copy was deleted) is recognised and kept once.

#include "StoreTestSupport.h"

namespace tessaro::test {
namespace {

class DuplicatePartTest : public StoreTest {
protected:
    int RowCount()
    {
        SQLite::Database db = Inspect();
        SQLite::Statement count(db, "SELECT COUNT(*) FROM SMS_Recv_Table");
        count.executeStep();
        return count.getColumn(0).getInt();
    }
};

TEST_F(DuplicatePartTest, ThePartAlreadyHeldIsReportedStoredWithoutASecondRow)
{
    const TSMSPart part = ReceivedPart("+48601", "Hello", 77, 2, 1, 5000);
    EXPECT_TRUE(Store().InsertInboxMessage(part, 0));
    EXPECT_FALSE(Store().InsertInboxMessage(part, 0));
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(Store().GetUnreadSMSCount(), 1);

    // The single-part case the inbox showed twice.
    const TSMSPart single = ReceivedPart("+48602", "Hi", 0, 1, 1, 6000);
    EXPECT_TRUE(Store().InsertInboxMessage(single, 0));
    EXPECT_FALSE(Store().InsertInboxMessage(single, 0));
    EXPECT_EQ(Store().LoadSMSBox(SMS_BOX_RECV), 2) << "each message once";
}

TEST_F(DuplicatePartTest, PartsThatDifferInAnyIdentifyingFieldAreAllKept)
{
    const TSMSPart base = ReceivedPart("+48601", "Same text", 77, 2, 1, 5000);
    const struct {
        const char *what;
        TSMSPart part;
    } rows[] = {
        {"another sender", ReceivedPart("+48609", "Same text", 77, 2, 1, 5000)},
        {"another time", ReceivedPart("+48601", "Same text", 77, 2, 1, 5001)},
        {"another reference", ReceivedPart("+48601", "Same text", 78, 2, 1, 5000)},
        {"another part number", ReceivedPart("+48601", "Same text", 77, 2, 2, 5000)},
        {"another text", ReceivedPart("+48601", "Same text!", 77, 2, 1, 5000)},
    };
    ASSERT_TRUE(Store().InsertInboxMessage(base, 0));
    for (const auto &row : rows)
        EXPECT_TRUE(Store().InsertInboxMessage(row.part, 0)) << row.what;
    EXPECT_EQ(RowCount(), 6);

    // Two single-part messages with only their text in common.
    EXPECT_TRUE(Store().InsertInboxMessage(ReceivedPart("+48700", "OK", 0, 1, 1, 100), 0));
    EXPECT_TRUE(Store().InsertInboxMessage(ReceivedPart("+48701", "OK", 0, 1, 1, 100), 0));
    EXPECT_EQ(RowCount(), 8);
}

}  // namespace
}  // namespace tessaro::test
