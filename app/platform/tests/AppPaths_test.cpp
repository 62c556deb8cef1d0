/*
 * Tests how the data directory and the share directory are found from environment variables and
 * overrides, that the data directory is created with mode 0700, and how the autostart entry is
 * copied and removed. The tests change process-wide state: environment variables through
 * ScopedEnv, which restores them at the end of each scope, and the data directory override, which
 * the tests that set it clear again so that later tests see the defaults. TempDir gives each test
 * a scratch directory.
 */
#include "AppPaths.h"
#include "Autostart.h"

#include <gtest/gtest.h>

#include "TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace tessaro {
namespace {

// Sets an environment variable for the length of a test.
class ScopedEnv {
public:
    // The old value is saved before anything is changed, so the destructor can put it back. A null
    // value removes the variable for the scope, as the tests that pass nullptr for XDG_CONFIG_HOME
    // rely on.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts the variable back as it was found: set again when it existed, even if empty, and
    // removed when it did not. Nested scopes in one test are undone in reverse order.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Kept as the pointer given, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was unset. This is how the destructor tells an unset variable from
    // one that was set but empty.
    std::optional<std::string> old_;
};

// Gives the permission bits only: 07777 keeps the setuid, setgid and sticky bits and the rwx bits.
// Gives 0 when stat fails, and no expected mode in these tests is 0.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    // The stream is a temporary that is closed and flushed at the end of the statement, so the
    // text is on disk before the next line runs.
    std::ofstream(path) << text;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    // Reads every byte, with line ends as written. A file that cannot be opened gives an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AppPaths, DataDirectoryFollowsTheBaseDirectoryConvention)
{
    // Clears any override first, so the environment alone decides the result.
    SetDataDirectoryOverride({});
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
        EXPECT_EQ(DataDirectory(), "/xdg/config/TessaroNet");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(DataDirectory(), "/home/someone/.config/TessaroNet");
    }
    {
        // A relative XDG_CONFIG_HOME is invalid and ignored.
        ScopedEnv config("XDG_CONFIG_HOME", "relative");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(DataDirectory(), "/home/someone/.config/TessaroNet");
    }
}

TEST(AppPaths, OverrideWinsAndIsMadeAbsolute)
{
    ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
    SetDataDirectoryOverride("/portable/data");
    EXPECT_EQ(DataDirectory(), "/portable/data");
    SetDataDirectoryOverride("relative/data");
    // A relative override is expected to resolve under the current working directory.
    EXPECT_EQ(DataDirectory(), std::filesystem::current_path() / "relative/data");
    SetDataDirectoryOverride({});
    // With the override cleared, the result falls back to the XDG_CONFIG_HOME set at the top of
    // the test.
    EXPECT_EQ(DataDirectory(), "/xdg/config/TessaroNet");
}

TEST(AppPaths, DataDirectoryIsCreatedPrivate)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").c_str());
    SetDataDirectoryOverride({});
    std::error_code error;
    // Both the config directory and the TessaroNet directory under it are created, and each is
    // expected to get mode 0700.
    ASSERT_TRUE(EnsureDataDirectory(error)) << error.message();
    EXPECT_EQ(ModeOf(dir.path() / "config"), 0700u);
    EXPECT_EQ(ModeOf(dir.path() / "config" / "TessaroNet"), 0700u);

    // An existing directory keeps its mode.
    ::chmod((dir.path() / "config" / "TessaroNet").c_str(), 0750);
    ASSERT_TRUE(EnsureDataDirectory(error));
    EXPECT_EQ(ModeOf(dir.path() / "config" / "TessaroNet"), 0750u);

    // A file in the way is an error.
    SetDataDirectoryOverride(dir.path() / "file");
    // The override points at a regular file, so EnsureDataDirectory must fail rather than take the
    // file for the directory.
    WriteText(dir.path() / "file", "x");
    EXPECT_FALSE(EnsureDataDirectory(error));
    // Cleared so that tests run after this one see no override.
    SetDataDirectoryOverride({});
}

TEST(AppPaths, ShareDirectoryCanBeOverridden)
{
    {
        ScopedEnv share("TESSARO_SHARE_DIR", "/opt/assets");
        EXPECT_EQ(ShareDirectory(), "/opt/assets");
    }
    // With the variable unset, ShareDirectory is expected to find an existing directory when the
    // tests run from the build tree.
    ScopedEnv share("TESSARO_SHARE_DIR", nullptr);
    // From the build tree the source tree's data directory is found.
    EXPECT_TRUE(std::filesystem::is_directory(ShareDirectory())) << ShareDirectory();
}

TEST(Autostart, CopiesTheEntryOnceAndRemovesIt)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").c_str());
    std::filesystem::path source = dir.path() / "TessaroNet.desktop";
    WriteText(source, "[Desktop Entry]\nName=Tessaro Net\n");

    // The entry is expected under XDG_CONFIG_HOME/autostart, with the source's file name and its
    // bytes unchanged.
    AutostartResult result = EnableAutostart(source);
    EXPECT_TRUE(result.ok) << result.error;
    std::filesystem::path entry = dir.path() / "config" / "autostart" / "TessaroNet.desktop";
    EXPECT_EQ(ReadText(entry), "[Desktop Entry]\nName=Tessaro Net\n");

    // An entry already there is not overwritten.
    WriteText(entry, "edited by the user\n");
    // A second enable still reports ok, although it copies nothing.
    EXPECT_TRUE(EnableAutostart(source).ok);
    EXPECT_EQ(ReadText(entry), "edited by the user\n");

    // The entry is removed by its file name alone.
    DisableAutostart("TessaroNet.desktop");
    EXPECT_FALSE(std::filesystem::exists(entry));
    DisableAutostart("TessaroNet.desktop");  // already gone: silent
}

TEST(Autostart, MissingSourceDoesNothing)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").c_str());
    // A missing source counts as ok and creates no directory at all, not even the config one.
    AutostartResult result = EnableAutostart(dir.path() / "missing.desktop");
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config"));
}

TEST(Autostart, UnusableDirectoryIsReported)
{
    TempDir dir;
    // A regular file where XDG_CONFIG_HOME points makes the autostart directory impossible to
    // create. The failure must be reported with a non-empty message.
    WriteText(dir.path() / "config", "a file, not a directory");
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").c_str());
    WriteText(dir.path() / "TessaroNet.desktop", "x");
    AutostartResult result = EnableAutostart(dir.path() / "TessaroNet.desktop");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace tessaro
