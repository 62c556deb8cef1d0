/*
 * Exercises VendorModem by building raw request bytes, passing them to handle(), and reading the
 * single frame that comes back. In that frame the first three bytes echo the request header, bytes
 * 3 and 4 hold a little-endian status word, and the payload starts at byte 5. Tests script state
 * through update() and injectMessage() and read it back with state(). Many checks depend on call
 * order, because the modem keeps counters between requests: poll counts, PIN retries, the
 * phonebook cursor and fault uses. The two personalities, WcdmaDiag and CdmaDiag, each answer
 * their own catalogue of requests and answer the other side's with a frame starting 0x13.
 */
#include "VendorModem.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace modemsim;

namespace {

// A request as the program sends it: header, parameters at their offsets,
// zeros up to the length.
Bytes request(std::uint8_t code, std::uint16_t sub, std::size_t length,
              std::vector<std::pair<std::size_t, Bytes>> parameters = {})
{
    // The buffer is zero-filled, so any parameter not given reads as zero. The length must be at
    // least 3 for the header writes, and every offset plus its bytes must fit inside the length;
    // the helper checks neither.
    Bytes r(length, 0);
    r[0] = code;
    // The sub-command goes in little-endian. For example, sub 13 becomes bytes 13 and 0, and sub
    // 0x0102 would become 2 and 1.
    r[1] = static_cast<std::uint8_t>(sub);
    r[2] = static_cast<std::uint8_t>(sub >> 8);
    for (const auto &[offset, bytes] : parameters)
        std::copy(bytes.begin(), bytes.end(), r.begin() + offset);
    return r;
}

Bytes le32(std::uint32_t v)
{
    // Produces four little-endian bytes; for example, 0x01020304 gives {4, 3, 2, 1}. The tests use
    // it for message indexes, storages and phonebook ids.
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

Bytes pin(std::string_view digits)
{
    // A PIN field is 8 bytes, with unused bytes left at 0xFF. "1234" gives four digits and four
    // 0xFF bytes, and "12345678" fills the field exactly. More than 8 digits would not fit.
    Bytes field(8, 0xFF);
    std::copy(digits.begin(), digits.end(), field.begin());
    return field;
}

// Copies the characters only, with no terminator. Tests that expect a terminating zero write it
// out explicitly with a sized string_view.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The one good frame a request is answered with.
Bytes answer(VendorModem &modem, const Bytes &req)
{
    // On any count or kind other than one Frame, the failure is recorded and the test goes on. A
    // count mismatch returns empty bytes.
    const std::vector<Answer> answers = modem.handle(req);
    EXPECT_EQ(answers.size(), 1u);
    if (answers.size() != 1)
        return {};
    EXPECT_EQ(answers[0].kind, Answer::Kind::Frame);
    return answers[0].bytes;
}

std::uint16_t statusWord(const Bytes &response)
{
    // Short responses give 0xFFFF, which no test expects, so a truncated answer fails the
    // comparison instead of reading past the end. For example, status bytes 1 and 0 give status 1.
    return response.size() < 5 ? 0xFFFF : static_cast<std::uint16_t>(response[3] | (response[4] << 8));
}

std::uint8_t payload(const Bytes &response, std::size_t offset)
{
    // The offset is counted from the payload start, so payload(r, 7) reads r[12]. Out-of-range
    // offsets read as 0.
    return 5 + offset < response.size() ? response[5 + offset] : 0;
}

bool accepted(VendorModem &modem, const Bytes &req)
{
    const Bytes response = answer(modem, req);
    // The size check comes first so that comparing three header bytes stays in range. A request
    // counts as accepted only if its header is echoed and the status is 0.
    return response.size() >= 5 && std::equal(req.begin(), req.begin() + 3, response.begin()) &&
           statusWord(response) == 0;
}

Bytes pbWrite(std::uint32_t id, std::string_view number, std::string_view name, std::uint8_t type = 145)
{
    // Write layout: byte 3 is 1, the id is at 4 as LE32, the number length is at 8 with digits
    // from 9, the name length is at 41 with the name from 42, and the type is at 107. A read
    // answer in SimPhonebookReadsInSequence puts the same fields at these offsets minus 3 in its
    // payload.
    return request(209, 1, 684,
                   {{3, {1}}, {4, le32(id)}, {8, {static_cast<std::uint8_t>(number.size())}}, {9, text(number)},
                    {41, {static_cast<std::uint8_t>(name.size())}}, {42, text(name)}, {107, {type}}});
}

// payloadLength is the exact number of bytes expected after the 5-byte header, that is, response
// size minus 5.
struct CatalogueRequest {
    const char *name;
    Bytes bytes;
    std::size_t payloadLength;
};

}  // namespace

TEST(VendorModem, AnswersEveryRequestOfItsPortWithItsPayload)
{
    VendorModem umts(Personality::WcdmaDiag);
    // Seeds one incoming message at index 4, one PLMN and one phonebook entry. The
    // message-by-index requests at 4 and the phonebook read below therefore find something.
    umts.injectMessage(makeIncomingPart({"+48601", 9, {1, 2, 3}}), 4);
    umts.update([](VendorState &s) {
        s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}};
        s.phonebook = {{1, "123", text("Ann"), 129}};
    });
    // The last seven bytes repeat the scripted PLMN, {2,6,0}, {0,1,15}, 2, so the selection names
    // a listed network.
    const Bytes select = {1, 2, 2, 6, 0, 0, 1, 15, 2};
    // Order matters here: the network list is read before the selection, message index 4 is read
    // and marked before 208/2 removes it, and phonebook id 2 is written by 209/1 before 209/3
    // deletes it.
    const std::vector<CatalogueRequest> umtsCatalogue = {
        {"207/1", request(207, 1, 3), 56},
        {"207/5", request(207, 5, 3), 0},
        {"207/7", request(207, 7, 3), 37},
        {"207/14", request(207, 14, 684, {{3, {19}}}), 0},
        {"207/15", request(207, 15, 3), 1},
        {"207/16", request(207, 16, 3), 324},
        {"207/13", request(207, 13, 684, {{3, select}}), 0},
        {"207/25", request(207, 25, 3), 0},
        {"207/17", request(207, 17, 4, {{3, {2}}}), 0},
        {"207/24", request(207, 24, 3), 0},
        {"207/26", request(207, 26, 3), 1680},
        {"207/27", request(207, 27, 684, {{3, {1, 0}}, {5, text("apn")}}), 0},
        {"207/31", request(207, 31, 3), 0},
        {"207/32", request(207, 32, 684, {{3, {14, 2}}}), 0},
        {"208/0", request(208, 0, 684), 0},
        {"208/5", request(208, 5, 684, {{3, le32(4)}, {7, le32(3)}, {11, le32(1)}}), 0},
        {"208/6", request(208, 6, 684, {{3, le32(4)}, {7, le32(3)}}), 358},
        {"208/2", request(208, 2, 684, {{3, le32(4)}, {7, le32(3)}}), 0},
        {"208/7", request(208, 7, 3), 3},
        {"208/8", request(208, 8, 3), 1},
        {"208/9", request(208, 9, 42, {{3, text("48790")}, {39, text("145")}}), 0},
        {"208/13", request(208, 13, 684, {{3, le32(3)}}), 20},
        {"208/14", request(208, 14, 3), 3},
        {"209/0", request(209, 0, 684, {{3, {1, 0x01, 0xFF}}}), 6},
        {"209/2", request(209, 2, 684, {{3, {0x01, 0xFF, 1}}}), 106},
        {"209/1", pbWrite(2, "555", "Bob"), 0},
        {"209/3", request(209, 3, 684, {{3, {1}}, {4, le32(2)}}), 0},
        {"210/14", request(210, 14, 3), 1},
        {"210/15", request(210, 15, 3), 1},
        {"210/16", request(210, 16, 3), 1},
        {"210/9", request(210, 9, 3), 36},
        {"210/10", request(210, 10, 684, {{3, {3, 0, 0x81, 0}}, {7, text("123")}}), 0},
        {"210/1", request(210, 1, 11, {{3, pin("1234")}}), 3},
        {"210/4", request(210, 4, 11, {{3, pin("1234")}}), 3},
        {"210/2", request(210, 2, 19, {{3, pin("1234")}, {11, pin("4321")}}), 3},
        {"210/3", request(210, 3, 11, {{3, pin("4321")}}), 3},
        {"210/5", request(210, 5, 684, {{3, pin("12345678")}, {11, pin("1111")}}), 3},
    };
    // Every request in the list must succeed on a fresh-ish modem: its header is echoed, the
    // status is 0, and the payload has exactly the listed length.
    for (const CatalogueRequest &c : umtsCatalogue) {
        SCOPED_TRACE(c.name);
        const Bytes response = answer(umts, c.bytes);
        ASSERT_GE(response.size(), 5u);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + 3, response.begin()));
        EXPECT_EQ(statusWord(response), 0);
        EXPECT_EQ(response.size() - 5, c.payloadLength);
    }

    VendorModem cdma(Personality::CdmaDiag);
    const std::vector<CatalogueRequest> cdmaCatalogue = {
        {"207/0", request(207, 0, 3), 6},
        {"207/1", request(207, 1, 3), 17},
        {"207/11", request(207, 11, 3), 14},
        {"207/17", request(207, 17, 3), 0},  // fits the 5-byte buffer the program gives it
        {"210/0", request(210, 0, 3), 4},
        {"210/1", request(210, 1, 11, {{3, pin("1234")}}), 3},
        {"210/5", request(210, 5, 684, {{3, pin("12345678")}, {11, pin("1111")}}), 3},
    };
    // This loop checks only status and payload length, not the header echo.
    for (const CatalogueRequest &c : cdmaCatalogue) {
        SCOPED_TRACE(std::string("CDMA ") + c.name);
        const Bytes response = answer(cdma, c.bytes);
        ASSERT_GE(response.size(), 5u);
        EXPECT_EQ(statusWord(response), 0);
        EXPECT_EQ(response.size() - 5, c.payloadLength);
    }
    // Each port knows only its own side's requests.
    for (const Bytes &cdmaOnly : {request(207, 0, 3), request(207, 11, 3), request(210, 0, 3)})
        EXPECT_EQ(answer(umts, cdmaOnly)[0], 0x13);
    for (const Bytes &umtsOnly : {request(208, 8, 3), request(210, 14, 3), request(207, 7, 3)})
        EXPECT_EQ(answer(cdma, umtsOnly)[0], 0x13);
}

