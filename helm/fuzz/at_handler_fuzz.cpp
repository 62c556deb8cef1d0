// Lines of any content through the unsolicited-line classifier and the AT
// handler of a (closed) instance: no crash, no read past an item.
#include "Instance.h"
#include "Item.h"
#include "ReceiveParsers.h"
#include "Urc.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)helm::isUnsolicitedLine(reinterpret_cast<const char *>(data), size);

    auto instance = std::make_shared<helm::HelmInstance>();
    instance->setModeWhileClosed(HELM_MODE_AT);
    helm::TextLineParser parser([&](HelmItem *item) { instance->handleReceived(item); });
    for (std::size_t i = 0; i < size; ++i)
        parser.feed(data[i]);
    // Raw items too, as a port could deliver them in other modes.
    instance->handleReceived(helm::makeItem(data, size));
    return 0;
}
