/*
 * Tests how the store writes message parts to its box tables and loads them back as whole
 * messages. Each stored part is one row whose data column holds its characters as hexadecimal
 * text. LoadSMSBox groups rows by reference and address, orders the parts of a message by number,
 * joins their text and records each part's row index in partRows. SMSList must therefore be read
 * only after a load. Further tests cover repeated, incomplete and oversized messages, corrupt
 * data, UCS-2 text, quotes in addresses, unread counting, read marking, and deletes by row or by
 * group.
 */
#include "StoreTestSupport.h"

#include <vector>

namespace tessaro::test {
namespace {

class SmsStoreTest : public StoreTest {
protected:
    // readFlag 0 stores the part unread and 1 stores it read, as the unread-count tests show.
    void Receive(const TSMSPart& part, int readFlag = 0) { Store().InsertInboxMessage(part, readFlag); }

    // Loads the box, expects exactly one message and returns a reference into the store's list
    // rather than a copy, so a caller that reloads first must copy it.
    const TSMSDataSet& Only(int box = SMS_BOX_RECV)
    {
        EXPECT_EQ(Store().LoadSMSBox(box), 1);
        return Store().SMSList().at(0);
    }

    // Collects the message texts in the order the load gives them, so that tests can check
    // grouping and order in one comparison.
    std::vector<std::string> LoadedTexts(int box = SMS_BOX_RECV)
    {
        std::vector<std::string> texts;
        Store().LoadSMSBox(box);
        for (const TSMSDataSet& message : Store().SMSList()) {
            texts.push_back(message.text);
        }
        return texts;
    }
};

// callback_addr holds the sender and addr_digit the address given by SetAddress. address_len and
// callback_len are those lengths, 3 for "own" and 6 for "+48601". data_len counts the 2 characters
// of "Hi", which data keeps as hexadecimal text.
TEST_F(SmsStoreTest, ReceivedRowKeepsThePartAsHexAndItsFields)
{
    TSMSPart part = ReceivedPart("+48601", "Hi", 0, 1, 1, 123456);
    SetAddress(part, "own");
    part.voiceMailCount = 2;
    Receive(part);

    SQLite::Database db = Inspect();
    SQLite::Statement row(db, "SELECT * FROM SMS_Recv_Table");
    ASSERT_TRUE(row.executeStep());
    EXPECT_EQ(row.getColumn("teleservice_type").getInt(), 4098);
    EXPECT_EQ(row.getColumn("Timestemp").getInt(), 123456);
    EXPECT_EQ(row.getColumn("encoding_type").getInt(), 9);
    EXPECT_EQ(row.getColumn("vm_num_msg").getInt(), 2);
    EXPECT_EQ(row.getColumn("address_len").getInt(), 3);
    EXPECT_EQ(row.getColumn("callback_len").getInt(), 6);
    EXPECT_EQ(row.getColumn("data_len").getInt(), 2);
    EXPECT_EQ(row.getColumn("addr_digit").getString(), "own");
    EXPECT_EQ(row.getColumn("callback_addr").getString(), "+48601");
    EXPECT_EQ(row.getColumn("data").getString(), "4869");
    EXPECT_EQ(row.getColumn("num_type").getInt(), 0);
    EXPECT_EQ(row.getColumn("max_page_count").getInt(), 1);
    EXPECT_EQ(row.getColumn("ReadFlag").getInt(), 0);
    EXPECT_EQ(row.getColumn("TableType").getInt(), 0);
}

// A sent part stores its destination in addr_digit and is stored as read. Its timestamp comes from
// the clock at insert, so the test checks only a lower bound.
TEST_F(SmsStoreTest, SentRowCarriesTheDestinationAndIsRead)
{
    const std::uint32_t before = NowAsSmsSeconds();
    Store().InsertSentMessage(SentPart("+48602", "Yo", 9, 2, 1));

    SQLite::Database db = Inspect();
    SQLite::Statement row(db, "SELECT * FROM SMS_Send_Table");
    ASSERT_TRUE(row.executeStep());
    EXPECT_EQ(row.getColumn("teleservice_type").getInt(), 4105);
    EXPECT_GE(static_cast<std::uint32_t>(row.getColumn("Timestemp").getInt64()), before);
    EXPECT_EQ(row.getColumn("addr_digit").getString(), "+48602");
    EXPECT_EQ(row.getColumn("callback_addr").getString(), "48600000000");
    EXPECT_EQ(row.getColumn("data").getString(), "596F");
    EXPECT_EQ(row.getColumn("page_index").getInt(), 9);
    EXPECT_EQ(row.getColumn("max_page_count").getInt(), 2);
    EXPECT_EQ(row.getColumn("page_count").getInt(), 1);
    EXPECT_EQ(row.getColumn("ReadFlag").getInt(), 1);
}

// With total 1, or with total and number both 0, every part is a message of its own, even with the
// same sender and reference 0, and the list runs newest first. The message stamped 300 is row 2,
// so partRows[0] is 2, and the 0 in the next slot means no part.
TEST_F(SmsStoreTest, SinglePartsOfOneSenderAreSeparateMessagesNewestFirst)
{
    Receive(ReceivedPart("601", "first", 0, 1, 1, 100), 1);
    Receive(ReceivedPart("601", "third", 0, 1, 1, 300), 1);
    Receive(ReceivedPart("601", "second", 0, 0, 0, 200), 1);  // total and number 0 mean single too

    EXPECT_EQ(LoadedTexts(), (std::vector<std::string>{"third", "second", "first"}));
    const TSMSDataSet& newest = Store().SMSList()[0];
    EXPECT_EQ(newest.number, "601");
    EXPECT_EQ(newest.reference, 0);
    EXPECT_EQ(newest.timeStamp, 300u);
    EXPECT_EQ(newest.partRows[0], 2);
    EXPECT_EQ(static_cast<int>(newest.parts[0].partNumber), 1);  // packed: read by value
    EXPECT_EQ(static_cast<int>(newest.parts[0].dataLength), 5);
    EXPECT_EQ(newest.partRows[1], 0);
}

// Rows 1 to 3 hold parts 3, 1 and 2, so ordering by part number gives partRows 2, 3, 1. Each part
// loses the blanks at both ends before joining: " Hello " + "big " + "world " gives
// "Hellobigworld". The timestamp comes from part 3.
TEST_F(SmsStoreTest, PartsArrivingOutOfOrderAreJoinedInOrderLosingBlanksAtTheJoints)
{
    Receive(ReceivedPart("601", "world ", 7, 3, 3, 300));
    Receive(ReceivedPart("601", " Hello ", 7, 3, 1, 100));
    Receive(ReceivedPart("601", "big ", 7, 3, 2, 200));

    const TSMSDataSet& message = Only();
    EXPECT_EQ(message.text, "Hellobigworld");
    EXPECT_EQ(message.reference, 7);
    EXPECT_EQ(message.timeStamp, 300u);  // of the last part
    EXPECT_EQ(message.partRows[0], 2);
    EXPECT_EQ(message.partRows[1], 3);
    EXPECT_EQ(message.partRows[2], 1);
    // The part record holds the decoded septets.
    EXPECT_EQ(message.parts[2].data[0], 'w');
}

// Only parts 1 and 2 of 3 are stored, yet the message is built from them. It takes the timestamp
// of part 2, and the address loses its surrounding blanks, so " 601 " becomes "601". partRows[2]
// stays 0 for the missing part, and the load writes one debug line.
TEST_F(SmsStoreTest, MessageWithoutItsLastPartIsFinishedFromTheLastPartRead)
{
    Receive(ReceivedPart(" 601 ", "one", 5, 3, 1, 100));
    Receive(ReceivedPart(" 601 ", "two", 5, 3, 2, 200));

    DebugCapture debug;
    const TSMSDataSet& message = Only();
    EXPECT_EQ(debug.Text(), "// encoding type begin 3\n");
    EXPECT_EQ(message.text, "onetwo");
    EXPECT_EQ(message.number, "601");
    EXPECT_EQ(message.reference, 5);
    EXPECT_EQ(message.timeStamp, 200u);
    EXPECT_EQ(message.partRows[0], 1);
    EXPECT_EQ(message.partRows[1], 2);
    EXPECT_EQ(message.partRows[2], 0);
}

// Receiving the same part twice still yields "onetwo", not "oneonetwo".
TEST_F(SmsStoreTest, PartStoredTwiceAddsItsTextOnce)
{
    Receive(ReceivedPart("601", "one", 5, 2, 1));
    Receive(ReceivedPart("601", "one", 5, 2, 1));
    Receive(ReceivedPart("601", "two", 5, 2, 2));
    EXPECT_EQ(Only().text, "onetwo");
}

TEST_F(SmsStoreTest, SameReferenceFromAnotherSenderIsAMessageOfItsOwn)
{
    // Part 2 of the second sender follows part 2 of the first sender, with the
    // same reference: it is not a repeat of it.
    Receive(ReceivedPart("601", "a1", 5, 3, 1, 100));
    Receive(ReceivedPart("601", "a2", 5, 3, 2, 110));
    // Same reference and same part number as the previous row, but another address, so the load
    // must compare the sender too.
    Receive(ReceivedPart("602", "b2", 5, 3, 2, 120));
    Receive(ReceivedPart("602", "b3", 5, 3, 3, 130));

    DebugCapture debug;
    // The two messages are ordered by their latest part: b, stamped 130, comes before a, stamped
    // 110.
    EXPECT_EQ(LoadedTexts(), (std::vector<std::string>{"b2b3", "a1a2"}));
}

// Unread messages are listed before read ones, whatever their age: the unread message stamped 100
// comes before read ones stamped 300 and 400.
TEST_F(SmsStoreTest, UnreadMessagesComeBeforeReadOnes)
{
    Receive(ReceivedPart("601", "old unread", 0, 1, 1, 100), 0);
    Receive(ReceivedPart("601", "read new", 0, 1, 1, 300), 1);
    Receive(ReceivedPart("602", "read newer", 0, 1, 1, 400), 1);
    EXPECT_EQ(LoadedTexts().at(0), "old unread");
}

// Part 12 exceeds the allowed part numbers, so the whole twelve-part message is dropped at load
// and only the single message remains, with part slots after the first all 0.
TEST_F(SmsStoreTest, PartsNumberedAboveElevenAreDroppedWithTheirMessage)
{
    for (std::uint16_t n = 1; n <= 12; ++n) {
        Receive(ReceivedPart("601", "p", 9, 12, n, 500));
    }
    Receive(ReceivedPart("602", "single", 0, 1, 1, 100));

    EXPECT_EQ(LoadedTexts(), std::vector<std::string>{"single"});
    // The dropped message leaves nothing behind in the next one.
    const TSMSDataSet& single = Store().SMSList()[0];
    EXPECT_NE(single.partRows[0], 0);
    for (int slot = 1; slot < kSmsMaxParts; ++slot) {
        EXPECT_EQ(single.partRows[slot], 0) << slot;
    }
}

// Part 1's data "ZZ" is not hexadecimal and decodes to nothing, so the two-part message reads
// "two". The single from 602, stamped 50, is older and comes second.
TEST_F(SmsStoreTest, CorruptDataTextLoadsAsAnEmptyPart)
{
    Receive(ReceivedPart("601", "one", 5, 2, 1, 100));
    Receive(ReceivedPart("601", "two", 5, 2, 2, 100));
    Receive(ReceivedPart("602", "fine", 0, 1, 1, 50));
    Inspect().exec("UPDATE SMS_Recv_Table SET data = 'ZZ' WHERE page_count = 1 AND page_index = 5");

    EXPECT_EQ(LoadedTexts(), (std::vector<std::string>{"two", "fine"}));
}

// Overwrites the one stored row's data with each case and reloads, so the expected text depends on
// decoding alone; a digit that is not hexadecimal anywhere in the data gives an empty text.
TEST_F(SmsStoreTest, StoredDataTextDecoding)
{
    Receive(ReceivedPart("601", "x"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"4869", "Hi"},  {"48690", "Hi"},  // a final odd digit is ignored
        {"4a6B", "Jk"},  {"1B3C", "["},    // lower-case digits; an escape pair
        {"4G69", ""},    {"", ""},         // not hexadecimal; nothing stored
    };
    for (const auto& [data, text] : cases) {
        SQLite::Database db = Inspect();
        SQLite::Statement update(db, "UPDATE SMS_Recv_Table SET data = ?");
        update.bind(1, data);
        update.exec();
        EXPECT_EQ(Only().text, text) << data;
    }
}

// For UCS-2 parts the big-endian character pairs are turned into UTF-8, both in the message text
// and in the part record's data, which the test reads as a NUL-terminated string.
TEST_F(SmsStoreTest, Ucs2PartsDecodeToUtf8)
{
    TSMSPart part = ReceivedPart("601", "", 0, 1, 1);
    part.encoding = kSmsEncodingUcs2;
    SetData(part, ToUcs2BigEndian(u"Zażółć"));
    Receive(part);

    const TSMSDataSet& message = Only();
    EXPECT_EQ(message.text, "Zażółć");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.parts[0].data)), "Zażółć");
}