TEST(VendorModem, MalformedRequestsGetErrorResponses)
{
    VendorModem modem(Personality::WcdmaDiag);
    // An unknown code is answered with 0x13 followed by the request's three header bytes, as the
    // exact frame below shows.
    const Bytes unknown = request(0x4B, 1, 3);
    EXPECT_EQ(answer(modem, unknown), (Bytes{0x13, 0x4B, 1, 0}));
    // 207/13 needs parameters, so a bare 3-byte header is too short and gets 0x15 before the
    // echoed header. A single byte also gets 0x15, while a known code with an unknown sub gets
    // 0x13.
    const Bytes tooShort = request(207, 13, 3);
    EXPECT_EQ(answer(modem, tooShort), (Bytes{0x15, 207, 13, 0}));
    EXPECT_EQ(answer(modem, Bytes{207})[0], 0x15);
    EXPECT_EQ(answer(modem, request(207, 99, 3))[0], 0x13);
}

TEST(VendorModem, ProbesAreAnsweredAsEachPortDoes)
{
    VendorModem cdma(Personality::CdmaDiag);
    VendorModem wcdma(Personality::WcdmaDiag);
    const Bytes cdmaProbe{0xCF, 0x0A, 0x00}, wcdmaProbe{0xCF, 0x05, 0x00};

    Bytes r = answer(cdma, cdmaProbe);
    // r[11] is payload byte 6, the byte that differs between personalities. The size check keeps
    // it in range.
    ASSERT_GT(r.size(), 11u);
    EXPECT_EQ(statusWord(r), 0);
    EXPECT_EQ(r[11], 0x9A);
    EXPECT_EQ(answer(cdma, wcdmaProbe)[0], 0x13);

    r = answer(wcdma, cdmaProbe);
    EXPECT_EQ(statusWord(r), 0);
    // A WCDMA modem still answers the CDMA probe with status 0, but it puts 0x01 where a CDMA
    // modem puts 0x9A.
    EXPECT_EQ(r[11], 0x01);  // status 0, but not a CDMA port
    EXPECT_TRUE(accepted(wcdma, wcdmaProbe));

    // cdmaProbeMark sets the byte at r[11] in the WCDMA modem's answer to the CDMA probe.
    wcdma.update([](VendorState &s) { s.cdmaProbeMark = 0xEF; });  // one port, both sides
    EXPECT_EQ(answer(wcdma, cdmaProbe)[11], 0xEF);
}

