// TessaroNet --headless as a user runs it: no display at all, on a private
// session bus, its demo SIM's PIN answered with tessaro pin on standard
// input; and one program per user, whichever way each start runs.

#include "BusProgramFixture.h"

#include <QFile>
#include <QJsonObject>

#include <csignal>

using namespace tessaro::bustest;

namespace {

const QString kInvalidArgument = QStringLiteral("net.tessaro.TessaroNet1.Error.InvalidArgument");
const QString kNoPrompt = QStringLiteral("net.tessaro.TessaroNet1.Error.NoPrompt");

class HeadlessProgram : public BusProgramTest {
protected:
    // The program started the given way, its output kept; `program_` (ended
    // by the fixture) when it is the one the test runs.
    std::unique_ptr<QProcess> Launch(const QStringList &arguments, bool withWindow,
                                     const QStringList &extraEnvironment = {})
    {
        QProcessEnvironment environment = Environment();
        for (const QString &assignment : extraEnvironment)
            environment.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        if (!withWindow)
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));  // no display of any kind
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(TESSARONET_PATH));
        process->setArguments(QStringList{QStringLiteral("--data-dir"), home_.filePath(QStringLiteral("data"))} +
                              arguments);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(home_.path());
        process->start();
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        return process;
    }

    // tessaro with `input` on its standard input.
    CommandResult TessaroWithInput(const QStringList &arguments, const QByteArray &input)
    {
        return Command(QStringLiteral(TESSARO_CLI_PATH), arguments, input);
    }

    QJsonObject Status()
    {
        const CommandResult status = Tessaro({QStringLiteral("status"), QStringLiteral("--json")});
        EXPECT_EQ(status.exitCode, 0) << status;
        return status.Json().object();
    }

    bool Asking(const QString &kind, int timeoutMs = 60000)
    {
        return WaitFor([&] { return Property(QStringLiteral("PendingPrompt")).toString() == kind; }, timeoutMs);
    }

    static QString ErrorOf(const QDBusMessage &reply)
    {
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QStringLiteral("(no error)");
    }
};

}  // namespace

TEST_F(HeadlessProgram, WithoutADisplayItTakesTheDemoPinFromTessaroAndEndsOnSigterm)
{
    program_ = Launch({QStringLiteral("--headless"), QStringLiteral("--demo-pin")}, false);
    ASSERT_TRUE(Asking(QStringLiteral("pin"))) << Finish(*program_, 100);
    QJsonObject status = Status();
    EXPECT_TRUE(status[QStringLiteral("headless")].toBool());
    EXPECT_EQ(status[QStringLiteral("prompt")].toObject()[QStringLiteral("side")].toString(), QStringLiteral("umts"));
    EXPECT_EQ(status[QStringLiteral("umts")].toObject()[QStringLiteral("pinTriesLeft")].toInt(), 3);

    // Refused before anything reaches the card.
    EXPECT_EQ(ErrorOf(Call(QStringLiteral("AnswerPin"), {QString(), QStringLiteral("12")})), kInvalidArgument);
    EXPECT_EQ(ErrorOf(Call(QStringLiteral("AnswerPin"), {QStringLiteral("cdma"), QStringLiteral("1234")})), kNoPrompt);
    EXPECT_EQ(ErrorOf(Call(QStringLiteral("AnswerSwitchOffer"), {true})), kNoPrompt);

    const CommandResult wrong = TessaroWithInput({QStringLiteral("pin")}, "0000\n");
    EXPECT_NE(wrong.exitCode, 0) << wrong;
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("2 tries left"))) << wrong;
    status = Status();
    EXPECT_EQ(status[QStringLiteral("umts")].toObject()[QStringLiteral("pinTriesLeft")].toInt(), 2);
    EXPECT_EQ(status[QStringLiteral("umts")].toObject()[QStringLiteral("pinState")].toString(),
              QStringLiteral("pin-required"));

    const CommandResult right = TessaroWithInput({QStringLiteral("pin")}, "1234\n");
    EXPECT_EQ(right.exitCode, 0) << right;
    status = Status();
    EXPECT_EQ(status[QStringLiteral("umts")].toObject()[QStringLiteral("pinState")].toString(), QStringLiteral("ready"));

    // The first run asks next: a name an access point cannot have is refused,
    // then the default is kept.
    ASSERT_TRUE(Asking(QStringLiteral("first-run")));
    EXPECT_EQ(ErrorOf(Call(QStringLiteral("AnswerFirstRun"), {QStringLiteral("no such apn")})), kInvalidArgument);
    const CommandResult firstRun = Tessaro({QStringLiteral("answer"), QStringLiteral("first-run")});
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun;
    EXPECT_TRUE(Asking(QString(), 10000));

    program_->terminate();
    const CommandResult ended = Finish(*program_, 20000);
    EXPECT_EQ(ended.exitCode, 0) << ended;
    EXPECT_FALSE(ended.err.contains(QStringLiteral("1234"))) << "no PIN in the program's output";
}

