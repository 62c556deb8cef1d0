#pragma once

#include <string>

#include <pthread.h>

namespace helm {

// Names the calling thread "<prefix> <port>" (the port's last path part), cut
// to the 15 characters the kernel keeps, so that top -H and a debugger tell
// the threads of each open port apart.
inline void nameThisThread(const char *prefix, const std::string &portName)
{
    const std::string::size_type slash = portName.find_last_of('/');
    std::string name = std::string(prefix) + " " + (slash == std::string::npos ? portName : portName.substr(slash + 1));
    if (name.size() > 15)
        name.resize(15);
    pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace helm
