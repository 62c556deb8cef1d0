// The framed channels end to end: request bytes on the wire, responses and
// their status codes.
#include "EmulatorFixture.h"

#include <cstring>

namespace helmtest {
namespace {

// Each test gets framed port 0, opened into handle; the helpers below all act on that port.
class FramedChannels : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        // The port starts with an empty handler; every test that sends a request installs its own
        // handler before sending.
        emulator->addFramedPort(0, {});
        handle = openPort(0);
    }
    // Installs a handler that answers every request with the same single frame, whatever the
    // request. Calling it again replaces the earlier answer, which the table-driven loops rely on.
    void answerWith(Bytes response)
    {
        emulator->setFrameHandler(0, [response](const Bytes &) { return std::vector<Answer>{Answer::frame(response)}; });
    }
    // Sends request on the NMEA channel. When no buffer is given, a 4096-byte local scratch buffer
    // takes the response, so callers that only want the status can leave the buffer out. The
    // default wait is 2000 ms.
    int nmea(const Bytes &request, uint8_t *response = nullptr, int size = 0, uint32_t timeout = 2000)
    {
        uint8_t scratch[4096];
        if (!response) {
            response = scratch;
            size = sizeof scratch;
        }
        return HELM_NmeaCommand(handle, request.data(), static_cast<int>(request.size()), response, size, timeout);
    }
    int handle = -1;
    // Shared request for the status tests; a successful response echoes its first three bytes,
    // followed by two status bytes.
    const Bytes request{0xCF, 0x0A, 0x00, 0x11};
};

TEST_F(FramedChannels, RequestGoesOutAsOneFrame)
{
    // The answer echoes the request's three bytes and adds two zero status bytes, the shape that
    // yields HELM_OK.
    answerWith({0xCF, 0x0A, 0x00, 0x00, 0x00});
    ASSERT_EQ(nmea({0xCF, 0x0A, 0x00}), HELM_OK);
    // requests(0) holds each frame the emulator decoded. Exactly one entry with unchanged bytes
    // shows the request went out as one whole frame, and badFrames counts frames it could not
    // decode.
    ASSERT_EQ(emulator->requests(0).size(), 1u);
    EXPECT_EQ(emulator->requests(0)[0], (Bytes{0xCF, 0x0A, 0x00}));
    EXPECT_EQ(emulator->badFrames(0), 0u);
}

TEST_F(FramedChannels, NmeaStatusMapping)
{
    struct Case { Bytes response; int status; };
    // Read the OK row against the others. Bytes 0 to 2 must echo the request and bytes 3 and 4
    // must both be zero, with trailing bytes allowed. A nonzero status byte gives
    // HELM_ERROR_RESPONSE and a mismatch in byte 1 or 2 gives HELM_DIAG_BAD_COMMAND. One-byte
    // answers map by their value, a foreign first byte gives HELM_UNEXPECTED_RESPONSE and an empty
    // frame gives HELM_EMPTY_RESPONSE.
    const Case cases[] = {
        {{0xCF, 0x0A, 0x00, 0x00, 0x00, 0x42}, HELM_OK},
        {{0xCF, 0x0A, 0x00, 0x01, 0x00}, HELM_ERROR_RESPONSE},
        {{0xCF, 0x0A, 0x00, 0x00, 0x01}, HELM_ERROR_RESPONSE},
        {{0xCF, 0x0B, 0x00, 0x00, 0x00}, HELM_DIAG_BAD_COMMAND},
        {{0xCF, 0x0A, 0x01, 0x00, 0x00}, HELM_DIAG_BAD_COMMAND},
        {{0x13, 0xCF, 0x0A}, HELM_DIAG_BAD_COMMAND},
        {{0x14}, HELM_DIAG_BAD_PARAMETER},
        {{0x15}, HELM_DIAG_BAD_LENGTH},
        {{0x18}, HELM_DIAG_BAD_MODE},
        {{0x42}, HELM_DIAG_BAD_SPC_MODE},
        {{0x99, 0x0A, 0x00, 0x00, 0x00}, HELM_UNEXPECTED_RESPONSE},
        {{}, HELM_EMPTY_RESPONSE},
        {{0xCF, 0x0A, 0x00}, HELM_UNEXPECTED_RESPONSE},  // no status word at all
    };
    for (const Case &c : cases) {
        answerWith(c.response);
        // The cases have no names, so a failure prints the size and first byte, with -1 standing
        // for an empty response.
        EXPECT_EQ(nmea(request), c.status) << "response of " << c.response.size() << " bytes, first "
                                           << (c.response.empty() ? -1 : c.response[0]);
    }
}

