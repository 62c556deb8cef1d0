#pragma once

// Helpers shared by the source files of TModemSession.

#include "DebugOutput.h"
#include "LanguageKeys.h"
#include "LanguageTexts.h"

#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace tessaro::session {

using tessaro::Guarded;

// The current language text of a key.
inline QString QLang(LangKey key) { return QString::fromStdString(LangText(key)); }

}  // namespace tessaro::session
