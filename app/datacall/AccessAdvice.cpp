/*
 * Builds the advice shown when this account may not open the modem's port or the dial-up device.
 * It finds the group that owns the device file, chooses that group or a fallback for the account
 * to join, and fills a translated text with the path and the group. TPortAccessNotice::OnPass
 * remembers the refused ports it last reported: an unchanged list yields nothing, and only the
 * first notice asks for a balloon.
 */
#include "AccessAdvice.h"

#include "LanguageTexts.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tessaro {

namespace {

// `text` with every %1 and %2 replaced.
std::string Fill(std::string text, std::string_view first, std::string_view second)
{
    // Marks are replaced in order, first %1 and then %2. The search resumes after the inserted
    // value, so a value that contains its own mark is not replaced again and the loop ends.
    const std::string_view values[] = {first, second};
    const std::string_view marks[] = {"%1", "%2"};
    for (int i = 0; i < 2; ++i) {
        std::size_t at = 0;
        while ((at = text.find(marks[i], at)) != std::string::npos) {
            text.replace(at, 2, values[i]);
            at += values[i].size();
        }
    }
    return text;
}

}  // namespace

std::string OwningGroup(const std::filesystem::path& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    // sysconf gives -1 when there is no fixed limit, and 16384 bytes are used then. ERANGE means
    // the buffer was too small; it doubles up to 1 MiB. Any other failure, or a gid with no entry,
    // leaves found null, which yields an empty name.
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->gr_name ? std::string(found->gr_name) : std::string();
}

std::string GroupToJoin(const std::filesystem::path& path, std::string_view fallback)
{
    const std::string group = OwningGroup(path);
    // An unknown owner or root is replaced by the fallback, which OnPass sets to "dialout".
    return group.empty() || group == "root" ? std::string(fallback) : group;
}

std::filesystem::path PortDevicePath(std::string_view portName, std::string_view deviceDirectory)
{
    if (!deviceDirectory.empty()) {
        std::filesystem::path candidate = std::filesystem::path(deviceDirectory) / portName;
        std::error_code ignored;
        // symlink_status makes a dangling link in the device directory count as present; only when
        // it is absent is /dev used instead.
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ignored)))
            return candidate;
    }
    return std::filesystem::path("/dev") / portName;
}

std::string PortAccessText(std::string_view portName, std::string_view group)
{
    return Fill(ExtraText("TN_PORT_ACCESS_DENIED",
                          "The modem is plugged in, but this account may not use its port %1. Add the account to "
                          "the group %2 with the command: sudo adduser \"$USER\" %2 - then log out and log in "
                          "again."),
                portName, group);
}

std::string DialupAccessText(std::string_view path, std::string_view group)
{
    return Fill(ExtraText("TN_DIAL_ACCESS_DENIED",
                          "This account may not use %1 for the data call. Add the account to the group %2 with the "
                          "command: sudo adduser \"$USER\" %2 - then log out and log in again."),
                path, group);
}

std::optional<TPortAccessNotice::Notice> TPortAccessNotice::OnPass(const std::vector<std::string>& refusedPorts)
{
    // An empty list is recorded as well, so a sequence ["a"], [], ["a"] gives a notice, then
    // nothing, then a notice again, this time without a balloon.
    if (refusedPorts == told_)
        return std::nullopt;
    told_ = refusedPorts;
    if (refusedPorts.empty())
        return std::nullopt;
    // The modem's ports share their owner: the first one speaks for all.
    Notice notice;
    notice.group = GroupToJoin(PortDevicePath(refusedPorts.front(), deviceDirectory_), "dialout");
    notice.text = PortAccessText(refusedPorts.front(), notice.group);
    notice.balloon = !balloonShown_;
    balloonShown_ = true;
    return notice;
}

}  // namespace tessaro
