/*
 * Gives each bus test a private session bus, a temporary home and a named connection of its own,
 * then runs the program and short-lived clients against them. SetUp skips the test when no bus can
 * be started, and otherwise writes the config files and an owner-only runtime directory under the
 * home. StartProgram launches the program with the environment built by Environment, optionally
 * backed by the test's modem, and polls the bus until the program reports itself ready. Command
 * and Tessaro run clients with that same environment, and Finish collects their output. Call,
 * Property and Listen reach the program's exported object. TearDown ends the program before it
 * drops the modem and the connection.
 */
#include "BusProgramFixture.h"

#include <QTest>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTest>

namespace tessaro::bustest {
namespace {

// The connection name is reused by every test, so TearDown must disconnect it by name, or the next
// connectToBus would hand back the old connection.
const QString kService = QStringLiteral("net.tessaro.TessaroNet");
const QString kPath = QStringLiteral("/net/tessaro/TessaroNet");
const QString kInterface = QStringLiteral("net.tessaro.TessaroNet1");
const QString kConnectionName = QStringLiteral("bus-test");

// Opens the reply's first argument as a D-Bus array and reports whether it has no elements; the
// caller checks the reply and the array type first.
bool SimContactsEmpty(const QDBusMessage &reply)
{
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    const bool empty = list.atEnd();
    list.endArray();
    return empty;
}

// Truncates any file already there. The ASSERT leaves only this helper, so SetUp goes on after a
// failed open.
void WriteEnglishConfig(const QString &directory)
{
    QDir().mkpath(directory);
    QFile config(QDir(directory).filePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("[Language]\nLanguage=1\n");
}

}  // namespace

// Lets `<< result` in an assertion show the exit code and both streams.
std::ostream &operator<<(std::ostream &stream, const CommandResult &result)
{
    return stream << "exit " << result.exitCode << "\nstdout:\n"
                  << result.out.toStdString() << "\nstderr:\n"
                  << result.err.toStdString();
}

void BusProgramTest::SetUp()
{
    QString why;
    // GTEST_SKIP returns from SetUp, so a machine with no bus skips the test rather than failing
    // it.
    if (!bus_.Start(why))
        GTEST_SKIP() << "no private session bus: " << why.toStdString();
    ASSERT_TRUE(home_.isValid());
    // Connects to the private bus's address, never to the user's own session bus.
    connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.Address(), kConnectionName));
    ASSERT_TRUE(connection_->isConnected()) << connection_->lastError().message().toStdString();
    // English for the program and for tessaro.
    WriteEnglishConfig(home_.filePath(QStringLiteral("data")));
    WriteEnglishConfig(home_.filePath(QStringLiteral("config/TessaroNet")));
    QDir(home_.path()).mkpath(QStringLiteral("runtime"));
    // Owner-only (0700), the mode a runtime directory is expected to have.
    QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void BusProgramTest::TearDown()
{
    // Only a program that was started and is still running needs stopping.
    if (program_ && program_->state() != QProcess::NotRunning) {
        // As the desktop ends it: the window closes, the modem is let go.
        program_->terminate();
        // Allows 20 s after SIGTERM. If that runs out, the failure is recorded, then SIGKILL with
        // a 5 s wait, so no process outlives the test.
        if (!WaitFor([this] { return program_->state() == QProcess::NotRunning; }, 20000)) {
            ADD_FAILURE() << "TessaroNet did not end on SIGTERM";
            program_->kill();
            program_->waitForFinished(5000);
        }
    }
    // The program goes first, so it ends while the modem and the bus are still there; the
    // connection object is destroyed before its name is disconnected.
    program_.reset();
    modem_.reset();
    connection_.reset();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QProcessEnvironment BusProgramTest::Environment() const
{
    // Starts from the runner's environment and overrides whatever would reach outside the test's
    // home and bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TESSARO_SHARE_DIR"), QStringLiteral(TESSARO_SOURCE_DATA_DIR));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // These are dropped so that settings from the runner's shell cannot change the run; with no
    // display variables and the offscreen platform, no window opens on a real screen.
    for (const char *name : {"TESSARO_DEBUG", "HELM_DEVICE_DIR", "TESSARO_DEVICE_TABLE", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    // The modem's variables come last, so they win over any same name set above.
    if (modem_) {
        for (const auto &[name, value] : modem_->environment())
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    return environment;
}

void BusProgramTest::StartProgram(Modem modem, const std::function<void(modemsim::DemoModem &)> &prepare)
{
    QStringList arguments{QStringLiteral("--data-dir"), home_.filePath(QStringLiteral("data"))};
    // prepare runs before the program starts, so the program sees the modem as prepare left it
    // from its first contact.
    if (modem == Modem::TestModem) {
        modemsim::DemoOptions options;
        options.sampleMessages = true;
        modem_ = std::make_unique<modemsim::DemoModem>(options);
        if (prepare)
            prepare(*modem_);
        arguments << QStringLiteral("--no-demo");
    } else {
        // With the program's own demo, modem_ stays null: Environment adds nothing, and tests that
        // read modem_ must use TestModem.
        arguments << QStringLiteral("--demo");
    }
    program_ = std::make_unique<QProcess>();
    program_->setProgram(QStringLiteral(TESSARONET_PATH));
    program_->setArguments(arguments);
    program_->setProcessEnvironment(Environment());
    program_->setWorkingDirectory(home_.path());
    // Standard error goes to the test's output; standard output stays in the pipe unread.
    program_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_->start();
    ASSERT_TRUE(program_->waitForStarted(10000)) << program_->errorString().toStdString();
    // Both radios up, the modem's three waiting messages in the inbox and
    // the SIM's phonebook read into the store.
    const bool ready = WaitFor(
        [this] {
            // Until the program has registered, each Property call fails and returns an empty
            // QVariant, which reads as "" and 0, so the poll returns false and the wait goes on
            // for up to 60 s.
            if (Property(QStringLiteral("UmtsState")).toString() != QLatin1String("idle") ||
                Property(QStringLiteral("CdmaState")).toString() != QLatin1String("idle") ||
                Property(QStringLiteral("UnreadMessages")).toUInt() != 3)
                return false;
            // The SIM group must answer with a non-empty array, which shows the phonebook has been
            // read.
            const QDBusMessage sim = Call(QStringLiteral("ListContacts"), {QStringLiteral("sim")});
            return sim.type() == QDBusMessage::ReplyMessage &&
                   sim.arguments().value(0).value<QDBusArgument>().currentType() == QDBusArgument::ArrayType &&
                   !SimContactsEmpty(sim);
        },
        60000);
    // On timeout the message shows the UMTS state and the unread count, enough to tell which
    // condition never held.
    ASSERT_TRUE(ready) << "TessaroNet did not come up on the bus: UMTS "
                       << Property(QStringLiteral("UmtsState")).toString().toStdString() << ", unread "
                       << Property(QStringLiteral("UnreadMessages")).toUInt();
}

bool BusProgramTest::WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    // qWaitFor runs the event loop between checks of done and returns true as soon as done holds.
    return QTest::qWaitFor(done, timeoutMs);
}

CommandResult BusProgramTest::Command(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(home_.path());
    process.start();
    // If the start fails, the result keeps exitCode -1, with Qt's reason in err and nothing in
    // out.
    if (!process.waitForStarted(10000)) {
        CommandResult result;
        result.err = process.errorString();
        return result;
    }
    // The write channel is closed even for empty input, so a command that reads standard input
    // sees end of file and can finish.
    process.write(input);
    process.closeWriteChannel();
    return Finish(process, 60000);
}

CommandResult BusProgramTest::Finish(QProcess &process, int timeoutMs)
{
    CommandResult result;
    // The event loop runs meanwhile: signals of the program reach the test.
    if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        // The kill note goes first in err, and whatever the process wrote to standard error is
        // appended after it.
        process.kill();
        process.waitForFinished(5000);
        result.err = QStringLiteral("(killed: no end in time)\n");
    }
    // A crash or a kill gives -1, because Qt's exit code has meaning only after a normal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

CommandResult BusProgramTest::Tessaro(const QStringList &arguments)
{
    // The client's path is fixed at build time by the macro.
    return Command(QStringLiteral(TESSARO_CLI_PATH), arguments);
}

QDBusMessage BusProgramTest::Call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    // BlockWithGui runs a local event loop while it waits, so recorders can receive signals during
    // a call; Property blocks without one.
    return connection_->call(message, QDBus::BlockWithGui, 10000);
}

void BusProgramTest::Listen(const QString &name, SignalRecorder &recorder, bool properties)
{
    // With properties set, `name` is matched on the standard Properties interface, as for
    // PropertiesChanged. The ASSERT fails the test if the match cannot be added.
    const QString interface = properties ? QStringLiteral("org.freedesktop.DBus.Properties") : kInterface;
    ASSERT_TRUE(connection_->connect(kService, kPath, interface, name, &recorder, SLOT(Record(QDBusMessage))));
}

QVariant BusProgramTest::Property(const QString &name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({kInterface, name});
    // Get answers with the value wrapped in a D-Bus variant. An error or an empty reply gives an
    // invalid QVariant, which callers read as "" or 0.
    const QDBusMessage reply = connection_->call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

}  // namespace tessaro::bustest
