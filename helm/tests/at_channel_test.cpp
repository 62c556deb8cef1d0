// The AT channel and unsolicited lines: command lines per form, the response
// rules, the data log and the data URC queue, against a text port.
#include "AtCommandTable.h"
#include "EmulatorFixture.h"
#include "Urc.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace helmtest {
namespace {

using namespace std::string_literals;

// Checks the table's row count, that no two rows share a code, that an empty-named row follows the
// last counted row, and that a code without a row finds nothing.
TEST(AtCommandTable, HasItsRowsAndUniqueCodes)
{
    EXPECT_EQ(helm::kAtCommandCount, 190u);
    std::set<int> codes;
    for (std::size_t i = 0; i < helm::kAtCommandCount; ++i)
        codes.insert(helm::kAtCommandTable[i].code);
    EXPECT_EQ(codes.size(), 190u);
    EXPECT_EQ(helm::kAtCommandTable[190].name[0], '\0');
    EXPECT_EQ(helm::findAtCommand(24), nullptr);
    ASSERT_NE(helm::findAtCommand(12339), nullptr);
    EXPECT_STREQ(helm::findAtCommand(12339)->name, "CHECKSPC");
}

TEST(Urc, Classification)
{
    struct Case { std::string line; bool unsolicited; };
    // Most lines end as the text parser delivers them, with a trailing NUL. The last two have a
    // key too long for the buffer, and neither ':' nor CR LF.
    const Case cases[] = {
        {"$RSSILVL: 3\r\n\0"s, true},
        {"RING\r\n\0"s, true},
        {"ring\r\n\0"s, true},
        {"$usTSinfo: 1,2\r\n\0"s, true},
        {"OK\r\n\0"s, false},
        {"$RSSILVL\r\r\0"s, false},         // neither ':' nor CR LF
        {"+CSQ: 12,99\r\n\0"s, false},
        {"$RE:\r\n\0"s, true},
        {"$RES:\r\n\0"s, false},
        {"$" + std::string(200, 'A') + ":\r\n", false},  // key too long for the key buffer
        {"RING"s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(helm::isUnsolicitedLine(c.line.data(), c.line.size()), c.unsolicited) << c.line;
}

class AtChannel : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        // Each command line the emulator receives is answered from the script, or with a bare OK
        // when the script has no entry for it. answer() and this handler share the map under
        // scriptMutex.
        emulator->addTextPort(0, [this](const std::string &line) {
            std::lock_guard guard(scriptMutex);
            auto it = script.find(line);
            return std::vector<Answer>{Answer::text(it == script.end() ? "\r\nOK\r\n" : it->second)};
        });
        handle = openPort(0);
        // Every test of this fixture talks to the port in AT mode.
        ASSERT_EQ(HELM_SetDeviceMode(handle, HELM_MODE_AT), HELM_OK);
    }
    void answer(const std::string &line, const std::string &reply)
    {
        std::lock_guard guard(scriptMutex);
        script[line] = reply;
    }
    std::mutex scriptMutex;
    std::map<std::string, std::string> script;
    int handle = -1;
    // Large enough for every scripted reply; the overflow case uses its own small buffer.
    char response[4096] = {};
};

TEST_F(AtChannel, CommandLinesPerForm)
{
    // The emulator's record below shows what goes out. Code 19 with no argument sends AT$RSSILVL?,
    // code 70 puts its argument after '=', and code 4096 sends AT$QCDMG.
    EXPECT_EQ(HELM_ATCommandByCode(handle, 19, nullptr, response, sizeof response, 0, 2000), HELM_OK);
    EXPECT_EQ(HELM_ATCommandByCode(handle, 70, "123", response, sizeof response, 0, 2000), HELM_OK);
    EXPECT_EQ(HELM_ATCommandByCode(handle, 4096, nullptr, response, sizeof response, 0, 2000), HELM_OK);
    EXPECT_EQ(HELM_ATCommandByString(handle, "ATI", response, sizeof response, 0, 2000), HELM_OK);
    // The response is the reply with its leading CR LF removed.
    EXPECT_STREQ(response, "OK\r\n");
    EXPECT_EQ(emulator->lines(0), (std::vector<std::string>{"AT$RSSILVL?", "AT$DTMF=123", "AT$QCDMG", "ATI"}));

    // Refused: code 70 without an argument, code 24 (no row), a zero response size, a null string,
    // and over-long lines (1022 characters, or 1020 digits after a command name).
    EXPECT_EQ(HELM_ATCommandByCode(handle, 70, nullptr, response, sizeof response, 0, 2000), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_ATCommandByCode(handle, 24, nullptr, response, sizeof response, 0, 2000), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_ATCommandByCode(handle, 19, nullptr, response, 0, 0, 2000), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_ATCommandByString(handle, nullptr, response, sizeof response, 0, 2000), HELM_INVALID_PARAMETER);
    const std::string tooLong(1022, 'A');
    EXPECT_EQ(HELM_ATCommandByString(handle, tooLong.c_str(), response, sizeof response, 0, 2000),
              HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_ATCommandByCode(handle, 70, std::string(1020, '1').c_str(), response, sizeof response, 0, 2000),
              HELM_INVALID_PARAMETER);
    EXPECT_EQ(emulator->lines(0).size(), 4u);  // none of the refused ones went out
}

TEST_F(AtChannel, ResponseRules)
{
    // Lines ahead of the final result are kept, each with its CR LF; blank lines are dropped.
    answer("AT+A", "\r\nfirst\r\n\r\nOK\r\n");
    EXPECT_EQ(HELM_ATCommandByString(handle, "AT+A", response, sizeof response, 0, 2000), HELM_OK);
    EXPECT_EQ(std::string(response), "first\r\nOK\r\n");

    answer("AT+B", "\r\nERROR\r\n");
    // An ERROR final result gives the error status, not success.
    EXPECT_EQ(HELM_ATCommandByString(handle, "AT+B", response, sizeof response, 0, 2000), HELM_ERROR_RESPONSE);

    // Two lines that decide nothing: 8.
    answer("AT+C", "\r\none\r\n\r\ntwo\r\n");
    EXPECT_EQ(HELM_ATCommandByString(handle, "AT+C", response, sizeof response, 0, 2000), HELM_UNEXPECTED_RESPONSE);
    // Without a final result, the lines read so far are still returned.
    EXPECT_EQ(std::string(response), "one\r\ntwo\r\n");

    answer("AT+D", "\r\n$SMSMT: 1\r\n");
    // $SMSMT is not in the URC name table, yet this reply alone counts as success.
    EXPECT_EQ(HELM_ATCommandByString(handle, "AT+D", response, sizeof response, 0, 2000), HELM_OK);

    answer("AT+E", "");
    // The empty script entry means no reply at all, so the 200 ms wait runs out.
    EXPECT_EQ(HELM_ATCommandByString(handle, "AT+E", response, sizeof response, 0, 200), HELM_TIMEOUT);

    // The SMS send is not waited for.
    answer("AT$SMSMO=1", "");
    EXPECT_EQ(HELM_ATCommandByCode(handle, 128, "1", response, sizeof response, 0, 60000), HELM_OK);

    answer("AT+F", "\r\n" + std::string(100, 'x') + "\r\n\r\nOK\r\n");
    char small[16];
    // The 16-byte buffer gets 15 characters and a NUL, and the status shows the reply was cut.
    EXPECT_EQ(HELM_ATCommandByString(handle, "AT+F", small, sizeof small, 0, 2000), HELM_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::strlen(small), 15u);
}

TEST_F(AtChannel, ReadAnswerOfAnUnsolicitedNameGoesToTheUrcQueue)
{
    // User value 5 picks recorder slot 5.
    HELM_RegisterNotificationCallback(handle, &NotificationRecorder::callback, 5);
    HELM_SetNotifyOn(handle, HELM_NOTIFY_DATA_URC);
    // The reply to this read command holds a line whose key is a URC name. It is taken out of the
    // response, leaving only OK, and queued as a data URC.
    answer("AT$RSSILVL?", "\r\n$RSSILVL: 3\r\n\r\nOK\r\n");
    EXPECT_EQ(HELM_ATCommandByCode(handle, 19, nullptr, response, sizeof response, 0, 2000), HELM_OK);
    EXPECT_STREQ(response, "OK\r\n");

    HelmItem *item = nullptr;
    // Non-null marker pointers show which outputs a call writes. On not-available the item is
    // cleared but the data pointer is left untouched.
    uint8_t *data = reinterpret_cast<uint8_t *>(0x1);
    ASSERT_TRUE(eventually([&] { return NotificationRecorder::slot(5).counts[HELM_NOTIFY_DATA_URC] == 1; }));
    ASSERT_EQ(HELM_GetDataURC(handle, &item, &data), HELM_OK);
    // The queued item keeps the line exactly as the parser made it, trailing NUL included; first
    // holds its first byte.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(item->data), item->length), "$RSSILVL: 3\r\n\0"s);
    EXPECT_EQ(item->first, '$');
    // The data URC item is handed back through the diagnostic release call, which must accept it.
    EXPECT_EQ(HELM_ReleaseDiagURC(handle, item), HELM_OK);

    uint8_t *kept = reinterpret_cast<uint8_t *>(0x1);
    EXPECT_EQ(HELM_GetDataURC(handle, &item, &kept), HELM_NOT_AVAILABLE);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(kept, reinterpret_cast<uint8_t *>(0x1));
    EXPECT_EQ(HELM_GetDataURC(handle, nullptr, &kept), HELM_INVALID_PARAMETER);

    // With notification 6 off the line is dropped.
    HELM_SetNotifyOff(handle, HELM_NOTIFY_DATA_URC);
    // An unprompted RING arrives. The AT round trip after it makes sure the line has been read
    // before the queue is checked.
    emulator->sendText(0, "\r\nRING\r\n");
    EXPECT_EQ(HELM_ATCommandByString(handle, "AT", response, sizeof response, 0, 2000), HELM_OK);
    EXPECT_EQ(HELM_GetDataURC(handle, &item, &kept), HELM_NOT_AVAILABLE);
}

TEST_F(AtChannel, DataLogCopies)
{
    HELM_RegisterNotificationCallback(handle, &NotificationRecorder::callback, 6);
    // Log flag set but notification 5 off: nothing is copied.
    EXPECT_EQ(HELM_ATCommandByCode(handle, 19, nullptr, response, sizeof response, 1, 2000), HELM_OK);
    HelmItem *item = nullptr;
    uint8_t *data = nullptr;
    EXPECT_EQ(HELM_GetDataLog(handle, &item, &data), HELM_NOT_AVAILABLE);

    // With notification 5 on, each sent command line and each received response line is copied to
    // the log.
    HELM_SetNotifyOn(handle, HELM_NOTIFY_DATA_LOG);
    EXPECT_EQ(HELM_ATCommandByCode(handle, 19, nullptr, response, sizeof response, 1, 2000), HELM_OK);
    EXPECT_EQ(HELM_ATCommandByString(handle, "ATI", response, sizeof response, 1, 2000), HELM_OK);
    // Lengths are compared exactly, so whether each copy has a trailing NUL is part of the
    // expectation.
    const std::string expected[] = {"AT$RSSILVL?\r\n"s, "OK\r\n\0"s, "ATI\r\n\0"s, "OK\r\n\0"s};
    for (const std::string &e : expected) {
        ASSERT_EQ(HELM_GetDataLog(handle, &item, &data), HELM_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(data), item->length), e);
        HELM_ReleaseDataLog(handle, item);
    }
    // One log notification per copy.
    EXPECT_EQ(NotificationRecorder::slot(6).counts[HELM_NOTIFY_DATA_LOG], 4);
}

}  // namespace
}  // namespace helmtest
