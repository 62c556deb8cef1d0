// Each command of tessaro once against the fake program: what it asks, what
// it prints, and its --json document.

#include "CliFixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <csignal>

namespace tessaro::clitest {
namespace {

using Cli = CliTest;

// Flattens a call's arguments to strings for comparison: string lists are joined with commas, so
// two recipients read "+48601234567,700100200", while bools become "true"/"false" and numbers
// their decimal text.
QStringList Args(const RecordedCall &call)
{
    QStringList out;
    for (const QVariant &v : call.arguments)
        out << (v.userType() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
    return out;
}

// Checks both outputs of status, first against the fake's canned state and then after properties
// are changed in place, with no signal sent.
TEST_F(Cli, Status)
{
    const CliResult text = Run({QStringLiteral("status")});
    ASSERT_EQ(text.exitCode, 0) << text;
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("TessaroNet 1.0.0.0 (demo)"))) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("UMTS/GSM:"))) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("ready, WCDMA, HSDPA, Fake Network, signal 4/5, PIN: ready"))) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("not connected"))) << text;
    // The text output must come from a single GetAll and no other method.
    EXPECT_EQ(fake_->Members(), QStringList{QStringLiteral("GetAll")});

    // A call that is up shows its figures as the main window does.
    fake_->properties[QStringLiteral("CallState")] = QStringLiteral("up");
    fake_->properties[QStringLiteral("CallKind")] = QStringLiteral("umts");
    // 65 seconds must print as 00:01:05, and 3 * 1048576 bytes as 3.0 MB.
    fake_->properties[QStringLiteral("CallDuration")] = qulonglong(65);
    fake_->properties[QStringLiteral("BytesReceived")] = qulonglong(3 * 1048576);
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("pin");
    fake_->properties[QStringLiteral("PendingPromptSide")] = QStringLiteral("umts");
    const CliResult up = Run({QStringLiteral("status")});
    EXPECT_TRUE(up.out.contains(QStringLiteral("connected (UMTS/GSM), 00:01:05"))) << up;
    EXPECT_TRUE(up.out.contains(QStringLiteral("Receive 3.0 MB"))) << up;
    EXPECT_TRUE(up.out.contains(QStringLiteral("answer with \"tessaro pin\""))) << up;

    // The same state as JSON: bytesReceived stays the raw 3145728 rather than a formatted size.
    const CliResult json = Run({QStringLiteral("--json"), QStringLiteral("status")});
    ASSERT_EQ(json.exitCode, 0) << json;
    const QJsonObject status = json.Json().object();
    EXPECT_EQ(status.value(QStringLiteral("version")).toString(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(status.value(QStringLiteral("umts")).toObject().value(QStringLiteral("signal")).toInt(), 4);
    EXPECT_EQ(status.value(QStringLiteral("cdma")).toObject().value(QStringLiteral("networkKind")).toString(),
              QStringLiteral("EV-DO"));
    EXPECT_EQ(status.value(QStringLiteral("call")).toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("up"));
    EXPECT_EQ(status.value(QStringLiteral("call")).toObject().value(QStringLiteral("bytesReceived")).toInteger(),
              3 * 1048576);
    EXPECT_EQ(status.value(QStringLiteral("prompt")).toObject().value(QStringLiteral("kind")).toString(),
              QStringLiteral("pin"));
}

// Checks usage text with no allowance set, then the JSON figures and the percentage once an
// allowance is given.
TEST_F(Cli, Usage)
{
    const CliResult text = Run({QStringLiteral("usage")});
    ASSERT_EQ(text.exitCode, 0) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("2026-01-01"))) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("1.5 MB"))) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("no allowance"))) << text;

    // An allowance of 3 MB against the cycle's 1572864 bytes (1.5 MB) must show as 50%.
    fake_->properties[QStringLiteral("UsageAllowanceBytes")] = qulonglong(3 * 1048576);
    // --json comes after the command here, while other tests put it before, so both placements are
    // exercised.
    const CliResult json = Run({QStringLiteral("usage"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json;
    EXPECT_EQ(json.Json().object().value(QStringLiteral("cycleBytes")).toInteger(), 1572864);
    EXPECT_EQ(json.Json().object().value(QStringLiteral("allowanceBytes")).toInteger(), 3 * 1048576);
    const CliResult withAllowance = Run({QStringLiteral("usage")});
    EXPECT_TRUE(withAllowance.out.contains(QStringLiteral("3.0 MB (50%)"))) << withAllowance;
}

// The PIN from standard input, its outcome waited for; the PIN goes into
// AnswerPin and nowhere else: no other call, no output, no debug line.
TEST_F(Cli, Pin)
{
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("pin");
    fake_->properties[QStringLiteral("PendingPromptSide")] = QStringLiteral("umts");
    fake_->properties[QStringLiteral("UmtsPinState")] = QStringLiteral("pin-required");

    // --debug is passed so that the debug lines on standard error are also checked below for the
    // PIN.
    const CliResult wrong = Run({QStringLiteral("pin"), QStringLiteral("--debug")}, "9876\n");
    EXPECT_EQ(wrong.exitCode, 1) << wrong;
    // The wrong PIN must give exit 1 and the tries-left message on standard error.
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("not accepted; 2 tries left"))) << wrong;

    const CliResult right = Run({QStringLiteral("pin"), QStringLiteral("--debug")}, "1234\n");
    ASSERT_EQ(right.exitCode, 0) << right;
    EXPECT_EQ(right.out.trimmed(), QStringLiteral("The PIN was accepted."));
    EXPECT_TRUE(right.err.contains(QStringLiteral("AnswerPin"))) << "debug lines name the call";

    const QList<RecordedCall> answers = fake_->CallsOf(QStringLiteral("AnswerPin"));
    ASSERT_EQ(answers.size(), 2);
    // Only the second AnswerPin, from the right run, is compared; its first argument is an empty
    // string and its second is the PIN read from standard input without its newline.
    EXPECT_EQ(Args(answers[1]), (QStringList{QString(), QStringLiteral("1234")}));
    // Every other recorded call, GetAll included, must carry neither the right nor the wrong PIN
    // in any argument.
    for (const RecordedCall &call : fake_->Calls()) {
        if (call.member == QLatin1String("AnswerPin"))
            continue;
        for (const QString &arg : Args(call))
            EXPECT_FALSE(arg.contains(QStringLiteral("1234")) || arg.contains(QStringLiteral("9876"))) << call.member.toStdString();
    }
    for (const CliResult *result : {&wrong, &right}) {
        EXPECT_FALSE(result->out.contains(QStringLiteral("1234")) || result->err.contains(QStringLiteral("1234")));
        EXPECT_FALSE(result->out.contains(QStringLiteral("9876")) || result->err.contains(QStringLiteral("9876")));
    }

    // Nothing asks any more: no PIN is read, the program's state is told.
    const CliResult unasked = Run({QStringLiteral("pin"), QStringLiteral("--json")}, "1234\n");
    EXPECT_EQ(unasked.exitCode, 1) << unasked;
    EXPECT_EQ(unasked.Json().object().value(QStringLiteral("error")).toString(),
              QStringLiteral("net.tessaro.TessaroNet1.Error.NoPrompt"));
    // The count staying at two shows the NoPrompt refusal came without AnswerPin being called, so
    // the PIN on standard input went nowhere.
    EXPECT_EQ(fake_->CallsOf(QStringLiteral("AnswerPin")).size(), 2);
}

