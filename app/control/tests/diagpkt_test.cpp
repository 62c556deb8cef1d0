/*
 * Checks the diagnostic packet layer against fixed expectations. A catalogue table gives, for each
 * request builder of the umts and cdma namespaces, the exact request bytes, the check kind and the
 * response capacity. Each request is a command code and a little-endian sub-command, followed by
 * parameters at fixed offsets with zeros elsewhere. Later tests build responses by hand and feed
 * them to passesCheck, run exchange over a fake transport lambda, and drive the decoders with
 * short or out-of-range input to show they clamp or return zeros instead of reading past a buffer
 * or field.
 */
#include "uDiagpkt.h"

#include <helm.h>

#include <gtest/gtest.h>

#include <map>

using namespace tessaro;
using namespace tessaro::diagpkt;

namespace {

// One row of the request catalogue: the built request and what it must be.
struct CatalogueRow {
    // Passed to SCOPED_TRACE, so a failing row is reported by this label.
    const char *name;
    TDiagRequest request;
    std::uint8_t code;
    // Checked as two little-endian bytes at request offsets 1 and 2.
    std::uint16_t sub;
    // Total request size including the three header bytes. A length of 3 means a request with no
    // parameters, and 684 appears for every request that has a fixed size whatever its parameters.
    std::size_t length;
    TDiagCheck check;
    std::map<std::size_t, Bytes> parameters;  // request offset -> bytes; zero elsewhere
    // Only the CDMA card refresh row overrides this default.
    std::size_t capacity = kResponseCapacity;
};

// Builds an 8-byte PIN field with the digits first and 0xFF after them, so "1234" gives
// '1','2','3','4',FF,FF,FF,FF. Callers pass at most eight digits, the size of the field.
Bytes pin(std::string_view digits)
{
    Bytes field(8, 0xFF);
    std::copy(digits.begin(), digits.end(), field.begin());
    return field;
}

// Little-endian 32-bit form, low byte first: le32(7) is 07 00 00 00.
Bytes le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// Copies the characters without a terminator. A string_view with an explicit length keeps embedded
// zero bytes.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A phonebook entry whose fields the catalogue expects at fixed offsets in the 209/1 request and
// whose text is read back in the decoding tests.
TPBEntry sampleEntry()
{
    TPBEntry entry{};
    entry.id = 0x01020304;
    entry.numberLength = 3;
    std::memcpy(entry.number, "123", 3);
    entry.nameLength = 2;
    entry.name[0] = 'A';
    entry.name[1] = 'b';
    entry.name[64] = 0x77;  // last name byte travels too
    entry.numberType = 145;
    entry.nameEncoding = 9;  // not transmitted
    return entry;
}

// keep1 and keep3 hold recognisable values so a later test can see that setCenterNumber leaves
// them untouched. The twelve copied characters include a blank and a letter.
TSMSCenter sampleCenter()
{
    TSMSCenter center{};
    center.digitCount = 11;
    center.keep1 = 0xA1;
    center.typeOfAddress = kInternationalNumber;
    center.keep3 = 0xA3;
    std::memcpy(center.digits, "48601 00a100", 12);
    return center;
}

std::vector<CatalogueRow> catalogue()
{
    const auto none = TDiagCheck::None;
    const auto L = TDiagCheck::Library;
    const auto S = TDiagCheck::Status;
    const auto E = TDiagCheck::Echo;

    // The nine bytes of this record appear unchanged, in declaration order, at offset 3 of the
    // 207/13 request.
    TPLMNSelect select{1, 2, {2, 6, 0}, {0, 1, 15}, 2};
    TModePreference pref{19, 1};
    // contextBytes is the expected 104-byte form of this context: two leading bytes of 1, the name
    // from offset 2, and zeros after it.
    TPDPContext context = makePDPContext(1, "internet");
    Bytes contextBytes(104, 0);
    contextBytes[0] = 1;
    contextBytes[1] = 1;
    std::memcpy(contextBytes.data() + 2, "internet", 8);
    Bytes sendArea(400, 0x5A);  // only the first 344 bytes go out
    TSMSCenter center = sampleCenter();
    // SetSMSSCA sends the first 36 bytes of the record's memory as they are, including the keep
    // bytes.
    Bytes centerBytes(reinterpret_cast<const std::uint8_t *>(&center),
                      reinterpret_cast<const std::uint8_t *>(&center) + 36);
    // The expected name field (65 bytes, the last one included) and the number field (32 bytes) of
    // sampleEntry.
    Bytes entryName(65, 0);
    entryName[0] = 'A';
    entryName[1] = 'b';
    entryName[64] = 0x77;
    Bytes entryNumber(32, 0);
    std::memcpy(entryNumber.data(), "123", 3);

    // Lengths that are neither 3 nor 684 are sized to their parameters. For example, USIMChange is
    // 3 + 8 + 8 = 19, and SetSMSCenterText is 3 header bytes + 36 digit bytes + a 3-character type
    // of address starting at offset 39, which makes 42.
    return {
        {"207/1 GetModemStatus", umts::GetModemStatus(), 207, 1, 3, S, {}},
        {"207/5", umts::StartupRequest5(), 207, 5, 3, S, {}},
        {"207/7 GetOwnNumber", umts::GetOwnNumber(), 207, 7, 3, S, {}},
        {"207/13 SetPLMNSelect", umts::SetPLMNSelect(select), 207, 13, 684, E,
         {{3, {1, 2, 2, 6, 0, 0, 1, 15, 2}}}},
        {"207/14 StartNetworkSearch", umts::StartNetworkSearch(14), 207, 14, 684, E, {{3, {14}}}},
        {"207/15 GetNetworkSearchState", umts::GetNetworkSearchState(), 207, 15, 3, E, {}},
        {"207/16 SetPLMNRead", umts::SetPLMNRead(), 207, 16, 3, E, {}},
        {"207/17 CardRefresh (UMTS)", umts::CardRefresh(), 207, 17, 4, S, {{3, {2}}}},
        {"207/24", umts::StartupRequest24(), 207, 24, 3, none, {}},
        {"207/25 GetPLMNSelectState", umts::GetPLMNSelectState(), 207, 25, 3, E, {}},
        {"207/26 GetPDPContexts", umts::GetPDPContexts(), 207, 26, 3, S, {}},
        {"207/27 SetPDPContext", umts::SetPDPContext(context), 207, 27, 684, S, {{3, contextBytes}}},
        {"207/31", umts::StartupRequest31(), 207, 31, 3, none, {}},
        {"207/32 SetModePreference", umts::SetModePreference(pref), 207, 32, 684, E, {{3, {19, 1}}}},

        {"208/0 SendSMS", umts::SendSMS(sendArea), 208, 0, 684, S, {{3, Bytes(344, 0x5A)}}},
        {"208/2 DeleteSMS", umts::DeleteSMS(7), 208, 2, 684, none, {{3, le32(7)}, {7, le32(3)}}},
        {"208/5 SetSMSStatus", umts::SetSMSStatus(9), 208, 5, 684, E,
         {{3, le32(9)}, {7, le32(3)}, {11, le32(1)}}},
        {"208/6 SIMSMSGetData", umts::SIMSMSGetData(254), 208, 6, 684, E, {{3, le32(254)}, {7, le32(3)}}},
        {"208/7 GetSendState", umts::GetSendState(), 208, 7, 3, E, {}},
        {"208/8 GetSMSReady", umts::GetSMSReady(), 208, 8, 3, S, {}},
        // A blank and a letter in the number go out as 0.
        {"208/9 SetSMSCenterText", umts::SetSMSCenterText(center), 208, 9, 42, S,
         {{3, text(std::string_view("48601\0" "00\0" "100", 12))}, {39, text("145")}}},
        {"208/13 SIMSMSGetList", umts::SIMSMSGetList(), 208, 13, 684, E, {{3, le32(3)}}},
        {"208/14 GetDeliveryState", umts::GetDeliveryState(), 208, 14, 3, E, {}},

        {"209/0 GetSIMPhonebookInit", umts::GetSIMPhonebookInit(), 209, 0, 684, E, {{3, {1, 0x01, 0xFF}}}},
        {"209/1 SetSIMPhonebookInfo", umts::SetSIMPhonebookInfo(sampleEntry()), 209, 1, 684, E,
         {{3, {1}}, {4, {4, 3, 2, 1}}, {8, {3}}, {9, entryNumber}, {41, {2}}, {42, entryName}, {107, {145}}}},
        {"209/2 GetSIMPhonebookList", umts::GetSIMPhonebookList(), 209, 2, 684, E, {{3, {0x01, 0xFF, 1}}}},
        {"209/3 DeleteSIMPhonebookEntry", umts::DeleteSIMPhonebookEntry(0x1234), 209, 3, 684, E,
         {{3, {1}}, {4, le32(0x1234)}}},

        {"210/1 USIMVerify", umts::USIMVerify("1234"), 210, 1, 11, S, {{3, pin("1234")}}},
        {"210/2 USIMChange", umts::USIMChange("1234", "98765432"), 210, 2, 19, S,
         {{3, pin("1234")}, {11, pin("98765432")}}},
        {"210/3 USIMDisable", umts::USIMDisable("0000"), 210, 3, 11, S, {{3, pin("0000")}}},
        {"210/4 USIMEnable", umts::USIMEnable("12345"), 210, 4, 11, S, {{3, pin("12345")}}},
        // The new PIN is padded on its own, whatever the PUK's length.
        {"210/5 USIMUnblock", umts::USIMUnblock("12345678", "4321"), 210, 5, 684, S,
         {{3, pin("12345678")}, {11, pin("4321")}}},
        {"210/9 GetSMSSCA", umts::GetSMSSCA(), 210, 9, 3, E, {}},
        {"210/10 SetSMSSCA", umts::SetSMSSCA(center), 210, 10, 684, E, {{3, centerBytes}}},
        {"210/14 GetCardStatus", umts::GetCardStatus(), 210, 14, 3, L, {}},
        {"210/15 GetPINStatus", umts::GetPINStatus(), 210, 15, 3, L, {}},
        {"210/16 GetPINRetries", umts::GetPINRetries(), 210, 16, 3, L, {}},

        {"207/0 GetModemSubService", cdma::GetModemSubService(), 207, 0, 3, S, {}},
        {"207/1 GetModemStatus (CDMA)", cdma::GetModemStatus(), 207, 1, 3, S, {}},
        {"207/11 GetBatteryInfo", cdma::GetBatteryInfo(), 207, 11, 3, S, {}},
        {"207/17 CardRefresh (CDMA)", cdma::CardRefresh(), 207, 17, 3, S, {}, kCdmaCardRefreshCapacity},
        {"210/0 GetRUIMStatus", cdma::GetRUIMStatus(), 210, 0, 3, L, {}},
        {"210/1 RUIMVerify", cdma::RUIMVerify("1"), 210, 1, 11, S, {{3, pin("1")}}},
        {"210/5 RUIM unblock", cdma::RUIMUnblock("87654321", "12345678"), 210, 5, 684, S,
         {{3, pin("87654321")}, {11, pin("12345678")}}},
    };
}

}  // namespace

