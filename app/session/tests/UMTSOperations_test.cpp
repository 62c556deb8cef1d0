// The typed UMTS operations over the real controller, libHELM.so and the
// emulated modem: each call puts on the wire exactly the requests the
// request builders make for it, and its result comes back as its own signal
// with the id the call returned.

#include "ControllerFixture.h"
#include "UMTSOperations.h"

#include <functional>
#include <set>
#include <sstream>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// One emitted signal: its name, the request id it carried, and its other arguments rendered by
// Text.
struct Answer {
    std::string signal;
    TRequestId request = kNoRequest;
    std::string value;
};

// The Text overloads turn a signal's arguments after the id into a string. A signal with only an
// id gives "", a bool gives "1" or "0", and an enum gives its integer.
std::string Text() { return {}; }
std::string Text(bool ok) { return ok ? "1" : "0"; }
std::string Text(TPINState state) { return std::to_string(static_cast<int>(state)); }
std::string Text(TSMSSendState state) { return std::to_string(static_cast<int>(state)); }
std::string Text(TSMSDeliveryState state) { return std::to_string(static_cast<int>(state)); }
// "ok: mcc/mnc ..."
std::string Text(bool ok, const TPLMNList &list)
{
    std::ostringstream out;
    // No boolalpha is set, so ok streams as 1 or 0, as in the expected "1: 260/01 260/02".
    out << ok << ":";
    // Only the first entryCount entries are rendered. The setup's MCC digits {2, 6, 0} and MNC
    // digits {0, 1, 15} come out as "260/01".
    for (std::uint32_t i = 0; i < diagpkt::entryCount(list); ++i)
        out << " " << diagpkt::mccText(list.entries[i]) << "/" << diagpkt::mncText(list.entries[i]);
    return out.str();
}
// The card locations of the entries.
std::string Text(const TArGet_list_type &entries)
{
    std::ostringstream out;
    for (const TPBEntry &entry : entries)
        out << std::uint32_t{entry.id} << " ";
    return out.str();
}

class UMTSOperationsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        // The modem's state is set before the controller is made. The PIN is enabled and given,
        // there are two networks and two phonebook entries, a send needs no pending polls, and
        // delivery stays pending for one poll. These values are what the rows' expected results
        // rest on.
        umtsModem.update([](modemsim::VendorState &s) {
            s.card.pinEnabled = true;
            s.card.pinGiven = true;
            s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}, {1, {2, 6, 0}, {0, 2, 15}, 0}};
            s.phonebook = {{3, "+48600", {'A', 'n', 'n'}, 145}, {9, "777", {'Z', 'o', 'e'}, 129}};
            s.sendPendingPolls = 0;
            s.deliveryPendingPolls = 1;
        });
        makeUMTS();
        // The main window's part: every result goes to the operations.
        operations.Attach(umts.get());
        window.onResult = [this](const TUMTSResult &result) { operations.Deliver(result); };
        Record();
        umts->StartWorker();
        ASSERT_TRUE(waitForUMTSState(csIdle));
    }

    void Record()
    {
        // add makes one slot per signal name. The generic lambda passes whatever arguments follow
        // the id to the matching Text overload, so every connected signal needs such an overload
        // to compile.
        const auto add = [this](const char *signal) {
            return [this, signal](TRequestId request, auto... values) {
                answers.push_back({signal, request, Text(values...)});
            };
        };
        using O = TUMTSOperations;
        QObject::connect(&operations, &O::modePreferenceSet, add("modePreferenceSet"));
        QObject::connect(&operations, &O::networkSearchStarted, add("networkSearchStarted"));
        QObject::connect(&operations, &O::networkSearchFinished, add("networkSearchFinished"));
        QObject::connect(&operations, &O::networkListRead, add("networkListRead"));
        QObject::connect(&operations, &O::networkSelected, add("networkSelected"));
        QObject::connect(&operations, &O::pinVerified, add("pinVerified"));
        QObject::connect(&operations, &O::pinChanged, add("pinChanged"));
        QObject::connect(&operations, &O::pinEnabled, add("pinEnabled"));
        QObject::connect(&operations, &O::pinDisabled, add("pinDisabled"));
        QObject::connect(&operations, &O::pinStateRead, add("pinStateRead"));
        QObject::connect(&operations, &O::serviceCentreWritten, add("serviceCentreWritten"));
        QObject::connect(&operations, &O::smsPartSent, add("smsPartSent"));
        QObject::connect(&operations, &O::smsSendStateChanged, add("smsSendStateChanged"));
        QObject::connect(&operations, &O::smsDeliveryStateChanged, add("smsDeliveryStateChanged"));
        QObject::connect(&operations, &O::simPhonebookRead, add("simPhonebookRead"));
        QObject::connect(&operations, &O::simEntryWritten, add("simEntryWritten"));
        QObject::connect(&operations, &O::simEntryDeleted, add("simEntryDeleted"));
    }

    // The requests on the WCDMA port from the `from`th on, without the
    // controller's own status and card polls.
    std::vector<Bytes> WireSince(std::size_t from)
    {
        std::vector<Bytes> out;
        // The controller's own polls go out at any time, between an operation's requests too.
        // Dropping the two filtered kinds keeps the comparison to the operation's requests alone.
        const auto all = emulator.requests(kWCDMAPort);
        for (std::size_t i = from; i < all.size(); ++i)
            if (!isRequest(all[i], 207, 1) && !isRequest(all[i], 210, 14))
                out.emplace_back(all[i].begin(), all[i].end());
        return out;
    }

    // Attached to the controller in SetUp and fed every result through the window's onResult.
    TUMTSOperations operations;
    std::vector<Answer> answers;
};

