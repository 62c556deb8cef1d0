// The language files shipped in data/: complete, well-formed, and asking
// for the same format arguments in both languages.
#include "IniFile.h"
#include "LanguageKeys.h"
#include "TextEncoding.h"
#include "TextFormat.h"
#include "ULanguageManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace tessaro {
namespace {

// Reads the shipped file for the language as raw bytes from the source data directory. Binary mode
// keeps "\r\n" as written, so the tests see the file exactly as shipped. A file that cannot be
// opened yields an empty string, which AreUtf8 reports.
std::string ReadShipped(Language language)
{
    std::ifstream in(std::filesystem::path(TESSARO_SOURCE_DATA_DIR) / LanguageFileName(language),
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns each "\r\n" pair into one space, e.g. "a\r\nb" becomes "a b", so a multi-line built-in
// text can be compared with a one-line file entry. A lone "\r" or "\n" stays as it is.
std::string WithoutLineBreaks(std::string_view text)
{
    std::string line(text);
    for (size_t at; (at = line.find("\r\n")) != std::string::npos;)
        line.replace(at, 2, " ");
    return line;
}

class ShippedLanguageFiles : public ::testing::Test {
protected:
    // The byte strings are declared before the IniFile members, so they are initialised first and
    // Parse always receives the filled text.
    ShippedLanguageFiles()
        : englishBytes_(ReadShipped(Language::English)),
          polishBytes_(ReadShipped(Language::Polish)),
          english_(IniFile::Parse(englishBytes_)),
          polish_(IniFile::Parse(polishBytes_))
    {
    }

    // Looks the key up in the language's own section under that language's file key name. The
    // result is empty when the entry is absent.
    std::optional<std::string> Entry(Language language, LangKey key) const
    {
        const IniFile& file = language == Language::English ? english_ : polish_;
        return file.Find(LanguageSection(language), LanguageFileKeyName(key, language));
    }

    std::string englishBytes_, polishBytes_;
    IniFile english_, polish_;
};

TEST_F(ShippedLanguageFiles, AreUtf8)
{
    ASSERT_FALSE(englishBytes_.empty());
    ASSERT_FALSE(polishBytes_.empty());
    EXPECT_TRUE(IsValidUtf8(englishBytes_));
    EXPECT_TRUE(IsValidUtf8(polishBytes_));
    // Makes sure the Polish file carries its letters as UTF-8 bytes, not just plain ASCII.
    EXPECT_NE(polishBytes_.find("ą"), std::string::npos);
}

TEST_F(ShippedLanguageFiles, HoldEveryKeyWithText)
{
    for (Language language : {Language::English, Language::Polish}) {
        for (LangKey key : AllLanguageKeys()) {
            std::optional<std::string> text = Entry(language, key);
            // ASSERT ends the test at the first missing entry, so the dereference of text below
            // never meets an empty optional.
            ASSERT_TRUE(text.has_value()) << LanguageSection(language) << ' ' << LanguageKeyName(key);
            // IDI_NONE must be present but may have empty text.
            if (key != LangKey::IDI_NONE) {
                EXPECT_FALSE(text->empty()) << LanguageSection(language) << ' ' << LanguageKeyName(key);
            }
        }
    }
}

TEST_F(ShippedLanguageFiles, HoldNoUnknownKeys)
{
    // Index 0 collects the English extra keys and index 1 the Polish ones, through the bool
    // `language == Language::Polish`.
    std::set<std::string> extraKeys[2];
    for (Language language : {Language::English, Language::Polish}) {
        std::set<std::string> expected;
        for (LangKey key : AllLanguageKeys())
            expected.insert(std::string(LanguageFileKeyName(key, language)));
        std::istringstream lines(language == Language::English ? englishBytes_ : polishBytes_);
        std::set<std::string> seen;
        for (std::string line; std::getline(lines, line);) {
            // Blank lines, comment lines (';') and section headers ('[') carry no key.
            if (line.empty() || line[0] == ';' || line[0] == '[')
                continue;
            // The key is the text before the first '='. A line without '=' becomes its own key and
            // is then reported as unknown.
            std::string key = line.substr(0, line.find('='));
            if (key.rfind("TN_", 0) == 0) {
                // The program's texts beyond the table: in both files, never empty.
                EXPECT_TRUE(extraKeys[language == Language::Polish].insert(key).second) << "duplicate key " << key;
                // The line must be longer than the key plus '=', so at least one character follows
                // '='. For "TN_X=", the size is key+1 and the check fails.
                EXPECT_GT(line.size(), key.size() + 1) << "empty text " << key;
                continue;
            }
            EXPECT_TRUE(expected.count(key)) << "unknown key " << key;
            EXPECT_TRUE(seen.insert(key).second) << "duplicate key " << key;
        }
        // seen holds only distinct table keys, so duplicate and TN_ lines do not raise this count.
        EXPECT_EQ(seen.size(), 291u);
    }
    // Both files must define the same set of extra TN_ keys.
    EXPECT_EQ(extraKeys[0], extraKeys[1]) << "a text beyond the table is missing in one language";
}

TEST_F(ShippedLanguageFiles, EnglishFileRepeatsTheBuiltInTexts)
{
    for (LangKey key : AllLanguageKeys()) {
        // Keys without a built-in English text are skipped, since there is nothing to compare.
        if (!BuiltInEnglishText(key).empty()) {
            EXPECT_EQ(Entry(Language::English, key), WithoutLineBreaks(BuiltInEnglishText(key)))
                << LanguageKeyName(key);
        }
    }
}

TEST_F(ShippedLanguageFiles, PlaceholdersMatchAcrossLanguages)
{
    for (LangKey key : AllLanguageKeys()) {
        // value_or("") treats a missing entry as having no placeholders, so this test does not
        // throw; HoldEveryKeyWithText reports the absence. The lists must match in order and
        // spelling, so "%d %s" against "%s %d" fails.
        std::vector<std::string> english = Placeholders(Entry(Language::English, key).value_or(""));
        EXPECT_EQ(Placeholders(Entry(Language::Polish, key).value_or("")), english) << LanguageKeyName(key);
    }
    // The two formats the SMS progress fills: one text and one number.
    EXPECT_EQ(Placeholders(*Entry(Language::English, LangKey::IDI_SMS_SENDING_TO)),
              std::vector<std::string>{"%s"});
    // The dereference relies on the entry being present in the English file.
    EXPECT_EQ(Placeholders(*Entry(Language::English, LangKey::IDI_SMS_SENT_MSG)),
              std::vector<std::string>{"%d"});
}

TEST_F(ShippedLanguageFiles, LoadThroughTheManager)
{
    TLanguageTexts texts;
    // Index 0 loads the Polish texts and index 1 the English ones, as the expectations show.
    SwitchLanguage(0, texts, {TESSARO_SOURCE_DATA_DIR});
    EXPECT_EQ(texts.Text(LangKey::IDI_CONNECTION_MANAGER), "Menedżer połączeń");
    // The trailing space of the entry must survive loading, because a value is appended after it.
    EXPECT_EQ(texts.Text(LangKey::IDI_DIALUP_DIAL_FAIL).back(), ' ');
    SwitchLanguage(1, texts, {TESSARO_SOURCE_DATA_DIR});
    EXPECT_EQ(texts.Text(LangKey::IDI_PB_TITLE), "Phonebook");
    EXPECT_EQ(texts.Text(LangKey::IDI_DIALUP_DIAL_FAIL), "RasDial Failed with ");
}

}  // namespace
}  // namespace tessaro