TEST(DiagCatalogue, EveryRequestHasItsExactBytesLengthCheckAndCapacity)
{
    for (const CatalogueRow &row : catalogue()) {
        SCOPED_TRACE(row.name);
        // The expected request starts zeroed, so a parameter a row does not list must be zero in
        // the built request.
        Bytes expected(row.length, 0);
        expected[0] = row.code;
        expected[1] = static_cast<std::uint8_t>(row.sub);
        expected[2] = static_cast<std::uint8_t>(row.sub >> 8);
        for (const auto &[offset, bytes] : row.parameters) {
            // Stops at a row whose parameters would run past its declared length, before the copy
            // can write outside the expected buffer.
            ASSERT_LE(offset + bytes.size(), expected.size());
            std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
        }
        EXPECT_EQ(row.request.bytes, expected);
        EXPECT_EQ(row.request.check, row.check);
        EXPECT_EQ(row.request.responseCapacity, row.capacity);
        // The accessors must decode the same code and sub-command that the header bytes were built
        // from.
        EXPECT_EQ(row.request.code(), row.code);
        EXPECT_EQ(row.request.subCommand(), row.sub);
    }
}

TEST(DiagCatalogue, PinFieldsAreCutAtEightCharacters)
{
    // Ten digits give an 11-byte request (3 + 8), so the last two digits are dropped.
    const TDiagRequest request = umts::USIMVerify("1234567890");
    ASSERT_EQ(request.bytes.size(), 11u);
    EXPECT_EQ(Bytes(request.bytes.begin() + 3, request.bytes.end()), text("12345678"));
}

