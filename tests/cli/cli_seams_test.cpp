// tessaro's waits that scripts and boot units rely on, against the fake
// program: a message send that never ends is given up after --timeout with
// its send id, and "tessaro wait" ends once the program's state is reached,
// or with 5 when the time is up, following a program that starts meanwhile.

#include "CliFixture.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

namespace tessaro::clitest {
namespace {

class CliWaits : public CliTest { };

TEST_F(CliWaits, ASendThatNeverEndsIsGivenUpAfterTheTimeoutWithItsId)
{
    fake_->sendNeverEnds = true;
    QElapsedTimer clock;
    clock.start();
    const CliResult result = Run({QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("sms"),
                                  QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("hello"),
                                  QStringLiteral("600100200")});
    ASSERT_TRUE(result.finished) << result;
    EXPECT_EQ(result.exitCode, 5) << result;
    EXPECT_LT(clock.elapsed(), 15000) << result;
    EXPECT_TRUE(result.err.contains(QStringLiteral("tessaro sms cancel 7"))) << result;

    const CliResult json = Run({QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("1"),
                                QStringLiteral("sms"), QStringLiteral("send"), QStringLiteral("--text"),
                                QStringLiteral("hello"), QStringLiteral("600100200")});
    EXPECT_EQ(json.exitCode, 5) << json;
    EXPECT_EQ(json.Json().object().value(QStringLiteral("error")).toString(), QStringLiteral("timed-out")) << json;
    EXPECT_TRUE(json.Json().object().value(QStringLiteral("message")).toString().contains(QStringLiteral("sms cancel 8")))
        << json;
}

TEST_F(CliWaits, WaitEndsWhenTheStateIsReachedOrTheTimeIsUp)
{
    const auto wait = [this](const QStringList &arguments) { return Start(arguments); };

    // Ready: a program that answers and runs.
    EXPECT_EQ(Run({QStringLiteral("wait")}).exitCode, 0);
    EXPECT_EQ(Run({QStringLiteral("wait"), QStringLiteral("ready")}).exitCode, 0);

    // Registered once a radio has full service, told while the wait runs.
    fake_->properties[QStringLiteral("UmtsService")] = QStringLiteral("none");
    fake_->properties[QStringLiteral("CdmaService")] = QStringLiteral("none");
    {
        std::unique_ptr<QProcess> process =
            wait({QStringLiteral("wait"), QStringLiteral("registered"), QStringLiteral("--timeout"), QStringLiteral("20")});
        ASSERT_TRUE(process->waitForStarted(10000));
        ServeUntil([] { return false; }, 800);
        EXPECT_EQ(process->state(), QProcess::Running) << "ended before the radio was registered";
        fake_->SetProperty(QStringLiteral("CdmaService"), QStringLiteral("full"));
        ASSERT_TRUE(ServeUntil([&] { return process->state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }

    // Connected: the call is idle, so the time runs out.
    QElapsedTimer clock;
    clock.start();
    const CliResult idle = Run({QStringLiteral("wait"), QStringLiteral("connected"), QStringLiteral("--timeout"),
                                QStringLiteral("1")});
    EXPECT_EQ(idle.exitCode, 5) << idle;
    EXPECT_LT(clock.elapsed(), 10000);
    fake_->properties[QStringLiteral("CallState")] = QStringLiteral("up");
    EXPECT_EQ(Run({QStringLiteral("wait"), QStringLiteral("connected")}).exitCode, 0);

    // A program that is not running yet is waited for.
    fake_->Unregister();
    EXPECT_EQ(Run({QStringLiteral("wait"), QStringLiteral("--timeout"), QStringLiteral("1")}).exitCode, 5);
    {
        std::unique_ptr<QProcess> process =
            wait({QStringLiteral("wait"), QStringLiteral("ready"), QStringLiteral("--timeout"), QStringLiteral("20")});
        ASSERT_TRUE(process->waitForStarted(10000));
        ServeUntil([] { return false; }, 800);
        EXPECT_EQ(process->state(), QProcess::Running);
        ASSERT_TRUE(fake_->Register(*connection_));
        ASSERT_TRUE(ServeUntil([&] { return process->state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }

    const CliResult bad = Run({QStringLiteral("wait"), QStringLiteral("online")});
    EXPECT_EQ(bad.exitCode, 2) << bad;
    EXPECT_TRUE(bad.err.contains(QStringLiteral("ready, registered or connected"))) << bad;
}

}  // namespace
}  // namespace tessaro::clitest
