#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tessaro {

// Replaces `path` with `bytes` so that a crash or power loss leaves either the
// old file or the new one, never a half-written one: the bytes go to a
// temporary file in the same directory, which is given `mode` (exactly, not
// reduced by the umask), flushed to disk and renamed over the original; the
// directory is flushed too. On failure the original is untouched and the
// temporary file removed.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                         std::error_code& error);

// The whole content of a file; nullopt (with `error`) when it cannot be read.
// A missing file sets `error` to no_such_file_or_directory.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& error);

}  // namespace tessaro
