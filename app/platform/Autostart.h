#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaro {

// Starting the program when the user logs in, through an entry of the
// desktop's autostart directory ($XDG_CONFIG_HOME/autostart, default
// ~/.config/autostart).

// Empty when no home directory can be found.
std::filesystem::path AutostartDirectory();

struct AutostartResult {
    bool ok = true;
    std::string error;  // why it failed, for a message "Error : " + error
};

// Copies the program's .desktop file into the autostart directory under its
// own file name. An entry that is already there is kept as it is; a missing
// source file does nothing (and is not an error). Fails only when the
// autostart directory cannot be found, created or written.
AutostartResult EnableAutostart(const std::filesystem::path& desktopFile);

// Removes the entry of that file name from the autostart directory when it
// is there. Failures are silent.
void DisableAutostart(std::string_view desktopFileName);

}  // namespace tessaro
