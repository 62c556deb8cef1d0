#pragma once

// tessaro's command line: the commands with their options and arguments, and
// the parse of argv into one invocation. No bus, no output: the caller runs
// what comes back, or prints the usage error.
//
//   tessaro [--json] [--timeout SECONDS] [--debug] COMMAND [SUBCOMMAND] [OPTIONS] [ARGUMENTS]
//
// Options may stand anywhere before "--"; after it every word is an argument.
// A value follows its option as the next word or after "=" (--text=hello).
// The value of --wait is optional and only taken from the next word when
// that word is a number.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <variant>

namespace tessaro::cli {

enum class CommandId {
    Help,
    Status,
    Usage,
    Pin,
    Puk,
    SmsList,
    SmsRead,
    SmsMark,
    SmsSend,
    SmsCancel,
    SmsDelete,
    ContactsList,
    ContactsAdd,
    ContactsDelete,
    Connect,
    Disconnect,
    Wait,
    AnswerSwitch,
    AnswerFirstRun,
    Decline,
    Monitor,
};

enum class OptionValue { None, Required, Optional };

struct OptionSpec {
    const char *name;       // "--text"
    OptionValue value;
    const char *valueName;  // "TEXT", shown in help
    const char *key;        // its help text
    const char *english;
};

struct CommandSpec {
    CommandId id;
    const char *words;      // "sms send"
    const char *arguments;  // "[--report] [--no-wait] [--text TEXT] NUMBER...", as help shows it
    const char *key;        // its one-line description
    const char *english;
    int minArguments;
    int maxArguments;       // -1: no limit
    std::span<const char *const> options;  // the names of the options it takes besides the global ones
};

// Every command, in the order help lists them.
std::span<const CommandSpec> Commands();
std::span<const char *const> GlobalOptionNames();
const OptionSpec *FindOption(const QString &name);
// The commands that group others ("sms", "contacts", "answer").
QStringList CommandGroups();

inline constexpr int kDefaultReplyTimeoutSeconds = 25;
inline constexpr int kDefaultCallWaitSeconds = 120;
// tessaro wait without --timeout.
inline constexpr int kDefaultStateWaitSeconds = 30;

struct Invocation {
    const CommandSpec *command = nullptr;  // null with --version or --help alone
    QStringList arguments;
    QMap<QString, QString> options;        // command options given ("--report" -> "")
    bool json = false;
    bool help = false;
    bool version = false;
    bool debug = false;
    int replyTimeoutSeconds = kDefaultReplyTimeoutSeconds;
    // --timeout was given: for the commands that wait (wait, sms send) it
    // bounds the whole wait too.
    bool timeoutGiven = false;
    QString helpTopic;                     // "help sms": the group or command asked about

    bool Has(const char *option) const { return options.contains(QLatin1String(option)); }
    QString Value(const char *option) const { return options.value(QLatin1String(option)); }
};

struct UsageError {
    QString message;  // in the user's language
};

// Parses argv without the program name.
std::variant<Invocation, UsageError> ParseCommandLine(const QStringList &words);

// A number of seconds as the options take it: 1 to 86400.
std::optional<int> ParseSeconds(const QString &text);

}  // namespace tessaro::cli
