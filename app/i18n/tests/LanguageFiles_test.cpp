/*
 * Tests reading and applying language files against a temporary tree of three lookup directories
 * and a private TLanguageTexts, so no test touches the program's own texts or its real
 * directories. Each test writes files with exact bytes, runs the start-up switch or the manager
 * directly, and checks single texts by key. Together the tests pin down lookup order, the mapping
 * from setting to language, where defaults come from, how entries are parsed, encoding conversion,
 * and the texts beyond the key table.
 */
#include "ULanguageManager.h"

#include <gtest/gtest.h>

#include "TempDir.h"

#include <fstream>

namespace tessaro {
namespace {

// Three lookup directories (standing for the current, data and share
// directories) and a fresh set of current texts per test.
class LanguageFilesTest : public ::testing::Test {
protected:
    LanguageFilesTest()
    {
        // Creation order is lookup order: index 0 stands for the current directory and is searched
        // first.
        for (const char* name : {"current", "data", "share"}) {
            std::filesystem::create_directory(root_.path() / name);
            directories_.push_back(root_.path() / name);
        }
    }

    void WriteFile(size_t directory, const char* name, const std::string& content)
    {
        // Binary mode writes the bytes as given, so "\r\n" and non-UTF-8 bytes reach the reader
        // unchanged.
        std::ofstream(directories_.at(directory) / name, std::ios::binary) << content;
    }

    void Switch(int setting) { SwitchLanguage(setting, texts_, directories_); }
    std::string Text(LangKey key) const { return texts_.Text(key); }

    TempDir root_;
    std::vector<std::filesystem::path> directories_;
    TLanguageTexts texts_;
};

TEST_F(LanguageFilesTest, NoFilesGiveBuiltInEnglishAndEmptyFileOnlyTexts)
{
    // With no files, Polish is read from an empty IniFile. Keys outside the empty-default range
    // keep the built-in English that is current at reading; keys inside it become empty.
    Switch(0);
    EXPECT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "Tessaro Net");
    EXPECT_EQ(Text(LangKey::IDI_MAIN_MSG_WAIT), "Please wait for a moment...");
    EXPECT_EQ(Text(LangKey::IDI_PB_TITLE), "");
    // A built-in text in the empty-default range is replaced by the empty text.
    EXPECT_EQ(Text(LangKey::IDI_SIM_CHECK_TITLE), "");
    EXPECT_EQ(Text(LangKey::IDI_TOOLTIP_SAVE), "");
    EXPECT_EQ(Text(LangKey::IDI_LANGUAGE_POLISH), "Polski");
}

TEST_F(LanguageFilesTest, OneEnglishKeyChangesOnlyThatText)
{
    WriteFile(0, "English.lng", "[English]\nIDI_MAIN_MSG_WAIT=One moment, please\n");
    // The English file holds a single key; every other text takes its default from the built-in
    // texts current at reading.
    Switch(1);
    EXPECT_EQ(Text(LangKey::IDI_MAIN_MSG_WAIT), "One moment, please");
    EXPECT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "Tessaro Net");
    EXPECT_EQ(Text(LangKey::IDI_CONNECT_ADAPTOR),
              "Check the battery.\r\nThe battery is empty and connection can be lost.");
}

TEST_F(LanguageFilesTest, SettingOneSelectsEnglishAnythingElsePolish)
{
    WriteFile(0, "English.lng", "[English]\nIDI_WINDOW_TITLE=english\n");
    WriteFile(0, "Polish.lng", "[Polish]\nIDI_WINDOW_TITLE=polski\n");
    // Only 1 selects English; each of these values must give the Polish title.
    for (int setting : {0, 2, -1, 100}) {
        Switch(setting);
        EXPECT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "polski") << setting;
    }
    Switch(1);
    EXPECT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "english");
    EXPECT_EQ(LanguageFromSetting(1), Language::English);
    EXPECT_EQ(LanguageFromSetting(0), Language::Polish);
}

TEST_F(LanguageFilesTest, PolishFileWithoutTitleKeepsTheCurrentTitle)
{
    WriteFile(0, "Polish.lng", "[Polish]\nIDI_TOOLTIP_CLOSE=Zamknij\n");
    Switch(0);
    // The Polish file lacks the title, so the built-in text current at reading is kept.
    EXPECT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "Tessaro Net");
    EXPECT_EQ(Text(LangKey::IDI_TOOLTIP_CLOSE), "Zamknij");
}

