// The new-message fetch, the queued message operations and the SIM
// phonebook operations over the real library and the emulated WCDMA port.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"
#include "uMessageOps.h"

#include <algorithm>
#include <set>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

using Pairs = std::vector<std::pair<std::intptr_t, std::intptr_t>>;

// The sender field of a delivered part (offset 50, as the modem lays it out).
std::string senderOf(const TSMSPartBytes &part)
{
    // Takes up to 36 bytes from offset 50 and stops at the first zero. A sender that fills all 36
    // bytes is taken whole.
    const auto begin = part.begin() + 50;
    return std::string(begin, std::find(begin, begin + 36, 0));
}

class MessageOps : public ControllerTest {
protected:
    // What the handler was given: the sender, and the remaining count passed with the part.
    struct Delivery {
        std::string sender;
        int remaining;
    };

    // The handler stores every part except those of `refusedSender`.
    void handleArrivals(std::string refusedSender = {})
    {
        // deliveries is guarded by deliveryLock because the test thread reads it through
        // Deliveries while the handler keeps adding to it.
        umts->SetNewMessageEvent([this, refusedSender](const TSMSPartBytes &part, int remaining) {
            std::lock_guard guard(deliveryLock);
            deliveries.push_back({senderOf(part), remaining});
            // Returning false reports the part as not stored. The tests show such a part stays
            // unread in the modem and is delivered again.
            return senderOf(part) != refusedSender;
        });
    }
    // Returns a copy taken under the lock, so callers can inspect it without holding the lock.
    std::vector<Delivery> Deliveries()
    {
        std::lock_guard guard(deliveryLock);
        return deliveries;
    }
    void inject(std::uint32_t index, const std::string &sender, std::uint16_t partNumber = 1)
    {
        ASSERT_TRUE(umtsModem.injectMessage(
            modemsim::makeIncomingPart({sender, 9, {0x48, 0x69}, 0, 77, 3, partNumber}), index));
    }
    // Waits for csIdle so that tests post requests and count traffic only after startup has
    // finished.
    void start()
    {
        umts->StartWorker();
        ASSERT_TRUE(waitForUMTSState(csIdle));
    }
    bool storeEmpty() { return umtsModem.state().incoming.empty(); }

    std::mutex deliveryLock;
    std::vector<Delivery> deliveries;
};

TEST_F(MessageOps, FetchReadsUpToTheLastStoredIndexThenMarksAndDeletesThoseParts)
{
    // One message in three parts at sparse indexes.
    inject(0, "+48600000001", 1);
    inject(5, "+48600000002", 2);
    inject(9, "+48600000003", 3);
    makeUMTS();
    handleArrivals();
    start();
    ASSERT_TRUE(waitFor([&] { return storeEmpty(); }));

    const auto reads = indexesOf(kWCDMAPort, 208, 6);
    // Every index from 0 up to the highest stored one (9) is read, the empty ones included.
    EXPECT_EQ(reads, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const auto got = Deliveries();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].sender, "+48600000001");
    EXPECT_EQ(got[0].remaining, 3);
    // The remaining count goes down with each part of the one message: 3, 2, then 1.
    EXPECT_EQ(got[1].remaining, 2);
    EXPECT_EQ(got[2].remaining, 1);
    // Marking (208/5) and deletion (208/2) touch only the three indexes that held parts.
    EXPECT_EQ(indexesOf(kWCDMAPort, 208, 5), (std::vector<std::uint32_t>{0, 5, 9}));
    EXPECT_EQ(indexesOf(kWCDMAPort, 208, 2), (std::vector<std::uint32_t>{0, 5, 9}));
}

TEST_F(MessageOps, PartTheProgramFailedToStoreStaysInTheModemAndComesAgain)
{
    inject(0, "+48600000001");
    inject(1, "+48600000002");
    makeUMTS();
    handleArrivals("+48600000002");
    start();
    const auto deliveriesOf = [&](const std::string &sender) {
        const auto all = Deliveries();
        return std::count_if(all.begin(), all.end(), [&](const Delivery &d) { return d.sender == sender; });
    };
    // Three deliveries of the refused part show that a later fetch offers it again each time.
    ASSERT_TRUE(waitFor([&] { return deliveriesOf("+48600000002") >= 3; }));

    EXPECT_EQ(deliveriesOf("+48600000001"), 1);
    const auto store = umtsModem.state().incoming;
    ASSERT_EQ(store.size(), 1u);
    EXPECT_TRUE(store.contains(1));
    EXPECT_FALSE(store.at(1).read);
    // Only index 0, whose part was stored, is marked and deleted.
    EXPECT_EQ(indexesOf(kWCDMAPort, 208, 5), std::vector<std::uint32_t>{0});
    EXPECT_EQ(indexesOf(kWCDMAPort, 208, 2), std::vector<std::uint32_t>{0});
}