TEST(DiagCatalogue, CenterTextSendsTheTypeOfAddressOnlyWhenKnown)
{
    TSMSCenter center = sampleCenter();
    // Captures center by reference and rebuilds the request on each call, so changing
    // typeOfAddress below changes the bytes. The three bytes from offset 39 to the end are the
    // type field.
    auto typeField = [&center] {
        const Bytes bytes = umts::SetSMSCenterText(center).bytes;
        return Bytes(bytes.begin() + 39, bytes.end());
    };
    center.typeOfAddress = kOtherNumber;
    EXPECT_EQ(typeField(), text("129"));
    // A value that is neither the international nor the other number type sends three zero bytes
    // instead of digits.
    center.typeOfAddress = 0xA1;
    EXPECT_EQ(typeField(), Bytes(3, 0));
}

TEST(DiagCatalogue, SanitizingTheCenterKeepsDialableCharactersOnly)
{
    TSMSCenter center{};
    std::memcpy(center.digits, "+1*2#3 x-9", 10);
    // Digits, '+', '*' and '#' are kept. Here the blank, 'x' and '-' at positions 6 to 8 become 0,
    // while '9' stays at position 9 and byte 10 is still zero from value-initialisation.
    sanitizeCenterDigits(center);
    EXPECT_EQ(Bytes(center.digits, center.digits + 11), text(std::string_view("+1*2#3\0\0\0" "9\0", 11)));
}