TEST_F(FramedChannels, LongResponseIsCutToTheBuffer)
{
    // Starts as an OK echo with zero status, then is padded with counting bytes to 2000 in all,
    // more than the 1685 bytes of room given below.
    Bytes big{0xCF, 0x0A, 0x00, 0x00, 0x00};
    for (int i = 0; big.size() < 2000; ++i)
        big.push_back(static_cast<std::uint8_t>(i));
    answerWith(big);
    // The 16 extra bytes preset to 0xEE are not offered to the call, so the check on buffer[1685]
    // catches any write past the given size.
    std::vector<uint8_t> buffer(1685 + 16, 0xEE);
    // Too long a response gives HELM_BUFFER_TOO_SMALL, yet the first 1685 bytes still hold the
    // start of the response, so the caller gets a cut copy rather than nothing.
    EXPECT_EQ(nmea(request, buffer.data(), 1685), HELM_BUFFER_TOO_SMALL);
    EXPECT_EQ(0, std::memcmp(buffer.data(), big.data(), 1685));
    EXPECT_EQ(buffer[1685], 0xEE);
    // An error status still wins over the cut.
    big[3] = 1;
    answerWith(big);
    EXPECT_EQ(nmea(request, buffer.data(), 1685), HELM_ERROR_RESPONSE);
}

TEST_F(FramedChannels, ArgumentChecks)
{
    uint8_t response[8];
    // Each call must be refused: a null request, a zero response size on both the NMEA and the
    // diagnostic channel, a null download request, and a 2558-byte request.
    EXPECT_EQ(HELM_NmeaCommand(handle, nullptr, 3, response, 8, 100), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_NmeaCommand(handle, request.data(), 3, response, 0, 100), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_DiagCommand(handle, request.data(), 3, response, 0, 100), HELM_INVALID_PARAMETER);
    EXPECT_EQ(HELM_DloadCommand(handle, nullptr, 3, response, 8, 100), HELM_INVALID_PARAMETER);
    std::vector<uint8_t> huge(2558, 1);
    EXPECT_EQ(HELM_NmeaCommand(handle, huge.data(), 2558, response, 8, 100), HELM_INVALID_PARAMETER);
    // The empty request log shows every refusal happened before anything was written to the port.
    EXPECT_TRUE(emulator->requests(0).empty());
}

TEST_F(FramedChannels, TimeoutAndLateAnswer)
{
    // The answer comes 400 ms late while the caller waits only 100 ms, so the first call times out
    // and its answer arrives afterwards.
    emulator->setFrameHandler(0, [](const Bytes &r) {
        Bytes echo(r.begin(), r.begin() + 3);
        echo.insert(echo.end(), {0, 0});
        return std::vector<Answer>{Answer::frame(echo, std::chrono::milliseconds(400))};
    });
    EXPECT_EQ(nmea(request, nullptr, 0, 100), HELM_TIMEOUT);
    // The late answer to the first request must not be taken for the second.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The second request differs in byte 1. If the stale echo of the first request were taken for
    // its answer, the table above says the result would be HELM_DIAG_BAD_COMMAND instead of
    // HELM_OK.
    const Bytes second{0xCF, 0x0B, 0x00};
    emulator->setFrameHandler(0, [](const Bytes &r) {
        Bytes echo(r.begin(), r.begin() + 3);
        echo.insert(echo.end(), {0, 0});
        return std::vector<Answer>{Answer::frame(echo)};
    });
    EXPECT_EQ(nmea(second), HELM_OK);
}

TEST_F(FramedChannels, CorruptFramesAndGarbageAreIgnored)
{
    // The valid echo is preceded by stray raw bytes, a lone raw byte and a corrupted frame whose
    // payload would read as an error status. HELM_OK shows all three were skipped and only the
    // last frame counted.
    emulator->setFrameHandler(0, [](const Bytes &r) {
        Bytes echo(r.begin(), r.begin() + 3);
        echo.insert(echo.end(), {0, 0});
        return std::vector<Answer>{Answer::raw({0x7E, 0x7E, 0x12, 0x7D}), Answer::raw({0x7E}),
                                   Answer::corruptFrame({0xCF, 0x0A, 0x00, 0x01, 0x00}), Answer::frame(echo)};
    });
    EXPECT_EQ(nmea(request), HELM_OK);
}

