/*
 * Works out where the program keeps its files: a per-user data directory taken from a command-line
 * override, the XDG configuration home or the home directory, and a read-only share directory
 * taken from an environment variable, the executable's location or build-time paths. The override
 * is process-wide state behind a mutex; SetDataDirectoryOverride writes it, and DataDirectory
 * reads it before falling back to UserConfigHome. EnsureDataDirectory builds on DataDirectory and
 * creates each missing level. ShareDirectory tries its candidates in order and returns the first
 * one that exists.
 */
#include "AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace tessaro {
namespace {

constexpr const char* kProgramDirectoryName = "TessaroNet";

std::mutex overrideLock;
// Empty means no override. It is only touched while overrideLock is held.
std::filesystem::path dataDirectoryOverride;

std::filesystem::path EnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so HOME="" falls through to the password database.
    return (value && *value) ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path HomeDirectory()
{
    std::filesystem::path home = EnvironmentPath("HOME");
    if (!home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, and the 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means there is no entry for the user; that case, and a
    // null pw_dir, give an empty path.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

bool IsDirectory(const std::filesystem::path& path)
{
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

std::filesystem::path ExecutableDirectory()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace

void SetDataDirectoryOverride(const std::filesystem::path& directory)
{
    std::error_code ignored;
    // The path is resolved now, against the current directory at the time of the call. When
    // absolute fails and returns empty, the path is kept as given.
    std::filesystem::path absolute =
        directory.empty() ? directory : std::filesystem::absolute(directory, ignored);
    std::lock_guard guard(overrideLock);
    dataDirectoryOverride = absolute.empty() ? directory : absolute;
}

std::filesystem::path UserConfigHome()
{
    std::filesystem::path configHome = EnvironmentPath("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the base directory convention says.
    if (configHome.is_absolute())
        return configHome;
    std::filesystem::path home = HomeDirectory();
    return home.empty() ? home : home / ".config";
}

std::filesystem::path DataDirectory()
{
    {
        std::lock_guard guard(overrideLock);
        if (!dataDirectoryOverride.empty())
            return dataDirectoryOverride;
    }
    std::filesystem::path base = UserConfigHome();
    return base.empty() ? base : base / kProgramDirectoryName;
}

bool EnsureDataDirectory(std::error_code& error)
{
    error.clear();
    std::filesystem::path directory = DataDirectory();
    if (directory.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    // An existing directory is accepted without checking or changing its mode.
    if (IsDirectory(directory))
        return true;
    // Create each missing level with 0700, as the base directory convention
    // asks for the configuration home too.
    std::filesystem::path partial;
    // For an absolute path, iteration yields the root first and then each name, so partial grows
    // "/", "/home", "/home/u" and so on; levels that already exist are skipped.
    for (const std::filesystem::path& part : directory) {
        partial /= part;
        if (IsDirectory(partial))
            continue;
        // EEXIST is tolerated because the level may appear between the check and mkdir. If a
        // non-directory has that name, the final check below reports it.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = {errno, std::generic_category()};
            return false;
        }
    }
    if (!IsDirectory(directory)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

std::filesystem::path ShareDirectory()
{
    std::filesystem::path fromEnvironment = EnvironmentPath("TESSARO_SHARE_DIR");
    if (!fromEnvironment.empty())
        return fromEnvironment;

    std::vector<std::filesystem::path> candidates;
    std::filesystem::path executableDirectory = ExecutableDirectory();
    if (!executableDirectory.empty())
        candidates.push_back(executableDirectory.parent_path() / "share" / kProgramDirectoryName);
#ifdef TESSARO_INSTALL_SHARE_DIR
    candidates.emplace_back(TESSARO_INSTALL_SHARE_DIR);
#endif
#ifdef TESSARO_SOURCE_DATA_DIR
    candidates.emplace_back(TESSARO_SOURCE_DATA_DIR);
#endif
    for (const std::filesystem::path& candidate : candidates) {
        if (IsDirectory(candidate))
            return candidate;
    }
    // When no candidate exists, the first one is still returned so callers have a path to show.
    return candidates.empty() ? std::filesystem::path() : candidates.front();
}

}  // namespace tessaro