// ---- checks -----------------------------------------------------------------

namespace {

// Builds a response as code, sub-command (low byte first), a 16-bit status word (low byte first)
// and then the payload. For example, response(207, 15, 0) is {207, 15, 0, 0, 0}.
Bytes response(std::uint8_t code, std::uint16_t sub, std::uint16_t status, Bytes payload = {})
{
    Bytes out(5 + payload.size());
    out[0] = code;
    out[1] = static_cast<std::uint8_t>(sub);
    out[2] = static_cast<std::uint8_t>(sub >> 8);
    out[3] = static_cast<std::uint8_t>(status);
    out[4] = static_cast<std::uint8_t>(status >> 8);
    std::copy(payload.begin(), payload.end(), out.begin() + 5);
    return out;
}

}  // namespace

TEST(DiagChecks, EachCheckTestsWhatItNames)
{
    struct Case {
        const char *what;
        std::int32_t helmStatus;
        Bytes response;
        // The expected outcome for each check kind. The cases show Library looking only at the
        // library status, Status also needing a present zero status word, and Echo also needing
        // the full code and sub-command of the request, so each level fails whenever the one
        // before it fails.
        bool library, status, echo;
    };
    const std::vector<Case> cases = {
        {"good", HELM_OK, response(207, 15, 0), true, true, true},
        {"only the low byte of the library status counts", 0x100, response(207, 15, 0), true, true, true},
        {"library time-out", HELM_TIMEOUT, response(207, 15, 0), false, false, false},
        {"status word set", HELM_OK, response(207, 15, 0x0100), true, false, false},
        {"foreign code", HELM_OK, response(208, 15, 0), true, true, false},
        {"foreign sub-command high byte", HELM_OK, response(207, 0x010F, 0), true, true, false},
        {"buffer too short for a status word", HELM_OK, Bytes{207, 15, 0, 0}, true, false, false},
    };
    // This is the 207/15 request, which the good responses echo.
    const TDiagRequest request = umts::GetNetworkSearchState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so only the check kind changes between the four calls.
        TDiagRequest r = request;
        r.check = TDiagCheck::Library;
        EXPECT_EQ(passesCheck(r, c.helmStatus, c.response), c.library);
        r.check = TDiagCheck::Status;
        EXPECT_EQ(passesCheck(r, c.helmStatus, c.response), c.status);
        r.check = TDiagCheck::Echo;
        EXPECT_EQ(passesCheck(r, c.helmStatus, c.response), c.echo);
        r.check = TDiagCheck::None;
        // None passes whatever the library status or response bytes are.
        EXPECT_TRUE(passesCheck(r, c.helmStatus, c.response));
    }
}

