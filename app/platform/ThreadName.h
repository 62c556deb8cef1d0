#pragma once

#include <string>
#include <string_view>

#include <pthread.h>

namespace tessaro {

// Names the calling thread as top -H and a debugger show it; the kernel keeps
// 15 characters.
inline void SetThreadName(std::string_view name)
{
    std::string kept(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace tessaro
