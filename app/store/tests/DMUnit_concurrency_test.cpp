/*
 * Checks that a store keeps working while a worker thread stores received parts and the main
 * thread keeps loading the received box and counting unread messages. This is tested on one TDM
 * object and on two TDMs opened on the same file. LoadUntil spins until the worker sets the atomic
 * flag; after the join, the box must hold exactly one message for each one written.
 */
#include "StoreTestSupport.h"

#include <atomic>
#include <thread>

namespace tessaro::test {
namespace {

using ConcurrencyTest = StoreTest;

// The UMTS worker stores each received part (and asks whether its message is
// complete) while the message window loads boxes and counts unread messages.
void ReceiveMessages(TDM& store, int messages)
{
    for (int m = 0; m < messages; ++m) {
        // Every third message has three parts under reference m+1 and the rest are single parts
        // with reference 0. For 150 messages that is 50 multi-part and 100 single messages, 250
        // parts in all.
        const std::uint16_t total = m % 3 == 0 ? 3 : 1;
        const std::uint16_t reference = total == 1 ? 0 : static_cast<std::uint16_t>(m + 1);
        for (std::uint16_t n = 1; n <= total; ++n) {
            store.InsertInboxMessage(ReceivedPart("601", "part text", reference, total, n, m), 0);
            if (total > 1) {
                store.IsCompleteMultiPartMessage(reference, "601");
            }
        }
    }
}

void LoadUntil(TDM& store, const std::atomic<bool>& done)
{
    while (!done) {
        const int loaded = store.LoadSMSBox(SMS_BOX_RECV);
        // The count returned must equal the list the same load filled, even with writes landing
        // between loads.
        ASSERT_EQ(loaded, static_cast<int>(store.SMSList().size()));
        store.GetUnreadSMSCount();
    }
}

TEST_F(ConcurrencyTest, ReceivingWhileLoadingBoxesOnOneStore)
{
    constexpr int kMessages = 150;
    TDM& store = Store();
    DebugCapture quiet;  // loads report every message still waiting for parts
    std::atomic<bool> done = false;
    std::thread worker([&] {
        ReceiveMessages(store, kMessages);
        done = true;
    });
    LoadUntil(store, done);
    worker.join();

    // Every message was stored with flag 0, and all multi-part messages are complete by now, so
    // both counts equal the number of messages.
    EXPECT_EQ(store.LoadSMSBox(SMS_BOX_RECV), kMessages);
    EXPECT_EQ(store.GetUnreadSMSCount(), kMessages);
}

TEST_F(ConcurrencyTest, TwoConnectionsToOneFileNeverFindItLocked)
{
    constexpr int kMessages = 60;
    TDM& reader = Store();
    // A second TDM on the file gives a separate connection. The reader and writer then meet only
    // through the file, and the test fails if either side errors while the other holds it.
    TDM writer(DatabasePath(), m_dir.path());
    DebugCapture quiet;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        ReceiveMessages(writer, kMessages);
        done = true;
    });
    LoadUntil(reader, done);
    worker.join();

    EXPECT_EQ(reader.LoadSMSBox(SMS_BOX_RECV), kMessages);
}

}  // namespace
}  // namespace tessaro::test
