/*
 * Reads and writes the plan's keys in the "Data Plan" section of Config.ini through IniFile,
 * clamping each value into range on the way in. Loading from a path gives the default settings
 * when the file cannot be loaded. Saving loads the whole file first, rewrites only the five plan
 * keys and saves the file back.
 */
#include "PlanConfig.h"

#include "IniFile.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr mode_t kConfigFileMode = 0600;  // Config.ini holds the dial-up passwords
constexpr std::uint64_t kMiB = 1024 * 1024;

namespace Key {
constexpr const char *ResetDay = "Reset Day";
constexpr const char *AllowanceMB = "Allowance MB";
constexpr const char *WarnPercent = "Warn Percent";
constexpr const char *CutOff = "Cut Off";
constexpr const char *Reconnect = "Reconnect";
}  // namespace Key

}  // namespace

TPlanSettings LoadPlanSettings(const IniFile &file)
{
    TPlanSettings plan;
    // Out-of-range days are clamped, not rejected: 0 becomes 1 and 45 becomes 31. A day past a
    // short month's end is left to the cycle rules.
    plan.resetDay = std::clamp(file.ReadInteger(kPlanSection, Key::ResetDay, 1), 1, 31);
    // The file holds megabytes and the settings hold bytes: 500 becomes 524288000. A negative
    // value counts as no allowance.
    plan.allowanceBytes = static_cast<std::uint64_t>(std::max(0, file.ReadInteger(kPlanSection, Key::AllowanceMB, 0))) * kMiB;
    plan.warnPercent = std::clamp(file.ReadInteger(kPlanSection, Key::WarnPercent, 80), 0, 100);
    plan.cutOff = file.ReadBool(kPlanSection, Key::CutOff, false);
    plan.reconnect = file.ReadBool(kPlanSection, Key::Reconnect, false);
    return plan;
}

TPlanSettings LoadPlanSettings(const std::filesystem::path &path)
{
    std::error_code error;
    const auto file = IniFile::Load(path, error);
    return file ? LoadPlanSettings(*file) : TPlanSettings{};
}

bool SavePlanSettings(const std::filesystem::path &path, const TPlanSettings &plan)
{
    std::error_code error;
    auto file = IniFile::Load(path, error);
    if (!file)
        return false;
    file->WriteInteger(kPlanSection, Key::ResetDay, plan.resetDay);
    // The allowance goes back in whole MiB, so any bytes short of a full MiB are dropped on a
    // round trip.
    file->WriteInteger(kPlanSection, Key::AllowanceMB, static_cast<std::int32_t>(plan.allowanceBytes / kMiB));
    file->WriteInteger(kPlanSection, Key::WarnPercent, plan.warnPercent);
    file->WriteBool(kPlanSection, Key::CutOff, plan.cutOff);
    file->WriteBool(kPlanSection, Key::Reconnect, plan.reconnect);
    return file->Save(path, kConfigFileMode, error);
}

}  // namespace tessaro
