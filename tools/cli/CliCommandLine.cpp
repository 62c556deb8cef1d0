/*
 * Holds the tables of options and commands and turns the command-line words into an Invocation or
 * a UsageError. ParseCommandLine first sorts the words into options, kept by name in a map, and
 * positional words. It then reads the global flags and --timeout, matches the leading positional
 * words against kCommands, and resolves help. Only after that does it check that each option
 * belongs to the command, refuse a PIN or PUK on the line, and check the argument count and the
 * --wait seconds. A help request returns before those checks, so "tessaro sms send --help" needs
 * no number.
 */
#include "CliCommandLine.h"

#include "CliTexts.h"

#include <algorithm>

namespace tessaro::cli {
namespace {

// Each entry gives the name, how it takes a value, the value's name for help, the text key and the
// English help. With Required the next word is taken whatever it is; with Optional the next word
// is taken only when it is all digits.
constexpr OptionSpec kOptions[] = {
    // Global.
    {"--json", OptionValue::None, "", "TN_CLI_OPT_JSON", "Print the result as JSON (monitor: one object a line)"},
    {"--timeout", OptionValue::Required, "SECONDS", "TN_CLI_OPT_TIMEOUT",
     "How long to wait for each answer of the program (default 25); for wait and sms send, for the whole wait"},
    {"--debug", OptionValue::None, "", "TN_CLI_OPT_DEBUG", "Write what is asked of the program on standard error"},
    {"--help", OptionValue::None, "", "TN_CLI_OPT_HELP", "Print help (of a command, when one is given) and exit"},
    {"--version", OptionValue::None, "", "TN_CLI_OPT_VERSION", "Print the version and exit"},
    // Of some commands.
    {"--side", OptionValue::Required, "SIDE", "TN_CLI_OPT_SIDE",
     "The radio whose card asks: umts or cdma (default: the one asking)"},
    {"--report", OptionValue::None, "", "TN_CLI_OPT_REPORT", "Ask for a delivery report"},
    {"--no-wait", OptionValue::None, "", "TN_CLI_OPT_NO_WAIT",
     "Return once the message is queued, printing its send id"},
    {"--text", OptionValue::Required, "TEXT", "TN_CLI_OPT_TEXT",
     "The message text (without it, standard input is read)"},
    {"--sim", OptionValue::None, "", "TN_CLI_OPT_SIM", "Store the contact on the SIM card instead of the PC"},
    {"--wait", OptionValue::Optional, "SECONDS", "TN_CLI_OPT_WAIT",
     "Wait until the connection is up (disconnect: down), at most SECONDS (default 120)"},
};

// Accepted with any command; every other option must be listed in the command's own options.
constexpr const char *kGlobalOptions[] = {"--json", "--timeout", "--debug", "--help", "--version"};
constexpr const char *kPinOptions[] = {"--side"};
constexpr const char *kSendOptions[] = {"--report", "--no-wait", "--text"};
constexpr const char *kContactAddOptions[] = {"--sim"};
constexpr const char *kWaitOptions[] = {"--wait"};

// Each entry gives the words, the argument synopsis, the text key and English help, the minimum
// and maximum argument counts (-1 for no limit, as for sms send) and the command's own options.
constexpr CommandSpec kCommands[] = {
    {CommandId::Status, "status", "", "TN_CLI_CMD_STATUS", "Show the modem, the networks and the connection", 0, 0,
     {}},
    {CommandId::Usage, "usage", "", "TN_CLI_CMD_USAGE", "Show the data used in this cycle and today", 0, 0, {}},
    {CommandId::Pin, "pin", "[--side SIDE]", "TN_CLI_CMD_PIN",
     "Answer the PIN request (the PIN is read from the terminal or standard input)", 0, 0, kPinOptions},
    {CommandId::Puk, "puk", "[--side SIDE]", "TN_CLI_CMD_PUK",
     "Unblock the card with its PUK and a new PIN (read like the PIN)", 0, 0, kPinOptions},
    {CommandId::SmsList, "sms list", "[inbox|outbox]", "TN_CLI_CMD_SMS_LIST", "List the messages of a box (default inbox)",
     0, 1, {}},
    {CommandId::SmsRead, "sms read", "BOX ID", "TN_CLI_CMD_SMS_READ", "Show a message; an unread one becomes read", 2,
     2, {}},
    {CommandId::SmsMark, "sms mark", "BOX ID read|unread", "TN_CLI_CMD_SMS_MARK", "Mark a message read or unread", 3, 3,
     {}},
    {CommandId::SmsSend, "sms send", "[--report] [--no-wait] [--text TEXT] NUMBER...", "TN_CLI_CMD_SMS_SEND",
     "Send a message to up to ten numbers and wait until it is sent", 1, -1, kSendOptions},
    {CommandId::SmsCancel, "sms cancel", "SEND-ID", "TN_CLI_CMD_SMS_CANCEL", "Stop a message that is being sent", 1, 1,
     {}},
    {CommandId::SmsDelete, "sms delete", "BOX ID", "TN_CLI_CMD_SMS_DELETE", "Delete a message", 2, 2, {}},
    {CommandId::ContactsList, "contacts list", "[pc|sim|all]", "TN_CLI_CMD_CONTACTS_LIST",
     "List the contacts of the PC, the SIM card or both (default all)", 0, 1, {}},
    {CommandId::ContactsAdd, "contacts add", "[--sim] NAME NUMBER", "TN_CLI_CMD_CONTACTS_ADD", "Add a contact", 2, 2,
     kContactAddOptions},
    {CommandId::ContactsDelete, "contacts delete", "ID", "TN_CLI_CMD_CONTACTS_DELETE", "Delete a contact", 1, 1, {}},
    {CommandId::Connect, "connect", "[--wait [SECONDS]]", "TN_CLI_CMD_CONNECT", "Start the data connection", 0, 0,
     kWaitOptions},
    {CommandId::Disconnect, "disconnect", "[--wait [SECONDS]]", "TN_CLI_CMD_DISCONNECT", "End the data connection", 0,
     0, kWaitOptions},
    {CommandId::Wait, "wait", "[ready|registered|connected]", "TN_CLI_CMD_WAIT",
     "Wait until TessaroNet runs (ready, the default), a radio is registered on its network, or the connection is up",
     0, 1, {}},
    {CommandId::AnswerSwitch, "answer switch", "yes|no", "TN_CLI_CMD_ANSWER_SWITCH",
     "Accept or refuse the offer to switch the network", 1, 1, {}},
    {CommandId::AnswerFirstRun, "answer first-run", "[APN]", "TN_CLI_CMD_ANSWER_FIRST_RUN",
     "Answer the first-run question with an access point (none: the default)", 0, 1, {}},
    {CommandId::Decline, "decline", "", "TN_CLI_CMD_DECLINE", "Close what the program is asking, as closing its window would",
     0, 0, {}},
    {CommandId::Monitor, "monitor", "", "TN_CLI_CMD_MONITOR", "Print events as they come, until interrupted", 0, 0, {}},
    {CommandId::Help, "help", "[COMMAND]", "TN_CLI_CMD_HELP", "Show help of tessaro or of a command", 0, 2, {}},
};

// An exact comparison with each Latin-1 name; used for both the global list and a command's list.
bool Contains(std::span<const char *const> names, const QString &name)
{
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return name == QLatin1String(n); });
}