TEST(VendorModem, StatusRecordsCarryTheScriptedState)
{
    VendorModem umts(Personality::WcdmaDiag);
    // Two injected messages, both still unread, make the unread count at payload 7 equal 2.
    umts.injectMessage(makeIncomingPart({"1", 9, {}}));
    umts.injectMessage(makeIncomingPart({"2", 9, {}}));
    umts.update([](VendorState &s) {
        s.systemMode = 9;
        s.serviceStatus = 3;
        s.networkName = "Tessaro Mobile 12345";  // longer than the field
        s.signal = 0x01020304;
    });
    Bytes r = answer(umts, request(207, 1, 3));
    EXPECT_EQ(payload(r, 0), 9);
    EXPECT_EQ(payload(r, 7), 2);  // unread messages
    EXPECT_EQ(payload(r, 11), 3);
    // The network name occupies payload bytes 21 to 36, sixteen bytes, so the 20-character name is
    // cut to "Tessaro Mobile 1". Payload 38 reports the default length of 16.
    EXPECT_EQ(Bytes(r.begin() + 5 + 21, r.begin() + 5 + 37), text("Tessaro Mobile 1"));
    EXPECT_EQ(payload(r, 38), 16);
    // Signal is written little-endian from payload 52: 0x01020304 puts 4 at 52 and 1 at 55.
    EXPECT_EQ(payload(r, 52), 4);
    EXPECT_EQ(payload(r, 55), 1);
    // networkNameLength overrides the reported length even though the field still holds 16 bytes.
    umts.update([](VendorState &s) { s.networkNameLength = 17; });
    EXPECT_EQ(payload(answer(umts, request(207, 1, 3)), 38), 17);

    VendorModem cdma(Personality::CdmaDiag);
    cdma.update([](VendorState &s) {
        s.ruimPresent = true;
        s.signal = 77;
        s.subMode = 4;
        s.powerSource = 2;
        s.batteryReading = 0xFFFF;
    });
    // In the CDMA status record, payload 4 reflects ruimPresent, payload 10 the signal and payload
    // 11 the sub-mode.
    r = answer(cdma, request(207, 1, 3));
    EXPECT_EQ(payload(r, 4), 1);
    EXPECT_EQ(payload(r, 10), 77);
    EXPECT_EQ(payload(r, 11), 4);
    EXPECT_EQ(payload(answer(cdma, request(207, 0, 3)), 0), 0x10);
    // 207/11 carries powerSource at payload 0 and batteryReading from payload 2. 0xFFFF shows up
    // as two 0xFF bytes.
    r = answer(cdma, request(207, 11, 3));
    EXPECT_EQ(payload(r, 0), 2);
    EXPECT_EQ(payload(r, 2), 0xFF);
    EXPECT_EQ(payload(r, 3), 0xFF);

    r = answer(umts, request(207, 7, 3));
    // With default state, 207/7 starts with a 12-byte zero-terminated digit string and has 0x91 at
    // payload 36.
    EXPECT_EQ(Bytes(r.begin() + 5, r.begin() + 5 + 12), text(std::string_view("48600100200\0", 12)));
    EXPECT_EQ(payload(r, 36), 0x91);
}

