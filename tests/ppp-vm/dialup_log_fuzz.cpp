// pppd's output is outside input to the dial-up service: any bytes, split into
// lines anywhere, must be read without a crash, and each progress state may be
// reported once at most.

#include "DialupPppd.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tessaro::pppd::LogInterpreter interpreter;
    std::set<tessaro::DialState> reported;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        for (tessaro::DialState state : interpreter.OnLine(rest.substr(0, end)))
            if (!reported.insert(state).second)
                std::abort();
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    interpreter.OnExit(size > 0 ? data[0] << 8 : 0);
    return 0;
}
