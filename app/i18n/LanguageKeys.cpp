/*
 * Maps each language key to its file name and built-in English text through one table, built from
 * the same LanguageKeys.def list as the enum, so a key's enum value is its row. FindLanguageKey
 * gives the reverse lookup by name.
 */
#include "LanguageKeys.h"

namespace tessaro {
namespace {

struct KeyEntry {
    std::string_view name;
    std::string_view builtInText;
};

// Each LANGUAGE_KEY expands to a {name, text} row in .def order, the same order that gives the
// enumerators their values.
constexpr KeyEntry kKeys[] = {
#define LANGUAGE_KEY(name, text) {#name, text},
#include "LanguageKeys.def"
#undef LANGUAGE_KEY
};
// This fails the build when the .def row count and kLanguageKeyCount differ.
static_assert(std::size(kKeys) == kLanguageKeyCount);

// The enumerators carry no explicit values, so they run from 0 to count-1 without gaps and the
// cast gives every key.
constexpr std::array<LangKey, kLanguageKeyCount> MakeAllKeys()
{
    std::array<LangKey, kLanguageKeyCount> keys{};
    for (int i = 0; i < kLanguageKeyCount; ++i)
        keys[static_cast<size_t>(i)] = static_cast<LangKey>(i);
    return keys;
}

constexpr std::array<LangKey, kLanguageKeyCount> kAllKeys = MakeAllKeys();

// The key must be a declared enumerator; its value is used as the row index directly.
const KeyEntry& EntryOf(LangKey key)
{
    return kKeys[static_cast<size_t>(IndexOf(key))];
}

}  // namespace

std::string_view LanguageKeyName(LangKey key)
{
    return EntryOf(key).name;
}

// Only the authentication-mode entry read from the Polish file has a name of its own.
std::string_view LanguageFileKeyName(LangKey key, Language language)
{
    if (key == kAuthModeEntry && language == Language::Polish)
        return kAuthModePolishFileKey;
    return LanguageKeyName(key);
}

std::string_view BuiltInEnglishText(LangKey key)
{
    return EntryOf(key).builtInText;
}

bool DefaultsToEmpty(LangKey key)
{
    int index = IndexOf(key);
    // The range is inclusive at both ends, 216 to 287, which is 72 keys.
    return index >= kFirstEmptyDefaultIndex && index <= kLastEmptyDefaultIndex;
}

// The Polish-only name is checked first; after that, an exact, case-sensitive scan runs over all
// 291 names.
std::optional<LangKey> FindLanguageKey(std::string_view name)
{
    if (name == kAuthModePolishFileKey)
        return kAuthModeEntry;
    for (LangKey key : kAllKeys) {
        if (EntryOf(key).name == name)
            return key;
    }
    return std::nullopt;
}

const std::array<LangKey, kLanguageKeyCount>& AllLanguageKeys()
{
    return kAllKeys;
}

}  // namespace tessaro
