#pragma once

// The data plan in Config.ini, in a section of its own ("Data Plan"). Every
// other line of the file is left as it was, and the other writers of the
// file keep this section the same way.

#include "UsageRules.h"

#include <filesystem>

namespace tessaro {

class IniFile;

inline constexpr const char *kPlanSection = "Data Plan";

TPlanSettings LoadPlanSettings(const IniFile &file);
TPlanSettings LoadPlanSettings(const std::filesystem::path &path);
// False (the file left as it was) when the file cannot be read or written.
bool SavePlanSettings(const std::filesystem::path &path, const TPlanSettings &plan);

}  // namespace tessaro
