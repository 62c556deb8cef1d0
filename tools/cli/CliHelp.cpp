// tessaro's help: the commands, the options and the exit codes, in the
// user's language. The manual page (tessaro.1) says the same.

#include "CliCommands.h"
#include "CliTexts.h"

#include <algorithm>

namespace tessaro::cli {
namespace {

// Joins a command's words and its argument pattern. The trim drops the trailing blank of a command
// that takes no arguments, so "status" with no arguments gives "status" and not "status ".
QString Synopsis(const CommandSpec &command)
{
    return (QLatin1String(command.words) + QLatin1Char(' ') + QLatin1String(command.arguments)).trimmed();
}

// Builds an option's first column. --help also shows its short form. A required value is added
// after a blank, as in "--timeout SECONDS", and an optional one in brackets, as in " [VALUE]".
QString OptionName(const OptionSpec &option)
{
    QString name = QLatin1String(option.name);
    if (name == QLatin1String("--help"))
        name = QStringLiteral("-h, --help");
    if (option.value == OptionValue::Required)
        name += QLatin1Char(' ') + QLatin1String(option.valueName);
    else if (option.value == OptionValue::Optional)
        name += QStringLiteral(" [") + QLatin1String(option.valueName) + QLatin1Char(']');
    return name;
}

// Two columns, the first padded to the widest of those up to 30
// characters; a longer one has its text on the next line.
QStringList Columns(const QList<std::pair<QString, QString>> &rows)
{
    constexpr qsizetype kWidest = 30;
    qsizetype width = 0;
    // Only left texts of at most 30 characters set the width, so one long synopsis does not push
    // every description to the right. If every left text is longer, the width stays 0.
    for (const auto &[left, right] : rows) {
        if (left.size() <= kWidest)
            width = std::max(width, left.size());
    }
    QStringList lines;
    for (const auto &[left, right] : rows) {
        // The continuation line is indented width + 4 columns: the two-blank indent, the padded
        // column and the two-blank gap, which is where the other rows' right texts start. With
        // left texts "--json" and "--timeout SECONDS" the width is 17, so every right text begins
        // at column 21.
        if (left.size() > width) {
            lines << QStringLiteral("  ") + left;
            lines << QString(width + 4, QLatin1Char(' ')) + right;
        } else {
            lines << QStringLiteral("  ") + left.leftJustified(width + 2) + right;
        }
    }
    return lines;
}

QStringList OptionLines(std::span<const char *const> names)
{
    QList<std::pair<QString, QString>> rows;
    // Rows keep the order of the given names. Each description is the option's own text in the
    // user's language.
    for (const char *name : names) {
        const OptionSpec *option = FindOption(QLatin1String(name));
        rows.append({OptionName(*option), Text(option->key, option->english)});
    }
    return Columns(rows);
}

QStringList ExitCodeLines()
{
    // Codes are listed in ascending order, each with its sentence in the user's language; this
    // list ends every help text.
    return Columns({
        {QStringLiteral("0"), Text("TN_CLI_EXIT_0", "done")},
        {QStringLiteral("1"), Text("TN_CLI_EXIT_1", "TessaroNet refused, or the operation failed")},
        {QStringLiteral("2"), Text("TN_CLI_EXIT_2", "bad arguments, found by tessaro or by TessaroNet")},
        {QStringLiteral("3"), Text("TN_CLI_EXIT_3", "no TessaroNet is running for this user")},
        {QStringLiteral("4"), Text("TN_CLI_EXIT_4", "TessaroNet has no modem")},
        {QStringLiteral("5"), Text("TN_CLI_EXIT_5", "time-out: no answer in time, or a wait ran out")},
        {QStringLiteral("130"), Text("TN_CLI_EXIT_130", "interrupted while waiting")},
    });
}

QString Heading(std::string_view key, std::string_view english) { return Text(key, english) + QLatin1Char(':'); }

QStringList CommandLines(const QString &group)
{
    QList<std::pair<QString, QString>> rows;
    for (const CommandSpec &command : Commands()) {
        // An empty group takes every command. Otherwise a command belongs to the group when its
        // words start with the group and a blank: group "a" takes "a b" but neither "a" alone nor
        // "ab".
        if (group.isEmpty() || QString::fromLatin1(command.words).startsWith(group + QLatin1Char(' ')))
            rows.append({Synopsis(command), Text(command.key, command.english)});
    }
    return Columns(rows);
}

}  // namespace

QString HelpText(const QString &topic)
{
    QStringList lines;
    const QString usage = Heading("TN_CLI_HELP_USAGE", "Usage");
    const CommandSpec *command = nullptr;
    // The topic must equal a command's words exactly. The loop does not stop at a match, so if two
    // entries were equal the last one would be used.
    for (const CommandSpec &spec : Commands()) {
        if (topic == QLatin1String(spec.words))
            command = &spec;
    }
    // There are three forms: help for one command, a list for a group of commands, or the full
    // help when the topic is empty.
    if (command) {
        lines << usage + QStringLiteral(" tessaro ") + Synopsis(*command);
        lines << Text(command->key, command->english);
        if (!command->options.empty()) {
            lines << QString() << Heading("TN_CLI_HELP_OPTIONS", "Options");
            lines << OptionLines(command->options);
        }
        lines << QString()
              << Text("TN_CLI_HELP_GLOBAL", "Every command also takes --json, --timeout SECONDS and --debug.");
    } else if (!topic.isEmpty()) {
        lines << usage + QStringLiteral(" tessaro ") + topic + QStringLiteral(" COMMAND ...");
        lines << QString() << Heading("TN_CLI_HELP_COMMANDS", "Commands");
        lines << CommandLines(topic);
    } else {
        lines << usage + QStringLiteral(" tessaro [OPTIONS] COMMAND [ARGUMENTS]");
        lines << Text("TN_CLI_HELP_ABOUT",
                      "Drives the TessaroNet running for this user, with its window or headless, over the session bus.");
        lines << QString() << Heading("TN_CLI_HELP_COMMANDS", "Commands");
        lines << CommandLines(QString());
        lines << QString() << Heading("TN_CLI_HELP_OPTIONS", "Options");
        lines << OptionLines(GlobalOptionNames());
        lines << QString()
              << Text("TN_CLI_HELP_WORDS",
                      "Boxes: inbox, outbox. Contact groups: pc, sim, all. Radios (SIDE): umts, cdma.");
        lines << Text("TN_CLI_HELP_SECRETS",
                      "A PIN or PUK is typed on the terminal without echo, or read from standard input (one a "
                      "line); never from the command line.");
        lines << Text("TN_CLI_HELP_MORE", "\"tessaro help COMMAND\" tells more of a command.");
    }
    // Every form ends with the exit codes, and the joined text ends in a newline.
    lines << QString() << Heading("TN_CLI_HELP_EXIT_CODES", "Exit codes");
    lines << ExitCodeLines();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace tessaro::cli
