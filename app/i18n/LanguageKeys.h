#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessaro {

// Every localised text of the program has a language key. The enumerators
// are in the order the language files are read (LanguageKeys.def).
enum class LangKey : int {
#define LANGUAGE_KEY(name, text) name,
#include "LanguageKeys.def"
#undef LANGUAGE_KEY
};

inline constexpr int kLanguageKeyCount = 291;
static_assert(static_cast<int>(LangKey::IDI_NDEL_BASIC_PROFILE) + 1 == kLanguageKeyCount);

// Positions (0-based) of the keys whose missing entry in a language file
// gives the empty text rather than the current text: reading positions 217
// to 288 counted from 1.
inline constexpr int kFirstEmptyDefaultIndex = 216;
inline constexpr int kLastEmptyDefaultIndex = 287;

// The one entry read under a different key from each file.
inline constexpr LangKey kAuthModeEntry = LangKey::IDI_SET_DLG_APS_AUTHMODE_PAN;
inline constexpr std::string_view kAuthModePolishFileKey = "IDI_SET_DLG_APS_AUTHMODE_PAP";

enum class Language { English, Polish };

constexpr int IndexOf(LangKey key)
{
    return static_cast<int>(key);
}

// The key's name as the English file spells it.
std::string_view LanguageKeyName(LangKey key);

// The name under which `language`'s file holds the key.
std::string_view LanguageFileKeyName(LangKey key, Language language);

// The program's own English text; empty for the keys whose text comes only
// from the language files. May hold a CR LF line break.
std::string_view BuiltInEnglishText(LangKey key);

// True for the keys whose missing file entry gives the empty text.
bool DefaultsToEmpty(LangKey key);

// The key of a name as either file spells it (compared exactly).
std::optional<LangKey> FindLanguageKey(std::string_view name);

// All keys in reading order.
const std::array<LangKey, kLanguageKeyCount>& AllLanguageKeys();

}  // namespace tessaro