TEST(DiagExchange, ZeroFillsTheBufferAndPassesCapacityAndTimeout)
{
    // The CDMA card refresh carries kCdmaCardRefreshCapacity, so the size seen by the transport
    // below shows that exchange passes the request's own capacity.
    const TDiagRequest request = cdma::CardRefresh();
    std::int32_t seenLength = 0, seenSize = 0;
    std::uint32_t seenTimeout = 0;
    const TDiagResponse reply = exchange(
        request, [&](const std::uint8_t *req, std::int32_t length, std::uint8_t *resp, std::int32_t size,
                     std::uint32_t timeout) {
            seenLength = length;
            seenSize = size;
            seenTimeout = timeout;
            // exchange zeroes the response buffer before the transport writes into it.
            EXPECT_TRUE(std::all_of(resp, resp + size, [](std::uint8_t b) { return b == 0; }));
            // Echoing only the three header bytes leaves bytes 3 and 4 zero from the fill, which
            // form a zero status word, so the Status check passes and the reply equals
            // response(207, 17, 0).
            std::copy(req, req + 3, resp);
            return HELM_OK;
        });
    EXPECT_EQ(seenLength, 3);
    EXPECT_EQ(seenSize, 5);
    EXPECT_EQ(seenTimeout, 2000u);
    EXPECT_TRUE(reply.passed);
    EXPECT_EQ(reply.bytes, response(207, 17, 0));
}

// ---- decoding -----------------------------------------------------------------

TEST(DiagDecoding, ARecordIsCopiedOnlyAsFarAsTheBufferGoes)
{
    // 5 header bytes and 3 payload bytes; the rest of the record stays zero.
    const Bytes shortResponse = response(207, 1, 0, {2, 0xAA, 0xBB});
    // payloadAs copies the bytes after the 5-byte header into a zeroed record, only as far as the
    // response goes. Payload byte 0 is systemMode and unused1 starts at payload offset 1.
    const auto status = payloadAs<TUMTSStatus>(shortResponse);
    EXPECT_EQ(status.systemMode, 2);
    EXPECT_EQ(status.unused1[1], 0xBB);
    EXPECT_EQ(status.serviceStatus, 0);
    // Unary + turns the field into a plain value for the comparison.
    EXPECT_EQ(+status.signal, 0u);

    // A buffer shorter than the header gives an all-zero record.
    const auto nothing = payloadAs<TPLMNList>(Bytes{207, 16});
    EXPECT_EQ(+nothing.count, 0u);
    // Payload index 3 is past the three payload bytes, so it reads as 0.
    EXPECT_EQ(payloadByte(shortResponse, 3), 0);
    // A word is read low byte first. Byte 2 is 0xBB and the missing byte 3 counts as 0, which
    // gives 0x00BB.
    EXPECT_EQ(payloadWord(shortResponse, 2), 0xBB);
    // Asking for 100 bytes from offset 1 returns only the two that exist.
    EXPECT_EQ(payloadBytes(shortResponse, 1, 100), (Bytes{0xAA, 0xBB}));
    EXPECT_TRUE(payloadBytes(shortResponse, 10, 5).empty());
}

