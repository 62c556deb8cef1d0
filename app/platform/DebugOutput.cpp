#include "DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tessaro {

void DebugOutput(std::string_view line)
{
    // One write per line so lines of different threads never interleave.
    std::string text(line);
    text.push_back('\n');
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tessaro
