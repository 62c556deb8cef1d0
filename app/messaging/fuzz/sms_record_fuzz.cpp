// Message part records as they arrive from the modem: any bytes either make a
// record whose fields stay inside it, or no record.
#include "uSMSMsgUtil.h"

#include <cstdlib>
#include <cstring>

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    if (const auto part = ReadSMSPart(bytes)) {
        if (AddressOf(*part).size() > kSmsNumberSize || CallbackOf(*part).size() > kSmsNumberSize ||
            DataOf(*part).size() > kSmsDataSize)
            std::abort();
        (void)PartText(*part);
        const auto back = WriteSMSPart(*part);
        if (std::memcmp(back.data(), data, back.size()) != 0) std::abort();
    } else if (size >= kSmsPartRecordSize) {
        std::abort();
    }

    if (const auto staged = ReadSendSMS(bytes)) {
        if (AddressOf(*staged).size() > kSmsNumberSize ||
            CallbackOf(*staged).size() > kSmsNumberSize || DataOf(*staged).size() > kSmsDataSize)
            std::abort();
        const auto back = SendSMSModemBytes(*staged);
        if (std::memcmp(back.data(), data, back.size()) != 0) std::abort();
    }

    // Septet data straight from a part: one character a step, never more
    // characters than bytes.
    if (DecodeGsmDefault(bytes).size() > size) std::abort();
    return 0;
}
