// The message window's rules without a display: number fields, the length
// counter, the send chain against a recording environment, the list actions
// on a real store, and the progress dialog's arithmetic.

#include "DMUnit.h"
#include "LanguageTexts.h"
#include "StoreTestSupport.h"
#include "uSMSProgressLogic.h"
#include "uSMSViewLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaro;

namespace {

// ---- Number fields and text ----------------------------------------------------

TEST(SMSNumberRows, ElevenPicksFillTenRowsThenReportFull)
{
    // Row 3 is taken before any pick, so picks fill the free rows in order and skip it: n0 goes to
    // row 1, n1 to row 2 and n2 to row 4. Nine picks plus the preset row fill all ten rows, so the
    // eleventh pick returns false.
    TSMSNumberRows rows;
    rows.Set(3, "333");
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(rows.AddPicked("n" + std::to_string(i)));
    EXPECT_EQ(rows.At(1), "n0");
    EXPECT_EQ(rows.At(3), "333");
    EXPECT_EQ(rows.At(4), "n2");
    EXPECT_FALSE(rows.AddPicked("eleventh"));
    EXPECT_EQ(rows.Filled().size(), 10u);
}

TEST(SMSLengthCounter, CountsSeptetsOrCharactersAgainstTheirLimit)
{
    // The counter reads "used / limit". Every character of "a[b" is in the default alphabet, but
    // "[" costs two, so the count is 4 against the 612 limit.
    EXPECT_EQ(LengthCounterText(MessageLength(u"")), "0 / 612");
    EXPECT_EQ(LengthCounterText(MessageLength(u"a[b")), "4 / 612");  // "[" takes two septets
    // These letters are outside the default alphabet, so the text is counted in characters against
    // the smaller 264 limit.
    EXPECT_EQ(LengthCounterText(MessageLength(u"Łódź")), "4 / 264");
    // Text over the limit is cut to the limit. Here 700 default-alphabet characters become 612.
    EXPECT_EQ(LimitMessageText(std::u16string(700, u'x')).size(), 612u);
    // A single "ż" switches the whole text to character counting, so 301 characters are cut to 264
    // and not to 612.
    EXPECT_EQ(LimitMessageText(u"ż" + std::u16string(300, u'x')).size(), 264u);
}

TEST(SMSOpening, InboxOnlyWhenSomethingIsUnreadAndNoNumberGiven)
{
    // The first argument is the unread count and the second is the number given at opening. Only
    // the pair with unread messages and no number opens the inbox.
    EXPECT_TRUE(OpensInInbox(2, ""));
    EXPECT_FALSE(OpensInInbox(2, "+48600"));
    EXPECT_FALSE(OpensInInbox(0, ""));
}

// ---- Send chain ------------------------------------------------------------------

// Records what the chain asks of the window.
class RecordingEnvironment : public TSMSSendEnvironment {
public:
    // staged collects each part handed to StageAndRequestSend, and stored collects each part
    // passed to StoreSent after it was confirmed.
    std::vector<tSendSMS> staged, stored;
    std::vector<std::string> calls;  // every other action, in order
    // Names passed to ProgressAdvance, one for each recipient whose send began.
    std::vector<std::string> advanced;
    int progressTotal = 0;
    // One entry for each ProgressFinish call, holding its success flag.
    std::vector<bool> finishes;
    // Starts true so a test can see the chain disable the window and Stop enable it again.
    bool windowEnabled = true;
    bool reportTimer = false, deliveryTimer = false;

    // The send number is ignored here. NumberedEnvironment records it for the tests about stopped
    // sends.
    void StageAndRequestSend(const tSendSMS &part, int) override { staged.push_back(part); }
    void RequestSendState(int) override { calls.push_back("poll"); }
    void RequestDeliveryState(int) override { calls.push_back("delivery-poll"); }
    void WithdrawSend(int) override {}
    void StartReportTimer() override { reportTimer = true; }
    void StopReportTimer() override { reportTimer = false; }
    void StartDeliveryTimer() override { deliveryTimer = true; }
    void StopDeliveryTimer() override { deliveryTimer = false; }
    void StoreSent(const tSendSMS &part) override { stored.push_back(part); }
    void SaveReferenceCounter() override { calls.push_back("save-counter"); }
    void ShowDelivered() override { calls.push_back("delivered"); }
    void SetWindowEnabled(bool enabled) override { windowEnabled = enabled; }
    void ProgressStart(int total) override { progressTotal = total; }
    void ProgressAdvance(const std::string &name) override { advanced.push_back(name); }
    void ProgressFinish(bool success) override { finishes.push_back(success); }
};

class SendChain : public ::testing::Test {
protected:
    // Wraps chain.Start with a fixed third argument and the fixture's counter, which is passed so
    // a test can inspect it afterwards. The look-up finds "Anna" only for "48111" and returns
    // empty otherwise, so other numbers must fall back to the number itself.
    TSMSSendStart Start(const std::u16string &text, std::vector<std::string> numbers, bool delivery = false)
    {
        TSMSSendSettings settings;
        settings.deliveryReport = delivery;
        return chain.Start(text, numbers, "+48600100200", settings, counter,
                           [](const std::string &lookup) { return lookup == "48111" ? "Anna" : ""; });
    }
    // The modem took the current part and confirmed it.
    void ConfirmCurrent()
    {
        // Order matters: the part is accepted, then the report timer fires and requests a poll,
        // then the poll answers Sent.
        chain.OnPartSent(true);
        chain.OnReportTimer();
        chain.OnSendState(TSMSSendState::Sent);
    }

