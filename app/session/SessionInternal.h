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

// Runs a handler, keeping its failure to one debug line.
inline void Guarded(const char *what, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : ") + what + " " + e.what());
    } catch (...) {
        DebugOutput(std::string("Connection Manager : ") + what);
    }
}

// The current language text of a key.
inline QString QLang(LangKey key) { return QString::fromStdString(LangText(key)); }

}  // namespace tessaro::session