TEST_F(MessageOps, ReadThatTimesOutEndsTheFetchWithoutMarkingAndTheNextFetchDelivers)
{
    inject(0, "+48600000001");
    inject(1, "+48600000002");
    umtsModem.update([](modemsim::VendorState &s) {
        // The second read of the first fetch gets no answer.
        s.faults = {{208, 6, modemsim::Fault::NoAnswer, 1, 1}};
    });
    makeUMTS();
    handleArrivals();
    start();
    ASSERT_TRUE(waitFor([&] { return storeEmpty(); }, 15s));

    const auto boxes = window.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "err no response");
    EXPECT_EQ(boxes[0].kind, TMessageBoxKind::Plain);
    // Nothing marked after the time-out: the part delivered before it came
    // again with the next fetch.
    const auto got = Deliveries();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].sender, "+48600000001");
    EXPECT_EQ(got[1].sender, "+48600000001");
    EXPECT_EQ(got[2].sender, "+48600000002");
    // The second fetch marks both indexes once they have been delivered without a time-out.
    EXPECT_EQ(indexesOf(kWCDMAPort, 208, 5), (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(MessageOps, AbortFlagKeepsTheFetchFromReading)
{
    makeUMTS();
    handleArrivals();
    start();
    // The flag is set before any part exists. Later fetches still list the store (208/13) but
    // never read from it.
    umts->SetFetchAbort();  // the program is closing
    inject(0, "+48600000001");
    // Two list requests prove that at least one fetch ran after the part was injected.
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 208, 13) >= 2; }));
    EXPECT_EQ(requestsOf(kWCDMAPort, 208, 6), 0u);
    EXPECT_TRUE(Deliveries().empty());
    EXPECT_FALSE(storeEmpty());
}

TEST_F(MessageOps, SendAndItsStatesThroughThePendingPolls)
{
    umtsModem.update([](modemsim::VendorState &s) {
        // One pending send poll and two pending delivery polls come before each state is reported
        // done.
        s.sendPendingPolls = 1;
        s.deliveryPendingPolls = 2;
        s.sendState = {1, 0};
        s.deliveryState = {1, 0};
    });
    makeUMTS();
    start();
    auto messages = resultsOf(okMessage);
    umtsrequest::SendMessagePart send;
    // Marking the first and last of the 344 bytes lets the test check that the whole area reached
    // the modem.
    send.part[0] = 0x5A;
    send.part[343] = 0xA5;

    umts->PostRequest(send);
    for (int i = 0; i < 2; ++i)
        umts->PostRequest(umtsrequest::PollSendState{});
    for (int i = 0; i < 3; ++i)
        umts->PostRequest(umtsrequest::PollDeliveryState{});
    ASSERT_TRUE(waitFor([&] { return messages->Count() == 6; }));
    // Code 1 is the send result, with lParam 1 on success. For codes 2 and 24, lParam is the
    // polled state: 1 while pending, 0 once done.
    EXPECT_EQ(messages->Pairs(), (Pairs{{1, 1}, {2, 1}, {2, 0}, {24, 1}, {24, 1}, {24, 0}}));
    const auto sent = umtsModem.state().sentMessages;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].front(), 0x5A);
    EXPECT_EQ(sent[0].back(), 0xA5);
    EXPECT_TRUE(umts->SendOk());

    // Once the modem refuses, the same send reports lParam 0.
    umtsModem.update([](modemsim::VendorState &s) { s.refuseSend = true; });
    umts->PostRequest(send);
    ASSERT_TRUE(waitFor([&] { return messages->Count() == 7; }));
    EXPECT_EQ(messages->Pairs().back(), std::make_pair(std::intptr_t{1}, std::intptr_t{0}));
}

TEST_F(MessageOps, ServiceCentreWriteDropsForeignCharactersAndAnswersTheMainWindow)
{
    makeUMTS();
    start();
    TSMSCenter centre{};
    diagpkt::setCenterNumber(centre, "+4879x998250");
    umts->SetServiceCentre(centre);
    umts->PostRequest(umtsrequest::WriteServiceCentre{});
    ASSERT_TRUE(waitFor([&] { return window.Has(UM_UMTS_RESULT, 3); }));
    EXPECT_EQ(window.MessagesOf(UM_UMTS_RESULT)[0].lParam, 0);
    // The 'x' becomes a zero byte in the sent digits, so the card keeps only what comes before it.
    EXPECT_EQ(umtsModem.state().serviceCentre, "+4879");  // the card's copy ends at the dropped character
}

// ---- SIM phonebook ---------------------------------------------------------------------------

class PhonebookOps : public MessageOps {
protected:
    void SetUp() override
    {
        umtsModem.update([](modemsim::VendorState &s) {
            // Entries are stored at identifiers 3, 7 and 9, and the second one has a name starting
            // with a 0x80 byte.
            s.phonebook = {{3, "+48600", {'A', 'n', 'n'}, 145},
                           {7, "555", {0x80, 0x41, 0x04, 0x1F}, 129},  // a UCS-2 name
                           {9, "777", {'Z', 'o', 'e'}, 129}};
        });
        makeUMTS();
        start();
        phonebook = resultsOf(okPhonebook);
    }
    std::vector<std::uint32_t> ids()
    {
        std::vector<std::uint32_t> out;
        for (const TPBEntry &entry : umts->PhonebookEntries())
            out.push_back(std::uint32_t{entry.id});  // a copy: the packed field may be misaligned
        return out;
    }
    static TPBEntry entry(std::uint32_t id, const std::string &number, const std::string &name)
    {
        // simEntry builds an entry from an identifier, a number and a name.
        return simEntry(id, number, name);
    }