TEST_F(Cli, Puk)
{
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("puk");
    fake_->properties[QStringLiteral("PendingPromptSide")] = QStringLiteral("umts");
    fake_->properties[QStringLiteral("UmtsPinState")] = QStringLiteral("puk-required");
    // Two lines on standard input: the first is passed as the PUK and the second as the new PIN,
    // in that order after an empty first argument.
    const CliResult result = Run({QStringLiteral("puk"), QStringLiteral("--json")}, "12345678\n4321\n");
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_TRUE(result.Json().object().value(QStringLiteral("ok")).toBool()) << result;
    const QList<RecordedCall> answers = fake_->CallsOf(QStringLiteral("AnswerPuk"));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(Args(answers[0]), (QStringList{QString(), QStringLiteral("12345678"), QStringLiteral("4321")}));
    EXPECT_FALSE(result.out.contains(QStringLiteral("12345678")) || result.out.contains(QStringLiteral("4321")));
}

TEST_F(Cli, SmsList)
{
    // Without a box argument the inbox is listed.
    const CliResult text = Run({QStringLiteral("sms"), QStringLiteral("list")});
    ASSERT_EQ(text.exitCode, 0) << text;
    const QStringList lines = text.out.trimmed().split(QLatin1Char('\n'));
    // Three lines: the first precedes the messages and the next two are the inbox's two messages
    // in order; the unread one carries a "*" between number and text.
    ASSERT_EQ(lines.size(), 3) << text;
    EXPECT_TRUE(lines[1].contains(QStringLiteral("2026-01-01 10:00  +48601234567 (Anna)  *  Hello from Anna")))
        << text;
    EXPECT_FALSE(lines[2].contains(QLatin1Char('*'))) << "a read message is not marked";
    EXPECT_EQ(Args(fake_->CallsOf(QStringLiteral("ListMessages")).value(0)), QStringList{QStringLiteral("inbox")});

    // The outbox in JSON: one message, with its id as a number and its date in UTC with a trailing
    // Z.
    const CliResult json = Run({QStringLiteral("sms"), QStringLiteral("list"), QStringLiteral("outbox"),
                                QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json;
    const QJsonArray messages = json.Json().object().value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject first = messages[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("id")).toInteger(), 5);
    EXPECT_EQ(first.value(QStringLiteral("text")).toString(), QStringLiteral("Reply to Anna"));
    EXPECT_EQ(first.value(QStringLiteral("date")).toString(), QStringLiteral("2026-01-01T12:00:00Z"));
}

// Opening an unread message of the inbox marks it read; a read one is left.
TEST_F(Cli, SmsRead)
{
    // Reading the unread message 1 must print its whole multi-line text and the sender's name.
    const CliResult text = Run({QStringLiteral("sms"), QStringLiteral("read"), QStringLiteral("inbox"), QStringLiteral("1")});
    ASSERT_EQ(text.exitCode, 0) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("Hello from Anna\nSee you"))) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("Anna"))) << text;
    // Exactly ReadMessage and then MarkMessage, with true as the third argument, and nothing else,
    // not even GetAll.
    EXPECT_EQ(fake_->Members(), (QStringList{QStringLiteral("ReadMessage"), QStringLiteral("MarkMessage")}));
    EXPECT_EQ(Args(fake_->CallsOf(QStringLiteral("MarkMessage"))[0]),
              (QStringList{QStringLiteral("inbox"), QStringLiteral("1"), QStringLiteral("true")}));

    // The message is read now, so the second run must report it read, not mark it again, and leave
    // MarkMessage at one call.
    const CliResult again = Run({QStringLiteral("sms"), QStringLiteral("read"), QStringLiteral("inbox"),
                                 QStringLiteral("1"), QStringLiteral("--json")});
    ASSERT_EQ(again.exitCode, 0) << again;
    EXPECT_TRUE(again.Json().object().value(QStringLiteral("read")).toBool());
    EXPECT_FALSE(again.Json().object().value(QStringLiteral("markedRead")).toBool());
    EXPECT_EQ(fake_->CallsOf(QStringLiteral("MarkMessage")).size(), 1);
}