TEST(VendorModem, PinAndPukLifeCycle)
{
    VendorModem modem(Personality::WcdmaDiag);
    modem.update([](VendorState &s) { s.card.pinEnabled = true; });
    // 210/15 reports the PIN state and 210/16 the retries left. The test uses them to follow the
    // card through each step.
    auto pinState = [&] { return payload(answer(modem, request(210, 15, 3)), 0); };
    auto retries = [&] { return payload(answer(modem, request(210, 16, 3)), 0); };
    auto verify = [&](std::string_view code) { return answer(modem, request(210, 1, 11, {{3, pin(code)}})); };

    EXPECT_EQ(payload(answer(modem, request(210, 14, 3)), 0), 2);
    EXPECT_EQ(pinState(), 2);
    Bytes r = verify("9999");
    // A wrong PIN still gets status 0. The card's answer is in the payload: 0x63 with 2 tries left
    // at payload 2, so retries drop from 3 to 2.
    EXPECT_EQ(statusWord(r), 0);  // the card's verdict is in the payload
    EXPECT_EQ(payload(r, 0), 0x63);
    EXPECT_EQ(payload(r, 2), 2);
    EXPECT_EQ(retries(), 2);
    // A correct PIN moves the state from 2 to 3 and restores the three retries.
    r = verify("1234");
    EXPECT_EQ(payload(r, 0), 0x90);
    EXPECT_EQ(pinState(), 3);
    EXPECT_EQ(retries(), 3);

    // Starting from 3 retries after the correct PIN, three wrong codes use them all up. The third
    // gets 0x98 0x40, the state becomes 4, and the counter now reports the 10 PUK tries.
    verify("0");
    verify("0");
    r = verify("0");
    EXPECT_EQ(payload(r, 0), 0x98);
    EXPECT_EQ(payload(r, 1), 0x40);
    EXPECT_EQ(pinState(), 4);
    EXPECT_EQ(retries(), 10);  // the PUK's now

    // 210/5 carries the PUK at byte 3 and the new PIN at byte 11. A wrong PUK leaves 9 tries, and
    // the right one sets the PIN to 5555 and returns to state 3.
    r = answer(modem, request(210, 5, 684, {{3, pin("00000000")}, {11, pin("5555")}}));
    EXPECT_EQ(payload(r, 0), 0x63);
    EXPECT_EQ(payload(r, 2), 9);
    r = answer(modem, request(210, 5, 684, {{3, pin("12345678")}, {11, pin("5555")}}));
    EXPECT_EQ(payload(r, 0), 0x90);
    EXPECT_EQ(pinState(), 3);
    EXPECT_EQ(payload(verify("5555"), 0), 0x90);

    // 210/3 with the current PIN brings the state to 1. 210/2 then replaces the PIN, old at byte 3
    // and new at byte 11.
    EXPECT_EQ(payload(answer(modem, request(210, 3, 11, {{3, pin("5555")}})), 0), 0x90);
    EXPECT_EQ(pinState(), 1);
    EXPECT_EQ(payload(answer(modem, request(210, 2, 19, {{3, pin("5555")}, {11, pin("87654321")}})), 0), 0x90);
    EXPECT_EQ(modem.state().card.pin, "87654321");

    // With card state 0, both state queries report 0 and verification is refused at the status
    // level with status 1, not in the payload.
    modem.update([](VendorState &s) { s.card.state = 0; });
    EXPECT_EQ(payload(answer(modem, request(210, 14, 3)), 0), 0);
    EXPECT_EQ(pinState(), 0);
    EXPECT_EQ(statusWord(verify("87654321")), 1);
}

