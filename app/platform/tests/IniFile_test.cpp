/*
 * Tests how IniFile parses, looks up, writes and round-trips files, and checks ParseProfileInteger
 * against a table of conversions. Each test builds its file from a string with IniFile::Parse,
 * then checks Find, Entries, the Read and Write methods or the exact output of ToText; the file
 * tests use a TempDir.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include "TempDir.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace tessaro {
namespace {

TEST(IniFileRead, MatchesNamesWithoutCaseAndIgnoresBlanks)
{
    // Blanks are trimmed inside the brackets and around names, and a tab counts as a blank, so "[
    // setting ]" matches "Setting". Blanks inside a value stay, as in "my apn".
    IniFile ini = IniFile::Parse(
        "  [ setting ]  \n"
        "\tTray enable =  1 \n"
        "APN = my apn  \n");
    EXPECT_EQ(ini.Find("Setting", "Tray Enable"), "1");
    EXPECT_EQ(ini.Find("SETTING", "apn"), "my apn");
    EXPECT_EQ(ini.Find("Setting", "Missing"), std::nullopt);
    EXPECT_EQ(ini.Find("Other", "APN"), std::nullopt);
}

TEST(IniFileRead, FirstSectionAndFirstKeyWin)
{
    // The later "[a]" matches A in any case but is never searched, so its keys cannot be found.
    IniFile ini = IniFile::Parse(
        "[A]\nk=first\nk=second\n"
        "[B]\nk=b\n"
        "[a]\nk=third\nonly=later\n");
    EXPECT_EQ(ini.Find("A", "k"), "first");
    // Only the first [A] is searched, as the classic functions do.
    EXPECT_EQ(ini.Find("A", "only"), std::nullopt);
    EXPECT_EQ(ini.Find("B", "k"), "b");
}

TEST(IniFileRead, ValueEdgeCases)
{
    // Only one pair of matching quotes is removed, and a lone opening quote stays. The value
    // starts after the first "=", so any later "=" is kept. A line that starts with ";" or has no
    // "=" is not a key. A "[" line without "]" is not a header, so "after" still belongs to S.
    IniFile ini = IniFile::Parse(
        "[S]\n"
        "empty=\n"
        "quoted=\"RasDial Failed with \"\n"
        "single='x'\n"
        "unbalanced=\"x\n"
        "equals=a=b\n"
        "; commented=1\n"
        "no equals sign\n"
        "[broken\n"
        "after=still S\n");
    EXPECT_EQ(ini.Find("S", "empty"), "");
    EXPECT_EQ(ini.Find("S", "quoted"), "RasDial Failed with ");
    EXPECT_EQ(ini.Find("S", "single"), "x");
    EXPECT_EQ(ini.Find("S", "unbalanced"), "\"x");
    EXPECT_EQ(ini.Find("S", "equals"), "a=b");
    EXPECT_EQ(ini.Find("S", "; commented"), std::nullopt);
    EXPECT_EQ(ini.Find("S", "no equals sign"), std::nullopt);
    EXPECT_EQ(ini.Find("S", "after"), "still S");
    EXPECT_EQ(ini.ReadString("S", "missing", "default"), "default");
    EXPECT_EQ(ini.ReadString("S", "empty", "default"), "");
}

TEST(IniFileRead, EntriesAgreeWithFind)
{
    // Entries keeps only the first of B and b, because names are compared in any case. It trims
    // and unquotes ` a = "x" `, skips the commented line and stops at [T]. The section name also
    // matches in any case.
    IniFile ini = IniFile::Parse("[S]\nB=1\n a = \"x\" \nb=2\n;c=3\n[T]\nd=4\n");
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.Entries("s"), (Entries{{"B", "1"}, {"a", "x"}}));
    EXPECT_EQ(ini.Entries("missing"), Entries{});
}

TEST(IniFileRead, KeysBeforeAnySectionBelongToNone)
{
    // A key above the first header belongs to no section, not even to the section with the empty
    // name.
    IniFile ini = IniFile::Parse("k=v\n[S]\n");
    EXPECT_EQ(ini.Find("", "k"), std::nullopt);
    EXPECT_EQ(ini.Find("S", "k"), std::nullopt);
}

TEST(IniFileRead, CrLfAndByteOrderMark)
{
    // The byte order mark is removed before the header is read, the "\r" is dropped from each line
    // end, and a last line with no line end is still read.
    IniFile ini = IniFile::Parse("\xEF\xBB\xBF[S]\r\nk=v\r\nlast=no line end");
    EXPECT_EQ(ini.Find("S", "k"), "v");
    EXPECT_EQ(ini.Find("S", "last"), "no line end");
}

TEST(ProfileInteger, ConvertsAsTheClassicRead)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    // A prefix counts only in lower case, and digits stop at the first character that is not a
    // digit in the base: "0b102" reads binary 10, which is 2. Values wrap modulo 2^32, so
    // 4294967297 (2^32 + 1) gives 1 and 2147483648 gives INT32_MIN. The last two cases differ only
    // in length: with 29 characters the 5 is read, with 30 it is cut off and only zeros remain,
    // which gives 0.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"  17", 17},
        {"+5", 5},
        {"-1", -1},
        {"12abc", 12},
        {"3.9", 3},
        {"abc", 0},
        {"-", 0},
        {"0x1F", 31},
        {"0xff", 255},
        {"-0x10", -16},
        {"0X10", 0},  // only a lower-case prefix counts
        {"0x", 0},
        {"0o17", 15},
        {"0b101", 5},
        {"0b102", 2},
        {"010", 10},  // a leading zero is not octal
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},  // modulo 2^32
        {"4294967297", 1},
        {"- 5", 0},
        {"00000000000000000000000000005", 5},
        {"000000000000000000000000000005", 0},  // the 30th character is cut off
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseProfileInteger(c.text), c.expected) << '"' << c.text << '"';
}

TEST(IniFileRead, IntegersAndBooleans)
{
    // Quotes are removed before the conversion, so "7" gives 7. The word "yes" has no digits and
    // gives 0, not the default, so ReadBool of it is false. Any non-zero value, including -3, is
    // true.
    IniFile ini = IniFile::Parse(
        "[S]\nn=12\nempty=\nword=yes\nquoted=\"7\"\nt=2\nf=0\nneg=-3\n");
    EXPECT_EQ(ini.ReadInteger("S", "n", 5), 12);
    EXPECT_EQ(ini.ReadInteger("S", "missing", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "empty", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "word", 5), 0);
    EXPECT_EQ(ini.ReadInteger("S", "quoted", 5), 7);
    EXPECT_TRUE(ini.ReadBool("S", "t", false));
    EXPECT_TRUE(ini.ReadBool("S", "neg", false));
    EXPECT_FALSE(ini.ReadBool("S", "f", true));
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));
    EXPECT_FALSE(ini.ReadBool("S", "word", true));
}

TEST(IniFileWrite, KeepsEveryOtherLineAsItWas)
{
    // The rewritten Manual Mode line loses its leading blanks and its trailing comment, and takes
    // its name in the case given to WriteBool. The new Manual Type key goes after the last key of
    // [Setting] but before the blank line. A new section goes at the end of the file.
    const std::string original =
        "; written by hand\n"
        "[Setting]\n"
        "  Manual Mode = 0   ; odd comment\n"
        "Unknown Key=keep me\n"
        "\n"
        "[Other]\n"
        "x = 1\n";
    IniFile ini = IniFile::Parse(original);
    ini.WriteBool("SETTING", "manual mode", true);
    ini.WriteInteger("Setting", "Manual Type", 2);
    ini.WriteString("New Section", "Key", "value");
    EXPECT_EQ(ini.ToText(),
              "; written by hand\n"
              "[Setting]\n"
              "manual mode=1\n"
              "Unknown Key=keep me\n"
              "Manual Type=2\n"
              "\n"
              "[Other]\n"
              "x = 1\n"
              "[New Section]\n"
              "Key=value\n");
}

TEST(IniFileWrite, UnchangedFileRoundTrips)
{
    // Parsing and writing back with no change must give the same bytes: the byte order mark, the
    // CRLF line ends and the blanks around the key are all kept.
    const std::string original = "\xEF\xBB\xBF[A]\r\n k = v \r\n\r\n;c\r\n";
    EXPECT_EQ(IniFile::Parse(original).ToText(), original);
}

TEST(IniFileWrite, KeepsCrLfLineEnds)
{
    // An added line gets the line end found on the first line.
    IniFile ini = IniFile::Parse("[A]\r\nk=v\r\n");
    ini.WriteString("A", "n", "w");
    EXPECT_EQ(ini.ToText(), "[A]\r\nk=v\r\nn=w\r\n");
}

TEST(IniFileWrite, ValueCannotAddLines)
{
    IniFile ini;
    // Each line break byte becomes one blank, so "\r\n" gives two blanks, and the embedded
    // "[Setting]" stays text inside the value.
    ini.WriteString("CDMA PROFILE 01", "Profile Name", "evil\n[Setting]\r\nInitialization=0");
    EXPECT_EQ(ini.Find("Setting", "Initialization"), std::nullopt);
    EXPECT_EQ(ini.Find("CDMA PROFILE 01", "Profile Name"), "evil [Setting]  Initialization=0");
}

TEST(IniFileWrite, WrittenValuesReadBack)
{
    IniFile ini;
    // A new file starts with LF line ends and no byte order mark. Writing a key that already
    // exists replaces its line instead of adding a second one.
    ini.WriteInteger("S", "n", -7);
    ini.WriteString("S", "s", "text");
    ini.WriteString("S", "s", "replaced");
    IniFile reread = IniFile::Parse(ini.ToText());
    EXPECT_EQ(reread.ReadInteger("S", "n", 0), -7);
    EXPECT_EQ(reread.Find("S", "s"), "replaced");
    EXPECT_EQ(reread.ToText(), "[S]\nn=-7\ns=replaced\n");
}

TEST(IniFileFile, SaveAndLoad)
{
    TempDir dir;
    std::filesystem::path path = dir.path() / "Config.ini";
    std::error_code error;

    // A missing file is not an error: Load gives an empty IniFile and leaves the error clear.
    std::optional<IniFile> missing = IniFile::Load(path, error);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(error);
    EXPECT_EQ(missing->ToText(), "");

    IniFile ini;
    ini.WriteString("S", "k", "v");
    // The mode passed to Save is checked afterwards through stat.
    ASSERT_TRUE(ini.Save(path, 0600, error)) << error.message();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    std::optional<IniFile> loaded = IniFile::Load(path, error);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Find("S", "k"), "v");
}

TEST(IniFileFile, UnreadableFileIsNotAnEmptyOne)
{
    TempDir dir;
    std::error_code error;
    // A directory in place of the file cannot be read.
    EXPECT_FALSE(IniFile::Load(dir.path(), error).has_value());
    // The error must be set whenever Load returns nothing, so the caller can report why.
    EXPECT_TRUE(error);
}

}  // namespace
}  // namespace tessaro
