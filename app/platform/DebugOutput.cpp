/*
 * Writes diagnostic lines to standard error. Debug lines pass through a process-wide switch,
 * warnings always go out, and both share WriteLine, which serializes writers with a mutex. The
 * switch is a function-local atomic whose first use reads TESSARO_DEBUG, so SetDebugOutputEnabled
 * can later override the environment. Guarded runs a callback and turns any exception it throws
 * into a single debug line.
 */
#include "DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

namespace tessaro {

namespace {

std::atomic<bool> &DebugEnabled()
{
    static std::atomic<bool> enabled{DebugRequestedByEnvironment()};
    return enabled;
}

void WriteLine(std::string_view prefix, std::string_view line)
{
    // One write per line so lines of different threads never interleave.
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool DebugRequestedByEnvironment()
{
    const char *value = std::getenv("TESSARO_DEBUG");
    // Unset, empty or exactly "0" means off; any other value, even "false", turns debug lines on.
    return value && *value && std::strcmp(value, "0") != 0;
}

void SetDebugOutputEnabled(bool enabled) { DebugEnabled().store(enabled, std::memory_order_relaxed); }

bool DebugOutputEnabled() { return DebugEnabled().load(std::memory_order_relaxed); }

void DebugOutput(std::string_view line)
{
    if (DebugOutputEnabled())
        WriteLine({}, line);
}

// The same line as a debug line would be: the texts stay as they are.
void WarningOutput(std::string_view line) { WriteLine({}, line); }

void Guarded(std::string_view what, const std::function<void()> &body)
{
    const std::string prefix = "Connection Manager : " + std::string(what);
    try {
        body();
    } catch (const std::exception &e) {
        DebugOutput(prefix + " " + e.what());
    } catch (...) {
        DebugOutput(prefix);
    }
}

}  // namespace tessaro
