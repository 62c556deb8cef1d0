/*
 * Tests WriteFileAtomically and ReadWholeFile in a scratch directory. The checks are that content
 * is replaced, that the requested mode is applied even over an existing file, and that EntriesIn
 * finds no leftover file after either a success or a failure.
 */
#include "AtomicFile.h"

#include <gtest/gtest.h>

#include "TempDir.h"

#include <sys/stat.h>

namespace tessaro {
namespace {

mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Counts every entry in the directory, including any temporary file a write might leave behind, so
// a count of 1 shows that only the target remains.
size_t EntriesIn(const std::filesystem::path& directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

TEST(AtomicFile, ReplacesContentAndSetsTheGivenMode)
{
    TempDir dir;
    std::filesystem::path path = dir.path() / "file";
    std::error_code error;

    ASSERT_TRUE(WriteFileAtomically(path, "first", 0644, error)) << error.message();
    EXPECT_EQ(ModeOf(path), 0644u);
    ASSERT_TRUE(WriteFileAtomically(path, "second", 0600, error)) << error.message();
    EXPECT_EQ(ReadWholeFile(path, error), "second");
    // The mode is the caller's, whatever the old file had.
    EXPECT_EQ(ModeOf(path), 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(AtomicFile, FailureLeavesNothingBehind)
{
    TempDir dir;
    std::filesystem::path target = dir.path() / "target";
    // EntriesIn later expects only this directory, so the failed write must leave no other file
    // next to it.
    std::filesystem::create_directory(target);  // rename over a directory fails
    std::error_code error;
    EXPECT_FALSE(WriteFileAtomically(target, "x", 0600, error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    // A missing parent directory must also fail and set the error.
    EXPECT_FALSE(WriteFileAtomically(dir.path() / "no" / "such" / "dir", "x", 0600, error));
    EXPECT_TRUE(error);
}

TEST(AtomicFile, ReadReportsAMissingFile)
{
    TempDir dir;
    std::error_code error;
    EXPECT_EQ(ReadWholeFile(dir.path() / "missing", error), std::nullopt);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace tessaro