struct OperationRow {
    const char *name;
    std::function<TRequestId(TUMTSOperations &)> call;
    // The requests as the builders make them, in order; read once the call
    // has been answered.
    std::function<std::vector<TDiagRequest>()> wire;
    // The expected requests are built only after the answer, so they can use values such as the
    // service centre set by earlier rows.
    const char *signal;  // nullptr: the operation has no result
    std::string value;
};

// In this order: the search rows follow each other, the PIN rows change the
// card's code, the send uses the centre written before it.
TEST_F(UMTSOperationsTest, EachCallPutsItsRequestsOnTheWireAndItsResultNamesIt)
{
    namespace u = diagpkt::umts;
    const TPLMNSelect selection = diagpkt::manualSelection(TPLMNEntry{1, {2, 6, 0}, {0, 1, 15}, 2});
    const TPDPContext context = diagpkt::makePDPContext(1, "apn.example");
    // The send area starts all zero. The first and last bytes are then set to nonzero values, so
    // both ends of the area appear in the compared bytes.
    std::array<std::uint8_t, diagpkt::kSendAreaLength> part{};
    part.front() = 0x5A;
    part.back() = 0xA5;
    // The centre starts from the one the operations currently hold, and only its number changes.
    // WriteServiceCentre writes it, and the later send expects the same centre as its first
    // request.
    TSMSCenter centre = operations.ServiceCentre();
    diagpkt::setCenterNumber(centre, "+48600111222");
    const TPBEntry entry = simEntry(5, "555", "Bob");

    // ChangePIN moves the card from 1234 to 5678, so Disable and Enable must use 5678. DisablePIN
    // reads the PIN state before disabling. EnablePIN also verifies after enabling.
    // ReadSimPhonebook sends one init and two list reads for the two stored entries.
    const std::vector<OperationRow> rows = {
        {"SetModePreference", [](TUMTSOperations &o) { return o.SetModePreference({14, 2}); },
         [] { return std::vector{u::SetModePreference({14, 2})}; }, "modePreferenceSet", "1"},
        {"StartNetworkSearch", [](TUMTSOperations &o) { return o.StartNetworkSearch(14); },
         [] { return std::vector{u::StartNetworkSearch(14)}; }, "networkSearchStarted", "1"},
        {"WaitForNetworkSearch", [](TUMTSOperations &o) { return o.WaitForNetworkSearch(); },
         [] { return std::vector{u::GetNetworkSearchState()}; }, "networkSearchFinished", "1"},
        {"ReadNetworkList", [](TUMTSOperations &o) { return o.ReadNetworkList(); },
         [] { return std::vector{u::SetPLMNRead()}; }, "networkListRead", "1: 260/01 260/02"},
        {"SelectNetwork", [&](TUMTSOperations &o) { return o.SelectNetwork(selection); },
         [&] { return std::vector{u::SetPLMNSelect(selection), u::GetPLMNSelectState()}; }, "networkSelected", "1"},
        {"WritePDPContext", [&](TUMTSOperations &o) { return o.WritePDPContext(context); },
         [&] { return std::vector{u::SetPDPContext(context)}; }, nullptr, ""},
        {"ReadPDPContexts", [](TUMTSOperations &o) { return o.ReadPDPContexts(); },
         [] { return std::vector{u::GetPDPContexts()}; }, nullptr, ""},
        {"ReadPINState", [](TUMTSOperations &o) { return o.ReadPINState(); },
         [] { return std::vector{u::GetPINStatus()}; }, "pinStateRead", Text(TPINState::Given)},
        {"VerifyPIN", [](TUMTSOperations &o) { return o.VerifyPIN("1234"); },
         [] { return std::vector{u::USIMVerify("1234")}; }, "pinVerified", "1"},
        {"ChangePIN", [](TUMTSOperations &o) { return o.ChangePIN("1234", "5678"); },
         [] { return std::vector{u::USIMChange("1234", "5678")}; }, "pinChanged", "1"},
        {"DisablePIN", [](TUMTSOperations &o) { return o.DisablePIN("5678"); },
         [] { return std::vector{u::GetPINStatus(), u::USIMDisable("5678")}; }, "pinDisabled", "1"},
        {"EnablePIN", [](TUMTSOperations &o) { return o.EnablePIN("5678"); },
         [] { return std::vector{u::GetPINStatus(), u::USIMEnable("5678"), u::USIMVerify("5678")}; }, "pinEnabled",
         "1"},
        {"WriteServiceCentre", [&](TUMTSOperations &o) { return o.WriteServiceCentre(centre); },
         [&] { return std::vector{u::SetSMSSCA(centre)}; }, "serviceCentreWritten", ""},
        {"SendMessagePart", [&](TUMTSOperations &o) { return o.SendMessagePart(part); },
         [&] { return std::vector{u::SetSMSCenterText(centre), u::SendSMS(part)}; }, "smsPartSent", "1"},
        {"PollSendState", [](TUMTSOperations &o) { return o.PollSendState(); },
         [] { return std::vector{u::GetSendState()}; }, "smsSendStateChanged", Text(TSMSSendState::Sent)},
        {"PollDeliveryState", [](TUMTSOperations &o) { return o.PollDeliveryState(); },
         [] { return std::vector{u::GetDeliveryState()}; }, "smsDeliveryStateChanged",
         Text(TSMSDeliveryState::Pending)},
        {"ReadSimPhonebook", [](TUMTSOperations &o) { return o.ReadSimPhonebook(); },
         [] { return std::vector{u::GetSIMPhonebookInit(), u::GetSIMPhonebookList(), u::GetSIMPhonebookList()}; },
         "simPhonebookRead", "3 9 "},
        {"WriteSimEntry", [&](TUMTSOperations &o) { return o.WriteSimEntry(entry); },
         [&] { return std::vector{u::SetSIMPhonebookInfo(entry)}; }, "simEntryWritten", "1"},
        {"DeleteSimEntry", [](TUMTSOperations &o) { return o.DeleteSimEntry(5); },
         [] { return std::vector{u::DeleteSIMPhonebookEntry(5)}; }, "simEntryDeleted", "1"},
    };

    // The set collects the ids of all rows, so a reused id is caught across operations, not only
    // within one.
    std::set<TRequestId> ids;
    for (const OperationRow &row : rows) {
        SCOPED_TRACE(row.name);
        answers.clear();
        // The count before the call marks where this row's requests begin on the WCDMA port.
        const std::size_t from = emulator.requests(kWCDMAPort).size();
        const TRequestId id = row.call(operations);
        ASSERT_NE(id, kNoRequest);
        EXPECT_TRUE(ids.insert(id).second) << "ids are never reused";
        // An operation without a result is over once the next one has
        // answered; the wire is read up to that one.
        const TRequestId marker = row.signal ? kNoRequest : operations.ReadPINState();
        // Only the first answer is awaited. The size checks below then show that no second answer
        // came with it.
        ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
        std::vector<Bytes> wire = WireSince(from);
        if (marker != kNoRequest) {
            ASSERT_FALSE(wire.empty());
            wire.pop_back();  // the marker's own request
            ASSERT_EQ(answers.size(), 1u);
            // The single answer must be the marker's, since the row's own call emits nothing.
            EXPECT_EQ(answers[0].request, marker) << answers[0].signal;
        } else {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].signal, row.signal);
            EXPECT_EQ(answers[0].request, id);
            // The answer names the id the call returned, so a caller can match a result to its
            // request.
            EXPECT_EQ(answers[0].value, row.value);
        }
        std::vector<Bytes> expected;
        for (const TDiagRequest &request : row.wire())
            expected.push_back(request.bytes);
        // The bytes are compared request by request and in order, so an extra, missing or
        // reordered request fails the row.
        EXPECT_EQ(wire, expected);
    }
    // After the change to 5678, disabling and then enabling with 5678 leaves the card's code at
    // 5678. The centre number written earlier stays on the modem.
    EXPECT_EQ(umtsModem.state().card.pin, "5678");
    EXPECT_EQ(umtsModem.state().serviceCentre, "+48600111222");
}