TEST(VendorModem, ScriptedPinAnswersAndRetriesOverrideTheCard)
{
    VendorModem modem(Personality::WcdmaDiag);
    modem.update([](VendorState &s) {
        s.card.pinEnabled = true;
        // Scripted answers are used in order, one per PIN-carrying request, whatever its sub. The
        // PUK request here gets the second entry. retriesAnswer replaces the reported retry count.
        s.scriptedPinAnswers = {{0x69, 0x82, 2}, {0x98, 0x04, 0}};
        s.retriesAnswer = 10;
    });
    const Bytes verify = request(210, 1, 11, {{3, pin("1234")}});
    Bytes r = answer(modem, verify);
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), (Bytes{0x69, 0x82, 2}));
    r = answer(modem, request(210, 5, 684, {{3, pin("12345678")}, {11, pin("4321")}}));
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), (Bytes{0x98, 0x04, 0}));
    EXPECT_EQ(payload(answer(modem, request(210, 16, 3)), 0), 10);

    // Script used up: the card answers again, and was never changed.
    EXPECT_EQ(modem.state().card.pin, "1234");
    EXPECT_EQ(payload(answer(modem, verify), 0), 0x90);
    // Every PIN-carrying request is logged, scripted or not. For a PUK request, the first field
    // (the PUK) is logged, not the new PIN.
    EXPECT_EQ(modem.state().pinCodesReceived, (std::vector<std::string>{"1234", "12345678", "1234"}));
}

TEST(VendorModem, IncomingStoreReadMarkAndDelete)
{
    VendorModem modem(Personality::WcdmaDiag);
    const Bytes part = makeIncomingPart({"+48601", 9, {0x48, 0x69}, 12345, 7, 2, 1});
    // 358 bytes is the whole payload of a by-index read, so the read below must be 5 + 358 bytes
    // long.
    ASSERT_EQ(part.size(), 358u);
    for (std::uint32_t index : {0u, 5u, 9u})
        modem.injectMessage(part, index);
    // With slots 0, 5 and 9 taken, an injection without an index goes to slot 1 and returns it.
    // Erasing it again leaves three messages.
    EXPECT_EQ(modem.injectMessage(part), 1u);  // lowest free slot
    modem.update([](VendorState &s) { s.incoming.erase(1); });

    auto byIndex = [](std::uint16_t sub, std::uint32_t index, std::uint32_t storage = 3) {
        // Parameters: index as LE32 at 3, storage at 7 (3 by default) and a third LE32 of 1 at 11.
        return request(208, sub, 684, {{3, le32(index)}, {7, le32(storage)}, {11, le32(1)}});
    };
    // 208/13 for storage 3 reports the message count at payload 8: three after the erase.
    Bytes r = answer(modem, request(208, 13, 684, {{3, le32(3)}}));
    EXPECT_EQ(payload(r, 8), 3);

    r = answer(modem, byIndex(6, 5));
    ASSERT_EQ(r.size(), 5u + 358u);
    EXPECT_EQ(payload(r, 8), 9);                 // encoding
    EXPECT_EQ(payload(r, 11), 6);                // sender length
    EXPECT_EQ(payload(r, 50), '+');              // sender
    EXPECT_EQ(payload(r, 86), 0x48);             // data
    EXPECT_EQ(payload(r, 341), 7);               // reference
    EXPECT_EQ(payload(r, 343), 2);               // part total
    EXPECT_EQ(payload(r, 345), 1);               // part number
    EXPECT_EQ(payload(r, 354), 5);               // store index
    // Both an empty slot and the right index in another storage (2) are refused with status 1.
    EXPECT_EQ(statusWord(answer(modem, byIndex(6, 1))), 1);     // empty slot
    EXPECT_EQ(statusWord(answer(modem, byIndex(6, 5, 2))), 1);  // other store

    // 208/5 marks message 5 as read, so only two of the three remain unread in the status record.
    EXPECT_TRUE(accepted(modem, byIndex(5, 5)));
    EXPECT_EQ(payload(answer(modem, request(207, 1, 3)), 7), 2);  // two still new
    // 208/2 removes message 5. A second removal of the same index fails, and the count drops to 2.
    EXPECT_TRUE(accepted(modem, byIndex(2, 5)));
    EXPECT_FALSE(accepted(modem, byIndex(2, 5)));
    EXPECT_EQ(payload(answer(modem, request(208, 13, 684, {{3, le32(3)}})), 8), 2);
}

TEST(VendorModem, SendingRecordsWhatWasSentAndReportsTheScriptedStates)
{
    VendorModem modem(Personality::WcdmaDiag);
    // The centre text is every byte after the header, bytes 3 to 41. "145" written at request byte
    // 39 therefore sits at offset 36 of the stored text (39 − 3).
    EXPECT_TRUE(accepted(modem, request(208, 9, 42, {{3, text("48790998250")}, {39, text("145")}})));
    Bytes area = request(208, 0, 684, {{3, {9, 3, 2, 0}}, {7, text("+48")}});
    EXPECT_TRUE(accepted(modem, area));
    const VendorState s = modem.state();
    ASSERT_EQ(s.sentMessages.size(), 1u);
    // The recorded message is the 344 bytes from request byte 3 to byte 346.
    EXPECT_EQ(s.sentMessages[0], Bytes(area.begin() + 3, area.begin() + 347));
    ASSERT_EQ(s.centreTexts.size(), 1u);
    EXPECT_EQ(Bytes(s.centreTexts[0].begin() + 36, s.centreTexts[0].end()), text("145"));

    // One pending poll each, then the final state.
    const Bytes pending{0, 0, 0}, done{1, 0, 0};
    // By default, each status query answers pending ({0, 0, 0}) once before reporting done ({1, 0,
    // 0}).
    Bytes r = answer(modem, request(208, 7, 3));
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), pending);
    r = answer(modem, request(208, 7, 3));
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), done);
    r = answer(modem, request(208, 14, 3));
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), pending);
    r = answer(modem, request(208, 14, 3));
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), done);

    // With no pending polls, the scripted states are reported at once. sendState {1, 0x0102}
    // becomes bytes {1, 2, 1}, the second value little-endian. refuseSend makes the next send get
    // status 1.
    modem.update([](VendorState &st) {
        st.sendPendingPolls = 0;
        st.deliveryPendingPolls = 0;
        st.sendState = {1, 0x0102};
        st.deliveryState = {0, 0};
        st.refuseSend = true;
    });
    r = answer(modem, request(208, 7, 3));
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), (Bytes{1, 2, 1}));
    r = answer(modem, request(208, 14, 3));
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), (Bytes{0, 0, 0}));
    EXPECT_EQ(statusWord(answer(modem, area)), 1);
}

