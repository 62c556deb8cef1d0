#pragma once

// The texts tessaro shows, in the user's language: the program's own texts
// where it has them, and tessaro's ("TN_CLI_..." in the language files) with
// their English texts built in. The language is the one the program uses:
// the "Language" setting of the user's Config.ini.

#include "LanguageKeys.h"
#include "TextFormat.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string_view>

namespace tessaro::cli {

// Reads Config.ini and the language files once, at start-up.
void LoadUserLanguage();

// A text of tessaro's own ("TN_CLI_..."), with its English text.
QString Text(std::string_view key, std::string_view english);
// A text of the program's key table.
QString Text(LangKey key);

// A text of the key table that is a printf-style format ("%d parts"),
// filled safely.
QString Formatted(LangKey key, std::initializer_list<TextArg> args);

// A label of the program's windows without its colon ("Duration:").
QString ProgramLabel(LangKey key);

// Puts args[0] in place of "%1", args[1] of "%2" and so on, in one pass: a
// value that itself holds "%2" stays as it is.
QString Fill(const QString &text, const QStringList &args);

// The words for the interface's values, as a person reads them.
QString SideText(const QString &side);              // umts, cdma
QString RadioStateText(const QString &state);       // stopped .. closing
QString PinStateText(const QString &state);         // unknown .. absent
QString CallStateText(const QString &state);        // idle .. hanging-up
QString PromptText(const QString &prompt);          // pin, puk, switch, first-run

}  // namespace tessaro::cli