TEST_F(LanguageFilesTest, AuthenticationEntryIsReadUnderEachFilesOwnKey)
{
    WriteFile(0, "English.lng",
              "[English]\nIDI_SET_DLG_APS_AUTHMODE_PAP=wrong\nIDI_SET_DLG_APS_AUTHMODE_PAN=PAP (en)\n");
    WriteFile(0, "Polish.lng",
              "[Polish]\nIDI_SET_DLG_APS_AUTHMODE_PAN=wrong\nIDI_SET_DLG_APS_AUTHMODE_PAP=PAP (pl)\n");
    // Each file is read under its own name for this entry; the other name, present in each file
    // with "wrong", is ignored.
    Switch(1);
    EXPECT_EQ(Text(kAuthModeEntry), "PAP (en)");
    Switch(0);
    EXPECT_EQ(Text(kAuthModeEntry), "PAP (pl)");

    WriteFile(0, "Polish.lng", "[Polish]\nIDI_SET_DLG_APS_AUTHMODE_PAN=wrong\n");
    // Without the reset, the current text would still be "PAP (pl)" from the previous switch and
    // would become the default, hiding the fall back to the built-in "PAP".
    texts_.ResetToBuiltIn();
    Switch(0);
    EXPECT_EQ(Text(kAuthModeEntry), "PAP");
}

TEST_F(LanguageFilesTest, DefaultsComeFromTheTextsCurrentAtReading)
{
    WriteFile(0, "Polish.lng", "[Polish]\nIDI_WINDOW_TITLE=Tytuł\nIDI_PB_TITLE=Książka\n");
    WriteFile(0, "English.lng", "[English]\nIDI_MAIN_MSG_WAIT=Wait\n");
    // Polish is applied first, so its title is the current text that the next reading of English
    // defaults to.
    Switch(0);
    ASSERT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "Tytuł");

    // English lacks the title: it keeps the Polish one applied before; the
    // file-only key becomes empty whatever it held.
    Switch(1);
    EXPECT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "Tytuł");
    EXPECT_EQ(Text(LangKey::IDI_MAIN_MSG_WAIT), "Wait");
    EXPECT_EQ(Text(LangKey::IDI_PB_TITLE), "");
}

TEST_F(LanguageFilesTest, ManagerReadsBothSetsBeforeApplying)
{
    WriteFile(0, "English.lng", "[English]\nIDI_PIN=en\n");
    WriteFile(0, "Polish.lng", "[Polish]\nIDI_PIN=pl\n");
    TLanguageFileManager manager(texts_, directories_);
    // polish_ is still empty, and Replace refuses a set of size 0.
    manager.ApplyPolish();  // nothing read yet: no change
    EXPECT_EQ(Text(LangKey::IDI_PIN), "PIN");
    manager.ReadEnglish();
    manager.ReadPolish();
    // 291 is the size of the key table: the set is full even though the file names only one key.
    ASSERT_EQ(manager.EnglishSet().size(), 291u);
    EXPECT_EQ(manager.EnglishSet()[IndexOf(LangKey::IDI_PIN)], "en");
    EXPECT_EQ(manager.PolishSet()[IndexOf(LangKey::IDI_PIN)], "pl");
    // Reading alone leaves the current texts unchanged until a set is applied.
    EXPECT_EQ(Text(LangKey::IDI_PIN), "PIN");
    manager.ApplyPolish();
    EXPECT_EQ(Text(LangKey::IDI_PIN), "pl");
    manager.ApplyEnglish();
    EXPECT_EQ(Text(LangKey::IDI_PIN), "en");
}

TEST_F(LanguageFilesTest, FirstFileFoundWinsWholly)
{
    WriteFile(2, "Polish.lng", "[Polish]\nIDI_PIN=share\nIDI_NAME=share\n");
    Switch(0);
    // Only the share directory has a Polish file, so it is used.
    EXPECT_EQ(Text(LangKey::IDI_PIN), "share");

    WriteFile(1, "Polish.lng", "[Polish]\nIDI_PIN=data\n");
    Switch(0);
    // The data directory is searched before share, so its file now wins.
    EXPECT_EQ(Text(LangKey::IDI_PIN), "data");
    EXPECT_EQ(Text(LangKey::IDI_NAME), "");  // not merged from the share file

    WriteFile(0, "Polish.lng", "[Polish]\nIDI_PIN=current\n");
    Switch(0);
    EXPECT_EQ(Text(LangKey::IDI_PIN), "current");
    // English.lng exists in none of the three directories, so nothing is found.
    EXPECT_EQ(FindLanguageFile(Language::Polish, directories_), directories_[0] / "Polish.lng");
    EXPECT_EQ(FindLanguageFile(Language::English, directories_), std::nullopt);
}