// Wraps the text of key (English fallback given), with %1, %2 filled from args, as a UsageError.
UsageError Error(std::string_view key, std::string_view english, const QStringList &args = {})
{
    return {Fill(Text(key, english), args)};
}

// The command whose words start `positional`; how many words it took.
const CommandSpec *MatchCommand(const QStringList &positional, qsizetype &taken)
{
    for (const CommandSpec &spec : kCommands) {
        const QStringList words = QString::fromLatin1(spec.words).split(QLatin1Char(' '));
        // E.g. ["sms", "list", "outbox"] matches "sms list" with taken 2, leaving ["outbox"];
        // ["sms"] alone is too short for any two-word entry.
        if (positional.size() >= words.size() && positional.mid(0, words.size()) == words) {
            taken = words.size();
            return &spec;
        }
    }
    return nullptr;
}

QStringList SubcommandsOf(const QString &group)
{
    QStringList out;
    for (const CommandSpec &spec : kCommands) {
        const QStringList words = QString::fromLatin1(spec.words).split(QLatin1Char(' '));
        // Only two-word entries whose first word is the group; "answer" gives switch and
        // first-run.
        if (words.size() == 2 && words[0] == group)
            out << words[1];
    }
    return out;
}

bool IsNumberWord(const QString &word)
{
    // Digits only, with no sign: "07" passes, while "-5" and the empty word fail.
    return !word.isEmpty() &&
           std::all_of(word.begin(), word.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

}  // namespace

std::span<const CommandSpec> Commands() { return kCommands; }
std::span<const char *const> GlobalOptionNames() { return kGlobalOptions; }

const OptionSpec *FindOption(const QString &name)
{
    for (const OptionSpec &spec : kOptions) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

QStringList CommandGroups() { return {QStringLiteral("sms"), QStringLiteral("contacts"), QStringLiteral("answer")}; }

std::optional<int> ParseSeconds(const QString &text)
{
    // The length limit comes before toInt, so a long digit string never overflows; 86400 has five
    // digits. "0" passes the word check but fails the range.
    if (!IsNumberWord(text) || text.size() > 6)
        return std::nullopt;
    const int seconds = text.toInt();
    if (seconds < 1 || seconds > 86400)
        return std::nullopt;
    return seconds;
}

std::variant<Invocation, UsageError> ParseCommandLine(const QStringList &words)
{
    Invocation out;
    QStringList positional;
    QMap<QString, QString> given;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        // A word not starting with '-', the lone "-", and every word after "--" are positional.
        // "-5" is therefore read as an option and refused as unknown.
        if (optionsEnded || !word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) {
            positional << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = word;
        std::optional<QString> value;
        // Only long options split, at the first '=': "--text=a=b" gives the name "--text" and the
        // value "a=b". "-h=x" is not split and is unknown.
        if (word.startsWith(QLatin1String("--")) && word.contains(QLatin1Char('='))) {
            name = word.section(QLatin1Char('='), 0, 0);
            value = word.section(QLatin1Char('='), 1);
        }
        if (name == QLatin1String("-h"))
            name = QStringLiteral("--help");
        const OptionSpec *spec = FindOption(name);
        if (!spec)
            return Error("TN_CLI_ERR_UNKNOWN_OPTION", "unknown option %1", {name});
        switch (spec->value) {
        case OptionValue::None:
            if (value)
                return Error("TN_CLI_ERR_OPTION_NO_VALUE", "the option %1 takes no value", {name});
            break;
        case OptionValue::Required:
            if (!value) {
                // "--text --json" makes "--json" the text.
                if (i + 1 >= words.size())
                    return Error("TN_CLI_ERR_OPTION_NEEDS_VALUE", "the option %1 needs a value", {name});
                value = words[++i];
            }
            break;
        case OptionValue::Optional:
            // "connect --wait 30" takes 30; in "connect --wait now", "now" stays positional and
            // later fails the argument count.
            if (!value && i + 1 < words.size() && IsNumberWord(words[i + 1]))
                value = words[++i];
            break;
        }
        // A repeated option keeps its last value. A flag, or --wait given without seconds, is
        // stored with an empty value, so Has is true and Value is empty.
        given.insert(name, value.value_or(QString()));
    }

    out.json = given.contains(QStringLiteral("--json"));
    out.help = given.contains(QStringLiteral("--help"));
    out.version = given.contains(QStringLiteral("--version"));
    out.debug = given.contains(QStringLiteral("--debug"));
    // Checked before help is resolved, so a bad --timeout is refused even with --help.
    if (given.contains(QStringLiteral("--timeout"))) {
        const QString text = given.value(QStringLiteral("--timeout"));
        const std::optional<int> seconds = ParseSeconds(text);
        if (!seconds)
            return Error("TN_CLI_ERR_BAD_SECONDS", "\"%1\" is not a number of seconds from 1 to 86400", {text});
        out.replyTimeoutSeconds = *seconds;
        out.timeoutGiven = true;
    }

    if (positional.isEmpty()) {
        // The Invocation then carries no command; the caller tells help and version from the
        // flags.
        if (out.help || out.version)
            return out;
        return Error("TN_CLI_ERR_NO_COMMAND", "no command given");
    }

    qsizetype taken = 0;
    const CommandSpec *command = MatchCommand(positional, taken);
    if (!command) {
        const QString &first = positional[0];
        if (CommandGroups().contains(first)) {
            // "tessaro sms --help" asks for the group's help; "tessaro sms foo" is reported as the
            // unknown command "sms foo".
            if (out.help && positional.size() == 1) {
                out.helpTopic = first;
                return out;
            }
            const QString choices = SubcommandsOf(first).join(QStringLiteral(", "));
            if (positional.size() == 1)
                return Error("TN_CLI_ERR_NEEDS_SUBCOMMAND", "\"%1\" needs one of: %2", {first, choices});
            return Error("TN_CLI_ERR_UNKNOWN_COMMAND", "unknown command \"%1\"", {first + QLatin1Char(' ') + positional[1]});
        }
        return Error("TN_CLI_ERR_UNKNOWN_COMMAND", "unknown command \"%1\"", {first});
    }
    out.command = command;
    out.arguments = positional.mid(taken);

    // The topic is the remaining words joined: "help sms send" gives "sms send". It must name a
    // group or match a command, and the command is cleared so that help is shown instead of run.
    if (command->id == CommandId::Help) {
        out.help = true;
        out.helpTopic = out.arguments.join(QLatin1Char(' '));
        qsizetype helpTaken = 0;
        if (!out.helpTopic.isEmpty() && !CommandGroups().contains(out.helpTopic) &&
            !MatchCommand(out.arguments, helpTaken))
            return Error("TN_CLI_ERR_UNKNOWN_COMMAND", "unknown command \"%1\"", {out.helpTopic});
        out.command = nullptr;
        return out;
    }
    // With --help the topic is the command's own words, and the option and argument checks are
    // skipped.
    if (out.help) {
        out.helpTopic = QString::fromLatin1(command->words);
        return out;
    }

    const QString commandName = QString::fromLatin1(command->words);
    // The map is ordered by name, so among several options that do not belong, the alphabetically
    // first is reported; e.g. "status --wait" is refused.
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        if (Contains(kGlobalOptions, it.key()))
            continue;
        if (!Contains(command->options, it.key()))
            return Error("TN_CLI_ERR_OPTION_NOT_FOR", "the option %1 does not go with \"%2\"", {it.key(), commandName});
        out.options.insert(it.key(), it.value());
    }

    // pin and puk take no arguments anyway; this check comes before the count so that the reason
    // for the refusal is given.
    if ((command->id == CommandId::Pin || command->id == CommandId::Puk) && !out.arguments.isEmpty())
        return Error("TN_CLI_ERR_SECRET_ARGUMENT",
                     "a PIN or PUK is never given on the command line, where other users can read it: \"tessaro %1\" "
                     "asks for it, or reads it from standard input",
                     {commandName});
    const QString synopsis = QStringLiteral("tessaro %1 %2").arg(commandName, QLatin1String(command->arguments)).trimmed();
    if (out.arguments.size() < command->minArguments)
        return Error("TN_CLI_ERR_MISSING_ARGUMENT", "an argument is missing; usage: %1", {synopsis});
    // The word reported is the first one past the maximum: "sms read inbox 3 x" names "x".
    if (command->maxArguments >= 0 && out.arguments.size() > command->maxArguments)
        return Error("TN_CLI_ERR_EXTRA_ARGUMENT", "too many arguments (\"%1\"); usage: %2",
                     {out.arguments.at(command->maxArguments), synopsis});

    // Only a value given is checked; a bare --wait leaves it empty and the command uses its own
    // default.
    if (out.Has("--wait") && !out.Value("--wait").isEmpty() && !ParseSeconds(out.Value("--wait")))
        return Error("TN_CLI_ERR_BAD_SECONDS", "\"%1\" is not a number of seconds from 1 to 86400",
                     {out.Value("--wait")});
    return out;
}

}  // namespace tessaro::cli
