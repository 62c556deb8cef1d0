#pragma once

#include "LanguageKeys.h"

#include <shared_mutex>
#include <string>
#include <vector>

namespace tessaro {

// One text per language key, in reading order.
using LanguageSet = std::vector<std::string>;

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

private:
    mutable std::shared_mutex lock_;
    LanguageSet texts_;
};

// The program's current text of `key`.
std::string LangText(LangKey key);

}  // namespace tessaro