TEST_F(Cli, SmsMark)
{
    // "unread" must reach MarkMessage as the bool false.
    const CliResult result = Run({QStringLiteral("sms"), QStringLiteral("mark"), QStringLiteral("inbox"),
                                  QStringLiteral("2"), QStringLiteral("unread")});
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(Args(fake_->CallsOf(QStringLiteral("MarkMessage")).value(0)),
              (QStringList{QStringLiteral("inbox"), QStringLiteral("2"), QStringLiteral("false")}));
}

// A send is followed to its own end: reports of another send are left aside,
// and reports that come before the send's id are not lost.
TEST_F(Cli, SmsSend)
{
    // The first number must lose its spaces and hyphen, both numbers travel as one list, and
    // --report becomes the third argument true.
    const CliResult text = Run({QStringLiteral("sms"), QStringLiteral("send"), QStringLiteral("--report"),
                                QStringLiteral("+48 601 234-567"), QStringLiteral("700100200"), QStringLiteral("--text"),
                                QStringLiteral("Hi")});
    ASSERT_EQ(text.exitCode, 0) << text;
    EXPECT_EQ(text.out.trimmed(), QStringLiteral("Sending completed (message parts sent: 1)."));
    const RecordedCall sent = fake_->CallsOf(QStringLiteral("SendMessage")).value(0);
    EXPECT_EQ(Args(sent), (QStringList{QStringLiteral("+48601234567,700100200"), QStringLiteral("Hi"), QStringLiteral("true")}));

    // Two parts from standard input, the reports before the answer.
    fake_->sendReportsBeforeReply = true;
    // 200 characters plus a newline on standard input; the newline must be stripped, so exactly
    // 200 x's are sent, which the fake reports as two parts.
    const QByteArray longText = QByteArray(200, 'x') + "\n";
    const CliResult json = Run({QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("send"),
                                QStringLiteral("601234567")}, longText);
    ASSERT_EQ(json.exitCode, 0) << json;
    // The second SendMessage of the test: ids count up from the first send's 7.
    EXPECT_EQ(json.Json().object().value(QStringLiteral("sendId")).toInteger(), 8);
    EXPECT_EQ(json.Json().object().value(QStringLiteral("partsSent")).toInteger(), 2);
    EXPECT_EQ(fake_->CallsOf(QStringLiteral("SendMessage")).value(1).arguments.value(1).toString(), QString(200, u'x'));

    // From here on every send fails, so the run must exit 1 with the network's refusal text.
    fake_->sendFails = true;
    const CliResult failed = Run({QStringLiteral("sms"), QStringLiteral("send"), QStringLiteral("601234567"),
                                  QStringLiteral("--text=Hi")});
    EXPECT_EQ(failed.exitCode, 1) << failed;
    EXPECT_TRUE(failed.err.contains(QStringLiteral("The network refused the message."))) << failed;

    // --no-wait prints the id at once and ends; 10 is the fourth send of the test, after the
    // failed one took 9.
    const CliResult queued = Run({QStringLiteral("sms"), QStringLiteral("send"), QStringLiteral("--no-wait"),
                                  QStringLiteral("601234567"), QStringLiteral("--text"), QStringLiteral("Hi")});
    ASSERT_EQ(queued.exitCode, 0) << queued;
    EXPECT_EQ(queued.out.trimmed(), QStringLiteral("Queued as send 10."));
}

