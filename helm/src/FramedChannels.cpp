// The framed request channels (diagnostic, download, NMEA) and the dispatcher
// handlers of the framed device modes.
//
// A request is framed (escapes, FCS-16, closing flag), written, and answered
// by the next good frame the dispatcher hands over. The response is copied to
// the caller, cut to the caller's buffer, and classified into a status.

#include "FrameCodec.h"
#include "Instance.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace helm {

namespace {

// Largest request whose frame always fits the transmit buffer.
constexpr int kMaxRequestLength = static_cast<int>((kTransmitBufferSize - 5) / 2);

int errorResponseStatus(std::uint8_t firstByte)
{
    switch (firstByte) {
    case 0x13: return HELM_DIAG_BAD_COMMAND;
    case 0x14: return HELM_DIAG_BAD_PARAMETER;
    case 0x15: return HELM_DIAG_BAD_LENGTH;
    case 0x18: return HELM_DIAG_BAD_MODE;
    case 0x42: return HELM_DIAG_BAD_SPC_MODE;
    default: return HELM_UNEXPECTED_RESPONSE;
    }
}

bool isAsynchronousDiagPacket(std::uint8_t firstByte)
{
    switch (firstByte) {
    case 0x10: case 0x1F: case 0x60: case 0x73: case 0x79: case 0x7D: return true;
    default: return false;
    }
}

constexpr std::uint8_t kDloadAck = 0x02;
constexpr std::uint8_t kDloadNak = 0x03;

bool badArguments(const std::uint8_t *request, int length, const std::uint8_t *response, int size)
{
    return !request || length <= 0 || length > kMaxRequestLength || (response && size <= 0);
}

// The framed copy of a request. Requests may carry a PIN, so the copy is
// wiped when it goes.
class FramedRequest {
public:
    explicit FramedRequest(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~FramedRequest() { ::explicit_bzero(bytes_.data(), bytes_.size()); }
    FramedRequest(const FramedRequest &) = delete;
    FramedRequest &operator=(const FramedRequest &) = delete;
    const std::uint8_t *data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Frames the request, optionally behind an opening flag.
FramedRequest frameRequest(const std::uint8_t *request, int length, bool openingFlag)
{
    std::vector<std::uint8_t> wire(maxEncodedLength(static_cast<std::size_t>(length)) + 1);
    std::size_t n = 0;
    if (openingFlag)
        wire[n++] = kFrameFlag;
    n += encodeFrame(request, static_cast<std::size_t>(length), wire.data() + n);
    wire.resize(n);
    return FramedRequest(std::move(wire));
}

}  // namespace

HelmInstance::FramedExchange HelmInstance::exchangeFrame(std::mutex &channel, const std::uint8_t *request,
                                                        int length, std::uint8_t *response, int size,
                                                        std::uint32_t timeoutMs, bool openingFlag,
                                                        const int *presetResult)
{
    FramedExchange exchange;
    std::lock_guard serialised(channel);
    const auto wire = frameRequest(request, length, openingFlag);
    if (transact(wire.data(), wire.size(), timeoutMs, presetResult) != WaitOutcome::Signalled)
        return exchange;

    std::lock_guard guard(response_.mutex);
    exchange.answered = true;
    exchange.bytes = response_.bytes;
    exchange.result = response_.result;
    if (response) {
        const std::size_t n = std::min(exchange.bytes.size(), static_cast<std::size_t>(size));
        if (n > 0)  // an empty response has no data pointer to copy from
            std::memcpy(response, exchange.bytes.data(), n);
        exchange.cut = n < exchange.bytes.size();
    }
    return exchange;
}

int HelmInstance::diagCommand(const std::uint8_t *request, int length, std::uint8_t *response, int size,
                              std::uint32_t timeoutMs)
{
    if (badArguments(request, length, response, size))
        return HELM_INVALID_PARAMETER;
    const int preset = HELM_NOT_AVAILABLE;
    const FramedExchange x = exchangeFrame(diagLock_, request, length, response, size, timeoutMs, false, &preset);
    if (!x.answered)
        return HELM_TIMEOUT;
    if (x.bytes.empty())
        return HELM_NOT_AVAILABLE;
    if (x.bytes[0] != request[0])
        return errorResponseStatus(x.bytes[0]);
    return x.cut ? HELM_BUFFER_TOO_SMALL : HELM_OK;
}

int HelmInstance::dloadCommand(const std::uint8_t *request, int length, std::uint8_t *response, int size,
                               std::uint32_t timeoutMs)
{
    if (badArguments(request, length, response, size))
        return HELM_INVALID_PARAMETER;
    // The download protocol wants each frame opened by a flag as well.
    const int preset = HELM_NOT_AVAILABLE;
    const FramedExchange x = exchangeFrame(dloadLock_, request, length, response, size, timeoutMs, true, &preset);
    if (!x.answered)
        return HELM_TIMEOUT;
    if (x.bytes.empty())
        return HELM_NOT_AVAILABLE;
    if (x.bytes[0] == kDloadAck)
        return x.cut ? HELM_BUFFER_TOO_SMALL : HELM_OK;
    if (x.bytes[0] == kDloadNak)
        return HELM_ERROR_RESPONSE;
    // Neither: the result stands as the mode's handler left it.
    return x.cut ? HELM_BUFFER_TOO_SMALL : x.result;
}

int HelmInstance::nmeaCommand(const std::uint8_t *request, int length, std::uint8_t *response, int size,
                              std::uint32_t timeoutMs)
{
    if (badArguments(request, length, response, size))
        return HELM_INVALID_PARAMETER;
    const FramedExchange x = exchangeFrame(nmeaLock_, request, length, response, size, timeoutMs, false, nullptr);
    if (!x.answered)
        return HELM_TIMEOUT;
    const auto &bytes = x.bytes;
    if (bytes.empty())
        return HELM_EMPTY_RESPONSE;
    if (bytes[0] != request[0])
        return errorResponseStatus(bytes[0]);
    // The response echoes the command code and the 16-bit sub-command.
    for (int i = 1; i < 3 && i < length; ++i)
        if (static_cast<std::size_t>(i) >= bytes.size() || bytes[i] != request[i])
            return HELM_DIAG_BAD_COMMAND;
    if (bytes.size() < 5)
        return HELM_UNEXPECTED_RESPONSE;  // no status word: not a response we can trust
    const unsigned status = bytes[3] | (bytes[4] << 8);
    if (status != 0)
        return HELM_ERROR_RESPONSE;
    return x.cut ? HELM_BUFFER_TOO_SMALL : HELM_OK;
}

// True when the item's handling does not depend on the thread it runs on, so
// the reader may run it instead of the dispatcher.
bool HelmInstance::handledAlikeOnAnyThread(const HelmItem *item)
{
    // Whoever registered for the dispatch notifications is told on the
    // dispatcher thread, item by item.
    if (notifyWanted(HELM_NOTIFY_BEFORE_DISPATCH) || notifyWanted(HELM_NOTIFY_AFTER_DISPATCH))
        return false;
    switch (mode_.load()) {
    case HELM_MODE_NMEA:
    case HELM_MODE_DLOAD:
        return true;
    case HELM_MODE_DIAG:
        // Asynchronous packets are queued and told on the dispatcher thread.
        return !item->data || item->length == 0 || !isAsynchronousDiagPacket(item->data[0]);
    default:
        return false;  // AT lines: collected and told on the dispatcher thread
    }
}

void HelmInstance::handleNmeaItem(HelmItem *item)
{
    deliverResponse(item->data, item->length, nullptr);
    freeItem(item);
}

void HelmInstance::handleDloadItem(HelmItem *item)
{
    const int ok = HELM_OK;
    deliverResponse(item->data, item->length, &ok);
    freeItem(item);
}

void HelmInstance::handleDiagItem(HelmItem *item)
{
    if (item->length == 0 || !isAsynchronousDiagPacket(item->data[0])) {
        const int ok = HELM_OK;
        deliverResponse(item->data, item->length, &ok);
        freeItem(item);
        return;
    }
    // An asynchronous packet (log, event, ...) is not the answer to anything:
    // it never touches the response a request may be about to read.
    if (notifyWanted(HELM_NOTIFY_DIAG_URC)) {
        diagUrc_.push(item);
        notify(HELM_NOTIFY_DIAG_URC);
    } else {
        freeItem(item);
    }
}

}  // namespace helm
