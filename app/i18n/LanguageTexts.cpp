/*
 * Holds the program's current texts, indexed by key, together with a map of extra texts, behind
 * one reader-writer lock. Program returns the single shared instance; it starts from the built-in
 * English texts and can be swapped whole by Replace and ReplaceExtras. Every read returns a copy,
 * so callers never hold a reference into the stored texts.
 */
#include "LanguageTexts.h"

#include <cctype>
#include <mutex>

namespace tessaro {

// One entry per key in reading order, so entry i is the text of the key with index i.
LanguageSet BuiltInEnglishSet()
{
    LanguageSet texts;
    texts.reserve(kLanguageKeyCount);
    for (LangKey key : AllLanguageKeys())
        texts.emplace_back(BuiltInEnglishText(key));
    return texts;
}

TLanguageTexts::TLanguageTexts() : texts_(BuiltInEnglishSet()) {}

TLanguageTexts& TLanguageTexts::Program()
{
    // A function-local static is constructed once, on first use, and that construction is
    // thread-safe.
    static TLanguageTexts texts;
    return texts;
}

std::string TLanguageTexts::Text(LangKey key) const
{
    return Text(IndexOf(key));
}

std::string TLanguageTexts::Text(int index) const
{
    // An index outside 0 to 290 gives the empty string and takes no lock.
    if (index < 0 || index >= kLanguageKeyCount)
        return {};
    std::shared_lock guard(lock_);
    return texts_[static_cast<size_t>(index)];
}

LanguageSet TLanguageTexts::Snapshot() const
{
    std::shared_lock guard(lock_);
    return texts_;
}

bool TLanguageTexts::Replace(LanguageSet texts)
{
    // Any set whose size is not exactly 291 is refused, and the current texts are kept.
    if (texts.size() != static_cast<size_t>(kLanguageKeyCount))
        return false;
    std::unique_lock guard(lock_);
    texts_ = std::move(texts);
    return true;
}

void TLanguageTexts::ResetToBuiltIn()
{
    // BuiltInEnglishSet always has one entry for each key, so this Replace cannot be refused.
    Replace(BuiltInEnglishSet());
    ReplaceExtras({});
}

std::string TLanguageTexts::Extra(std::string_view key, std::string_view english) const
{
    const std::string upper = ExtraTextKey(key);
    std::shared_lock guard(lock_);
    const auto found = extras_.find(upper);
    // Both a missing key and an empty stored value fall back to the caller's English text.
    if (found == extras_.end() || found->second.empty())
        return std::string(english);
    return found->second;
}

void TLanguageTexts::ReplaceExtras(ExtraTextSet extras)
{
    std::unique_lock guard(lock_);
    extras_ = std::move(extras);
}

std::string ExtraText(std::string_view key, std::string_view english)
{
    return TLanguageTexts::Program().Extra(key, english);
}

std::string ExtraTextKey(std::string_view key)
{
    std::string upper(key);
    // The cast to unsigned char keeps toupper defined for bytes above 127; under the default C
    // locale only ASCII letters change.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string LangText(LangKey key)
{
    return TLanguageTexts::Program().Text(key);
}

}  // namespace tessaro
