#pragma once

#include "LanguageKeys.h"
#include "LanguageTexts.h"

#include <QString>

namespace tessaro {

// The current language text of a key, for a widget.
inline QString QLangText(LangKey key) { return QString::fromStdString(LangText(key)); }
inline QString QStd(const std::string &text) { return QString::fromStdString(text); }
// A text beyond the key table ("TN_..." in the language files).
inline QString QExtraText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(ExtraText(key, english));
}

}  // namespace tessaro
