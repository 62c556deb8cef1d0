/*
 * Runs the tessaro command-line program against a fake service on a private session bus. SetUp
 * starts the bus, connects under the name fake-program, registers the fake and writes an English
 * Config.ini; TearDown fails the test on any interface violation the fake recorded, then
 * unregisters it and drops the connection. Start builds the child's environment so bus address,
 * home, configuration and locale all point into the temporary directory. Run feeds standard input,
 * then spins the event loop through ServeUntil instead of blocking, because the fake lives in this
 * process and can only answer tessaro's calls while events are processed.
 */
#include "CliFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace tessaro::clitest {

std::ostream &operator<<(std::ostream &stream, const CliResult &result)
{
    return stream << "exit " << result.exitCode << (result.finished ? "" : " (killed: no end in time)") << "\nstdout:\n"
                  << result.out.toStdString() << "\nstderr:\n"
                  << result.err.toStdString();
}

void CliTest::SetUp()
{
    QString why;
    // A bus that cannot start skips the test rather than failing it, passing on the reason
    // PrivateBus gives.
    if (!bus_.Start(why))
        GTEST_SKIP() << "no private session bus: " << why.toStdString();
    ASSERT_TRUE(home_.isValid());
    // The connection gets a fixed name so TearDown can disconnect it by that same name.
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_.Address(), QStringLiteral("fake-program")));
    ASSERT_TRUE(connection_->isConnected()) << connection_->lastError().message().toStdString();
    fake_ = std::make_unique<FakeTessaroService>(QStringLiteral(TESSARO_INTERFACE_XML));
    ASSERT_TRUE(fake_->Register(*connection_)) << connection_->lastError().message().toStdString();
    // Language 1 is English, so tessaro's output matches English expectations unless a test calls
    // SetLanguage again.
    SetLanguage(1);
}

void CliTest::TearDown()
{
    if (fake_) {
        // Each violation the fake gathered (a wrong signature, an unknown member, a missing
        // property default) fails the test here, one per line.
        EXPECT_TRUE(fake_->Violations().isEmpty()) << fake_->Violations().join(QLatin1Char('\n')).toStdString();
        fake_->Unregister();
    }
    fake_.reset();
    connection_.reset();
    // Resetting the pointer alone leaves the named connection known to Qt; disconnecting frees the
    // name for the next test's SetUp.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-program"));
}

void CliTest::SetLanguage(int setting)
{
    QDir(home_.path()).mkpath(QStringLiteral("config/TessaroNet"));
    QFile config(home_.filePath(QStringLiteral("config/TessaroNet/Config.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate means a second call replaces the setting instead of leaving an earlier Language
    // line behind.
    config.write(QStringLiteral("[Language]\nLanguage=%1\n").arg(setting).toUtf8());
}

QProcessEnvironment CliTest::Environment(const QStringList &extra) const
{
    // Starts from the real environment and overrides every variable that could lead to a user's
    // own bus, home or configuration; LANG and TZ fix the text encoding and times, and
    // TESSARO_DEBUG is removed so a developer's setting does not reach the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TESSARO_SHARE_DIR"), QStringLiteral(TESSARO_SOURCE_DATA_DIR));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    environment.remove(QStringLiteral("TESSARO_DEBUG"));
    // Each extra entry is NAME=value split at the first '='; the value keeps any later '=', so
    // A=b=c sets A to b=c.
    for (const QString &entry : extra)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return environment;
}

std::unique_ptr<QProcess> CliTest::Start(const QStringList &arguments, const QStringList &extraEnvironment)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral(TESSARO_CLI_PATH));
    process->setArguments(arguments);
    process->setProcessEnvironment(Environment(extraEnvironment));
    // No language file of the test's working directory is picked up.
    process->setWorkingDirectory(home_.path());
    process->start();
    return process;
}

bool CliTest::ServeUntil(const std::function<bool()> &done, int timeoutMs)
{
    // A condition that already holds returns at once, without a 20 ms tick.
    if (done())
        return true;
    // The event loop serves the fake between checks, as QTRY_VERIFY does.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The timeout only quits the loop; the final done() decides the result, so a condition met at
    // the last moment still counts.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(20);
    loop.exec();
    return done();
}

CliResult CliTest::Run(const QStringList &arguments, const QByteArray &input, const QStringList &extraEnvironment)
{
    std::unique_ptr<QProcess> process = Start(arguments, extraEnvironment);
    CliResult result;
    // On a failed start exitCode stays -1 and finished stays false, with Qt's error string as
    // stderr.
    if (!process->waitForStarted(10000)) {
        result.err = process->errorString();
        return result;
    }
    process->write(input);
    // Closing the write channel gives tessaro end of input, so a command reading a PIN from
    // standard input does not wait forever.
    process->closeWriteChannel();
    result.finished = ServeUntil([&] { return process->state() == QProcess::NotRunning; }, 60000);
    if (!result.finished) {
        // A process that overran the 60 s limit is killed and waited for, so its output can still
        // be read below.
        process->kill();
        process->waitForFinished(10000);
    }
    // A crash or kill reports -1, which no normal exit code (0 to 255) equals.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.out = QString::fromUtf8(process->readAllStandardOutput());
    result.err = QString::fromUtf8(process->readAllStandardError());
    return result;
}

}  // namespace tessaro::clitest
