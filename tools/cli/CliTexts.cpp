/*
 * Gives tessaro's texts in the user's language. LoadUserLanguage reads the language setting and
 * applies one set of language files, and the texts looked up afterwards come from that language.
 * The Text overloads fetch either tessaro's own keyed texts with their English fallback or entries
 * of the program's key table. Fill substitutes numbered arguments, and the state functions map the
 * interface's fixed words to readable ones.
 */
#include "CliTexts.h"

#include "ConfigFile.h"
#include "ConfigInfo.h"
#include "LanguageTexts.h"
#include "ULanguageManager.h"

namespace tessaro::cli {

void LoadUserLanguage()
{
    TConfigInfo_Type config;
    LoadConfiguration(ConfigFilePath(), config);
    // The program reads both files and applies one; reading the other would
    // change nothing here, and tessaro starts for every command.
    TLanguageFileManager manager;
    // Only a setting read as English picks English; any other language the setting gives gets the
    // Polish files.
    if (LanguageFromSetting(config.Language) == Language::English) {
        manager.ReadEnglish();
        manager.ApplyEnglish();
    } else {
        manager.ReadPolish();
        manager.ApplyPolish();
    }
}

QString Text(std::string_view key, std::string_view english) { return QString::fromStdString(ExtraText(key, english)); }

QString Text(LangKey key) { return QString::fromStdString(LangText(key)); }

QString Formatted(LangKey key, std::initializer_list<TextArg> args)
{
    return QString::fromStdString(FormatText(LangText(key), args));
}

QString ProgramLabel(LangKey key)
{
    // Trims first, then drops one trailing colon: "Duration: " gives "Duration".
    QString label = Text(key).trimmed();
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}

QString Fill(const QString &text, const QStringList &args)
{
    QString out;
    out.reserve(text.size());
    // Only %1 to %9 are placeholders, one digit each, so "%10" becomes args[0] followed by "0". A
    // number past the end of args, "%0" or a lone "%" is copied as it is.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1') &&
            text[i + 1] <= QLatin1Char('9')) {
            const qsizetype index = text[i + 1].unicode() - u'1';
            if (index < args.size()) {
                out += args[index];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString SideText(const QString &side)
{
    // A value with no known word comes back unchanged, here and in the state functions below, so a
    // value these functions do not know still prints.
    if (side == QLatin1String("umts"))
        return Text(LangKey::IDI_MAIN_CTL_RADIO_UMTS);
    if (side == QLatin1String("cdma"))
        return Text(LangKey::IDI_PDP_WIZARD_CDMA);
    return side;
}

QString RadioStateText(const QString &state)
{
    if (state == QLatin1String("stopped"))
        return Text("TN_CLI_RADIO_STOPPED", "stopped");
    if (state == QLatin1String("connecting"))
        return Text("TN_CLI_RADIO_CONNECTING", "opening the modem's port");
    if (state == QLatin1String("starting"))
        return Text("TN_CLI_RADIO_STARTING", "starting");
    if (state == QLatin1String("idle"))
        return Text("TN_CLI_RADIO_IDLE", "ready");
    if (state == QLatin1String("data"))
        return Text("TN_CLI_RADIO_DATA", "in a data call");
    if (state == QLatin1String("no-service"))
        return Text("TN_CLI_RADIO_NO_SERVICE", "no service");
    if (state == QLatin1String("limited"))
        return Text("TN_CLI_RADIO_LIMITED", "limited service");
    if (state == QLatin1String("closing"))
        return Text("TN_CLI_RADIO_CLOSING", "closing");
    return state;
}

QString PinStateText(const QString &state)
{
    if (state == QLatin1String("unknown"))
        return Text("TN_CLI_PIN_UNKNOWN", "not known yet");
    if (state == QLatin1String("ready"))
        return Text("TN_CLI_PIN_READY", "ready");
    if (state == QLatin1String("pin-required"))
        return Text("TN_CLI_PIN_REQUIRED", "PIN needed");
    if (state == QLatin1String("puk-required"))
        return Text("TN_CLI_PUK_REQUIRED", "PUK needed");
    if (state == QLatin1String("blocked"))
        return Text("TN_CLI_PIN_BLOCKED", "blocked");
    if (state == QLatin1String("absent"))
        return Text("TN_CLI_PIN_ABSENT", "no card");
    return state;
}

QString CallStateText(const QString &state)
{
    if (state == QLatin1String("idle"))
        return Text("TN_CLI_CALL_IDLE", "not connected");
    if (state == QLatin1String("dialing"))
        return Text("TN_CLI_CALL_DIALING", "dialing");
    if (state == QLatin1String("up"))
        return Text("TN_CLI_CALL_UP", "connected");
    if (state == QLatin1String("hanging-up"))
        return Text("TN_CLI_CALL_HANGING_UP", "disconnecting");
    return state;
}

QString PromptText(const QString &prompt)
{
    // The PIN label comes from the program's key table; the others are tessaro's own texts.
    if (prompt == QLatin1String("pin"))
        return Text(LangKey::IDI_PIN);
    if (prompt == QLatin1String("puk"))
        return Text("TN_CLI_PROMPT_PUK", "PUK");
    if (prompt == QLatin1String("switch"))
        return Text("TN_CLI_PROMPT_SWITCH", "the offer to switch the network");
    if (prompt == QLatin1String("first-run"))
        return Text("TN_CLI_PROMPT_FIRST_RUN", "the access point for the first run");
    return prompt;
}

}  // namespace tessaro::cli
