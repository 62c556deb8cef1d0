/*
 * Finds, decodes and reads the two language files, then copies one of them into a TLanguageTexts.
 * Read takes the first regular file named for the language in the directory list, converts its
 * bytes to UTF-8, parses them as an IniFile and builds both the key-table set and the "TN_"
 * extras. A missing or unreadable file yields an empty IniFile, so every text takes its default.
 * Defaults come from a snapshot of the current texts taken at reading, so the order of reads and
 * applies decides what a missing key falls back to.
 */
#include "ULanguageManager.h"

#include "DebugOutput.h"

#include "AppPaths.h"
#include "AtomicFile.h"
#include "IniFile.h"
#include "TextEncoding.h"

#include <system_error>
#include <unordered_map>

namespace tessaro {

std::string_view LanguageFileName(Language language)
{
    return language == Language::English ? "English.lng" : "Polish.lng";
}

std::string_view LanguageSection(Language language)
{
    return language == Language::English ? "English" : "Polish";
}

Language LanguageFromSetting(int setting)
{
    // Only exactly 1 selects English; 0, 2, -1 and every other value select Polish.
    return setting == 1 ? Language::English : Language::Polish;
}

std::vector<std::filesystem::path> DefaultLanguageFileDirectories()
{
    // The order of this list is the lookup order; "." is the process's current directory.
    std::vector<std::filesystem::path> directories{"."};
    if (std::filesystem::path data = DataDirectory(); !data.empty())
        directories.push_back(data);
    if (std::filesystem::path share = ShareDirectory(); !share.empty())
        directories.push_back(share);
    return directories;
}

std::optional<std::filesystem::path> FindLanguageFile(Language language,
                                                      const std::vector<std::filesystem::path>& directories)
{
    for (const std::filesystem::path& directory : directories) {
        std::filesystem::path candidate = directory / LanguageFileName(language);
        // The error_code overload does not throw, so a path that is missing, cannot be inspected
        // or is a directory is simply skipped.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored))
            return candidate;
    }
    return std::nullopt;
}

IniFile ParseLanguageFile(std::string_view bytes)
{
    return IniFile::Parse(ToUtf8(bytes));
}

namespace {

std::string AsciiLowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

LanguageSet ReadLanguageSet(const IniFile& file, Language language, const LanguageSet& current)
{
    // Key names are ASCII and matched without regard to case, as Find does.
    std::unordered_map<std::string, std::string> entries;
    // Both sides are lower-cased, so "idi_pin" in a file matches IDI_PIN. emplace keeps the first
    // of two entries with the same name.
    for (auto& [name, value] : file.Entries(LanguageSection(language)))
        entries.emplace(AsciiLowerCase(name), std::move(value));

    LanguageSet texts;
    texts.reserve(kLanguageKeyCount);
    for (LangKey key : AllLanguageKeys()) {
        // The authentication entry has a different name in each language, so each key is looked up
        // under the name this language's file uses.
        auto entry = entries.find(AsciiLowerCase(LanguageFileKeyName(key, language)));
        if (entry != entries.end())
            texts.push_back(entry->second);
        else if (DefaultsToEmpty(key))
            texts.emplace_back();
        else
            texts.push_back(current.at(static_cast<size_t>(IndexOf(key))));
    }
    return texts;
}

TLanguageFileManager::TLanguageFileManager(TLanguageTexts& current,
                                           std::vector<std::filesystem::path> directories)
    : current_(current), directories_(std::move(directories))
{
}

ExtraTextSet ReadExtraTexts(const IniFile& file, Language language)
{
    ExtraTextSet extras;
    for (auto& [key, value] : file.Entries(LanguageSection(language))) {
        std::string upper = ExtraTextKey(key);
        // rfind at position 0 is a starts-with test. It runs on the upper-cased key, so "tn_demo"
        // also qualifies.
        if (upper.rfind("TN_", 0) == 0)
            extras.insert_or_assign(std::move(upper), value);
    }
    return extras;
}

void TLanguageFileManager::Read(Language language, LanguageSet& texts, ExtraTextSet& extras) const
{
    IniFile file;
    if (std::optional<std::filesystem::path> path = FindLanguageFile(language, directories_)) {
        DebugOutput("Connection Manager : language file " + path->string());
        std::error_code error;
        if (std::optional<std::string> bytes = ReadWholeFile(*path, error))
            file = ParseLanguageFile(*bytes);
        else
            WarningOutput("Connection Manager : language file " + path->string() + " cannot be read: " +
                          error.message());
    }
    texts = ReadLanguageSet(file, language, current_.Snapshot());
    extras = ReadExtraTexts(file, language);
}

void TLanguageFileManager::ReadEnglish()
{
    Read(Language::English, english_, englishExtras_);
}

void TLanguageFileManager::ReadPolish()
{
    Read(Language::Polish, polish_, polishExtras_);
}

void TLanguageFileManager::ApplyEnglish()
{
    // Replace refuses a set of the wrong size, including a set never read (size 0). The extras are
    // replaced only when the texts were, so both always come from the same reading.
    if (current_.Replace(english_))
        current_.ReplaceExtras(englishExtras_);
}

void TLanguageFileManager::ApplyPolish()
{
    if (current_.Replace(polish_))
        current_.ReplaceExtras(polishExtras_);
}

void SwitchLanguage(int languageSetting, TLanguageTexts& current,
                    const std::vector<std::filesystem::path>& directories)
{
    TLanguageFileManager manager(current, directories);
    // Both sets are read before either is applied, so both take their defaults from the texts as
    // they were before this switch.
    manager.ReadEnglish();
    manager.ReadPolish();
    if (LanguageFromSetting(languageSetting) == Language::English)
        manager.ApplyEnglish();
    else
        manager.ApplyPolish();
}

}  // namespace tessaro
