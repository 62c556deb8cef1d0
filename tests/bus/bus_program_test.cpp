// TessaroNet's session over the bus, driven with tessaro as a user would:
// the program runs offscreen on a private bus, the modem is the emulator.

#include "BusProgramFixture.h"

#include "uSMSMsgUtil.h"

#include <QDBusArgument>
#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::bustest {
namespace {

QJsonArray Array(const CommandResult &result, const char *field)
{
    // Output that is not JSON, or a missing field, gives an empty array, so size checks fail
    // cleanly instead of crashing.
    return result.Json().object().value(QLatin1String(field)).toArray();
}

// The first entry of a list whose `field` is `value`.
QJsonObject Find(const QJsonArray &list, const char *field, const QString &value)
{
    // Compares through toVariant().toString(), so a numeric id in the JSON matches an id held as a
    // string. No match returns an empty object, which tests use to prove an entry is gone.
    for (const QJsonValue &entry : list) {
        if (entry.toObject().value(QLatin1String(field)).toVariant().toString() == value)
            return entry.toObject();
    }
    return {};
}

// An empty subclass, so these tests are reported under their own name.
class BusProgram : public BusProgramTest { };

TEST_F(BusProgram, StatusShowsTheSession)
{
    StartProgram(Modem::TestModem);
    const CommandResult plain = Tessaro({QStringLiteral("status")});
    EXPECT_EQ(plain.exitCode, 0) << plain;
    EXPECT_TRUE(plain.out.contains(QStringLiteral("Unread messages"))) << plain;

    const CommandResult result = Tessaro({QStringLiteral("--json"), QStringLiteral("status")});
    ASSERT_EQ(result.exitCode, 0) << result;
    const QJsonObject status = result.Json().object();
    // TestModem starts the program with --no-demo, so demo must be false.
    EXPECT_FALSE(status.value(QStringLiteral("demo")).toBool());
    EXPECT_FALSE(status.value(QStringLiteral("headless")).toBool());
    EXPECT_TRUE(status.value(QStringLiteral("modemPresent")).toBool());
    EXPECT_EQ(status.value(QStringLiteral("runState")).toString(), QStringLiteral("running"));
    // Three is the unread count StartProgram waited for.
    EXPECT_EQ(status.value(QStringLiteral("unreadMessages")).toInt(), 3);
    const QJsonObject umts = status.value(QStringLiteral("umts")).toObject();
    EXPECT_EQ(umts.value(QStringLiteral("state")).toString(), QStringLiteral("idle"));
    EXPECT_EQ(umts.value(QStringLiteral("pinState")).toString(), QStringLiteral("ready"));
    EXPECT_EQ(umts.value(QStringLiteral("service")).toString(), QStringLiteral("full"));
    EXPECT_FALSE(umts.value(QStringLiteral("operator")).toString().isEmpty());
    EXPECT_EQ(status.value(QStringLiteral("call")).toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("idle"));
    // A first run: the window's connection wizard is open, and the bus shows what it asks.
    EXPECT_EQ(status.value(QStringLiteral("prompt")).toObject().value(QStringLiteral("kind")).toString(),
              QStringLiteral("first-run"));
}

TEST_F(BusProgram, SendsATwoPartMessageWithDeliveryReport)
{
    StartProgram(Modem::TestModem, [](modemsim::DemoModem &modem) {
        // prepare runs before the program starts, so the modem holds these counts from the
        // program's first poll.
        modem.wcdma().update([](modemsim::VendorState &state) {
            state.sendPendingPolls = 0;
            state.deliveryPendingPolls = 0;
        });
    });
    SignalRecorder delivered;
    Listen(QStringLiteral("MessageDelivered"), delivered);
    QString text = QStringLiteral("Sent over the bus: ");
    // Appends the phrase until the text is at least 200 characters, then cuts it to exactly 200.
    // All the characters are plain ASCII, and the test expects that length to go as two parts.
    while (text.size() < 200)
        text += QStringLiteral("two parts, ");
    text.truncate(200);

    // The number is written with spaces and hyphens, and --report asks for a delivery report.
    const CommandResult sent =
        Tessaro({QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("send"), QStringLiteral("--report"),
                 QStringLiteral("--text"), text, QStringLiteral("+48 601-234-567")});
    ASSERT_EQ(sent.exitCode, 0) << sent;
    const QJsonObject outcome = sent.Json().object();
    EXPECT_EQ(outcome.value(QStringLiteral("partsSent")).toInt(), 2) << sent;
    EXPECT_EQ(outcome.value(QStringLiteral("partsTotal")).toInt(), 2) << sent;

    // The modem got both parts for the number as written without its
    // separators, and the report asked for on the last one.
    std::vector<tSendSMS> parts;
    for (const auto &bytes : modem_->wcdma().state().sentMessages) {
        // Messages that ReadSendSMS cannot parse are skipped, so a stray entry makes the count
        // check fail rather than break a later check.
        if (const std::optional<tSendSMS> part = ReadSendSMS(bytes))
            parts.push_back(*part);
    }
    ASSERT_EQ(parts.size(), 2u);
    std::u16string joined;
    for (const tSendSMS &part : parts) {
        EXPECT_EQ(AddressOf(part), "+48601234567");
        EXPECT_EQ(part.partTotal, 2);
        // Decoding each part and joining them in order must give back the full text, so no
        // character is lost or doubled at the split.
        joined += DecodeGsmDefault(DataOf(part));
    }
    // The report is asked for on the last part only.
    EXPECT_EQ(parts[0].deliveryReport, 0);
    EXPECT_EQ(parts[1].deliveryReport, 1);
    EXPECT_EQ(QString::fromStdU16String(joined), text);

    // The outbox holds it as the message window stores it: one message.
    const CommandResult outbox =
        Tessaro({QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("list"), QStringLiteral("outbox")});
    ASSERT_EQ(outbox.exitCode, 0) << outbox;
    const QJsonArray messages = Array(outbox, "messages");
    ASSERT_EQ(messages.size(), 1) << outbox;
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("text")).toString(), text);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("number")).toString(), QStringLiteral("+48601234567"));

    // The signal carries the send id, which must match sendId from the JSON, followed by the
    // number in its stored form.
    ASSERT_TRUE(WaitFor([&] { return !delivered.received.isEmpty(); }, 20000)) << "no MessageDelivered";
    // toInteger gives a qint64; it is cast so that it compares with the signal's unsigned 64-bit
    // id.
    EXPECT_EQ(delivered.received[0].value(0).toULongLong(),
              static_cast<qulonglong>(outcome.value(QStringLiteral("sendId")).toInteger()));
    EXPECT_EQ(delivered.received[0].value(1).toString(), QStringLiteral("+48601234567"));
}