TEST_F(UMTSOperationsTest, WithoutAControllerNothingIsQueuedAndTheRecordsAreEmpty)
{
    // After Detach every call returns kNoRequest, and the record queries give empty or false
    // results.
    operations.Detach();
    const std::size_t from = emulator.requests(kWCDMAPort).size();
    EXPECT_EQ(operations.ReadPINState(), kNoRequest);
    EXPECT_EQ(operations.VerifyPIN("1234"), kNoRequest);
    EXPECT_EQ(operations.WriteServiceCentre(TSMSCenter{}), kNoRequest);
    EXPECT_FALSE(operations.Withdraw(1));
    EXPECT_EQ(operations.OwnNumber(), "");
    EXPECT_FALSE(operations.SimPhonebookRead());
    // Pumping for 100ms gives any queued request time to reach the wire or answer. Nothing may
    // arrive.
    window.PumpFor(100ms);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(WireSince(from).empty());
}

// A window gives up a search wait and closes; another window asks for the
// same. The first wait's answer (given up) reaches nobody as an answer of
// the second, which gets its own.
TEST_F(UMTSOperationsTest, AResultOfAGivenUpRequestNeverAnswersALaterOneOfItsKind)
{
    // The modem keeps the search unfinished, so the first wait keeps polling until it gives up.
    umtsModem.update([](modemsim::VendorState &s) { s.searchPollsToFinish = -1; });
    window.waitingDialogShowing = true;
    ASSERT_NE(operations.StartNetworkSearch(19), kNoRequest);
    // Each window keeps its own record of the ids it issued. Clearing a record stands for that
    // window closing.
    TIssuedRequests first;
    TIssuedRequests second;
    const TRequestId givenUp = first.Add(operations.WaitForNetworkSearch());
    // The test waits until two search-state requests have gone out, so the first wait is polling
    // when the window closes.
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 207, 15) >= 2; }));
    first.Clear();
    const TRequestId wanted = second.Add(operations.WaitForNetworkSearch());

    std::vector<bool> secondsAnswers;
    QObject::connect(&operations, &TUMTSOperations::networkSearchFinished, [&](TRequestId request, bool finished) {
        // Take accepts only ids the second window issued. An answer for givenUp is therefore never
        // counted as the second window's.
        if (second.Take(request))
            secondsAnswers.push_back(finished);
        // The given-up answer arrives first. The modem is then set to finish on the next poll, and
        // the dialog shows again so the second wait keeps going.
        if (request == givenUp) {
            // The second window shows its waiting dialog, and the modem
            // finishes the search this time.
            umtsModem.update([](modemsim::VendorState &s) { s.searchPollsToFinish = 1; });
            window.waitingDialogShowing = true;
        }
    });
    // Hiding the dialog ends the first wait. It is answered with "0", not finished.
    window.waitingDialogShowing = false;  // the first wait gives up
    ASSERT_TRUE(waitFor([&] { return !secondsAnswers.empty(); }));
    EXPECT_EQ(secondsAnswers, std::vector<bool>{true});
    std::vector<std::pair<TRequestId, std::string>> waits;
    for (const Answer &a : answers)
        if (a.signal == "networkSearchFinished")
            waits.emplace_back(a.request, a.value);
    // Both waits are answered, in order, each under its own id: givenUp with "0" and wanted with
    // "1".
    EXPECT_EQ(waits, (std::vector<std::pair<TRequestId, std::string>>{{givenUp, "0"}, {wanted, "1"}}));
}

// A read still in its information step is replaced by a newer one: only the
// newer one is answered.
TEST_F(UMTSOperationsTest, AReplacedSimReadIsAnsweredOnceForTheRequestThatReplacedIt)
{
    // While the phonebook is not ready, the read stays in its information step and repeats that
    // request. The wait for two such requests confirms it is still there.
    umtsModem.update([](modemsim::VendorState &s) { s.phonebookReady = false; });
    const TRequestId replaced = operations.ReadSimPhonebook();
    ASSERT_TRUE(waitFor([&] { return requestsOf(kWCDMAPort, 209, 0) >= 2; }));
    umtsModem.update([](modemsim::VendorState &s) { s.phonebookReady = true; });
    // Issued while the first read is still in its information step, this read takes its place.
    const TRequestId latest = operations.ReadSimPhonebook();
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    // A further 200ms gives a second, late answer time to arrive before the count is checked.
    window.PumpFor(200ms);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].signal, "simPhonebookRead");
    EXPECT_EQ(answers[0].request, latest);
    EXPECT_NE(replaced, latest);
}

}  // namespace
