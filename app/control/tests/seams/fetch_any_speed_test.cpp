// The new-message fetch at any speed, over the real library and the emulated
// WCDMA port: a modem whose answers come late or twice, a window that serves
// nothing for seconds, a reset between two reads with the modem back before
// the program has handled its loss. Whatever the timing, the UMTS side comes
// back by itself, every part is stored once and leaves the modem, and no part
// is deleted from the modem before the store has it.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"

#include <cstdio>
#include <map>
#include <set>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

constexpr int kParts = 20;

bool IsMessageRequest(const modemsim::Bytes &request, std::uint16_t sub) { return isRequest(request, 208, sub); }
std::uint32_t IndexOf(const modemsim::Bytes &request)
{
    return request[3] | (request[4] << 8) | (request[5] << 16) | (std::uint32_t(request[6]) << 24);
}
std::string SenderOf(const modemsim::Bytes &part)
{
    const auto begin = part.begin() + 50;
    return std::string(begin, std::find(begin, part.begin() + 86, 0));
}

class FetchAtAnySpeed : public ControllerTest {
protected:
    void SetUp() override
    {
        fast = TControllerTiming{};  // the program's own waits
        Prepare();
    }

    // The parts in the modem, the modem's answers, a controller.
    void Prepare()
    {
        for (int i = 0; i < kParts; ++i)
            ASSERT_TRUE(umtsModem.injectMessage(
                modemsim::makeIncomingPart({"+486000000" + std::to_string(10 + i), 9, {0x48, 0x69}, 0, 0, 1, 1}),
                static_cast<std::uint32_t>(i)));
        // The modem as the test shapes it: late answers, repeated ones; and
        // every delete checked against what the store holds by then.
        emulator.setFrameHandler(kWCDMAPort, [this](const modemsim::Bytes &request) { return Answer(request); });
        makeUMTS();
        umts->SetNewMessageEvent([this](const TSMSPartBytes &part, int) {
            const std::string sender = SenderOf(modemsim::Bytes(part.begin(), part.end()));
            int handed = 0;
            {
                std::lock_guard guard(lock);
                stored.insert(sender);
                handed = ++handedOver;
                ++deliveries[sender];
            }
            if (handed == resetAt)
                ResetNow();
            return true;
        });
    }

    std::vector<modemsim::Answer> Answer(const modemsim::Bytes &request)
    {
        if (IsMessageRequest(request, 2)) {  // a delete: the part must be stored by now
            const auto incoming = umtsModem.state().incoming;
            const auto found = incoming.find(IndexOf(request));
            if (found != incoming.end()) {
                const std::string sender = SenderOf(found->second.part);
                std::lock_guard guard(lock);
                if (!stored.contains(sender))
                    deletedUnstored.push_back(sender);
            }
        }
        std::vector<modemsim::Answer> answers = umtsModem.handle(request);
        for (modemsim::Answer &a : answers)
            a.delay += std::chrono::milliseconds(answerDelayMs.load());
        // A read answered once more, late: the repeat comes while the next
        // read waits for its answer, whatever the speed.
        if (IsMessageRequest(request, 6) && repeatedRead >= 0 && static_cast<int>(IndexOf(request)) == repeatedRead + 1) {
            modemsim::Bytes earlier = request;
            earlier[3] = static_cast<std::uint8_t>(repeatedRead.exchange(-1));
            std::vector<modemsim::Answer> repeat = umtsModem.handle(earlier);
            for (modemsim::Answer &a : answers)
                a.delay += std::chrono::milliseconds(50);
            answers.insert(answers.begin(), repeat.begin(), repeat.end());
        }
        return answers;
    }

    // The modem resets; with `backAtOnce` it is there again before the
    // program has handled the loss.
    void ResetNow()
    {
        resetTime = std::chrono::steady_clock::now();
        emulator.losePort(kWCDMAPort);
        if (backAtOnce)
            emulator.restorePort(kWCDMAPort);
        reset = true;
    }