TEST_F(FramedChannels, DiagnosticChannelAndAsyncPackets)
{
    // Diagnostic mode is set first. For every request the handler then sends a three-byte
    // unsolicited packet, followed by the response: the request's first byte and 0x55.
    ASSERT_EQ(HELM_SetDeviceMode(handle, HELM_MODE_DIAG), HELM_OK);
    // The recorder slot and the callback's last argument share the number 4, which ties these
    // counts to this handle's callback.
    auto &rec = NotificationRecorder::slot(4);
    HELM_RegisterNotificationCallback(handle, &NotificationRecorder::callback, 4);
    emulator->setFrameHandler(0, [](const Bytes &r) {
        return std::vector<Answer>{Answer::frame({0x10, 0x01, 0x02}), Answer::frame({r[0], 0x55})};
    });
    uint8_t response[16] = {};
    const uint8_t diagRequest[] = {0x0C, 0x00};

    // Notification 7 off: the log packet is dropped.
    EXPECT_EQ(HELM_DiagCommand(handle, diagRequest, 2, response, sizeof response, 2000), HELM_OK);
    EXPECT_EQ(response[1], 0x55);
    HelmItem *item = nullptr;
    uint8_t *data = nullptr;
    // With that notification off, the unsolicited packet is dropped rather than queued, so nothing
    // can be fetched.
    EXPECT_EQ(HELM_GetDiagURC(handle, &item, &data), HELM_NOT_AVAILABLE);

    HELM_SetNotifyOn(handle, HELM_NOTIFY_DIAG_URC);
    std::memset(response, 0, sizeof response);
    EXPECT_EQ(HELM_DiagCommand(handle, diagRequest, 2, response, sizeof response, 2000), HELM_OK);
    EXPECT_EQ(response[1], 0x55);
    EXPECT_EQ(rec.counts[HELM_NOTIFY_DIAG_URC], 1);
    // With the notification on, the packet is counted once and queued. The fetched item holds all
    // three bytes, keeps the first byte in its own field, and data points at the item's buffer.
    ASSERT_EQ(HELM_GetDiagURC(handle, &item, &data), HELM_OK);
    ASSERT_EQ(item->length, 3u);
    EXPECT_EQ(item->first, 0x10);
    EXPECT_EQ(data, item->data);
    // Any of the four release names frees any item.
    EXPECT_EQ(HELM_ReleaseNmeaURC(handle, item), HELM_OK);
    // A null item is accepted as well and returns HELM_OK.
    EXPECT_EQ(HELM_ReleaseDataLog(handle, nullptr), HELM_OK);

    // One-byte answers on the diagnostic channel map as on NMEA: 0x13 and 0x42 to their codes, and
    // any other byte to HELM_UNEXPECTED_RESPONSE.
    for (auto [first, status] : {std::pair{0x13, HELM_DIAG_BAD_COMMAND}, {0x42, HELM_DIAG_BAD_SPC_MODE},
                                 {0x77, HELM_UNEXPECTED_RESPONSE}}) {
        answerWith({static_cast<std::uint8_t>(first)});
        EXPECT_EQ(HELM_DiagCommand(handle, diagRequest, 2, response, sizeof response, 2000), status);
    }
    // Unlike on the NMEA channel, an empty answer here gives HELM_NOT_AVAILABLE rather than
    // HELM_EMPTY_RESPONSE.
    answerWith({});
    EXPECT_EQ(HELM_DiagCommand(handle, diagRequest, 2, response, sizeof response, 2000), HELM_NOT_AVAILABLE);
    // Five response bytes offered a buffer of three give HELM_BUFFER_TOO_SMALL.
    answerWith({0x0C, 1, 2, 3, 4});
    EXPECT_EQ(HELM_DiagCommand(handle, diagRequest, 2, response, 3, 2000), HELM_BUFFER_TOO_SMALL);
}

TEST_F(FramedChannels, DownloadChannel)
{
    ASSERT_EQ(HELM_SetDeviceMode(handle, HELM_MODE_DLOAD), HELM_OK);
    const uint8_t dload[] = {0x06};
    uint8_t response[16];
    struct Case { Bytes response; int status; };
    // First byte 0x02 gives OK and 0x03 gives HELM_ERROR_RESPONSE. Any other first byte keeps OK,
    // and an empty answer gives HELM_NOT_AVAILABLE.
    const Case cases[] = {
        {{0x02}, HELM_OK},
        {{0x03, 0x01}, HELM_ERROR_RESPONSE},
        {{0x0E, 0x01}, HELM_OK},  // neither: the handler's 0 stands
        {{}, HELM_NOT_AVAILABLE},
    };
    for (const Case &c : cases) {
        answerWith(c.response);
        EXPECT_EQ(HELM_DloadCommand(handle, dload, 1, response, sizeof response, 2000), c.status);
    }
    // The frame went out behind an opening flag, so the emulator saw clean frames.
    EXPECT_EQ(emulator->badFrames(0), 0u);
    // One request is logged per case, including the one answered with an empty frame.
    EXPECT_EQ(emulator->requests(0).size(), 4u);
}

}  // namespace
}  // namespace helmtest
