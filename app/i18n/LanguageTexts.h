#pragma once

#include "LanguageKeys.h"

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// One text per language key, in reading order.
using LanguageSet = std::vector<std::string>;

// Texts the program shows beyond the key table, by key (upper case) as the
// language files name them. Their keys start with "TN_" and each use passes
// its English text, which stands in while a file lacks the key.
using ExtraTextSet = std::map<std::string, std::string, std::less<>>;

// The built-in English texts as a set.
LanguageSet BuiltInEnglishSet();

// The current texts: what every window and controller shows. They start as
// the built-in English texts and are replaced as a whole when a language is
// applied. Safe to read from any thread (the controllers' workers read texts
// too).
class TLanguageTexts {
public:
    TLanguageTexts();

    // The texts of the running program.
    static TLanguageTexts& Program();

    std::string Text(LangKey key) const;
    // Empty for an index outside the table.
    std::string Text(int index) const;
    LanguageSet Snapshot() const;

    // A set of another size than the key table is refused (returns false).
    bool Replace(LanguageSet texts);
    void ResetToBuiltIn();

    // A text beyond the key table; `english` when the applied file lacks it.
    std::string Extra(std::string_view key, std::string_view english) const;
    void ReplaceExtras(ExtraTextSet extras);

private:
    mutable std::shared_mutex lock_;
    LanguageSet texts_;
    ExtraTextSet extras_;
};

// The program's current text of `key`.
std::string LangText(LangKey key);

// The program's current text of a key beyond the table ("TN_..."), with its
// built-in English text.
std::string ExtraText(std::string_view key, std::string_view english);

// The upper-case form of a language-file key, as ExtraTextSet holds it.
std::string ExtraTextKey(std::string_view key);

}  // namespace tessaro
