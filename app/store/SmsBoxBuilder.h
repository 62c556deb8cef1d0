#pragma once

// Turns the stored parts of one message box back into whole messages.
//
// The store keeps a message part by part. Loading a box reads every part,
// orders the rows by (reference, sender, part number, row) and hands them here:
// consecutive rows with the same reference and sender form one group; within
// a group each single part is a message of its own and the parts of a
// multi-part message are joined up to and including its last part. A part
// stored twice is used once, a part number above 11 is not kept, and a message
// whose last part never arrived is finished from the last part read.
// The messages are then ordered newest first, unread ones ahead of read ones.

#include "uSMSMsgUtil.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One row of SMS_Recv_Table or SMS_Send_Table.
struct StoredSmsRow {
    std::int32_t idx = 0;
    std::uint32_t teleserviceType = 0;
    std::uint32_t timeStamp = 0;
    int encoding = 0;
    int voiceMailCount = 0;
    int addressLength = 0;
    int callbackLength = 0;
    int dataLength = 0;
    std::string address;   // addr_digit
    std::string callback;  // callback_addr
    std::string data;      // two hexadecimal digits a byte
    int reference = 0;     // page_index
    int partTotal = 0;     // max_page_count
    int partNumber = 0;    // page_count
    int readFlag = 0;
};

// Orders rows by reference, callback, part number and idx, as BuildSmsBox
// needs them.
void SortIntoGroups(std::vector<StoredSmsRow>& rows);

// rows must be ordered by reference, callback, part number and idx.
// box is SMS_BOX_RECV (the sender is the message's number) or SMS_BOX_SEND
// (the destination is).
std::vector<TSMSDataSet> BuildSmsBox(std::span<const StoredSmsRow> rows, int box);

// Newest first (a stable sort, equal time stamps keep their order), then each
// unread message swapped with the first read message before it.
void SortSmsBox(std::vector<TSMSDataSet>& messages);

// Removes leading and trailing characters up to U+0020.
std::string_view TrimControlAndBlank(std::string_view text);

}  // namespace tessaro