TEST_F(BusProgram, ListsReadsAndDeletesMessages)
{
    StartProgram(Modem::TestModem);
    // With no box named, the list is expected to show the three waiting inbox messages.
    const CommandResult inbox = Tessaro({QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("list")});
    ASSERT_EQ(inbox.exitCode, 0) << inbox;
    const QJsonArray messages = Array(inbox, "messages");
    ASSERT_EQ(messages.size(), 3) << inbox;
    // The demo's two-part message comes joined, as the window shows it.
    QString twoPartId;
    // The multi-part sample is found by its text, and its id is read through toVariant so that it
    // works whether the JSON id is a number or a string.
    for (const QJsonValue &message : messages) {
        if (message.toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("two parts")))
            twoPartId = message.toObject().value(QStringLiteral("id")).toVariant().toString();
    }
    ASSERT_FALSE(twoPartId.isEmpty()) << inbox;

    const CommandResult read = Tessaro(
        {QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("read"), QStringLiteral("inbox"), twoPartId});
    ASSERT_EQ(read.exitCode, 0) << read;
    // read must return the same joined text that list showed for that id.
    EXPECT_EQ(read.Json().object().value(QStringLiteral("text")).toString(),
              Find(messages, "id", twoPartId).value(QStringLiteral("text")).toString());
    EXPECT_TRUE(read.Json().object().value(QStringLiteral("markedRead")).toBool()) << read;
    // Reading marks the message read, so unread goes from 3 to 2; the property is polled because
    // the count may change after the command returns.
    EXPECT_TRUE(WaitFor([&] { return Property(QStringLiteral("UnreadMessages")).toUInt() == 2; }, 5000));

    const CommandResult deleted =
        Tessaro({QStringLiteral("sms"), QStringLiteral("delete"), QStringLiteral("inbox"), twoPartId});
    ASSERT_EQ(deleted.exitCode, 0) << deleted;
    const CommandResult after = Tessaro({QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("list")});
    EXPECT_EQ(Array(after, "messages").size(), 2) << after;
    EXPECT_TRUE(Find(Array(after, "messages"), "id", twoPartId).isEmpty()) << after;
    const CommandResult again =
        Tessaro({QStringLiteral("sms"), QStringLiteral("read"), QStringLiteral("inbox"), twoPartId});
    // Reading a deleted id exits 1, the not-found code the refusal table also uses.
    EXPECT_EQ(again.exitCode, 1) << again;

    // A message that arrives now is told with its id.
    SignalRecorder arrived;
    // The listener is added before the message is injected, so the signal cannot be missed.
    Listen(QStringLiteral("MessageReceived"), arrived);
    const std::string text = "Arrived while listening";
    modem_->wcdma().injectMessage(
        modemsim::makeIncomingPart({"+48700800900", 9, modemsim::Bytes(text.begin(), text.end()), NowAsSmsSeconds()}));
    ASSERT_TRUE(WaitFor([&] { return !arrived.received.isEmpty(); }, 30000)) << "no MessageReceived";
    EXPECT_EQ(arrived.received[0].value(1).toString(), QStringLiteral("+48700800900"));
    const CommandResult fresh = Tessaro({QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("read"),
                                         QStringLiteral("inbox"), arrived.received[0].value(0).toString()});
    ASSERT_EQ(fresh.exitCode, 0) << fresh;
    EXPECT_EQ(fresh.Json().object().value(QStringLiteral("text")).toString(), QString::fromStdString(text));
}