TEST(VendorModem, SimPhonebookReadsInSequence)
{
    VendorModem modem(Personality::WcdmaDiag);
    // The card's name field is limited to 6 bytes, so the 8-byte "Too long" is refused.
    modem.update([](VendorState &s) { s.phonebookNameLength = 6; });
    EXPECT_TRUE(accepted(modem, pbWrite(3, "+4860", "Ann")));
    EXPECT_TRUE(accepted(modem, pbWrite(1, "555", "Bob", 129)));
    // Writing an existing id replaces its entry in place. The read sequence below still yields id
    // 3 before id 1.
    EXPECT_TRUE(accepted(modem, pbWrite(3, "777", "Anna")));        // same id: replaced
    EXPECT_FALSE(accepted(modem, pbWrite(4, "1", "Too long")));     // longer than the card takes
    // Ids 0 and 251 are both refused; the info record below reports a capacity of 250.
    EXPECT_FALSE(accepted(modem, pbWrite(0, "1", "x")));
    EXPECT_FALSE(accepted(modem, pbWrite(251, "1", "x")));          // beyond the capacity

    Bytes r = answer(modem, request(209, 0, 684, {{3, {1, 0x01, 0xFF}}}));
    // Info payload: capacity 250 as LE16, 2 entries as LE16, and name length 6 as LE16. A storage
    // selector of 0x02 is refused.
    EXPECT_EQ(Bytes(r.begin() + 5, r.end()), (Bytes{250, 0, 2, 0, 6, 0}));
    EXPECT_FALSE(accepted(modem, request(209, 0, 684, {{3, {1, 0x02, 0xFF}}})));

    // Each 209/2 read returns the next entry and advances a cursor. After the last entry it
    // answers status 1.
    const Bytes read = request(209, 2, 684, {{3, {0x01, 0xFF, 1}}});
    r = answer(modem, read);
    EXPECT_EQ(payload(r, 1), 3);    // id
    EXPECT_EQ(payload(r, 5), 3);    // number length
    EXPECT_EQ(payload(r, 6), '7');
    EXPECT_EQ(payload(r, 38), 4);   // name length
    EXPECT_EQ(payload(r, 39), 'A');
    EXPECT_EQ(payload(r, 104), 145);
    EXPECT_EQ(payload(answer(modem, read), 1), 1);
    EXPECT_EQ(statusWord(answer(modem, read)), 1);  // no more entries

    // An entry the card cannot give: its turn is refused, the next follows.
    modem.update([](VendorState &s) {
        // phonebook[0] is the id-3 entry. Resetting the cursor to 0 makes it the next entry read,
        // so its read is refused and the following read moves on to id 1.
        s.phonebook[0].unreadable = true;
        s.phonebookCursor = 0;
    });
    EXPECT_EQ(statusWord(answer(modem, read)), 1);
    EXPECT_EQ(payload(answer(modem, read), 1), 1);

    // Deleting id 3 succeeds once; the repeat finds nothing. With phonebookReady false, even the
    // info request is refused.
    EXPECT_TRUE(accepted(modem, request(209, 3, 684, {{3, {1}}, {4, le32(3)}})));
    EXPECT_FALSE(accepted(modem, request(209, 3, 684, {{3, {1}}, {4, le32(3)}})));
    modem.update([](VendorState &s) { s.phonebookReady = false; });
    EXPECT_FALSE(accepted(modem, request(209, 0, 684, {{3, {1, 0x01, 0xFF}}})));
}

