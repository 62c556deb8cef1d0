/*
 * Manages the user's login autostart entry. AutostartDirectory derives the directory from
 * UserConfigHome, EnableAutostart copies a .desktop file into it, and DisableAutostart deletes
 * that copy by file name. Both give up when no config home is known, and only EnableAutostart
 * reports failures, as an AutostartResult.
 */
#include "Autostart.h"

#include "AppPaths.h"

#include <system_error>

namespace tessaro {

std::filesystem::path AutostartDirectory()
{
    std::filesystem::path configHome = UserConfigHome();
    return configHome.empty() ? configHome : configHome / "autostart";
}

AutostartResult EnableAutostart(const std::filesystem::path& desktopFile)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(desktopFile, error))
        return {};
    std::filesystem::path directory = AutostartDirectory();
    if (directory.empty())
        return {false, "Cannot find the home directory!"};
    std::filesystem::create_directories(directory, error);
    if (error)
        return {false, error.message()};
    std::filesystem::copy_file(desktopFile, directory / desktopFile.filename(),
                               std::filesystem::copy_options::skip_existing, error);
    if (error)
        return {false, error.message()};
    return {};
}

void DisableAutostart(std::string_view desktopFileName)
{
    std::filesystem::path directory = AutostartDirectory();
    if (directory.empty() || desktopFileName.empty())
        return;
    // Only the last path component is kept, so a name such as "../x.desktop" still removes
    // x.desktop inside the autostart directory.
    std::filesystem::path entry = directory / std::filesystem::path(desktopFileName).filename();
    std::error_code ignored;
    std::filesystem::remove(entry, ignored);
}

}  // namespace tessaro
