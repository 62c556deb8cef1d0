/*
 * Tests the data-plan settings kept in Config.ini. The first test checks that a save and load
 * round-trips every field, that unknown keys in any section survive, that the file is not
 * group-readable, and that the program's other Config.ini writers keep the plan. The second test
 * parses INI text in memory to check that out-of-range values are clamped.
 */
#include "ConfigFile.h"
#include "IniFile.h"
#include "PlanConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tessaro;

namespace {

std::string readAll(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PlanConfig, RoundTripsAndEverySaveKeepsTheOthersKeys)
{
    // The process id in the name keeps concurrent test runs apart.
    const auto path = std::filesystem::temp_directory_path() / ("plan_config_" + std::to_string(::getpid()) + ".ini");
    {
        std::ofstream out(path);
        // These keys are unknown to the plan code, one in another section and one in the plan's
        // own section, and both must survive the save.
        out << "[Setting]\nFuture Key=kept\n[Data Plan]\nLater Option=7\n";
    }
    TPlanSettings plan;
    plan.resetDay = 31;
    // 5 GiB exceeds 32 bits, so the round trip also checks the width of the stored allowance.
    plan.allowanceBytes = 5ull * 1024 * 1024 * 1024;
    plan.warnPercent = 90;
    plan.cutOff = true;
    plan.reconnect = true;
    ASSERT_TRUE(SavePlanSettings(path, plan));
    const TPlanSettings back = LoadPlanSettings(path);
    EXPECT_EQ(back.resetDay, 31);
    EXPECT_EQ(back.allowanceBytes, plan.allowanceBytes);
    EXPECT_EQ(back.warnPercent, 90);
    EXPECT_TRUE(back.cutOff);
    EXPECT_TRUE(back.reconnect);
    EXPECT_NE(readAll(path).find("Future Key=kept"), std::string::npos);
    EXPECT_NE(readAll(path).find("Later Option=7"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);

    // The program's own writers of Config.ini keep the plan.
    TConfigInfo_Type config;
    // Each of these writers rewrites the file, and the plan must still load afterwards.
    LoadConfiguration(path, config);
    ASSERT_TRUE(SaveConfiguration(path, config));
    ASSERT_TRUE(SaveOnClose(path, config));
    ASSERT_TRUE(SaveSMSUniqueID(path, config));
    EXPECT_EQ(LoadPlanSettings(path).allowanceBytes, plan.allowanceBytes);
    EXPECT_TRUE(LoadPlanSettings(path).cutOff);
    std::filesystem::remove(path);
}

TEST(PlanConfig, OutOfRangeValuesAreClamped)
{
    // Reset Day 45 clamps to 31, an allowance of -3 MB to 0, and 250 percent to 100; the absent
    // cut-off key loads as false.
    const IniFile file = IniFile::Parse("[Data Plan]\nReset Day=45\nAllowance MB=-3\nWarn Percent=250\n");
    const TPlanSettings plan = LoadPlanSettings(file);
    EXPECT_EQ(plan.resetDay, 31);
    EXPECT_EQ(plan.allowanceBytes, 0u);
    EXPECT_EQ(plan.warnPercent, 100);
    EXPECT_FALSE(plan.cutOff);
}

}  // namespace