TEST(DiagDecoding, StatusRecordsSitAtTheirOffsets)
{
    // Payload offsets used here: systemMode at 0, newMessageCount at 7, serviceStatus at 11, the
    // name text at 21, its length at 38, and signal at 52 to 53, read little-endian as 0x3344.
    Bytes payload(56, 0);
    payload[0] = 9;
    payload[7] = 0xFE;  // -2 new messages: signed
    payload[8] = 0xFF;
    payload[11] = 2;
    std::memcpy(payload.data() + 21, "Tessaro", 7);
    payload[38] = 7;
    payload[52] = 0x44;
    payload[53] = 0x33;
    const auto umtsStatus = payloadAs<TUMTSStatus>(response(207, 1, 0, payload));
    EXPECT_EQ(umtsStatus.systemMode, 9);
    EXPECT_EQ(+umtsStatus.newMessageCount, -2);
    EXPECT_EQ(umtsStatus.serviceStatus, 2);
    EXPECT_EQ(networkName(umtsStatus), "Tessaro");
    EXPECT_EQ(+umtsStatus.signal, 0x3344u);

    // TCDMAStatus has serviceFlag at payload byte 0, signal at byte 10 and subMode at byte 11.
    const auto cdmaStatus =
        payloadAs<TCDMAStatus>(response(207, 1, 0, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x55, 0x66}));
    EXPECT_EQ(cdmaStatus.serviceFlag, 1);
    EXPECT_EQ(cdmaStatus.signal, 0x55);
    EXPECT_EQ(cdmaStatus.subMode, 0x66);
}

TEST(DiagDecoding, NetworkNameNeedsALengthOfOneToSixteen)
{
    TUMTSStatus status{};
    std::memcpy(status.networkName, "ABCDEFGHIJKLMNOP", 16);
    // Lengths 0, 17 and 255 give no name. Lengths 1 to 16 give that many leading bytes of the
    // 16-byte field.
    for (auto [length, expected] : std::vector<std::pair<int, std::optional<std::string>>>{
             {0, std::nullopt}, {1, "A"}, {16, "ABCDEFGHIJKLMNOP"}, {17, std::nullopt}, {255, std::nullopt}}) {
        status.networkNameLength = static_cast<std::uint8_t>(length);
        EXPECT_EQ(networkName(status), expected) << length;
    }
}

TEST(DiagDecoding, OwnNumberAndServiceCentreText)
{
    TOwnNumber own{};
    std::memcpy(own.number, "48601\0" "99", 8);
    // Type 0x91 prefixes '+', and the number stops at its first zero byte, so "48601\0 99" gives
    // "+48601". With 0x81 no prefix is added.
    own.typeOfAddress = 0x91;
    EXPECT_EQ(ownNumberText(own), "+48601");
    own.typeOfAddress = 0x81;
    std::memset(own.number, '7', sizeof(own.number));  // no terminating 0: stops at the field's end
    EXPECT_EQ(ownNumberText(own), std::string(36, '7'));

    TSMSCenter center = sampleCenter();
    // A leading '+' sets the international type and is not counted, so the eleven digits give
    // digitCount 11. A number without '+' gets kOtherNumber.
    setCenterNumber(center, "+48790998250");
    EXPECT_EQ(center.digitCount, 11);
    EXPECT_EQ(center.typeOfAddress, kInternationalNumber);
    EXPECT_EQ(center.keep1, 0xA1);  // untouched bytes stay as read
    EXPECT_EQ(centerNumberText(center), "+48790998250");
    setCenterNumber(center, "555");
    EXPECT_EQ(center.typeOfAddress, kOtherNumber);
    EXPECT_EQ(centerNumberText(center), "555");
}

