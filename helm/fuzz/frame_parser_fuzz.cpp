// The frame parser never crashes and every item it yields re-encodes to a
// frame that parses back to the same payload; decoding raw bodies is safe.
#include "FrameCodec.h"
#include "Item.h"
#include "ReceiveParsers.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::vector<std::uint8_t>> payloads;
    helm::FrameParser parser([&](HelmItem *item) {
        payloads.emplace_back(item->data, item->data + item->length);
        helm::freeItem(item);
    });
    for (std::size_t i = 0; i < size; ++i)
        parser.feed(data[i]);

    for (const auto &payload : payloads) {
        std::vector<std::vector<std::uint8_t>> again;
        helm::FrameParser check([&](HelmItem *item) {
            again.emplace_back(item->data, item->data + item->length);
            helm::freeItem(item);
        });
        for (std::uint8_t b : helm::encodeFrame(payload))
            check.feed(b);
        if (again.size() != 1 || again[0] != payload)
            std::abort();
    }
    (void)helm::frameCheckIsGood(helm::unescapeFrame(data, size));
    return 0;
}
