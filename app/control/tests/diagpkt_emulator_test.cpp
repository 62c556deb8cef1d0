// The request builders and record decoders against the emulator's vendor
// model, through the real library: two independently written sides of the
// same layouts must agree on every request of the catalogue.

#ifdef HAVE_EMULATOR_AND_LIBRARY

#include "Emulator.h"
#include "VendorModem.h"
#include "uDiagpkt.h"
#include "uHELMAPI.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessaro;
using namespace tessaro::diagpkt;
using modemsim::Personality;
using modemsim::VendorModem;
using modemsim::VendorState;

namespace {

// These port numbers match the ttyUSB2 and ttyUSB3 device names that SetUp opens.
constexpr int kCdmaPort = 2;
constexpr int kUmtsPort = 3;

class DiagOverEmulator : public ::testing::Test {
protected:
    // The device directory is exported and both framed ports are registered before the library is
    // bound and any port is opened. A failed ASSERT here stops the test before its body runs.
    void SetUp() override
    {
        ::setenv("HELM_DEVICE_DIR", emulator.deviceDir().c_str(), 1);
        emulator.addFramedPort(kCdmaPort, cdmaModem.handler());
        emulator.addFramedPort(kUmtsPort, umtsModem.handler());
        ASSERT_TRUE(api.Bind());
        ASSERT_EQ(api.HELM_Open(&cdma, "ttyUSB2", 115200), HELM_OK);
        ASSERT_EQ(api.HELM_Open(&umts, "ttyUSB3", 115200), HELM_OK);
    }
    // Both handles are closed whether or not the test body passed. A handle whose open failed is
    // still -1 at this point.
    void TearDown() override
    {
        api.HELM_Close(cdma);
        api.HELM_Close(umts);
    }

    // The request is built once, and exchange calls the sender with its bytes, a response buffer,
    // its size and a timeout. The sender hands these to HELM_NmeaCommand on the chosen handle, and
    // exchange returns the library status together with the request's own check result.
    TDiagResponse send(std::int32_t handle, const TDiagRequest &request)
    {
        return exchange(request, [&](const std::uint8_t *bytes, std::int32_t length, std::uint8_t *response,
                                     std::int32_t size, std::uint32_t timeout) {
            return api.HELM_NmeaCommand(handle, bytes, length, response, size, timeout);
        });
    }

    // The models outlive the emulator, whose port threads call into them.
    VendorModem cdmaModem{Personality::CdmaDiag};
    VendorModem umtsModem{Personality::WcdmaDiag};
    modemsim::Emulator emulator;
    THELMAPI api;
    // These hold the library handles from HELM_Open and are -1 until SetUp opens them.
    std::int32_t cdma = -1;
    std::int32_t umts = -1;
};

// The entry is zero-initialised, and the lengths come from the views. Number and name are copied
// without a terminator, so they are read back by their lengths.
TPBEntry phonebookEntry(std::uint32_t id, std::string_view number, std::string_view name)
{
    TPBEntry entry{};
    entry.id = id;
    entry.numberLength = static_cast<std::uint8_t>(number.size());
    std::memcpy(entry.number, number.data(), number.size());
    entry.nameLength = static_cast<std::uint8_t>(name.size());
    std::memcpy(entry.name, name.data(), name.size());
    entry.numberType = 129;
    return entry;
}

}  // namespace

