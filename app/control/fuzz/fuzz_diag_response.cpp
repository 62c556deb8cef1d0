// Modem response bytes through every check and record decoder: a result or
// a clean refusal, never a crash or a read past the buffer.

#include "uDiagpkt.h"

#include <cstddef>
#include <cstdint>

using namespace tessaro;
using namespace tessaro::diagpkt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The buffer holds exactly the fuzz input, so any read beyond it is caught.
    const ByteView response(data, size);
    const TDiagRequest requests[] = {umts::GetModemStatus(), umts::SetPLMNRead(), umts::GetCardStatus(),
                                     umts::StartupRequest24(), cdma::CardRefresh()};
    for (const TDiagRequest &request : requests)
        for (std::int32_t status : {0, 1, 5, 0x100})
            (void)passesCheck(request, status, response);

    (void)networkName(payloadAs<TUMTSStatus>(response));
    (void)payloadAs<TCDMAStatus>(response);
    (void)payloadAs<TCDMAServiceOptions>(response);
    (void)payloadAs<TBatteryInfo>(response);
    (void)ownNumberText(payloadAs<TOwnNumber>(response));
    (void)centerNumberText(payloadAs<TSMSCenter>(response));
    (void)payloadAs<TSMSCounters>(response);
    (void)payloadAs<TPBInfo>(response);
    (void)payloadAs<TPINResult>(response);
    (void)payloadAs<TRUIMStatus>(response);
    (void)payloadBytes(response, 0, kPDPContextsLength);
    (void)payloadWord(response, size);

    const TPLMNList list = payloadAs<TPLMNList>(response);
    for (std::uint32_t i = 0; i < entryCount(list); ++i) {
        (void)mccText(list.entries[i]);
        (void)mncText(list.entries[i]);
    }
    const TPBEntry entry = payloadAs<TPBEntry>(response);
    (void)entryName(entry);
    (void)entryNumber(entry);
    (void)isUcs2Name(entry);

    TDiagResponse reply{static_cast<std::int32_t>(size & 3), Bytes(data, data + size), size % 2 == 0};
    (void)sendStateResult(reply);
    (void)deliveryStateResult(reply);
    return 0;
}
