// The program as separate processes, as a user or the desktop starts it: one
// instance per user, and a clean end on the termination signals.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// Runs the built TessaroNet next to the test binary as a child process, with a temporary runtime
// directory and data directory. It uses the offscreen platform and a device table holding only a
// comment line.
class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtimeDir.isValid());
        ASSERT_TRUE(dataDir.isValid());
        // Restricts the runtime directory to its owner, as XDG_RUNTIME_DIR is expected to be.
        QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        // No modem and no demo: the window waits for a modem that never comes.
        const QString table = dataDir.filePath(QStringLiteral("devices.tsv"));
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# none\n");
        file.close();
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TESSARO_DEVICE_TABLE"), table);
        // Removed so a value in the test runner's environment cannot lead the program to a device
        // directory.
        environment.remove(QStringLiteral("HELM_DEVICE_DIR"));
        // The later start says on its debug output whom it reached.
        environment.insert(QStringLiteral("TESSARO_DEBUG"), QStringLiteral("1"));
    }

    // Merged channels let readAll see standard output and standard error together. --no-demo keeps
    // the program waiting for a modem instead of starting the demo.
    std::unique_ptr<QProcess> StartProgram()
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TessaroNet")),
                       {QStringLiteral("--no-demo"), QStringLiteral("--data-dir"), dataDir.path()});
        // EXPECT instead of ASSERT, because a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    static bool Ended(QProcess &process) { return process.state() == QProcess::NotRunning; }

    // A process that has already ended has no id (0), and kill(0, ...) would
    // signal the whole process group, the test runner included.
    static void Signal(QProcess &process, int signal)
    {
        const auto pid = static_cast<pid_t>(process.processId());
        ASSERT_GT(pid, 0) << "the program has already ended: " << process.readAll().toStdString();
        ::kill(pid, signal);
    }

    QTemporaryDir runtimeDir;
    QTemporaryDir dataDir;
    QProcessEnvironment environment;
};

}  // namespace

// Two rounds, each with a second start 50 ms after the first, so the second meets the first while
// it is still starting.
TEST_F(ProgramProcessTest, TwoStartsFiftyMillisecondsApartLeaveOneProgram)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto first = StartProgram();
        QTest::qWait(50);
        auto second = StartProgram();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Ended(*first) || Ended(*second); }, 30000))
            << "both programs keep running";
        // Whichever process ended is taken as the start that reached the other. With 0 it exits
        // just as main does when the running instance's window was brought forward.
        QProcess &ended = Ended(*first) ? *first : *second;
        QProcess &running = Ended(*first) ? *second : *first;
        EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended.exitCode(), 0);
        EXPECT_TRUE(ended.readAll().contains("already running")) << "the later start reached the first";
        // waitForFinished returning false after a second means the survivor is still running.
        EXPECT_FALSE(running.waitForFinished(1000)) << running.readAll().toStdString();

        // The survivor must end cleanly with exit code 0 before the next round. Otherwise the next
        // round's first start would meet it.
        Signal(running, SIGTERM);
        ASSERT_TRUE(running.waitForFinished(20000));
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.exitCode(), 0) << running.readAll().toStdString();
    }
}

// Runs the same check for each of the three signals in turn.
TEST_F(ProgramProcessTest, TerminationSignalsCloseTheProgramWithItsCloseTimeSave)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Removing both files first means their presence afterwards proves this run wrote them.
        for (const char *file : {"Config.ini", "UserDatabase.db"})
            QFile::remove(dataDir.filePath(QString::fromLatin1(file)));
        auto program = StartProgram();
        // The database is opened at the first show, after the handlers are set.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dataDir.filePath(QStringLiteral("UserDatabase.db"))); },
                                    20000));
        // Signal asserts the pid is above 0, so a program that already ended fails the test
        // instead of signalling the process group.
        Signal(*program, signal);
        ASSERT_TRUE(program->waitForFinished(20000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0) << program->readAll().toStdString();
        QFile config(dataDir.filePath(QStringLiteral("Config.ini")));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        const QByteArray text = config.readAll();
        // These keys are expected in Config.ini after the program exits on the signal.
        EXPECT_TRUE(text.contains("Manual Mode=")) << text.toStdString();
        EXPECT_TRUE(text.contains("SMS UniqueID=")) << text.toStdString();
        // SQLite deletes the -wal file when the last connection to a WAL-mode database closes
        // normally.
        EXPECT_FALSE(QFile::exists(dataDir.filePath(QStringLiteral("UserDatabase.db-wal"))))
            << "the database was closed";
    }
}