// Before the catalogue runs, the model is filled so that requests reading stored items find one.
// It holds a message at store index 0, one network, one phonebook entry and an enabled PIN, and
// the send and delivery polls are set to 0.
TEST_F(DiagOverEmulator, EveryRequestPassesItsCheckAgainstTheModel)
{
    umtsModem.injectMessage(modemsim::makeIncomingPart({"+48601", 9, {1, 2}}), 0);
    umtsModem.update([](VendorState &s) {
        s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}};
        s.phonebook = {{1, "123", {'A'}, 129}};
        s.card.pinEnabled = true;
        s.sendPendingPolls = 0;
        s.deliveryPendingPolls = 0;
    });
    TSMSCenter centre{};
    setCenterNumber(centre, "+48790998250");
    const TPLMNEntry listed{1, {2, 6, 0}, {0, 1, 15}, 2};
    // SendSMS takes a zeroed area of the full kSendAreaLength.
    std::vector<std::uint8_t> sendArea(kSendAreaLength, 0);

    // Each name gives the group and sub-command, the same pair the model's fault entries use.
    // Order matters: 210/1 verifies 1234, 210/2 changes it to 4321, and disable and enable then
    // give 4321. 209/1 writes entry 2, and 209/3 deletes it again.
    const std::vector<std::pair<const char *, TDiagRequest>> umtsRequests = {
        {"207/1", umts::GetModemStatus()},
        {"207/5", umts::StartupRequest5()},
        {"207/7", umts::GetOwnNumber()},
        {"207/14", umts::StartNetworkSearch(19)},
        {"207/15", umts::GetNetworkSearchState()},
        {"207/16", umts::SetPLMNRead()},
        {"207/13", umts::SetPLMNSelect(manualSelection(listed))},
        {"207/25", umts::GetPLMNSelectState()},
        {"207/17", umts::CardRefresh()},
        {"207/24", umts::StartupRequest24()},
        {"207/26", umts::GetPDPContexts()},
        {"207/27", umts::SetPDPContext(makePDPContext(0, "internet"))},
        {"207/31", umts::StartupRequest31()},
        {"207/32", umts::SetModePreference({19, 2})},
        {"208/8", umts::GetSMSReady()},
        {"208/9", umts::SetSMSCenterText(centre)},
        {"208/0", umts::SendSMS(sendArea)},
        {"208/7", umts::GetSendState()},
        {"208/14", umts::GetDeliveryState()},
        {"208/13", umts::SIMSMSGetList()},
        {"208/6", umts::SIMSMSGetData(0)},
        {"208/5", umts::SetSMSStatus(0)},
        {"208/2", umts::DeleteSMS(0)},
        {"209/0", umts::GetSIMPhonebookInit()},
        {"209/2", umts::GetSIMPhonebookList()},
        {"209/1", umts::SetSIMPhonebookInfo(phonebookEntry(2, "555", "Bob"))},
        {"209/3", umts::DeleteSIMPhonebookEntry(2)},
        {"210/9", umts::GetSMSSCA()},
        {"210/10", umts::SetSMSSCA(centre)},
        {"210/14", umts::GetCardStatus()},
        {"210/15", umts::GetPINStatus()},
        {"210/16", umts::GetPINRetries()},
        {"210/1", umts::USIMVerify("1234")},
        {"210/2", umts::USIMChange("1234", "4321")},
        {"210/3", umts::USIMDisable("4321")},
        {"210/4", umts::USIMEnable("4321")},
        {"210/5", umts::USIMUnblock("12345678", "1234")},
    };
    // SCOPED_TRACE adds the request name to any failure inside the loop.
    for (const auto &[name, request] : umtsRequests) {
        SCOPED_TRACE(name);
        const TDiagResponse response = send(umts, request);
        EXPECT_EQ(response.helmStatus, HELM_OK);
        EXPECT_TRUE(response.passed);
    }

    // The CDMA requests go over the second port to the model with the CDMA personality.
    const std::vector<std::pair<const char *, TDiagRequest>> cdmaRequests = {
        {"207/0", cdma::GetModemSubService()}, {"207/1", cdma::GetModemStatus()},
        {"207/11", cdma::GetBatteryInfo()},    {"207/17", cdma::CardRefresh()},
        {"210/0", cdma::GetRUIMStatus()},      {"210/1", cdma::RUIMVerify("1234")},
        {"210/5", cdma::RUIMUnblock("12345678", "1234")},
    };
    for (const auto &[name, request] : cdmaRequests) {
        SCOPED_TRACE(std::string("CDMA ") + name);
        const TDiagResponse response = send(cdma, request);
        EXPECT_EQ(response.helmStatus, HELM_OK);  // the card refresh answer fits its 5 bytes
        EXPECT_TRUE(response.passed);
    }
}