    RecordingEnvironment env;
    TSMSSendChain chain{env};
    std::uint32_t counter = 0x1FFFF;  // the next reference wraps to 0: never 0
};

// 153 characters fit in one part. The empty middle number is skipped, so the progress total is 2,
// one part for each recipient.
TEST_F(SendChain, FullPartToTwoNumbersIsTwoSinglePartsWithTheirNames)
{
    ASSERT_EQ(Start(std::u16string(153, u'a'), {"+48111", "", "222"}), TSMSSendStart::Started);
    EXPECT_EQ(env.progressTotal, 2);
    ASSERT_EQ(chain.Outgoing().size(), 2u);
    EXPECT_EQ(chain.Outgoing()[0].displayName, "Anna");  // "+" removed for the look-up
    EXPECT_EQ(chain.Outgoing()[1].displayName, "222");
    EXPECT_EQ(+chain.Outgoing()[0].record.reference, 0);
    EXPECT_EQ(+chain.Outgoing()[0].record.dataLength, 153);
    // The first recipient is announced to the progress as soon as the chain starts.
    EXPECT_EQ(env.advanced, (std::vector<std::string>{"Anna"}));
    EXPECT_FALSE(env.windowEnabled);
    EXPECT_EQ(counter, 0x1FFFFu) << "single parts take no reference";

    // Confirming the first recipient's part stages the part for the second number.
    ConfirmCurrent();
    ASSERT_EQ(env.staged.size(), 2u);
    EXPECT_EQ(std::string(AddressOf(env.staged[1])), "222");
    ConfirmCurrent();
    EXPECT_EQ(env.stored.size(), 2u);
    EXPECT_EQ(env.finishes, (std::vector<bool>{true}));
    EXPECT_FALSE(chain.Active());
    // The chain is finished, but only Stop enables the window again.
    EXPECT_FALSE(env.windowEnabled) << "stays disabled until the progress dialog's button";
    chain.Stop();
    EXPECT_TRUE(env.windowEnabled);
}

// 200 characters split into 153 + 47. Both parts carry one reference, and it is not 0 even though
// the counter wraps.
TEST_F(SendChain, LongTextSharesOneReferenceAndOnlyTheLastPartAsksForDelivery)
{
    ASSERT_EQ(Start(std::u16string(200, u'b'), {"600"}, true), TSMSSendStart::Started);
    ASSERT_EQ(chain.Outgoing().size(), 2u);
    const tSendSMS &first = chain.Outgoing()[0].record;
    const tSendSMS &second = chain.Outgoing()[1].record;
    EXPECT_EQ(+first.dataLength, 153);
    EXPECT_EQ(+second.dataLength, 47);
    EXPECT_NE(+first.reference, 0);
    EXPECT_EQ(+first.reference, +second.reference);
    // With a multi-part text, the counter is saved before any poll or other recorded action.
    EXPECT_EQ(env.calls.front(), "save-counter");

    ConfirmCurrent();
    ConfirmCurrent();
    ASSERT_EQ(env.staged.size(), 2u);
    EXPECT_EQ(env.staged[0].deliveryReport, 0);
    EXPECT_EQ(env.staged[1].deliveryReport, 1);
    // Delivery: pending, then delivered.
    EXPECT_TRUE(env.deliveryTimer);
    chain.OnDeliveryTimer();
    chain.OnDeliveryState(TSMSDeliveryState::Pending);
    EXPECT_TRUE(env.deliveryTimer);
    chain.OnDeliveryTimer();
    chain.OnDeliveryState(TSMSDeliveryState::Delivered);
    EXPECT_FALSE(env.deliveryTimer);
    EXPECT_EQ(env.calls.back(), "delivered");
}

// Each NoAnswer leads to a re-send until the third one, which fails the chain, stops the report
// timer and ends it.
TEST_F(SendChain, ThreeUnansweredResultsFailAndNothingMoreIsAwaited)
{
    Start(u"hello", {"600"});
    for (int i = 0; i < 3; ++i) {
        chain.OnPartSent(true);
        chain.OnReportTimer();
        chain.OnSendState(TSMSSendState::NoAnswer);
    }
    EXPECT_EQ(env.staged.size(), 3u) << "the first send and two re-sends";
    EXPECT_EQ(env.finishes, (std::vector<bool>{false}));
    EXPECT_FALSE(env.reportTimer);
    EXPECT_FALSE(chain.Active());
    // A late answer changes nothing.
    chain.OnPartSent(true);
    EXPECT_FALSE(env.reportTimer);
    EXPECT_TRUE(env.stored.empty());
}

TEST_F(SendChain, FailureMidwayKeepsOnlyTheConfirmedParts)
{
    // 400 characters split into 153 + 153 + 94.
    Start(std::u16string(400, u'c'), {"600"});  // three parts
    ConfirmCurrent();
    // A refused part fails the send at once, with no re-send, and confirmed parts stay stored.
    chain.OnPartSent(false);  // the controller refuses part 2
    EXPECT_EQ(env.finishes, (std::vector<bool>{false}));
    ASSERT_EQ(env.stored.size(), 1u);
    EXPECT_EQ(+env.stored[0].partNumber, 1);
    EXPECT_EQ(env.staged.size(), 2u);
}

// The loop stops as soon as the chain goes inactive. The 500 cap keeps the test from looping for
// ever if it never does.
TEST_F(SendChain, PendingAnswersPollUpToTheLimitThenFail)
{
    Start(u"hi", {"600"});
    chain.OnPartSent(true);
    int polls = 0;
    while (chain.Active() && polls < 500) {
        chain.OnReportTimer();
        ++polls;
        chain.OnSendState(TSMSSendState::Pending);
    }
    // The count includes each OnReportTimer call, made before each Pending answer, until the
    // failure.
    EXPECT_EQ(polls, TSMSSendChain::kMaxPendingPolls + 2);
    EXPECT_EQ(env.finishes, (std::vector<bool>{false}));
    EXPECT_FALSE(env.reportTimer) << "no poll after the failure";
}

// Stop comes after part 1 was accepted but before it was confirmed. It must stop the timer and
// enable the window.
TEST_F(SendChain, CancelStopsPollingAndKeepsALateConfirmation)
{
    Start(std::u16string(200, u'd'), {"600"});
    chain.OnPartSent(true);
    chain.Stop();
    EXPECT_FALSE(env.reportTimer);
    EXPECT_TRUE(env.windowEnabled);
    chain.OnReportTimer();
    // calls may hold only "save-counter" from the multi-part start. What matters is that the timer
    // fired after Stop and asked for no poll.
    EXPECT_TRUE(env.calls.empty() || env.calls.back() != "poll");
    // A late Sent still stores the part that went out, but the chain must not stage part 2.
    chain.OnSendState(TSMSSendState::Sent);  // part 1 had gone out after all
    EXPECT_EQ(env.stored.size(), 1u);
    EXPECT_EQ(env.staged.size(), 1u) << "no further part is sent";
}

TEST_F(SendChain, EmptyTextOrNoNumberSendsNothing)
{
    // Empty text is checked before numbers. A list of empty numbers counts as no number.
    EXPECT_EQ(Start(u"", {"600"}), TSMSSendStart::EmptyText);
    EXPECT_EQ(Start(u"hi", {"", ""}), TSMSSendStart::NoNumber);
    EXPECT_TRUE(env.staged.empty());
    // A refused start leaves no action behind, not even the counter save.
    EXPECT_TRUE(env.calls.empty());
}

// ---- List actions on the store -------------------------------------------------------

class SMSListActions : public test::StoreTest {
protected:
    // Stores one inbox part with a stamp of 1000 plus its part number and the text "part" plus
    // that digit. The digit is built from one character, so number must stay within 0 to 9.
    void Receive(const std::string &sender, int reference, int total, int number, int read = 0)
    {
        TSMSPart part{};
        part.timeStamp = 1000 + static_cast<std::uint32_t>(number);
        part.encoding = kSmsEncodingGsm7;
        SetCallback(part, sender);
        SetData(part, EncodeGsmDefault(u"part" + std::u16string(1, char16_t(u'0' + number))));
        part.reference = static_cast<std::uint16_t>(reference);
        part.partTotal = static_cast<std::uint16_t>(total);
        part.partNumber = static_cast<std::uint16_t>(number);
        Store().InsertInboxMessage(part, read);
    }
    std::vector<TSMSListEntry> Inbox()
    {
        // LoadSMSBox returns the message count and fills SMSList, and each message becomes a list
        // entry.
        const int n = Store().LoadSMSBox(SMS_BOX_RECV);
        std::vector<TSMSListEntry> out;
        for (int k = 0; k < n; ++k)
            out.push_back(ListEntryOf(Store().SMSList()[static_cast<std::size_t>(k)]));
        return out;
    }
    // Returns a pointer into the given vector, so it is valid only until that vector is replaced.
    // That is why the lookups are repeated after Inbox is reloaded.
    const TSMSListEntry *WithReference(const std::vector<TSMSListEntry> &list, int reference)
    {
        for (const auto &entry : list)
            if (entry.reference == reference)
                return &entry;
        return nullptr;
    }
};

TEST_F(SMSListActions, MultiPartWithoutItsFirstPartIsMarkedReadAndDeletedWhole)
{
    // Reference 7 has parts 2 and 3 of 3 but lacks part 1. Reference 8 is complete, and the
    // reference 0 message is a single part. That gives three entries.
    Receive("+48111", 7, 3, 2);
    Receive("+48111", 7, 3, 3);
    Receive("+48222", 8, 2, 1);
    Receive("+48222", 8, 2, 2);
    Receive("+48333", 0, 1, 1);
    auto list = Inbox();
    ASSERT_EQ(list.size(), 3u);
    const TSMSListEntry *incomplete = WithReference(list, 7);
    ASSERT_NE(incomplete, nullptr);
    EXPECT_EQ(incomplete->number, "+48111");

    // The incomplete message is marked by reference, so both of its stored rows count. The single
    // part is marked by its own row and counts 1.
    EXPECT_EQ(MarkMessageRead(Store(), *incomplete), 2);
    const TSMSListEntry *single = WithReference(list, 0);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(MarkMessageRead(Store(), *single), 1) << "by row";

    // Deleting by entry removes every stored part of reference 7 and leaves reference 8 with its
    // parts joined in order.
    DeleteMessages(Store(), SMS_BOX_RECV, {*WithReference(list, 7)});
    list = Inbox();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(WithReference(list, 7), nullptr);
    ASSERT_NE(WithReference(list, 8), nullptr);
    EXPECT_EQ(WithReference(list, 8)->text, "part1part2");
}

TEST_F(SMSListActions, NameColumnFallsBackToTheNumber)
{
    TPhonebookUserInfo anna;
    anna.name = "Anna";
    anna.phoneNumber = "+48111";
    ASSERT_TRUE(Store().UserInfoInsert(anna));
    // A phonebook name is shown when one matches, and the number itself when none does.
    EXPECT_EQ(DisplayNameOf(Store(), "+48111"), "Anna");
    EXPECT_EQ(DisplayNameOf(Store(), "+48999"), "+48999");
    // "+" signs are removed only when the number starts with one. "0048+1" is left as it is.
    EXPECT_EQ(LookupNumberOf("+48+1"), "481");
    EXPECT_EQ(LookupNumberOf("0048+1"), "0048+1");
}

// ---- Progress dialog ----------------------------------------------------------------

TEST(SMSProgress, AdvancesToTheTotalThenReportsTheEnd)
{
    // The sending text has no built-in English: take the language file's.
    LanguageSet texts = BuiltInEnglishSet();
    // Replace takes the whole set, so the built-in English is copied and only the missing key is
    // filled in.
    texts[static_cast<std::size_t>(LangKey::IDI_SMS_SENDING_TO)] = "Sending message to %s...";
    ASSERT_TRUE(TLanguageTexts::Program().Replace(texts));
    TSMSProgressLogic progress;
    // A new progress reports active before Start.
    EXPECT_TRUE(progress.Active());
    progress.Start(2);
    // Advance returns how many steps remain. With a total of 2 the first returns 1 at 50% and the
    // second returns 0 at 100%. A call past the total returns -1.
    EXPECT_EQ(progress.Advance("Anna"), 1);
    EXPECT_EQ(progress.Percent(), 50);
    EXPECT_NE(progress.StatusText().find("Anna"), std::string::npos);
    EXPECT_EQ(progress.Advance("222"), 0);
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_EQ(progress.Advance(""), -1);
    // The button reads Cancel while the progress is active and Close once it has finished.
    EXPECT_EQ(progress.ButtonText(), "Cancel");
    progress.Finish(true);
    EXPECT_FALSE(progress.Active());
    EXPECT_EQ(progress.ButtonText(), "Close");
    // The texts are shared by the whole program, so they are reset for the tests that follow.
    TLanguageTexts::Program().ResetToBuiltIn();
}

}  // namespace