TEST_F(LanguageFilesTest, FileEntriesAsTheProfileFunctionsReadThem)
{
    WriteFile(0, "Polish.lng",
              "\xEF\xBB\xBF; comment\r\n"
              "[polish]\r\n"
              "  idi_pin  =  kod  \r\n"
              "IDI_NONE=\r\n"
              "IDI_DIALUP_DIAL_FAIL=\"Błąd: \"\r\n"
              "IDI_NAME=first\r\n"
              "IDI_NAME=second\r\n"
              "[English]\r\n"
              "IDI_TIME=wrong section\r\n");
    // Every text starts as "old", so any key that took its default from the current texts shows
    // "old".
    texts_.Replace(LanguageSet(kLanguageKeyCount, "old"));
    Switch(0);
    // The expectations show the section and key names matched without regard to case, spaces
    // around name and value trimmed, and the leading byte-order mark and ";" line ignored.
    EXPECT_EQ(Text(LangKey::IDI_PIN), "kod");
    EXPECT_EQ(Text(LangKey::IDI_NONE), "");  // present but empty: not the default
    // The surrounding quotes are removed and the space inside them is kept.
    EXPECT_EQ(Text(LangKey::IDI_DIALUP_DIAL_FAIL), "Błąd: ");
    // With a key given twice, the first value is used.
    EXPECT_EQ(Text(LangKey::IDI_NAME), "first");
    // IDI_TIME appears only under [English], which a Polish read ignores. The result is "" rather
    // than "old", so IDI_TIME is an empty-default key.
    EXPECT_EQ(Text(LangKey::IDI_TIME), "");
    EXPECT_EQ(Text(LangKey::IDI_WINDOW_TITLE), "old");
}

TEST_F(LanguageFilesTest, Windows1250FileIsConverted)
{
    // "Połączenie" and "Usuń" in Windows-1250.
    WriteFile(0, "Polish.lng", "[Polish]\nIDI_SET_DLG_UMTS_SUB_TITLE_CONNECTION=Po\xB3\xB9" "czenie\n"
                               "IDI_STRING_DELETE=Usu\xF1\n");
    // These bytes are not valid UTF-8, so the whole file is read as Windows-1250.
    Switch(0);
    EXPECT_EQ(Text(LangKey::IDI_SET_DLG_UMTS_SUB_TITLE_CONNECTION), "Połączenie");
    EXPECT_EQ(Text(LangKey::IDI_STRING_DELETE), "Usuń");
}

TEST_F(LanguageFilesTest, UnreadableFileCountsAsMissing)
{
    // A directory named Polish.lng sits at the first lookup location.
    std::filesystem::create_directory(directories_[0] / "Polish.lng");
    WriteFile(1, "Polish.lng", "[Polish]\nIDI_PIN=data\n");
    Switch(0);
    // A directory of that name is not a language file: the next one is used.
    EXPECT_EQ(Text(LangKey::IDI_PIN), "data");
}

TEST(LanguageTexts, LookupAndReplace)
{
    TLanguageTexts texts;
    EXPECT_EQ(texts.Text(LangKey::IDI_CONNECTION_MANAGER), "Connection Manager");
    EXPECT_EQ(texts.Text(IndexOf(LangKey::IDI_CONNECTION_MANAGER)), "Connection Manager");
    // Both -1 and kLanguageKeyCount fall outside the table, so both give the empty text.
    EXPECT_EQ(texts.Text(-1), "");
    EXPECT_EQ(texts.Text(kLanguageKeyCount), "");
    // A set of 3 texts is refused, and the next line checks that the texts stayed unchanged.
    EXPECT_FALSE(texts.Replace(LanguageSet(3, "x")));
    EXPECT_EQ(texts.Snapshot(), BuiltInEnglishSet());
    EXPECT_TRUE(texts.Replace(LanguageSet(kLanguageKeyCount, "x")));
    EXPECT_EQ(texts.Text(LangKey::MainHint), "x");
    texts.ResetToBuiltIn();
    EXPECT_EQ(texts.Text(LangKey::MainHint), "Tessaro Net");
}

TEST_F(LanguageFilesTest, TextsBeyondTheTableFollowTheAppliedFileWithEnglishFallback)
{
    // The lower-case key is upper-cased on reading, so it is found as "TN_DEMO_NOTE".
    WriteFile(0, "English.lng", "[English]\ntn_demo_note=Demo\n");
    WriteFile(0, "Polish.lng", "[Polish]\nTN_DEMO_NOTE=Pokaz\nTN_EMPTY=\nIDI_PIN=pl\n");
    Switch(0);
    EXPECT_EQ(texts_.Extra("TN_DEMO_NOTE", "Demo!"), "Pokaz");
    // TN_EMPTY is present with an empty value, and Extra still returns the English fallback.
    EXPECT_EQ(texts_.Extra("TN_EMPTY", "fallback"), "fallback");
    EXPECT_EQ(texts_.Extra("TN_MISSING", "fallback"), "fallback");
    Switch(1);
    EXPECT_EQ(texts_.Extra("TN_DEMO_NOTE", "x"), "Demo");
    texts_.ResetToBuiltIn();
    // ResetToBuiltIn also drops the extras, so the fallback passed in is returned.
    EXPECT_EQ(texts_.Extra("TN_DEMO_NOTE", "x"), "x");
}

}  // namespace
}  // namespace tessaro
