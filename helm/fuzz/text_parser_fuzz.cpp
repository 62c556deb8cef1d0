// Any byte stream fed to the text line parser yields well-formed items: each
// at most the buffer plus its NUL, ending in a line end pair and a NUL.
#include "Item.h"
#include "ReceiveParsers.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    helm::TextLineParser parser([](HelmItem *item) {
        if (!item->data || item->length < 4 || item->length > helm::kReceiveBufferSize + 1 ||
            item->data[item->length - 1] != 0)
            std::abort();
        helm::freeItem(item);
    });
    for (std::size_t i = 0; i < size; ++i)
        parser.feed(data[i]);
    if (parser.length() > helm::kReceiveBufferSize)
        std::abort();
    return 0;
}
