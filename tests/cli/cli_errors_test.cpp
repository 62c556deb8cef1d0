// tessaro's exit codes and what it refuses before asking anything.

#include "CliFixture.h"

#include <QElapsedTimer>
#include <QJsonObject>

namespace tessaro::clitest {
namespace {

using CliErrors = CliTest;

// With the fake unregistered, every command ends with exit code 3 before it calls anything on the
// bus. That holds whether the service name is unowned or there is no session bus at all.
TEST_F(CliErrors, NoProgramRunning)
{
    // The service name is left without an owner, so the CLI finds nothing to talk to.
    fake_->Unregister();
    // The English message goes only to standard error; standard output must stay empty.
    const CliResult english = Run({QStringLiteral("status")});
    EXPECT_EQ(english.exitCode, 3) << english;
    EXPECT_TRUE(english.err.contains(QStringLiteral("TessaroNet is not running for this user"))) << english;
    EXPECT_TRUE(english.out.isEmpty()) << english;

    // In the user's language, and as one JSON document.
    SetLanguage(0);
    // After SetLanguage(0) the same failure is reported in Polish on standard error. With --json
    // it is also reported as one JSON object.
    const CliResult polish = Run({QStringLiteral("sms"), QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(polish.exitCode, 3) << polish;
    EXPECT_TRUE(polish.err.contains(QStringLiteral("TessaroNet nie działa"))) << polish;
    // The JSON error key "not-running" does not change with the language, and the object repeats
    // the exit code.
    EXPECT_EQ(polish.Json().object().value(QStringLiteral("error")).toString(), QStringLiteral("not-running"));
    EXPECT_EQ(polish.Json().object().value(QStringLiteral("exitCode")).toInt(), 3);

    // No session bus at all.
    const CliResult noBus = Run({QStringLiteral("status")}, {},
                                {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + home_.filePath(QStringLiteral("none"))});
    // The bus address names a path under the test home where no bus listens. That gives the same
    // exit code 3 as a missing program.
    EXPECT_EQ(noBus.exitCode, 3) << noBus;
    // Calls() is still empty after all three runs, so none of these failures reached the fake.
    EXPECT_TRUE(fake_->Calls().isEmpty());
}

// When ModemPresent is false, connect exits with 4. The fake's plain message goes to standard
// error and its D-Bus error name goes into the JSON.
TEST_F(CliErrors, NoModem)
{
    fake_->properties[QStringLiteral("ModemPresent")] = false;
    const CliResult result = Run({QStringLiteral("connect"), QStringLiteral("--json")});
    EXPECT_EQ(result.exitCode, 4) << result;
    // The output is trimmed so a trailing newline does not matter. The exact comparison means
    // nothing else is written to standard error.
    EXPECT_EQ(result.err.trimmed(), QStringLiteral("tessaro: No modem is plugged in."));
    // Here the JSON error field holds the full D-Bus error name, not a short key like
    // "not-running".
    EXPECT_EQ(result.Json().object().value(QStringLiteral("error")).toString(),
              QStringLiteral("net.tessaro.TessaroNet1.Error.NoModem"));
}

TEST_F(CliErrors, Refused)
{
    // failures maps a method name to an error name and message that the fake replies with instead
    // of succeeding.
    fake_->failures[QStringLiteral("Disconnect")] = {QStringLiteral("Refused"), QStringLiteral("The modem refused.")};
    fake_->failures[QStringLiteral("Connect")] = {QStringLiteral("Busy"), QStringLiteral("A connection is being made already.")};
    // Each command hits its own failure. The check accepts either message, so it does not depend
    // on which command is running.
    for (const QString &command : {QStringLiteral("disconnect"), QStringLiteral("connect")}) {
        const CliResult result = Run({command});
        // An error reply other than the no-modem case ends with exit code 1.
        EXPECT_EQ(result.exitCode, 1) << result;
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("tessaro: The modem refused.")) ||
                    result.err.startsWith(QStringLiteral("tessaro: A connection is being made already.")))
            << result;
    }
}

// An answer that never comes, and a --wait that runs out.
TEST_F(CliErrors, TimeOut)
{
    // The fake never replies to Disconnect, so only --timeout 1 can end this call.
    fake_->silentMethods << QStringLiteral("Disconnect");
    QElapsedTimer clock;
    clock.start();
    const CliResult silent = Run({QStringLiteral("disconnect"), QStringLiteral("--timeout"), QStringLiteral("1")});
    // Exit code 5 stands for a wait that ran out.
    EXPECT_EQ(silent.exitCode, 5) << silent;
    EXPECT_TRUE(silent.err.contains(QStringLiteral("did not answer within 1 seconds"))) << silent;
    // A 20 s bound is far above the 1 s asked for. It fails if the CLI ignores --timeout and waits
    // much longer.
    EXPECT_LT(clock.elapsed(), 20000);

    // With Dial::Hangs the connection is never completed, so --wait 1 runs out with "still being
    // made", also exit 5.
    fake_->dial = FakeTessaroService::Dial::Hangs;
    const CliResult dialing = Run({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("1")});
    EXPECT_EQ(dialing.exitCode, 5) << dialing;
    EXPECT_TRUE(dialing.err.contains(QStringLiteral("still being made"))) << dialing;
}

// Refused before anything is asked: exit 2, the reason on standard error,
// nothing called on the bus.
TEST_F(CliErrors, BadInput)
{
    // Each case gives the arguments, the bytes fed on standard input, and a piece of the expected
    // message. The text cases of 613 'a' and 265 'ł' are each one character over the stated limit.
    // "\xff\xfe" is invalid UTF-8 given as the message on standard input. 4294967296 is one past
    // the largest 32-bit unsigned value.
    const struct {
        QStringList arguments;
        QByteArray input;
        QString reason;
    } cases[] = {
        {{"frobnicate"}, {}, "unknown command \"frobnicate\""},
        {{}, {}, "no command given"},
        {{"sms"}, {}, "\"sms\" needs one of: list, read, mark, send, cancel, delete"},
        {{"status", "extra"}, {}, "too many arguments (\"extra\")"},
        {{"status", "--bogus"}, {}, "unknown option --bogus"},
        {{"status", "--text", "x"}, {}, "the option --text does not go with \"status\""},
        {{"pin", "1234"}, {}, "never given on the command line"},
        {{"puk", "12345678", "1234"}, {}, "never given on the command line"},
        {{"pin"}, "12a4\n", "A PIN has 4 to 8 digits."},
        {{"pin", "--side", "gsm"}, {}, "\"gsm\" is no radio"},
        {{"sms", "send", "12ab34", "--text", "hi"}, {}, "\"12ab34\" is not a phone number"},
        {{"sms", "send", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "--text", "hi"}, {},
         "at most 10 recipients"},
        {{"sms", "send", "1234567890123456789012", "--text", "hi"}, {}, "longer than 21 characters"},
        {{"sms", "send", "123"}, "\n\n", "Please input the message text."},
        {{"sms", "send", "123", "--text", QString(613, u'a')}, {}, "613 characters where 612 fit"},
        {{"sms", "send", "123", "--text", QString(265, u'ł')}, {}, "265 characters where 264 fit"},
        {{"sms", "send", "123"}, "\xff\xfe", "not UTF-8"},
        {{"sms", "send", "--text", "hi"}, {}, "an argument is missing"},
        {{"sms", "list", "spam"}, {}, "\"spam\" is no message box"},
        {{"sms", "read", "inbox", "x1"}, {}, "\"x1\" is not an id"},
        {{"sms", "read", "inbox"}, {}, "an argument is missing; usage: tessaro sms read BOX ID"},
        {{"sms", "mark", "inbox", "1", "seen"}, {}, "say read or unread"},
        {{"contacts", "list", "friends"}, {}, "\"friends\" is no contact group"},
        {{"contacts", "add", "Anna"}, {}, "an argument is missing"},
        {{"contacts", "add", "Anna", "12ab"}, {}, "\"12ab\" is not a phone number"},
        {{"contacts", "add", " ", "123"}, {}, "Please input the name."},
        {{"contacts", "delete", "4294967296"}, {}, "is not an id"},
        {{"connect", "--wait", "0"}, {}, "\"0\" is not a number of seconds"},
        {{"connect", "--wait=abc"}, {}, "\"abc\" is not a number of seconds"},
        {{"status", "--timeout"}, {}, "the option --timeout needs a value"},
        {{"answer", "switch", "maybe"}, {}, "say yes or no"},
        {{"answer", "later"}, {}, "unknown command \"answer later\""},
    };
    // A pending UMTS PIN prompt lets pin and puk get as far as checking the PIN itself. So the
    // rejection comes from the input checks, not from there being nothing to answer.
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("pin");
    fake_->properties[QStringLiteral("PendingPromptSide")] = QStringLiteral("umts");
    fake_->properties[QStringLiteral("UmtsPinState")] = QStringLiteral("pin-required");
    for (const auto &c : cases) {
        // The label is cut to 80 characters because one case carries a 613-character text.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).left(80).toStdString());
        const CliResult result = Run(c.arguments, c.input);
        // Exit code 2, the reason on standard error and empty standard output together mark a
        // usage error.
        EXPECT_EQ(result.exitCode, 2) << result;
        EXPECT_TRUE(result.err.contains(c.reason)) << result;
        EXPECT_TRUE(result.out.isEmpty()) << result;
        // Members() lists the names called on the fake. Only GetAll is tolerated, because pin
        // reads the prompt state first.
        QStringList called = fake_->Members();
        called.removeAll(QStringLiteral("GetAll"));  // pin reads what is asked before it reads the PIN
        EXPECT_TRUE(called.isEmpty()) << called.join(QLatin1Char(' ')).toStdString();

        // The const arguments are copied so --json can be appended. The same input is fed again,
        // and the JSON error key must be "usage".
        const CliResult json = Run(QStringList(c.arguments) << QStringLiteral("--json"), c.input);
        EXPECT_EQ(json.exitCode, 2) << json;
        EXPECT_EQ(json.Json().object().value(QStringLiteral("error")).toString(), QStringLiteral("usage")) << json;
    }
}

TEST_F(CliErrors, HelpAndVersion)
{
    const CliResult help = Run({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0) << help;
    // Each command must begin a line indented by two spaces in the help text.
    for (const char *command : {"status", "usage", "pin", "puk", "sms list", "sms read", "sms mark", "sms send",
                                "sms cancel", "sms delete", "contacts list", "contacts add", "contacts delete", "connect",
                                "disconnect", "answer switch", "answer first-run", "decline", "monitor"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  ") + QLatin1String(command))) << command;
    // The help text lists exit codes 0 to 5, each on its own indented line followed by a space.
    for (const char *code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 "})
        EXPECT_TRUE(help.out.contains(QLatin1String(code))) << code;

    // Help for one sub-command also exits 0 and starts with its own usage line.
    const CliResult send = Run({QStringLiteral("sms"), QStringLiteral("send"), QStringLiteral("--help")});
    EXPECT_EQ(send.exitCode, 0);
    EXPECT_TRUE(send.out.startsWith(QStringLiteral("Usage: tessaro sms send [--report]"))) << send;
    EXPECT_TRUE(send.out.contains(QStringLiteral("--no-wait"))) << send;

    const CliResult version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("tessaro 1.0.0.0"));
    // Help and version are answered without any call on the bus.
    EXPECT_TRUE(fake_->Calls().isEmpty());
}

}  // namespace
}  // namespace tessaro::clitest