// The quote inside the address must not break the insert, the completeness check, the load or the
// group delete, and the address comes back unchanged.
TEST_F(SmsStoreTest, AddressWithAQuoteIsStoredAsReceived)
{
    Receive(ReceivedPart("O'Neil", "one", 3, 2, 1));
    EXPECT_FALSE(Store().IsCompleteMultiPartMessage(3, "O'Neil"));
    Receive(ReceivedPart("O'Neil", "two", 3, 2, 2));
    EXPECT_TRUE(Store().IsCompleteMultiPartMessage(3, "O'Neil"));
    EXPECT_EQ(Only().number, "O'Neil");

    Store().DeleteSMSMessageGroup(SMS_BOX_RECV, 3, "O'Neil");
    EXPECT_EQ(RowCount("SMS_Recv_Table"), 0);
}

// The five parts of one message have two unread parts and count once; with the unread single that
// makes 2. With true, SetSMSReadFlag takes 11 as a reference and marks all its parts read. With
// false it takes 6 as the row index of the unread single.
TEST_F(SmsStoreTest, UnreadCountCountsAMultiPartMessageOnce)
{
    for (std::uint16_t n = 1; n <= 5; ++n) {
        Receive(ReceivedPart("601", "p", 11, 5, n), n <= 3 ? 1 : 0);  // parts 4 and 5 unread
    }
    Receive(ReceivedPart("601", "unread single", 0, 1, 1), 0);
    Receive(ReceivedPart("601", "read single", 0, 1, 1), 1);
    EXPECT_EQ(Store().GetUnreadSMSCount(), 2);

    Store().SetSMSReadFlag(11, true);
    EXPECT_EQ(Store().GetUnreadSMSCount(), 1);
    Store().SetSMSReadFlag(6, false);  // the unread single's row
    EXPECT_EQ(Store().GetUnreadSMSCount(), 0);
}