TEST_F(BusProgram, AddsListsAndDeletesAPcContact)
{
    StartProgram(Modem::TestModem);
    // The name contains a non-ASCII letter, and the number contains spaces, parentheses and
    // hyphens; the contact must be stored with digits and the plus only.
    const CommandResult added = Tessaro({QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("add"),
                                         QStringLiteral("Zofia Żak"), QStringLiteral("+48 (22) 555-01-02")});
    ASSERT_EQ(added.exitCode, 0) << added;
    const QString id = added.Json().object().value(QStringLiteral("id")).toVariant().toString();

    const CommandResult pc =
        Tessaro({QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("list"), QStringLiteral("pc")});
    ASSERT_EQ(pc.exitCode, 0) << pc;
    const QJsonObject contact = Find(Array(pc, "contacts"), "id", id);
    EXPECT_EQ(contact.value(QStringLiteral("name")).toString(), QStringLiteral("Zofia Żak")) << pc;
    EXPECT_EQ(contact.value(QStringLiteral("number")).toString(), QStringLiteral("+48225550102")) << pc;
    // The SIM's contacts stay in their own group.
    const CommandResult all = Tessaro({QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("list")});
    // The list with no group also holds the SIM contacts read at startup, so it must be strictly
    // longer than the PC group.
    EXPECT_GT(Array(all, "contacts").size(), Array(pc, "contacts").size()) << all;

    const CommandResult deleted = Tessaro({QStringLiteral("contacts"), QStringLiteral("delete"), id});
    ASSERT_EQ(deleted.exitCode, 0) << deleted;
    const CommandResult after =
        Tessaro({QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("list"), QStringLiteral("pc")});
    EXPECT_TRUE(Find(Array(after, "contacts"), "id", id).isEmpty()) << after;
}