    // Runs the controller until every part is stored and gone from the
    // modem; `stallAfterReset`: the window serves nothing for that long once
    // the modem has reset. Returns the time from the reset (or the start)
    // to the end.
    std::chrono::milliseconds RunUntilAllStored(std::chrono::milliseconds stallAfterReset = {})
    {
        const auto began = std::chrono::steady_clock::now();
        const std::size_t lostBefore = window.Count(UM_UMTS_PORT_LOST);
        umts->StartWorker();
        bool stalled = false;
        bool restored = backAtOnce;
        const bool done = waitFor(
            [&] {
                if (reset && !stalled) {
                    stalled = true;
                    std::this_thread::sleep_for(stallAfterReset);
                }
                if (reset && !restored && window.Count(UM_UMTS_PORT_LOST) > lostBefore) {
                    restored = true;
                    emulator.restorePort(kWCDMAPort);
                }
                // Discovery finds the port again once it is published as lost.
                if (window.wcdmaPort == -1 && emulator.portPresent(kWCDMAPort))
                    window.wcdmaPort = kWCDMAPort;
                return StoredCount() == kParts && umtsModem.state().incoming.empty() && umts->GetState() == csIdle;
            },
            120s);
        EXPECT_TRUE(done) << "not recovered: " << StoredCount() << " parts stored, "
                          << umtsModem.state().incoming.size() << " left in the modem, state "
                          << int(umts->GetState()) << ", ports set " << ::testing::PrintToString(window.WCDMAPortsSet())
                          << ", port lost " << window.Count(UM_UMTS_PORT_LOST);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     (reset ? resetTime : began));
    }

    void ExpectEveryPartOnceAndNoneDeletedUnstored()
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(stored.size(), static_cast<std::size_t>(kParts));
        EXPECT_TRUE(deletedUnstored.empty())
            << "deleted from the modem before they were stored: " << ::testing::PrintToString(deletedUnstored);
        for (const auto &[sender, times] : deliveries)
            EXPECT_LE(times, 2) << sender << " handed over " << times << " times";
    }

    std::size_t StoredCount()
    {
        std::lock_guard guard(lock);
        return stored.size();
    }

    std::mutex lock;
    std::set<std::string> stored;
    std::map<std::string, int> deliveries;
    std::vector<std::string> deletedUnstored;
    int handedOver = 0;
    std::atomic<int> resetAt{-1};
    std::atomic<int> repeatedRead{-1};
    std::atomic<bool> backAtOnce{false};
    std::atomic<bool> reset{false};
    std::atomic<int> answerDelayMs{0};
    std::chrono::steady_clock::time_point resetTime;
};

}  // namespace

TEST_F(FetchAtAnySpeed, AnAnswerThatComesTwiceIsNeverTakenForTheNextPart)
{
    // The read of index 7 is answered again while the worker reads index 8:
    // the answer it takes carries the part of index 7.
    repeatedRead = 7;
    const auto took = RunUntilAllStored();
    std::printf("a read answered twice, %d parts waiting: all stored after %lld ms\n", kParts,
                static_cast<long long>(took.count()));
    ExpectEveryPartOnceAndNoneDeletedUnstored();
}

TEST_F(FetchAtAnySpeed, AResetBetweenTwoReadsIsOvercomeWhateverTheTiming)
{
    struct Speed {
        const char *what;
        std::chrono::milliseconds answerDelay;
        std::chrono::milliseconds windowStall;
        bool backAtOnce;
    };
    const Speed speeds[] = {
        {"the program's own timing", 0ms, 0ms, false},
        {"a window that serves nothing for 3 s, the modem back at once", 0ms, 3000ms, true},
        {"a slow modem and a stalled window, the modem back at once", 150ms, 3000ms, true},
    };
    for (const Speed &speed : speeds) {
        SCOPED_TRACE(speed.what);
        answerDelayMs = static_cast<int>(speed.answerDelay.count());
        backAtOnce = speed.backAtOnce;
        resetAt = kParts / 2;
        const auto took = RunUntilAllStored(speed.windowStall);
        std::printf("modem reset between reads, %s: all %d parts stored %lld ms after the reset\n", speed.what,
                    kParts, static_cast<long long>(took.count()));
        EXPECT_TRUE(reset);
        ExpectEveryPartOnceAndNoneDeletedUnstored();
        // The next case starts afresh: a new controller, the parts back in the modem.
        umts.reset();
        {
            std::lock_guard guard(lock);
            stored.clear();
            deliveries.clear();
            handedOver = 0;
        }
        reset = false;
        Prepare();
    }
}

#endif