// Completeness needs each number from 1 to the total at least once. A second copy of part 1 does
// not fill the gap at part 2, and another sender with the same reference has no parts, so it is
// not complete.
TEST_F(SmsStoreTest, CompletenessNeedsEveryPartOnce)
{
    Receive(ReceivedPart("601", "one", 4, 3, 1));
    Receive(ReceivedPart("601", "three", 4, 3, 3));
    EXPECT_FALSE(Store().IsCompleteMultiPartMessage(4, "601"));
    Receive(ReceivedPart("601", "one", 4, 3, 1));  // a repeat does not stand in for part 2
    EXPECT_FALSE(Store().IsCompleteMultiPartMessage(4, "601"));
    EXPECT_FALSE(Store().IsCompleteMultiPartMessage(4, "602"));

    Receive(ReceivedPart("601", "two", 4, 3, 2));
    EXPECT_TRUE(Store().IsCompleteMultiPartMessage(4, "601"));
}

// A group delete matches both reference and destination, so the two +48701 rows with the same
// reference 8 survive and still load as "b1b2".
TEST_F(SmsStoreTest, SentMessageIsDeletedByReferenceAndDestinationOnly)
{
    Store().InsertSentMessage(SentPart("+48700", "a1", 8, 2, 1));
    Store().InsertSentMessage(SentPart("+48700", "a2", 8, 2, 2));
    Store().InsertSentMessage(SentPart("+48701", "b1", 8, 2, 1));
    Store().InsertSentMessage(SentPart("+48701", "b2", 8, 2, 2));

    Store().DeleteSMSMessageGroup(SMS_BOX_SEND, 8, "+48700");
    EXPECT_EQ(RowCount("SMS_Send_Table"), 2);
    const TSMSDataSet& left = Only(SMS_BOX_SEND);
    EXPECT_EQ(left.number, "+48701");
    EXPECT_EQ(left.text, "b1b2");
}