TEST_F(Cli, SmsCancel)
{
    // The id given on the command line must reach CancelSend unchanged.
    const CliResult result = Run({QStringLiteral("sms"), QStringLiteral("cancel"), QStringLiteral("7")});
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(Args(fake_->CallsOf(QStringLiteral("CancelSend")).value(0)), QStringList{QStringLiteral("7")});
}

TEST_F(Cli, SmsDelete)
{
    // A successful delete prints nothing, and the outbox's only message is gone from the fake's
    // state.
    const CliResult result = Run({QStringLiteral("sms"), QStringLiteral("delete"), QStringLiteral("outbox"), QStringLiteral("5")});
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_TRUE(result.out.isEmpty()) << result;
    EXPECT_TRUE(fake_->boxes.value(QStringLiteral("outbox")).isEmpty());

    // The program's refusal, word for word.
    const CliResult missing = Run({QStringLiteral("sms"), QStringLiteral("delete"), QStringLiteral("outbox"), QStringLiteral("5")});
    EXPECT_EQ(missing.exitCode, 1) << missing;
    EXPECT_EQ(missing.err.trimmed(), QStringLiteral("tessaro: There is no message 5 in the outbox."));
}

TEST_F(Cli, ContactsList)
{
    // Without a group, ListContacts is asked for "all"; the text output lays out id, group, name
    // and number in columns.
    const CliResult text = Run({QStringLiteral("contacts"), QStringLiteral("list")});
    ASSERT_EQ(text.exitCode, 0) << text;
    EXPECT_TRUE(text.out.contains(QStringLiteral("2   SIM    Bob   +48700100200"))) << text;
    EXPECT_EQ(Args(fake_->CallsOf(QStringLiteral("ListContacts")).value(0)), QStringList{QStringLiteral("all")});

    const CliResult json = Run({QStringLiteral("contacts"), QStringLiteral("list"), QStringLiteral("sim"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json;
    const QJsonArray contacts = json.Json().object().value(QStringLiteral("contacts")).toArray();
    ASSERT_EQ(contacts.size(), 1);
    EXPECT_EQ(contacts[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Bob"));
}

TEST_F(Cli, ContactsAdd)
{
    // --sim becomes the group "sim", and the number loses its spaces, parentheses and hyphens
    // before AddContact.
    const CliResult added = Run({QStringLiteral("contacts"), QStringLiteral("add"), QStringLiteral("--sim"),
                                 QStringLiteral("Ewa"), QStringLiteral("+48 (22) 123-45-67")});
    ASSERT_EQ(added.exitCode, 0) << added;
    // The new contact's id is taken from the fake's next contact id, which starts at 3.
    EXPECT_EQ(added.out.trimmed(), QStringLiteral("Added as contact 3."));
    EXPECT_EQ(Args(fake_->CallsOf(QStringLiteral("AddContact")).value(0)),
              (QStringList{QStringLiteral("sim"), QStringLiteral("Ewa"), QStringLiteral("+48221234567")}));

    // What only the program can tell: the SIM's name length.
    const CliResult tooLong = Run({QStringLiteral("contacts"), QStringLiteral("add"), QStringLiteral("--sim"),
                                   QStringLiteral("Konstantynopolitańczykiewiczówna"), QStringLiteral("123")});
    EXPECT_EQ(tooLong.exitCode, 2) << tooLong;
    EXPECT_TRUE(tooLong.err.contains(QStringLiteral("longer than the SIM card keeps"))) << tooLong;
}

TEST_F(Cli, ContactsDelete)
{
    // The id must arrive as a D-Bus unsigned integer, which the userType check makes sure of, not
    // as a string or signed value.
    const CliResult result = Run({QStringLiteral("contacts"), QStringLiteral("delete"), QStringLiteral("2"), QStringLiteral("--json")});
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_TRUE(result.Json().object().value(QStringLiteral("ok")).toBool());
    const RecordedCall call = fake_->CallsOf(QStringLiteral("DeleteContact")).value(0);
    ASSERT_EQ(call.arguments.size(), 1);
    EXPECT_EQ(call.arguments[0].userType(), QMetaType::UInt);
    EXPECT_EQ(call.arguments[0].toUInt(), 2u);
}

// connect --wait ends when the call is up, fails when it goes back to idle,
// and is not misled by an idle of before.
TEST_F(Cli, Connect)
{
    // An idle of an earlier call arrives just before Connect's answer; the waiting CLI must ignore
    // it and still report the call up.
    fake_->staleIdleBeforeConnectReply = true;
    const CliResult up = Run({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")});
    ASSERT_EQ(up.exitCode, 0) << up;
    EXPECT_EQ(up.out.trimmed(), QStringLiteral("Connected."));

    // The first connect left a call up, so the state is set back to idle before dialling again,
    // this time with a dial that fails.
    fake_->properties[QStringLiteral("CallState")] = QStringLiteral("idle");
    fake_->dial = FakeTessaroService::Dial::Fails;
    const CliResult refused = Run({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("--json")});
    EXPECT_EQ(refused.exitCode, 1) << refused;
    // The failure text must reach standard error even when --json is given.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("NO CARRIER"))) << refused;

    fake_->properties[QStringLiteral("CallState")] = QStringLiteral("idle");
    // Without --wait the command ends right after Connect's answer, so exit 0 says only that the
    // call was started; three Connect calls show each run asked once.
    const CliResult started = Run({QStringLiteral("connect")});
    EXPECT_EQ(started.exitCode, 0) << started;
    EXPECT_EQ(fake_->CallsOf(QStringLiteral("Connect")).size(), 3);
}

TEST_F(Cli, Disconnect)
{
    fake_->properties[QStringLiteral("CallState")] = QStringLiteral("up");
    // The --wait=20 form must be accepted, and the fake's state ends idle once the hang-up is
    // done.
    const CliResult result = Run({QStringLiteral("disconnect"), QStringLiteral("--wait=20")});
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(result.out.trimmed(), QStringLiteral("Disconnected."));
    EXPECT_EQ(fake_->properties.value(QStringLiteral("CallState")).toString(), QStringLiteral("idle"));
}

TEST_F(Cli, Answer)
{
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("switch");
    fake_->properties[QStringLiteral("PendingPromptSide")] = QStringLiteral("cdma");
    // "yes" must reach AnswerSwitchOffer as exactly one bool true.
    const CliResult yes = Run({QStringLiteral("answer"), QStringLiteral("switch"), QStringLiteral("yes")});
    ASSERT_EQ(yes.exitCode, 0) << yes;
    EXPECT_EQ(fake_->CallsOf(QStringLiteral("AnswerSwitchOffer")).value(0).arguments, QVariantList{true});

    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("first-run");
    // The argument after the kind is passed to AnswerFirstRun as given.
    const CliResult apn = Run({QStringLiteral("answer"), QStringLiteral("first-run"), QStringLiteral("internet.example")});
    ASSERT_EQ(apn.exitCode, 0) << apn;
    EXPECT_EQ(Args(fake_->CallsOf(QStringLiteral("AnswerFirstRun")).value(0)), QStringList{QStringLiteral("internet.example")});

    // Nothing is being asked now: the program says so.
    const CliResult late = Run({QStringLiteral("answer"), QStringLiteral("first-run")});
    EXPECT_EQ(late.exitCode, 1) << late;
    EXPECT_TRUE(late.err.contains(QStringLiteral("Nothing of this kind is being asked."))) << late;
}

TEST_F(Cli, Decline)
{
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("first-run");
    // Decline must make exactly one call, DeclinePrompt, and no property read first.
    const CliResult result = Run({QStringLiteral("decline")});
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(fake_->Members(), QStringList{QStringLiteral("DeclinePrompt")});
}

// Events as they come, one JSON object a line; the running figures left out;
// the program ending and coming back is told; SIGINT ends it with 0.
TEST_F(Cli, Monitor)
{
    // The monitor runs in the background; the signals are sent only after its first GetAll, so
    // none is missed before it listens.
    std::unique_ptr<QProcess> monitor = Start({QStringLiteral("monitor"), QStringLiteral("--json")});
    ASSERT_TRUE(ServeUntil([&] { return !fake_->CallsOf(QStringLiteral("GetAll")).isEmpty(); }))
        << monitor->readAllStandardError().toStdString();
    fake_->EmitSignal(QStringLiteral("MessageReceived"), {qulonglong(3), QStringLiteral("+48601234567")});
    // CallDuration is one of the running figures that must be left out, while the UmtsSignal
    // change must show as a property event.
    fake_->SetProperty(QStringLiteral("CallDuration"), qulonglong(12));
    fake_->SetProperty(QStringLiteral("UmtsSignal"), 2u);
    fake_->EmitSignal(QStringLiteral("CallStateChanged"), {QStringLiteral("dialing"), QStringLiteral("Dialing...")});
    fake_->EmitSignal(QStringLiteral("PinRequired"), {QStringLiteral("pin"), QStringLiteral("umts"), 3u});
    fake_->EmitSignal(QStringLiteral("SendProgress"), {qulonglong(7), 1u, 2u});
    // Giving the name up and taking it back must produce program-ended and program-started events.
    fake_->Unregister();
    ASSERT_TRUE(fake_->Register(*connection_));

    QByteArray out;
    // Seven events are expected, one line each, so output is gathered until seven newlines have
    // arrived.
    ASSERT_TRUE(ServeUntil([&] {
        out += monitor->readAllStandardOutput();
        return out.count('\n') >= 7;
    })) << out.toStdString() << monitor->readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(monitor->processId()), SIGINT);
    ASSERT_TRUE(ServeUntil([&] { return monitor->state() == QProcess::NotRunning; }));
    EXPECT_EQ(monitor->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor->exitCode(), 0);

    QStringList events;
    // Each line must be a non-empty JSON object with a time; property events are named with their
    // property so the list below tells UmtsSignal apart.
    for (const QByteArray &line : out.trimmed().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        ASSERT_FALSE(event.isEmpty()) << line.toStdString();
        EXPECT_FALSE(event.value(QStringLiteral("time")).toString().isEmpty());
        QString name = event.value(QStringLiteral("event")).toString();
        if (name == QLatin1String("property"))
            name += QLatin1Char(':') + event.value(QStringLiteral("name")).toString();
        events << name;
    }
    EXPECT_EQ(events, (QStringList{QStringLiteral("message-received"), QStringLiteral("property:UmtsSignal"),
                                   QStringLiteral("call-state"), QStringLiteral("pin-required"),
                                   QStringLiteral("send-progress"), QStringLiteral("program-ended"),
                                   QStringLiteral("program-started")}));
    // The first event keeps the number it was sent with.
    EXPECT_EQ(QJsonDocument::fromJson(out.split('\n')[0]).object().value(QStringLiteral("number")).toString(),
              QStringLiteral("+48601234567"));
}

}  // namespace
}  // namespace tessaro::clitest
