#pragma once

#include "LanguageKeys.h"
#include "LanguageTexts.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaro {

class IniFile;

// Language files: "English.lng" with section [English] and "Polish.lng" with
// section [Polish], one "key=value" line per text. A file is looked for in
// the current directory first, then in the data directory, then in the
// share directory; the first one found is read. A file that is not valid
// UTF-8 is read as Windows-1250.

std::string_view LanguageFileName(Language language);
std::string_view LanguageSection(Language language);

// The "Language" setting of Config.ini: 1 selects English, any other value
// Polish.
Language LanguageFromSetting(int setting);

// The current directory, the data directory, the share directory.
std::vector<std::filesystem::path> DefaultLanguageFileDirectories();

std::optional<std::filesystem::path> FindLanguageFile(Language language,
                                                      const std::vector<std::filesystem::path>& directories);

// A language file's bytes as an IniFile of UTF-8 text.
IniFile ParseLanguageFile(std::string_view bytes);

// The texts of a parsed language file, one per key in reading order. A key
// the file lacks (or a missing section) takes its default: the empty text for
// the keys that default to empty, otherwise the text `current` holds.
LanguageSet ReadLanguageSet(const IniFile& file, Language language, const LanguageSet& current);

// The keys of a parsed language file beyond the key table (those starting
// with "TN_"), with their texts.
ExtraTextSet ReadExtraTexts(const IniFile& file, Language language);

// Reads the two language files and applies one of them to the current texts.
// Short-lived: create, read, apply, drop.
class TLanguageFileManager {
public:
    explicit TLanguageFileManager(TLanguageTexts& current = TLanguageTexts::Program(),
                                  std::vector<std::filesystem::path> directories = DefaultLanguageFileDirectories());

    // Fill the English or the Polish set from its file. Defaults come from
    // the current texts as they are at the moment of reading.
    void ReadEnglish();
    void ReadPolish();

    // Copy a set into the current texts. A set that was never read leaves
    // them as they are.
    void ApplyEnglish();
    void ApplyPolish();

    const LanguageSet& EnglishSet() const { return english_; }
    const LanguageSet& PolishSet() const { return polish_; }

private:
    void Read(Language language, LanguageSet& texts, ExtraTextSet& extras) const;

    TLanguageTexts& current_;
    std::vector<std::filesystem::path> directories_;
    LanguageSet english_;
    LanguageSet polish_;
    ExtraTextSet englishExtras_;
    ExtraTextSet polishExtras_;
};

// The sequence the program runs at start-up: read English, read Polish, and
// apply English when `languageSetting` is 1, else Polish.
void SwitchLanguage(int languageSetting, TLanguageTexts& current = TLanguageTexts::Program(),
                    const std::vector<std::filesystem::path>& directories = DefaultLanguageFileDirectories());

}  // namespace tessaro