TEST_F(HeadlessProgram, OneProgramPerUserWhicheverWayEachStartRuns)
{
    program_ = Launch({QStringLiteral("--headless"), QStringLiteral("--demo")}, false);
    ASSERT_TRUE(WaitFor([this] { return Property(QStringLiteral("Headless")).toBool(); }, 30000));

    std::unique_ptr<QProcess> second = Launch({QStringLiteral("--headless"), QStringLiteral("--demo")}, false);
    const CommandResult headlessAgain = Finish(*second);
    EXPECT_EQ(headlessAgain.exitCode, 1) << headlessAgain;
    EXPECT_TRUE(headlessAgain.err.contains(QStringLiteral("already runs without a window"))) << headlessAgain;

    // A window started now says how to stop the headless one (and waits in
    // its box for the user, so the test ends it once it has said so).
    std::unique_ptr<QProcess> window = Launch({QStringLiteral("--demo")}, true);
    QByteArray said;
    EXPECT_TRUE(WaitFor(
        [&] {
            said += window->readAllStandardError();
            return said.contains("systemctl --user stop tessaronet-headless") ||
                   window->state() == QProcess::NotRunning;
        },
        30000))
        << said.toStdString();
    EXPECT_TRUE(said.contains("already runs without a window")) << said.toStdString();
    window->kill();
    window->waitForFinished(5000);
    EXPECT_TRUE(Property(QStringLiteral("Headless")).toBool()) << "the headless program runs on";

    // The other way round: a headless start while a window runs.
    program_->terminate();
    ASSERT_EQ(Finish(*program_, 20000).exitCode, 0);
    program_ = Launch({QStringLiteral("--demo")}, true);
    ASSERT_TRUE(WaitFor([this] { return Property(QStringLiteral("RunState")).toString() == QLatin1String("running"); },
                        30000));
    std::unique_ptr<QProcess> headless = Launch({QStringLiteral("--headless"), QStringLiteral("--demo")}, false);
    const CommandResult refused = Finish(*headless);
    EXPECT_EQ(refused.exitCode, 1) << refused;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("already runs with its window"))) << refused;
}

TEST_F(HeadlessProgram, ConnectWithoutAModemIsRefusedAndTessaroSaysSo)
{
    // An empty device table: no modem, whatever is plugged into this machine.
    QFile table(home_.filePath(QStringLiteral("no-devices")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.close();
    program_ = Launch({QStringLiteral("--headless"), QStringLiteral("--no-demo")}, false,
                      {QStringLiteral("TESSARO_DEVICE_TABLE=") + table.fileName()});
    ASSERT_TRUE(WaitFor([this] { return Property(QStringLiteral("RunState")).toString() == QLatin1String("running"); },
                        30000));
    EXPECT_FALSE(Property(QStringLiteral("ModemPresent")).toBool());

    EXPECT_EQ(ErrorOf(Call(QStringLiteral("Connect"))), QStringLiteral("net.tessaro.TessaroNet1.Error.NoModem"));
    const CommandResult connect = Tessaro({QStringLiteral("connect")});
    EXPECT_EQ(connect.exitCode, 4) << connect;  // tessaro's "no modem"
    EXPECT_EQ(Property(QStringLiteral("CallState")).toString(), QStringLiteral("idle"));
}

TEST_F(HeadlessProgram, WithoutASessionBusItSaysSoAndEnds)
{
    std::unique_ptr<QProcess> headless =
        Launch({QStringLiteral("--headless"), QStringLiteral("--demo")}, false,
               {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + home_.filePath(QStringLiteral("no-bus"))});
    const CommandResult ended = Finish(*headless);
    EXPECT_EQ(ended.exitCode, 1) << ended;
    EXPECT_TRUE(ended.err.contains(QStringLiteral("session bus"))) << ended;
}