// The message lacks part 3, yet it still carries its destination as its number, so passing its
// reference and number back to DeleteSMSMessageGroup removes both rows. The message is copied
// because the reference into the list is not kept.
TEST_F(SmsStoreTest, IncompleteSentMessageIsNamedAfterItsDestinationSoItCanBeDeleted)
{
    Store().InsertSentMessage(SentPart("+48700", "a1", 8, 3, 1));
    Store().InsertSentMessage(SentPart("+48700", "a2", 8, 3, 2));

    DebugCapture debug;
    const TSMSDataSet message = Only(SMS_BOX_SEND);
    EXPECT_EQ(message.number, "+48700");
    Store().DeleteSMSMessageGroup(SMS_BOX_SEND, message.reference, message.number);
    EXPECT_EQ(RowCount("SMS_Send_Table"), 0);
}

// SetSMSReadFlag with false marks only row 1 unread. Deletes take a box and a row index, so an
// index absent from the box, or the same index in another box, leaves the received rows alone.
TEST_F(SmsStoreTest, SingleDeletesAndReadMarkingTouchOneRow)
{
    Receive(ReceivedPart("601", "a", 0, 1, 1, 100));
    Receive(ReceivedPart("601", "b", 0, 1, 1, 200));

    Store().SetSMSReadFlag(1, false);
    EXPECT_EQ(Store().GetUnreadSMSCount(), 1);
    Store().DeleteSMSMessage(SMS_BOX_RECV, 2);
    Store().DeleteSMSMessage(SMS_BOX_RECV, 99);  // no such row: nothing changes
    EXPECT_EQ(LoadedTexts(), std::vector<std::string>{"a"});
    Store().DeleteSMSMessage(SMS_BOX_SEND, 1);  // the other box's row 1 is untouched
    EXPECT_EQ(RowCount("SMS_Recv_Table"), 1);
}

// The trigger aborts every insert into the received table. The failure reaches the caller as an
// exception and leaves no row, and once the trigger is dropped the next insert succeeds, so the
// store stays usable.
TEST_F(SmsStoreTest, FailedInsertStoresNothingAndReachesTheCaller)
{
    Store();
    Inspect().exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON SMS_Recv_Table "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(Receive(ReceivedPart("601", "x")), std::exception);
    Inspect().exec("DROP TRIGGER refuse");
    EXPECT_EQ(RowCount("SMS_Recv_Table"), 0);
    Receive(ReceivedPart("601", "x"));
    EXPECT_EQ(RowCount("SMS_Recv_Table"), 1);
}

}  // namespace
}  // namespace tessaro::test
