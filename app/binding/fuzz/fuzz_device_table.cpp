// Device-instance table files and the candidate rules over what they list:
// whatever the file holds, a list (maybe empty) and never a crash.

#include "uDrvComm.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto instances = tessaro::parseDeviceTable(text);
    (void)tessaro::candidatePorts(instances);
    for (const auto &instance : instances)
        (void)tessaro::modemInterfaceId(instance.instanceId);
    return 0;
}
