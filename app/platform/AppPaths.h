#pragma once

#include <filesystem>
#include <system_error>

namespace tessaro {

// Where the program keeps its files.
//
// Writable per-user files (Config.ini, RASBOOK, the database) live in the data
// directory: the directory given with --data-dir when there was one, else
// $XDG_CONFIG_HOME/TessaroNet, else ~/.config/TessaroNet.
//
// Read-only assets (sounds, pictures, language files) live in the share
// directory: $TESSARO_SHARE_DIR when set; else share/TessaroNet of the
// installation the running program belongs to (found from the executable's
// own location, so a moved installation still works); else the configured
// installation directory; else, for a program run from its build tree, the
// source tree's data directory.

// Sets the data directory given on the command line; an empty path removes
// the override. A relative path is taken relative to the current directory at
// the time of the call.
void SetDataDirectoryOverride(const std::filesystem::path& directory);

// The user's configuration base: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config (home from the password database when HOME is not
// set). Empty when no home directory can be found.
std::filesystem::path UserConfigHome();

// The data directory; not created.
std::filesystem::path DataDirectory();

// Creates the data directory (and missing parents) with mode 0700 when it is
// missing. An existing directory is left as it is.
bool EnsureDataDirectory(std::error_code& error);

// The share directory (see above); may not exist when nothing was installed.
std::filesystem::path ShareDirectory();

}  // namespace tessaro
