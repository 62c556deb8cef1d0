// Mode preference, network search and selection, and the PDP context
// operations over the real library and the emulated WCDMA port.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "ControllerFixture.h"
#include "uNetworkOps.h"

using namespace tessaro;
using namespace tessaro::testing;

namespace {

using Pairs = std::vector<std::pair<std::intptr_t, std::intptr_t>>;

TEST(ModePreference, OrderValueOf3GPreferredDependsOnTheTypeAppliedBefore)
{
    // The mode values checked here are the ones the case table below expects, so a change to
    // ModeValueOf has to be carried into those rows too.
    EXPECT_EQ(ModeValueOf(ctPrefer3G), 19);
    EXPECT_EQ(ModeValueOf(ctOnly3G), 14);
    EXPECT_EQ(ModeValueOf(ctOnlyGPRS), 13);
    struct Case {
        int type, previous;
        std::uint8_t mode, order;
    };
    // Each row gives a type, the type applied before it, and the expected mode and order. In these
    // rows the mode follows the type alone, while the order changes with the previous type:
    // ctPrefer3G after ctOnlyGPRS gives order 1, but after ctOnly3G or itself it gives order 2.
    const Case cases[] = {
        {ctPrefer3G, ctOnlyGPRS, 19, 1}, {ctPrefer3G, ctOnly3G, 19, 2}, {ctPrefer3G, ctPrefer3G, 19, 2},
        {ctOnly3G, ctOnlyGPRS, 14, 2},   {ctOnlyGPRS, ctPrefer3G, 13, 1},
    };
    for (const auto &c : cases) {
        const TModePreference p = ModePreferenceOf(c.type, c.previous);
        // The streamed type and previous type name the failing row, which the loop would otherwise
        // hide.
        EXPECT_EQ(p.mode, c.mode) << c.type << " after " << c.previous;
        EXPECT_EQ(p.order, c.order) << c.type << " after " << c.previous;
    }
}

// Each test starts with a UMTS controller whose worker has already reached csIdle, and with a
// recorder that collects the okSettings results as the posted requests finish.
class NetworkOps : public ControllerTest {
protected:
    void SetUp() override
    {
        makeUMTS();
        umts->StartWorker();
        ASSERT_TRUE(waitForUMTSState(csIdle));
        settings = resultsOf(okSettings);
    }
    bool waitForResults(std::size_t count, std::chrono::milliseconds timeout = 10s)
    {
        // Results accumulate over the whole test, so callers pass the running total they expect (i
        // + 1 in a loop), not the number for one request.
        return waitFor([&] { return settings->Count() >= count; }, timeout);
    }

    std::shared_ptr<ResultRecorder> settings;
};

// A fresh controller (as after a restart) with "GPRS Only" saved before: the
// order the caller chose from the configuration reaches the modem unchanged.
TEST_F(NetworkOps, ModePreferenceIsSentAsTheCallerQueuedIt)
{
    // The last entry, {19, 1} after {14, 2}, would become order 2 if ModePreferenceOf were applied
    // again, so this sequence shows that the controller does not recompute the order from the type
    // before it.
    const std::vector<TModePreference> sequence{{19, 1}, {13, 1}, {19, 2}, {14, 2}, {19, 1}};
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        umts->PostRequest(umtsrequest::SetModePreference{sequence[i]});
        // The wait for the (i + 1)-th result makes sure the emulated modem has applied this
        // request before its state is compared.
        ASSERT_TRUE(waitForResults(i + 1));
        const auto modem = umtsModem.state();
        EXPECT_EQ(modem.modePreference, sequence[i].mode) << i;
        EXPECT_EQ(modem.modeOrder, sequence[i].order) << i;
    }
    // Each of the five requests records the same pair, one per request.
    EXPECT_EQ(settings->Pairs(), (Pairs(5, {11, 1})));
}

TEST_F(NetworkOps, SearchThatFinishesClosesTheWaitingDialogAndTheListIsRead)
{
    umtsModem.update([](modemsim::VendorState &s) {
        // The emulated search finishes on its third poll, which the count of 207/15 requests below
        // confirms.
        s.searchPollsToFinish = 3;
        s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}, {3, {2, 6, 0}, {0, 2, 15}, 0}};
    });
    // The wait goes on polling only while the dialog shows. A finished search closes it with
    // exactly one UM_CLOSE_WAITING.
    window.waitingDialogShowing = true;
    umts->PostRequest(umtsrequest::StartNetworkSearch{14});
    umts->PostRequest(umtsrequest::WaitForNetworkSearch{});
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(settings->Pairs(), (Pairs{{12, 1}, {13, 1}}));
    EXPECT_EQ(umtsModem.state().searchMode, 14);
    EXPECT_EQ(requestsOf(kWCDMAPort, 207, 15), 3u);
    EXPECT_EQ(window.Count(UM_CLOSE_WAITING), 1u);

    // The list travels with its result.
    TPLMNList list{};
    // A nonzero count up front means a list that the callback never replaced cannot pass the entry
    // checks by chance.
    list.count = 99;
    window.onResult = [&list](const TUMTSResult &result) {
        if (result.code == urNetworkList && result.networkList)
            list = *result.networkList;
    };
    umts->PostRequest(umtsrequest::ReadNetworkList{});
    ASSERT_TRUE(waitForResults(3));
    EXPECT_EQ(settings->Pairs().back(), std::make_pair(std::intptr_t{14}, std::intptr_t{1}));
    ASSERT_EQ(diagpkt::entryCount(list), 2u);
    EXPECT_EQ(diagpkt::mccText(list.entries[0]), "260");
    EXPECT_EQ(diagpkt::mncText(list.entries[0]), "01");
    EXPECT_TRUE(diagpkt::isForbidden(list.entries[1]));
    // The callback captures the local list by reference, so it must be cleared before the list
    // goes out of scope.
    window.onResult = nullptr;
}