// Names the program marks: two bytes a character, the mark in the type byte.
TEST(VendorModem, MarkedSimNamesAreKeptInTheCardsForm)
{
    VendorModem modem(Personality::WcdmaDiag);
    modem.update([](VendorState &s) { s.phonebookNameLength = 8; });
    // Encodes each UTF-16 unit big-endian into a std::string, two bytes per character, so that
    // pbWrite can carry it as the name.
    const auto wide = [](std::u16string_view name) {
        Bytes bytes;
        for (char16_t c : name) {
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
        return std::string(bytes.begin(), bytes.end());
    };
    // Type 9 with all characters in the default alphabet is stored one byte per character. Eight
    // characters fit the 8-byte limit, and nine do not.
    EXPECT_TRUE(accepted(modem, pbWrite(1, "1", wide(u"Adam Kot"), 9)));   // eight characters, one byte each
    EXPECT_FALSE(accepted(modem, pbWrite(2, "1", wide(u"Adam Kota"), 9)));
    EXPECT_FALSE(accepted(modem, pbWrite(2, "1", wide(u"Łuk"), 9)));       // not the default alphabet
    // Type 4 keeps the wide bytes. "Łuk" is six bytes plus a coding byte, seven in all, which fits
    // in 8. "Łuka" would need nine and is refused.
    EXPECT_TRUE(accepted(modem, pbWrite(2, "1", wide(u"Łuk"), 4)));        // six bytes and the coding byte
    EXPECT_FALSE(accepted(modem, pbWrite(3, "1", wide(u"Łuka"), 4)));
    const VendorState state = modem.state();
    ASSERT_EQ(state.phonebook.size(), 2u);
    EXPECT_EQ(state.phonebook[0].name, text("Adam Kot"));
    // The stored name is the six big-endian bytes as sent, and marked entries are stored with
    // number type 129.
    EXPECT_EQ(state.phonebook[1].name, (Bytes{0x01, 0x41, 0, 'u', 0, 'k'}));
    EXPECT_EQ(state.phonebook[1].numberType, 129);
}

TEST(VendorModem, NetworkSearchSelectionModeAndPdp)
{
    VendorModem modem(Personality::WcdmaDiag);
    modem.update([](VendorState &s) {
        s.searchPollsToFinish = 2;
        s.selectionConfirmPolls = 2;
        s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}, {3, {2, 6, 0}, {0, 2, 15}, 0}};
    });
    // Before any search starts, the poll reports 0. A search with argument 7 is refused and one
    // with 13 starts. With searchPollsToFinish at 2, the first poll reports 0 and the second
    // reports 1.
    const Bytes poll = request(207, 15, 3);
    EXPECT_EQ(payload(answer(modem, poll), 0), 0);  // nothing started
    EXPECT_FALSE(accepted(modem, request(207, 14, 684, {{3, {7}}})));
    EXPECT_TRUE(accepted(modem, request(207, 14, 684, {{3, {13}}})));
    EXPECT_EQ(payload(answer(modem, poll), 0), 0);
    EXPECT_EQ(payload(answer(modem, poll), 0), 1);

    Bytes r = answer(modem, request(207, 16, 3));
    EXPECT_EQ(payload(r, 0), 2);
    // Payload 0 is the count. The entries start at payload 4 (response byte 9), eight bytes each,
    // in the scripted order.
    EXPECT_EQ(Bytes(r.begin() + 9, r.begin() + 25),
              (Bytes{1, 2, 6, 0, 0, 1, 15, 2, 3, 2, 6, 0, 0, 2, 15, 0}));

    const Bytes confirm = request(207, 25, 3);
    // Confirming needs a selection. The second listed PLMN ends in 0 and is refused as forbidden,
    // and an unlisted code is refused too.
    EXPECT_FALSE(accepted(modem, confirm));  // nothing selected yet
    EXPECT_FALSE(accepted(modem, request(207, 13, 684, {{3, {1, 2, 2, 6, 0, 0, 2, 15, 0}}})));  // forbidden
    EXPECT_FALSE(accepted(modem, request(207, 13, 684, {{3, {1, 2, 2, 6, 0, 0, 9, 15, 2}}})));  // not listed
    EXPECT_TRUE(accepted(modem, request(207, 13, 684, {{3, {1, 2, 2, 6, 0, 0, 1, 15, 2}}})));
    // selectionConfirmPolls of 2 makes the first confirm after a selection fail and the second
    // succeed.
    EXPECT_FALSE(accepted(modem, confirm));
    EXPECT_TRUE(accepted(modem, confirm));
    EXPECT_TRUE(accepted(modem, request(207, 13, 684, {{3, {0, 2}}})));  // automatic
    EXPECT_EQ(modem.state().lastSelection[0], 0);

    // Mode {13, 1} is accepted and {13, 3} refused, which leaves modePreference at 13.
    EXPECT_TRUE(accepted(modem, request(207, 32, 684, {{3, {13, 1}}})));
    EXPECT_FALSE(accepted(modem, request(207, 32, 684, {{3, {13, 3}}})));
    EXPECT_EQ(modem.state().modePreference, 13);

    EXPECT_TRUE(accepted(modem, request(207, 27, 684, {{3, {1, 1}}, {5, text("web.tessaro")}})));
    r = answer(modem, request(207, 26, 3));
    EXPECT_EQ(payload(r, 1), 1);
    // The APN set by 207/27 is read back at payload 2 to 13, zero-padded, with payload 1 echoing
    // the second parameter.
    EXPECT_EQ(Bytes(r.begin() + 7, r.begin() + 19), text(std::string_view("web.tessaro\0", 12)));

    // The number set by 210/10 comes back with its first parameter byte at payload 0, 0x91 at
    // payload 2, and the digits from payload 4.
    EXPECT_TRUE(accepted(modem, request(210, 10, 684, {{3, {5, 0, 0x91, 0}}, {7, text("48111")}})));
    r = answer(modem, request(210, 9, 3));
    EXPECT_EQ(payload(r, 0), 5);
    EXPECT_EQ(payload(r, 2), 0x91);
    EXPECT_EQ(Bytes(r.begin() + 9, r.begin() + 15), text(std::string_view("48111\0", 6)));
}

