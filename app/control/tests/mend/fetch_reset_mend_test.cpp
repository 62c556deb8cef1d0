// A modem reset in the middle of the new-message fetch, with the program's
// own timing, over the real library and the emulated WCDMA port: the UMTS side
// comes back on its own, with nobody at the screen to close a box, and
// quickly; the queued operations end as soon as the port is reported gone;
// every part is stored once and leaves the modem.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"
#include "uMessageOps.h"

#include <cstdio>
#include <set>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

constexpr int kParts = 20;

class FetchReset : public ControllerTest {
protected:
    void SetUp() override
    {
        fast = TControllerTiming{};  // the program's own waits: the figures are real ones
        window.HoldBoxes();           // a box shown by the worker is never closed
        for (int i = 0; i < kParts; ++i) {
            const std::string sender = "+486000000" + std::to_string(10 + i);
            ASSERT_TRUE(umtsModem.injectMessage(
                modemsim::makeIncomingPart({sender, 9, {0x48, 0x69}, 0, 0, 1, 1}), static_cast<std::uint32_t>(i)));
        }
    }

    // Stores parts as the program's store does: a part it already holds is
    // reported stored without a second row. At the `resetAt`-th hand-over
    // the modem is reset, and `whileGone` runs once the controller knows it.
    void StartWithResetAt(int resetAt, std::function<void()> whileGone = {})
    {
        makeUMTS();
        umts->SetNewMessageEvent([this, resetAt, whileGone](const TSMSPartBytes &part, int) {
            const std::string sender(part.begin() + 50, std::find(part.begin() + 50, part.begin() + 86, 0));
            {
                std::lock_guard guard(lock);
                ++handedOver;
                if (!stored.insert(sender).second)
                    ++heldAlready;
            }
            if (handedOver == resetAt) {
                resetAtTime = std::chrono::steady_clock::now();
                emulator.losePort(kWCDMAPort);
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (window.WCDMAPortsSet().back() != -1 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(1ms);
                if (whileGone)
                    whileGone();
            }
            return true;
        });
        umts->StartWorker();
    }

    // The modem comes back (discovery finds its port); returns how long
    // after the reset the UMTS side was in service again and how long until
    // every part was stored and gone from the modem.
    std::pair<std::chrono::milliseconds, std::chrono::milliseconds> Recover()
    {
        emulator.restorePort(kWCDMAPort);
        window.wcdmaPort = kWCDMAPort;
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        std::optional<milliseconds> inService;
        const bool done = waitFor(
            [&] {
                // Discovery keeps looking for a port published as lost.
                if (window.wcdmaPort == -1)
                    window.wcdmaPort = kWCDMAPort;
                if (!inService && umts->GetState() == csIdle)
                    inService = duration_cast<milliseconds>(std::chrono::steady_clock::now() - resetAtTime);
                return inService && storedCount() == kParts && umtsModem.state().incoming.empty();
            },
            120s);
        EXPECT_TRUE(done) << "not recovered: " << storedCount() << " parts stored, "
                          << umtsModem.state().incoming.size() << " left in the modem, state "
                          << int(umts->GetState()) << ", ports set " << ::testing::PrintToString(window.WCDMAPortsSet())
                          << ", port lost " << window.Count(UM_UMTS_PORT_LOST) << ", wcdmaPort " << window.wcdmaPort.load();
        const auto all = duration_cast<milliseconds>(std::chrono::steady_clock::now() - resetAtTime);
        return {inService.value_or(all), all};
    }

    std::size_t storedCount()
    {
        std::lock_guard guard(lock);
        return stored.size();
    }

    std::mutex lock;
    std::set<std::string> stored;
    int heldAlready = 0;
    std::atomic<int> handedOver{0};
    std::chrono::steady_clock::time_point resetAtTime;
};

TEST_F(FetchReset, AResetBetweenTwoReadsIsOvercomeWithoutAPersonAndEndsTheQueuedOperationsAtOnce)
{
    // Windows asked for work while the fetch ran: it all ends with the port.
    StartWithResetAt(kParts / 2, [this] {
        TPBEntry entry{};
        entry.id = 3;
        umts->PostRequest(umtsrequest::WriteSimEntry{entry});
        umts->PostRequest(umtsrequest::ReadSimPhonebook{});
        umts->PostRequest(umtsrequest::SendMessagePart{});
    });
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_UMTS_PORT_LOST) == 1; }, 60s));
    ASSERT_TRUE(waitFor([&] { return window.MessagesOf(UM_UMTS_RESULT).size() >= 2; }, 5s))
        << "the queued operations still wait";
    const auto ended = std::chrono::steady_clock::now() - resetAtTime;
    EXPECT_TRUE(window.Has(UM_UMTS_RESULT, 7));  // the entry write: failed
    EXPECT_TRUE(window.Has(UM_UMTS_RESULT, 1));  // the send: failed
    for (const RecordedMessage &m : window.MessagesOf(UM_UMTS_RESULT))
        EXPECT_EQ(m.lParam, 0) << "result " << m.wParam;
    EXPECT_FALSE(window.Has(UM_UMTS_RESULT, 6)) << "a SIM read cut short must not empty the mirror";

    const auto [inService, allStored] = Recover();
    std::printf("modem reset between reads, %d parts waiting: queued operations ended after %lld ms, "
                "in service again after %lld ms, all parts stored after %lld ms\n",
                kParts, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()),
                static_cast<long long>(inService.count()), static_cast<long long>(allStored.count()));
    EXPECT_LT(ended, 1s);
    EXPECT_LT(allStored, 20s);
    EXPECT_TRUE(window.MessageBoxes().empty()) << window.MessageBoxes().front().text;
    EXPECT_EQ(storedCount(), static_cast<std::size_t>(kParts));
}

TEST_F(FetchReset, AResetBeforeThePartsAreDeletedLeavesThemForAfterTheReset)
{
    StartWithResetAt(kParts);
    ASSERT_TRUE(waitFor([&] { return window.Count(UM_UMTS_PORT_LOST) == 1; }, 60s));
    const auto [inService, allStored] = Recover();
    std::printf("modem reset after the last read, %d parts waiting: in service again after %lld ms, "
                "all parts stored after %lld ms\n",
                kParts, static_cast<long long>(inService.count()), static_cast<long long>(allStored.count()));
    EXPECT_LT(allStored, 20s);
    EXPECT_EQ(storedCount(), static_cast<std::size_t>(kParts));
    EXPECT_EQ(heldAlready, kParts) << "each part came once more after the reset, and was stored once";
    EXPECT_TRUE(window.MessageBoxes().empty());
}

}  // namespace

#endif