TEST_F(BusProgram, ConnectsAndDisconnectsInTheDemo)
{
    // The program's own demo modem; modem_ stays null here.
    StartProgram(Modem::OwnDemo);
    SignalRecorder changes;
    // The recorder timestamps each PropertiesChanged signal with its own clock, which the spacing
    // check below relies on.
    Listen(QStringLiteral("PropertiesChanged"), changes, true);
    const CommandResult up =
        Tessaro({QStringLiteral("--json"), QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("20")});
    ASSERT_EQ(up.exitCode, 0) << up;
    EXPECT_EQ(Property(QStringLiteral("CallState")).toString(), QStringLiteral("up"));
    EXPECT_FALSE(Property(QStringLiteral("CallKind")).toString().isEmpty());
    // A second connect while the call is up succeeds at once.
    EXPECT_EQ(Tessaro({QStringLiteral("connect")}).exitCode, 0);

    // The call's figures change with every sample; they are told once a
    // second at most, each change told at most once an event-loop turn.
    QList<qint64> figureTimes;
    bool toldUp = false;
    // Rescans every received signal on each poll and rebuilds figureTimes. Argument 1 of
    // PropertiesChanged is the map of changed properties; toldUp, once true, stays true.
    const auto read = [&] {
        figureTimes.clear();
        for (qsizetype i = 0; i < changes.received.size(); ++i) {
            const QVariantMap changed = qdbus_cast<QVariantMap>(changes.received[i].value(1));
            toldUp = toldUp || changed.value(QStringLiteral("CallState")).toString() == QLatin1String("up");
            if (changed.contains(QStringLiteral("BytesSent")) || changed.contains(QStringLiteral("CallDuration")))
                figureTimes << changes.receivedAtMs[i];
        }
        // Three updates give two gaps to check.
        return figureTimes.size() >= 3;
    };
    EXPECT_TRUE(WaitFor(read, 10000)) << figureTimes.size() << " changes of the figures";
    EXPECT_TRUE(toldUp);
    // Gaps must be at least 900 ms, which leaves room for timing jitter under a once-a-second
    // limit: times 1000, 1950 and 2960 pass, while 1000 and 1500 fail.
    for (qsizetype i = 1; i < figureTimes.size(); ++i)
        EXPECT_GE(figureTimes[i] - figureTimes[i - 1], 900) << "figures told twice within a second";

    const CommandResult down = Tessaro({QStringLiteral("disconnect"), QStringLiteral("--wait"), QStringLiteral("20")});
    ASSERT_EQ(down.exitCode, 0) << down;
    EXPECT_EQ(Property(QStringLiteral("CallState")).toString(), QStringLiteral("idle"));
}