TEST(VendorModem, FaultsSpoilMatchingAnswers)
{
    VendorModem modem(Personality::WcdmaDiag);
    const Bytes status = request(207, 1, 3);
    modem.update([](VendorState &s) {
        // Each rule gives a code, an optional sub, a fault and a use count; -1 applies without
        // limit. The three counted rules spoil the next three status requests in turn: first
        // silence, then echo byte 1 is 2, then a corrupt frame.
        s.faults = {{207, 1, Fault::NoAnswer, 1}, {207, std::nullopt, Fault::WrongEcho, 1},
                    {std::nullopt, std::nullopt, Fault::CorruptCheck, 1}, {208, 8, Fault::DropPort, -1}};
    });
    EXPECT_TRUE(modem.handle(status).empty());
    EXPECT_EQ(answer(modem, status)[1], 2);
    const auto corrupt = modem.handle(status);
    ASSERT_EQ(corrupt.size(), 1u);
    EXPECT_EQ(corrupt[0].kind, Answer::Kind::CorruptFrame);
    EXPECT_TRUE(accepted(modem, status));  // the counted faults are used up
    for (int i = 0; i < 2; ++i) {
        // The unlimited DropPort rule spoils both requests, not just the first.
        const auto dropped = modem.handle(request(208, 8, 3));
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].kind, Answer::Kind::DropPort);
    }
    modem.update([](VendorState &s) {
        s.faults = {{std::nullopt, std::nullopt, Fault::ErrorStatus, 1}};
        s.answerDelay = std::chrono::milliseconds(250);
    });
    // ErrorStatus turns the status word to 1, and answerDelay is handed back on the answer as its
    // delay, not waited out inside handle().
    const auto slow = modem.handle(status);
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_EQ(statusWord(slow[0].bytes), 1);
    EXPECT_EQ(slow[0].delay, std::chrono::milliseconds(250));

    // A rule may let the first matching requests through.
    modem.update([](VendorState &s) {
        s.answerDelay = {};
        // The fifth field, 2, lets the first two matching requests through. Only the third is
        // silenced, and the fourth passes because the single use is spent.
        s.faults = {{207, 1, Fault::NoAnswer, 1, 2}};
    });
    EXPECT_TRUE(accepted(modem, status));
    EXPECT_TRUE(accepted(modem, status));
    EXPECT_TRUE(modem.handle(status).empty());
    EXPECT_TRUE(accepted(modem, status));
}

TEST(VendorModem, StateChangesWhileAnswering)
{
    VendorModem modem(Personality::WcdmaDiag);
    std::atomic<bool> stop{false};
    // Answers are built on one thread while the main thread rewrites name and messages. The final
    // read shows the last update took effect.
    std::thread answering([&] {
        while (!stop)
            modem.handle(request(207, 1, 3));
    });
    for (int i = 0; i < 2000; ++i) {
        modem.update([i](VendorState &s) { s.networkName = "Net " + std::to_string(i); });
        modem.injectMessage(makeIncomingPart({"1", 9, {}}));
        modem.update([](VendorState &s) { s.incoming.clear(); });
    }
    stop = true;
    answering.join();
    EXPECT_EQ(modem.state().networkName, "Net 1999");
}

TEST(VendorModem, AnyRequestBytesGetAnAnswerOrSilenceNeverACrash)
{
    VendorModem umts(Personality::WcdmaDiag);
    VendorModem cdma(Personality::CdmaDiag);
    umts.injectMessage(makeIncomingPart({"1", 9, {}}), 0);
    umts.update([](VendorState &s) {
        s.phonebook = {{1, "1", {'x'}, 129}};
        s.plmns = {{1, {2, 6, 0}, {0, 1, 15}, 2}};
    });
    // The fixed seed makes every run send the same 20000 requests. Lengths span empty, short,
    // exact and over 684 bytes.
    std::mt19937 random(20261212);
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 11, 19, 42, 100, 684, 700};
    for (int i = 0; i < 20000; ++i) {
        Bytes req(lengths[random() % std::size(lengths)]);
        for (auto &b : req)
            b = static_cast<std::uint8_t>(random());
        // Three requests in four are rewritten to code 207 to 210 and sub 0 to 33 with a zero high
        // byte, so they reach the handlers instead of stopping at the unknown-code answer.
        if (req.size() >= 3 && random() % 4 != 0) {  // mostly known commands, to reach the handlers
            req[0] = static_cast<std::uint8_t>(207 + random() % 4);
            req[1] = static_cast<std::uint8_t>(random() % 34);
            req[2] = 0;
        }
        // Both personalities get every request. An answer may be silence, but a Frame must never
        // be empty.
        for (VendorModem *modem : {&umts, &cdma})
            for (const Answer &a : modem->handle(req))
                EXPECT_FALSE(a.kind == Answer::Kind::Frame && a.bytes.empty());
    }
}
