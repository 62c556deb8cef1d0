/*
 * Checks the shape of the language key table and its built-in English texts: 291 unique names in a
 * fixed first-to-last order, the zero-based range of keys that default to empty, which keys have a
 * built-in text, and the one entry that goes by a different name in each language's file.
 */
#include "LanguageKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessaro {
namespace {

TEST(LanguageKeys, TableShape)
{
    std::set<std::string_view> names;
    int withoutBuiltInText = 0;
    for (LangKey key : AllLanguageKeys()) {
        // insert returns false for a name already seen, so a duplicate name fails with that name
        // printed.
        EXPECT_TRUE(names.insert(LanguageKeyName(key)).second) << LanguageKeyName(key);
        if (DefaultsToEmpty(key) && BuiltInEnglishText(key).empty())
            ++withoutBuiltInText;
    }
    EXPECT_EQ(names.size(), 291u);
    EXPECT_EQ(LanguageKeyName(AllLanguageKeys().front()), "MainHint");
    EXPECT_EQ(LanguageKeyName(AllLanguageKeys().back()), "IDI_NDEL_BASIC_PROFILE");
    // The empty-default range runs from index 216 to 287, which is 72 keys; four of them have a
    // built-in text, and 72 - 4 = 68.
    EXPECT_EQ(withoutBuiltInText, 68);

    // Positions 217 and 288 (counted from 1) bound the empty-default range.
    EXPECT_EQ(IndexOf(LangKey::IDI_PB_TITLE), 216);
    EXPECT_EQ(IndexOf(LangKey::IDI_SMS_ADDTOSIM_NALLOW_MULTI), 287);
    EXPECT_FALSE(DefaultsToEmpty(LangKey::IDI_DIAL_NUMBER));
    EXPECT_TRUE(DefaultsToEmpty(LangKey::IDI_PB_TITLE));
    EXPECT_TRUE(DefaultsToEmpty(LangKey::IDI_SMS_ADDTOSIM_NALLOW_MULTI));
    EXPECT_FALSE(DefaultsToEmpty(LangKey::IDI_LANGUAGE_ENGLISH));
    // The four keys of that range that do have a built-in text.
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_SIM_CHECK_TITLE), "HSPA - SIM");
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_UIM_CHECK_TITLE), "CDMA - UIM");
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_MAIN_MSG_LIMITED_REGIONAL), "Limited regional service");
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_TOOLTIP_SAVE), "Save");
}

TEST(LanguageKeys, AllKeysOutsideTheFileOnlyRangeHaveText)
{
    for (LangKey key : AllLanguageKeys()) {
        // IDI_NONE is left out because its built-in text is the empty one, as BuiltInTexts checks.
        if (!DefaultsToEmpty(key) && key != LangKey::IDI_NONE) {
            EXPECT_FALSE(BuiltInEnglishText(key).empty()) << LanguageKeyName(key);
        }
    }
}

TEST(LanguageKeys, BuiltInTexts)
{
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_WINDOW_TITLE), "Tessaro Net");
    // The trailing space is part of the built-in text.
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_DIALUP_DIAL_FAIL), "RasDial Failed with ");
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_CONNECT_ADAPTOR),
              "Check the battery.\r\nThe battery is empty and connection can be lost.");
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_USIM_WORDXXXX),
              "USIMXXXX: Unknown status word1 0x%02x, word2 0x%02x");
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_NONE), "");
    EXPECT_EQ(BuiltInEnglishText(LangKey::IDI_PB_TITLE), "");
}

TEST(LanguageKeys, TheAuthenticationEntryHasTwoNames)
{
    EXPECT_EQ(IndexOf(kAuthModeEntry), 196);  // entry 197
    EXPECT_EQ(LanguageFileKeyName(kAuthModeEntry, Language::English), "IDI_SET_DLG_APS_AUTHMODE_PAN");
    EXPECT_EQ(LanguageFileKeyName(kAuthModeEntry, Language::Polish), "IDI_SET_DLG_APS_AUTHMODE_PAP");
    EXPECT_EQ(LanguageFileKeyName(LangKey::IDI_PIN, Language::Polish), "IDI_PIN");
    EXPECT_EQ(BuiltInEnglishText(kAuthModeEntry), "PAP");
    // Both file names lead back to the same key, so either language's file name is recognised.
    EXPECT_EQ(FindLanguageKey("IDI_SET_DLG_APS_AUTHMODE_PAN"), kAuthModeEntry);
    EXPECT_EQ(FindLanguageKey("IDI_SET_DLG_APS_AUTHMODE_PAP"), kAuthModeEntry);
    EXPECT_EQ(FindLanguageKey("MainHint"), LangKey::MainHint);
    // An unknown name gives nullopt rather than a key.
    EXPECT_EQ(FindLanguageKey("IDI_NO_SUCH_KEY"), std::nullopt);
}

}  // namespace
}  // namespace tessaro