TEST_F(DiagOverEmulator, RecordsDecodeWhatTheModelHolds)
{
    umtsModem.update([](VendorState &s) {
        s.networkName = "Tessaro";
        s.serviceStatus = 2;
        s.signal = 0x1234;
        s.ownNumber = "+48600100200";
        // A third digit of 15 is dropped, so {0,1,15} reads as "01" and the first network as
        // "26001". The second network's {0,3,0} reads as "030", and its last field of 0 makes it
        // forbidden, so selecting it fails below.
        s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}, {3, {2, 6, 0}, {0, 3, 0}, 0}};
        s.phonebook = {{7, "+4860", {'A', 'n', 'n'}, 145}};
        s.phonebookNameLength = 20;
    });
    // The single stored part sits at index 3. The count reads 1, index 3 passes and index 4 fails.
    umtsModem.injectMessage(modemsim::makeIncomingPart({"+48601", 9, {1}}), 3);

    const TUMTSStatus status = payloadAs<TUMTSStatus>(send(umts, umts::GetModemStatus()).view());
    EXPECT_EQ(networkName(status), "Tessaro");
    EXPECT_EQ(status.serviceStatus, 2);
    // The unary plus promotes the field to an integer type, so gtest prints a number rather than a
    // character.
    EXPECT_EQ(+status.newMessageCount, 1);
    EXPECT_EQ(+status.signal, 0x1234u);
    EXPECT_EQ(ownNumberText(payloadAs<TOwnNumber>(send(umts, umts::GetOwnNumber()).view())), "+48600100200");

    const TPLMNList list = payloadAs<TPLMNList>(send(umts, umts::SetPLMNRead()).view());
    ASSERT_EQ(entryCount(list), 2u);
    EXPECT_EQ(mccText(list.entries[0]) + mncText(list.entries[0]), "26001");
    EXPECT_EQ(mncText(list.entries[1]), "030");
    EXPECT_TRUE(isForbidden(list.entries[1]));
    EXPECT_FALSE(send(umts, umts::SetPLMNSelect(manualSelection(list.entries[1]))).passed);

    EXPECT_EQ(+payloadAs<TSMSCounters>(send(umts, umts::SIMSMSGetList()).view()).storedCount, 1u);
    const TDiagResponse part = send(umts, umts::SIMSMSGetData(3));
    EXPECT_TRUE(part.passed);
    EXPECT_EQ(payloadByte(part.view(), 354), 3);  // the store index travels with the part
    EXPECT_FALSE(send(umts, umts::SIMSMSGetData(4)).passed);

    const TPBInfo info = payloadAs<TPBInfo>(send(umts, umts::GetSIMPhonebookInit()).view());
    EXPECT_EQ(+info.storedCount, 1);
    EXPECT_EQ(+info.maxNameLength, 20);
    const TPBEntry entry = payloadAs<TPBEntry>(send(umts, umts::GetSIMPhonebookList()).view());
    EXPECT_EQ(+entry.id, 7u);
    EXPECT_EQ(entryNumber(entry), "+4860");
    EXPECT_EQ(entryName(entry), (Bytes{'A', 'n', 'n'}));
    EXPECT_EQ(entry.numberType, 145);
    // Written back, the entry arrives as it was read.
    ASSERT_TRUE(send(umts, umts::SetSIMPhonebookInfo(entry)).passed);
    EXPECT_EQ(umtsModem.state().phonebook.at(0).name, (std::vector<std::uint8_t>{'A', 'n', 'n'}));

    TSMSCenter centre{};
    setCenterNumber(centre, "+48111222333");
    ASSERT_TRUE(send(umts, umts::SetSMSSCA(centre)).passed);
    EXPECT_EQ(centerNumberText(payloadAs<TSMSCenter>(send(umts, umts::GetSMSSCA()).view())), "+48111222333");

    ASSERT_TRUE(send(umts, umts::SetPDPContext(makePDPContext(1, "web.tessaro"))).passed);
    // Only the first kPDPContextsLength bytes are taken. The name written for context 1 starts at
    // byte 2 and is read up to its zero byte.
    const Bytes contexts = payloadBytes(send(umts, umts::GetPDPContexts()).view(), 0, kPDPContextsLength);
    ASSERT_EQ(contexts.size(), kPDPContextsLength);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(contexts.data()) + 2), "web.tessaro");

    umtsModem.update([](VendorState &s) { s.card.pinEnabled = true; });
    // With the PIN enabled, a wrong code gives sw1 0x63 and 2 tries left, and GetPINRetries then
    // reports the same 2.
    const TPINResult wrong = payloadAs<TPINResult>(send(umts, umts::USIMVerify("99")).view());
    EXPECT_EQ(wrong.sw1, 0x63);
    EXPECT_EQ(wrong.triesLeft, 2);
    EXPECT_EQ(payloadByte(send(umts, umts::GetPINRetries()).view(), 0), 2);

    cdmaModem.update([](VendorState &s) {
        s.ruimPresent = true;
        s.signal = 60;
        s.subMode = 3;
    });
    // The RUIM bit of the service options follows ruimPresent in the model.
    EXPECT_EQ(payloadAs<TCDMAServiceOptions>(send(cdma, cdma::GetModemSubService()).view()).flags &
                  kServiceOptionRUIM,
              kServiceOptionRUIM);
    const TCDMAStatus cdmaStatus = payloadAs<TCDMAStatus>(send(cdma, cdma::GetModemStatus()).view());
    EXPECT_EQ(cdmaStatus.signal, 60);
    EXPECT_EQ(cdmaStatus.subMode, 3);
    const TRUIMStatus ruim = payloadAs<TRUIMStatus>(send(cdma, cdma::GetRUIMStatus()).view());
    EXPECT_EQ(ruim.cardState, 2);
    EXPECT_EQ(ruim.pinState, 1);
}

TEST_F(DiagOverEmulator, FailuresReachTheChecks)
{
    // ErrorStatus on 207/15 must surface as HELM_ERROR_RESPONSE and BadCommand on 207/16 as
    // HELM_DIAG_BAD_COMMAND, and both must fail the request's check.
    umtsModem.update([](VendorState &s) {
        s.faults = {{207, 15, modemsim::Fault::ErrorStatus, 1}, {207, 16, modemsim::Fault::BadCommand, 1}};
    });
    const TDiagResponse refused = send(umts, umts::GetNetworkSearchState());
    EXPECT_EQ(refused.helmStatus, HELM_ERROR_RESPONSE);
    EXPECT_FALSE(refused.passed);
    const TDiagResponse badCommand = send(umts, umts::SetPLMNRead());
    EXPECT_EQ(badCommand.helmStatus, HELM_DIAG_BAD_COMMAND);
    EXPECT_FALSE(badCommand.passed);
    // A request without a check passes whatever comes back.
    umtsModem.update([](VendorState &s) { s.faults = {{207, 24, modemsim::Fault::ErrorStatus, 1}}; });
    EXPECT_TRUE(send(umts, umts::StartupRequest24()).passed);
}

#endif