    std::shared_ptr<ResultRecorder> phonebook;
};

TEST_F(PhonebookOps, ReadWithOneFailingPositionStillAnswersAndKeepsTheSlotEmpty)
{
    umtsModem.update([](modemsim::VendorState &s) { s.phonebook[1].unreadable = true; });
    umts->PostRequest(umtsrequest::ReadSimPhonebook{});
    ASSERT_TRUE(waitFor([&] { return phonebook->Count() == 1; }));
    // One unreadable position still ends the read with a single result 6, lParam 0.
    EXPECT_EQ(phonebook->Pairs(), (Pairs{{6, 0}}));
    EXPECT_TRUE(umts->PhonebookRead());
    // Both counts come from the information step, not from the entries that were read.
    EXPECT_EQ(umts->PhonebookInfo().storedCount, 3);
    EXPECT_EQ(umts->PhonebookInfo().maxNameLength, 14);
    // The failed slot stays in the array as an entry with identifier 0, so positions keep their
    // order.
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{3, 0, 9}));
}

TEST_F(PhonebookOps, ReadKeepsUCS2NamesAsTheCardGaveThem)
{
    umts->PostRequest(umtsrequest::ReadSimPhonebook{});
    ASSERT_TRUE(waitFor([&] { return phonebook->Count() == 1; }));
    const auto entries = umts->PhonebookEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(diagpkt::isUcs2Name(entries[1]));
    EXPECT_EQ(diagpkt::entryName(entries[1]), (Bytes{0x80, 0x41, 0x04, 0x1F}));
    EXPECT_EQ(diagpkt::entryNumber(entries[0]), "+48600");
}

TEST_F(PhonebookOps, WriteOfAKnownIdentifierLeavesTheArrayANewOneIsAppended)
{
    umts->PostRequest(umtsrequest::ReadSimPhonebook{});
    ASSERT_TRUE(waitFor([&] { return phonebook->Count() == 1; }));

    umts->PostRequest(umtsrequest::WriteSimEntry{entry(7, "123", "Bob")});
    umts->PostRequest(umtsrequest::WriteSimEntry{entry(12, "456", "Eve")});
    // This name is too long for the card, so the write fails with lParam 0 and is not appended.
    umts->PostRequest(umtsrequest::WriteSimEntry{entry(13, "789", "A name too long")});  // longer than the card takes
    ASSERT_TRUE(waitFor([&] { return phonebook->Count() == 4; }));
    // Results, in order: read done, id 7 written, id 12 written, id 13 refused.
    EXPECT_EQ(phonebook->Pairs(), (Pairs{{6, 0}, {7, 1}, {7, 1}, {7, 0}}));
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{3, 7, 9, 12}));
    // Writing a known identifier updates the card but leaves the array's copy as it was read.
    EXPECT_EQ(diagpkt::entryNumber(umts->PhonebookEntries()[1]), "555");  // the array's copy is unchanged
    EXPECT_EQ(umts->PhonebookInfo().storedCount, 4);
    EXPECT_EQ(umtsModem.state().phonebook[1].number, "123");  // the card was written

    umts->PostRequest(umtsrequest::DeleteSimEntry{7});
    umts->PostRequest(umtsrequest::DeleteSimEntry{42});
    ASSERT_TRUE(waitFor([&] { return phonebook->Count() == 6; }));
    // Deleting the known identifier 7 succeeds, while the unknown identifier 42 answers with
    // lParam 0.
    EXPECT_EQ(phonebook->Pairs()[4], std::make_pair(std::intptr_t{8}, std::intptr_t{1}));
    EXPECT_EQ(phonebook->Pairs()[5], std::make_pair(std::intptr_t{8}, std::intptr_t{0}));
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{3, 7, 9, 12}));  // delete leaves the array
}

TEST_F(PhonebookOps, InformationStepGivesUpSilentlyAfterElevenFailures)
{
    umtsModem.update([](modemsim::VendorState &s) { s.phonebookReady = false; });
    umts->PostRequest(umtsrequest::ReadSimPhonebook{});
    // The information request (209/0) is tried eleven times while the card reports the phonebook
    // not ready.
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 209, 0) >= 11; }));
    // Pumping for a while afterwards shows that no twelfth try and no result message follow.
    window.PumpFor(300ms);
    EXPECT_EQ(requestsOf(kWCDMAPort, 209, 0), 11u);
    EXPECT_EQ(phonebook->Count(), 0u);
    EXPECT_FALSE(umts->PhonebookRead());
}

}  // namespace

#endif
