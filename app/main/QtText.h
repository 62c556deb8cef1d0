#pragma once

#include "LanguageKeys.h"
#include "LanguageTexts.h"

#include <QString>

namespace tessaro {

// The current language text of a key, for a widget.
inline QString QLangText(LangKey key) { return QString::fromStdString(LangText(key)); }
inline QString QStd(const std::string &text) { return QString::fromStdString(text); }

}  // namespace tessaro