TEST_F(NetworkOps, WaitingDialogClosedDuringTheSearchGivesUpWithoutReadingTheList)
{
    // A value of -1 keeps the search from ever finishing, so only the closed dialog can end the
    // wait.
    umtsModem.update([](modemsim::VendorState &s) { s.searchPollsToFinish = -1; });
    window.waitingDialogShowing = true;
    umts->PostRequest(umtsrequest::StartNetworkSearch{19});
    umts->PostRequest(umtsrequest::WaitForNetworkSearch{});
    // Three polls prove the wait loop is running before the dialog is closed under it.
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 207, 15) >= 3; }));
    EXPECT_EQ(settings->Count(), 1u);  // still waiting
    window.waitingDialogShowing = false;
    ASSERT_TRUE(waitForResults(2));
    // The given-up wait reports 0 instead of 1, sends no list read (207/16) and no close message,
    // because the dialog is already gone.
    EXPECT_EQ(settings->Pairs(), (Pairs{{12, 1}, {13, 0}}));
    EXPECT_EQ(requestsOf(kWCDMAPort, 207, 16), 0u);
    EXPECT_EQ(window.Count(UM_CLOSE_WAITING), 0u);
}

TEST_F(NetworkOps, StoppingTheWorkerEndsTheSearchWait)
{
    umtsModem.update([](modemsim::VendorState &s) { s.searchPollsToFinish = -1; });
    window.waitingDialogShowing = true;
    umts->PostRequest(umtsrequest::WaitForNetworkSearch{});
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 207, 15) >= 2; }));
    const auto before = std::chrono::steady_clock::now();
    // StopWorker has to break into the endless polling wait. The 2 s bound shows that it does not
    // wait for the search to end.
    umts->StopWorker();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(umts->GetState(), csStopped);
    EXPECT_EQ(settings->Pairs(), (Pairs{{13, 0}}));
}

struct SelectionRow {
    const char *name;
    int confirmPolls;  // negative: never
    std::size_t statePolls;
    std::intptr_t result;
};

class Selection : public NetworkOps, public ::testing::WithParamInterface<SelectionRow> {};

TEST_P(Selection, PollsUntilConfirmedAtMostFourTimes)
{
    const SelectionRow &row = GetParam();
    umtsModem.update([&](modemsim::VendorState &s) { s.selectionConfirmPolls = row.confirmPolls; });
    const auto before = std::chrono::steady_clock::now();
    umts->PostRequest(umtsrequest::SelectNetwork{diagpkt::automaticSelection()});
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(settings->Pairs(), (Pairs{{17, row.result}}));
    EXPECT_EQ(requestsOf(kWCDMAPort, 207, 25), row.statePolls);
    // Each state poll is preceded by a selectionPollGap, so for example four polls take at least
    // four gaps.
    EXPECT_GE(std::chrono::steady_clock::now() - before, row.statePolls * fast.selectionPollGap);
}

const SelectionRow kSelectionRows[] = {
    {"ConfirmedAtFirstPoll", 1, 1, 1},
    {"ConfirmedAtThirdPoll", 3, 3, 1},
    {"ConfirmedAtFourthPoll", 4, 4, 1},
    {"NeverConfirmed", -1, 4, 0},
};
// Test names come from the row names, which therefore have to be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, Selection, ::testing::ValuesIn(kSelectionRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NetworkOps, RefusedSelectionIsNotPolled)
{
    umts->PostRequest(umtsrequest::SelectNetwork{TPLMNSelect{1, 2, {9, 9, 9}, {9, 9, 15}, 2}});  // not in the list
    ASSERT_TRUE(waitForResults(1));
    // A refused selection reports 0 at once and is never followed by a state poll.
    EXPECT_EQ(settings->Pairs(), (Pairs{{17, 0}}));
    EXPECT_EQ(requestsOf(kWCDMAPort, 207, 25), 0u);
}

TEST_F(NetworkOps, PDPContextWriteThenReRead)
{
    umts->PostRequest(umtsrequest::WritePDPContext{diagpkt::makePDPContext(1, "apn.example")});
    umts->PostRequest(umtsrequest::ReadPDPContexts{});
    umts->PostRequest(umtsrequest::ReadPINState{});  // its result marks the end of the two before it
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(settings->Results()[0].wParam, 23);  // neither PDP operation reports
    EXPECT_EQ(requestsOf(kWCDMAPort, 207, 26), 2u);  // start-up read and re-read
    EXPECT_EQ(umtsModem.state().apn, "apn.example");
    EXPECT_EQ(umtsModem.state().pdpType, 1);
    // The APN text starts two bytes into the buffer that was read back, and it is taken up to its
    // terminating zero.
    const std::string apn(reinterpret_cast<const char *>(umts->pdpContexts.data()) + 2);
    EXPECT_EQ(apn, "apn.example");
}

}  // namespace

#endif
