#include "LanguageTexts.h"

#include <mutex>

namespace tessaro {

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
    static TLanguageTexts texts;
    return texts;
}

std::string TLanguageTexts::Text(LangKey key) const
{
    return Text(IndexOf(key));
}

std::string TLanguageTexts::Text(int index) const
{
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
    if (texts.size() != static_cast<size_t>(kLanguageKeyCount))
        return false;
    std::unique_lock guard(lock_);
    texts_ = std::move(texts);
    return true;
}

void TLanguageTexts::ResetToBuiltIn()
{
    Replace(BuiltInEnglishSet());
}

std::string LangText(LangKey key)
{
    return TLanguageTexts::Program().Text(key);
}

}  // namespace tessaro