// Every row is refused with its error, and nothing changes: not the boxes,
// not the phonebook, not what the modem was sent.
TEST_F(BusProgram, RefusesBadInputAndChangesNothing)
{
    StartProgram(Modem::TestModem);
    // dbus-send rows go around the client's own checks, so they test the program's checks; the
    // client rows test both.
    const QString tessaro = QStringLiteral(TESSARO_CLI_PATH);
    const QString dbusSend = QStringLiteral("dbus-send");
    // --session reaches the private bus, because Command passes Environment's
    // DBUS_SESSION_BUS_ADDRESS.
    const QStringList call{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                            QStringLiteral("--dest=net.tessaro.TessaroNet"), QStringLiteral("/net/tessaro/TessaroNet")};
    // Builds the full dbus-send argument list: the prefix, then interface.method, then the typed
    // arguments.
    const auto method = [&call](const char *name, QStringList arguments) {
        return call + QStringList {QStringLiteral("net.tessaro.TessaroNet1.") + QLatin1String(name)} + arguments;
    };
    // Eleven recipients in a single array.
    const QString eleven = QStringLiteral("array:string:1,2,3,4,5,6,7,8,9,10,11");
    const QString gsm613 = QStringLiteral("string:") + QString(613, QLatin1Char('a'));
    const QString ucs265 = QStringLiteral("string:") + QString(265, QChar(0x0416));
    // Matched as substrings, so the full error name's prefix and the output's format do not
    // matter.
    const QString invalid = QStringLiteral("Error.InvalidArgument");
    const QString notFound = QStringLiteral("Error.NotFound");
    struct Row {
        const char *what;
        QString program;
        QStringList arguments;
        int exitCode;  // tessaro's, or dbus-send's 1 for an error
        QString error;
    };
    // The client's bad-input refusals exit 2 and its not-found refusals exit 1; dbus-send exits 1
    // on any error reply.
    const Row rows[] = {
        {"letters in a number", dbusSend,
         method("SendMessage", {QStringLiteral("array:string:+48 60l 234"), QStringLiteral("string:hi"),
                                QStringLiteral("boolean:false")}),
         1, invalid},
        {"a 22-digit number", dbusSend,
         method("SendMessage", {QStringLiteral("array:string:1234567890123456789012"), QStringLiteral("string:hi"),
                                QStringLiteral("boolean:false")}),
         1, invalid},
        {"no number", dbusSend,
         method("SendMessage",
                {QStringLiteral("array:string:"), QStringLiteral("string:hi"), QStringLiteral("boolean:false")}),
         1, invalid},
        {"an eleventh number", dbusSend,
         method("SendMessage", {eleven, QStringLiteral("string:hi"), QStringLiteral("boolean:false")}), 1, invalid},
        {"an empty text", dbusSend,
         method("SendMessage",
                {QStringLiteral("array:string:123"), QStringLiteral("string:"), QStringLiteral("boolean:false")}),
         1, invalid},
        {"613 default-alphabet characters", dbusSend,
         method("SendMessage", {QStringLiteral("array:string:123"), gsm613, QStringLiteral("boolean:false")}), 1,
         invalid},
        {"265 other characters", dbusSend,
         method("SendMessage", {QStringLiteral("array:string:123"), ucs265, QStringLiteral("boolean:false")}), 1,
         invalid},
        {"no such box", dbusSend, method("DeleteMessage", {QStringLiteral("string:trash"), QStringLiteral("uint64:1")}),
         1, invalid},
        {"no such group", dbusSend, method("ListContacts", {QStringLiteral("string:friends")}), 1, invalid},
        {"a name too long for the SIM", dbusSend,
         method("AddContact", {QStringLiteral("string:sim"), QStringLiteral("string:") + QString(40, QLatin1Char('s')),
                               QStringLiteral("string:123")}),
         1, invalid},
        {"a contact for all groups", dbusSend,
         method("AddContact",
                {QStringLiteral("string:all"), QStringLiteral("string:Ala"), QStringLiteral("string:123")}),
         1, invalid},
        {"a name too long for the phonebook",
         tessaro,
         {QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("add"), QString(33, QLatin1Char('n')),
          QStringLiteral("123")},
         2,
         invalid},
        {"a control character in a name",
         tessaro,
         {QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("add"), QStringLiteral("Ala\tKot"),
          QStringLiteral("123")},
         2,
         invalid},
        {"a number too long for the phonebook",
         tessaro,
         {QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("add"), QStringLiteral("Ala"),
          QStringLiteral("123456789012345678901")},
         2,
         invalid},
        {"no such message",
         tessaro,
         {QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("delete"), QStringLiteral("outbox"),
          QStringLiteral("4242")},
         1,
         notFound},
        {"no such contact",
         tessaro,
         {QStringLiteral("--json"), QStringLiteral("contacts"), QStringLiteral("delete"), QStringLiteral("4242")},
         1,
         notFound},
        {"no such send",
         tessaro,
         {QStringLiteral("--json"), QStringLiteral("sms"), QStringLiteral("cancel"), QStringLiteral("4242")},
         1,
         notFound},
    };

    // Captures the JSON of the inbox, the outbox and all contacts, plus the number of raw messages
    // sent to the modem. Equal snapshots before and after show that no row changed anything.
    const auto snapshot = [this] {
        QStringList state;
        for (const QStringList &list :
             {QStringList {QStringLiteral("sms"), QStringLiteral("list"), QStringLiteral("inbox")},
              QStringList {QStringLiteral("sms"), QStringLiteral("list"), QStringLiteral("outbox")},
              QStringList {QStringLiteral("contacts"), QStringLiteral("list")}})
            state << Tessaro(QStringList {QStringLiteral("--json")} + list).out;
        state << QString::number(modem_->wcdma().state().sentMessages.size());
        return state;
    };
    const QStringList before = snapshot();
    for (const Row &row : rows) {
        const CommandResult result = Command(row.program, row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.what << "\n" << result;
        // The error is looked for in both streams, since the tool may print it to either one.
        EXPECT_TRUE((result.out + result.err).contains(row.error)) << row.what << "\n" << result;
    }
    // Joined into one string, so a mismatch prints both snapshots in full.
    EXPECT_EQ(snapshot().join(QLatin1Char('\n')).toStdString(), before.join(QLatin1Char('\n')).toStdString());
}

}  // namespace
}  // namespace tessaro::bustest
