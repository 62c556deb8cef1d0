/*
 * Replaces files whole and reads them whole. WriteFileAtomically writes the bytes to a temporary
 * file in the target's directory, syncs it and renames it over the target, so readers see either
 * the old file or the new one. ReadWholeFile reads in 64 KiB chunks. Both retry on EINTR, report
 * failures through error and clear it on success.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tessaro {
namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write can write fewer bytes than asked, so the loop moves past only what was written.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Makes the rename itself durable.
void SyncDirectory(const std::filesystem::path& directory)
{
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                         std::error_code& error)
{
    std::filesystem::path directory = path.parent_path();
    if (directory.empty())
        directory = ".";
    // The temporary sits in the same directory so the rename stays on one filesystem. For example
    // "/d/Config.ini" gives "/d/.Config.ini.XXXXXX", and mkostemp fills in the Xs.
    std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();

    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = LastError();
        return false;
    }
    // The && chain stops at the first failing step, so errno still describes that step.
    bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!written)
        error = LastError();
    // A close error is kept only when nothing failed before it, so the first error is the one
    // reported.
    if (::close(fd) != 0 && written) {
        error = LastError();
        written = false;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = LastError();
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    // A failed directory sync is ignored, because the file is already in place.
    SyncDirectory(directory);
    error.clear();
    return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = LastError();
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = LastError();
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    error.clear();
    return content;
}

}  // namespace tessaro