TEST(DiagDecoding, PlmnEntries)
{
    TPLMNList list{};
    list.count = 1000;  // the modem lies: never more than the record holds
    // entryCount is the smaller of count and the 40 entries the record holds.
    EXPECT_EQ(entryCount(list), 40u);
    list.count = 0;
    EXPECT_EQ(entryCount(list), 0u);

    const TPLMNEntry twoDigit{1, {2, 6, 0}, {0, 3, 15}, 2};
    // A digit value of 15 marks an absent third MNC digit, so {0, 3, 15} reads "03" and {2, 6, 0}
    // reads "260".
    EXPECT_EQ(mccText(twoDigit), "260");
    EXPECT_EQ(mncText(twoDigit), "03");
    const TPLMNEntry threeDigit{3, {3, 1, 0}, {2, 6, 0}, 0};
    EXPECT_EQ(mncText(threeDigit), "260");
    EXPECT_TRUE(isForbidden(threeDigit));
    EXPECT_FALSE(isForbidden(twoDigit));

    const TPLMNSelect manual = manualSelection(twoDigit);
    const std::uint8_t *m = reinterpret_cast<const std::uint8_t *>(&manual);
    // A manual selection is the byte 1, then 2, then the entry's MCC digits, MNC digits and last
    // field.
    EXPECT_EQ(Bytes(m, m + 9), (Bytes{1, 2, 2, 6, 0, 0, 3, 15, 2}));
    const TPLMNSelect automatic = automaticSelection();
    const std::uint8_t *a = reinterpret_cast<const std::uint8_t *>(&automatic);
    // An automatic selection differs by a leading 0 and zeroed network digits, with the second
    // byte still 2.
    EXPECT_EQ(Bytes(a, a + 9), (Bytes{0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DiagDecoding, PhonebookEntryLengthsAreClampedToTheirFields)
{
    TPBEntry entry = sampleEntry();
    EXPECT_EQ(entryNumber(entry), "123");
    EXPECT_EQ(entryName(entry), text("Ab"));
    EXPECT_FALSE(isUcs2Name(entry));
    // A 0x80 byte within the name length makes the name count as UCS-2. The PhonebookOps test sees
    // the same result with 0x80 as the first byte.
    entry.name[1] = 0x80;
    EXPECT_TRUE(isUcs2Name(entry));

    entry.nameLength = 200;
    entry.numberLength = 200;
    // The name is cut at its 65-byte field. The number text still ends at its first zero byte,
    // whatever numberLength says.
    EXPECT_EQ(entryName(entry).size(), 65u);
    EXPECT_EQ(entryNumber(entry), "123");
}

TEST(DiagDecoding, SendAndDeliveryStateResults)
{
    struct Case {
        const char *what;
        std::int32_t helmStatus;
        Bytes bytes;
        // The expected results of sendStateResult and deliveryStateResult. The cases give 0 for
        // payload {1, 0}, 1 for payload byte 0 of 0 or a set status word, and 2 on a library
        // time-out. A nonzero payload byte 1 gives 2 for sending but only 1 for delivery.
        int send, delivery;
    };
    const std::vector<Case> cases = {
        {"done", HELM_OK, response(208, 7, 0, {1, 0, 0}), 0, 0},
        {"still going", HELM_OK, response(208, 7, 0, {0, 0, 0}), 1, 1},
        {"refused with a code", HELM_OK, response(208, 7, 0, {1, 5, 0}), 2, 1},
        {"status word set", HELM_OK, response(208, 7, 1, {1, 0, 0}), 1, 1},
        {"no answer", HELM_TIMEOUT, Bytes(1685, 0), 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // passed is worked out with the request's real check, so each result function sees the
        // flag that exchange would have reported.
        TDiagResponse sendReply{c.helmStatus, c.bytes, passesCheck(umts::GetSendState(), c.helmStatus, c.bytes)};
        EXPECT_EQ(sendStateResult(sendReply), c.send);
        Bytes deliveryBytes = c.bytes;
        // Rewrites the sub-command low byte to 14 so the Echo check of the 208/14 delivery request
        // matches. Every case buffer has at least two bytes.
        deliveryBytes[1] = 14;
        TDiagResponse deliveryReply{c.helmStatus, deliveryBytes,
                                    passesCheck(umts::GetDeliveryState(), c.helmStatus, deliveryBytes)};
        EXPECT_EQ(deliveryStateResult(deliveryReply), c.delivery);
    }
}
