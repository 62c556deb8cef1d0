// Every way a dial ends, as a script sees it with tessaro: the session
// in-process with its bus service on a private bus, the demo modem, a dial-up
// service the test picks for each case, and the real tessaro. Each dial ends
// its attempt with a reason, the bus tells it, "connect --wait" ends at once,
// and the next Connect is taken.

#include "BusService.h"
#include "ControllerStates.h"
#include "DialTexts.h"
#include "DialupService.h"
#include "PrivateBus.h"
#include "SessionFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

using modemsim::DemoModem;

// The session's dial-up service, exchanged by the test while no call is under
// way.
class SwitchableDialup : public DialupService {
public:
    // Swaps the service the session dials through; the previous one is destroyed here, so handles
    // it gave out can no longer reach HangUp, Status or Statistics, and the swap belongs between
    // calls.
    void Use(std::unique_ptr<DialupService> service) { target_ = std::move(service); }

    // Each call goes to whichever service was set last, so the service in use at the moment of
    // Connect decides how that dial ends.
    DialupHandle Dial(const DialParameters &parameters, DialProgressCallback callback, DialupError &error) override
    {
        return target_->Dial(parameters, std::move(callback), error);
    }
    std::string DialFailureSubject() const override { return target_->DialFailureSubject(); }
    DialupError HangUp(DialupHandle handle) override { return target_->HangUp(handle); }
    ConnectionStatus Status(DialupHandle handle) override { return target_->Status(handle); }
    std::optional<ConnectionStatistics> Statistics(DialupHandle handle) override
    {
        return target_->Statistics(handle);
    }
    std::vector<ActiveConnection> ActiveConnections() override { return target_->ActiveConnections(); }

private:
    // Starts on the demo service, so the session set up before any Use dials the demo modem like
    // the rest of the suite.
    std::unique_ptr<DialupService> target_ = CreateDemoDialupService();
};

// Receives the service's CallStateChanged signal through a separate client connection and keeps
// every pair in order of arrival, so a test can look only at what came after a given index.
class CallStateRecorder : public QObject {
    Q_OBJECT
public:
    QList<std::pair<QString, QString>> told;  // state, progress
public Q_SLOTS:
    void Record(const QDBusMessage &message)
    {
        // A missing argument gives an invalid QVariant and so an empty string, rather than
        // failing.
        told.append({message.arguments().value(0).toString(), message.arguments().value(1).toString()});
    }
};

// What one tessaro run left behind; exitCode stays -1 when the process crashed or was killed.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// Lets a failed EXPECT print the whole run, with its output and timing, after <<.
std::ostream &operator<<(std::ostream &stream, const CliRun &run)
{
    return stream << "exit " << run.exitCode << " after " << run.ms << " ms\nstdout: " << run.out.toStdString()
                  << "\nstderr: " << run.err.toStdString();
}

class DialOutcomes : public SessionTest {
protected:
    void SetUp() override
    {
        QString why;
        // Without a private dbus-daemon every test in this fixture is skipped rather than failed.
        if (!bus.Start(why))
            GTEST_SKIP() << "no private session bus: " << why.toStdString();
        // tessaro speaks English.
        ASSERT_TRUE(cliConfig.isValid());
        // The config goes under the temporary directory that CliEnvironment hands the child as
        // XDG_CONFIG_HOME, so the child reads this file and not the user's.
        QDir(cliConfig.path()).mkpath(QStringLiteral("TessaroNet"));
        QFile config(cliConfig.filePath(QStringLiteral("TessaroNet/Config.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Language]\nLanguage=1\n");
        config.close();

        // The factory keeps a raw pointer before ownership passes to the session; dialup is valid
        // only while the session lives.
        dialupService = [this] {
            auto made = std::make_unique<SwitchableDialup>();
            dialup = made.get();
            return std::unique_ptr<DialupService>(std::move(made));
        };
        // Same pattern for the session itself, so the test can later edit staged->situation.
        makeSession = [this](TSessionOptions options) {
            auto made = std::make_unique<StagedSession>(options);
            staged = made.get();
            return std::unique_ptr<TModemSession>(std::move(made));
        };
        // Both factories must be set before StartSession, and the service can only be built after
        // it, on the session it made.
        StartSession();
        service = std::make_unique<TBusService>(*session);
        // Service and client sit on two named connections, so signals and calls go through the bus
        // daemon as they would for the real tessaro.
        ASSERT_TRUE(service->Register(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("seams-program"))));
        QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("seams-client"));
        ASSERT_TRUE(client.connect(TBusService::kServiceName, TBusService::kObjectPath, TBusService::kInterface,
                                   QStringLiteral("CallStateChanged"), &recorder, SLOT(Record(QDBusMessage))));
        // Radio start-up on the demo modem can take long, hence the 60 s.
        ASSERT_TRUE(BothRadiosInService(60000)) << States();
        // The first run's choice is made (automatic mode), and Connect offered.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !session->FirstRunCheckPending(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return session->ConnectAvailable(); }, 10000));
    }

    // The service refers to the session, so it goes first; the named connections are dropped last
    // so the next test's connectToBus with the same names reaches its own new bus.
    void TearDown() override
    {
        service.reset();
        SessionTest::TearDown();
        for (const QString &name : {QStringLiteral("seams-program"), QStringLiteral("seams-client")})
            QDBusConnection::disconnectFromBus(name);
    }

    // The child talks only to the private bus, reads only the temporary config, prints in a fixed
    // locale, and does not depend on the caller's TESSARO_DEBUG.
    QProcessEnvironment CliEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), cliConfig.path());
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.remove(QStringLiteral("TESSARO_DEBUG"));
        return environment;
    }

    // EXPECT rather than ASSERT, since a value must be returned; a process that never started is
    // simply seen as not running by Finish.
    std::unique_ptr<QProcess> StartTessaro(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(CliEnvironment());
        process->start(QStringLiteral(TESSARO_CLI_PATH), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // Waits for tessaro's end while this process serves the bus.
    CliRun Finish(QProcess &process, const QElapsedTimer &clock)
    {
        CliRun run;
        // qWaitFor keeps this process's event loop turning, which the in-process service needs to
        // answer the child; a child still running after 60 s is killed and its exit code becomes
        // -1.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        // Measured on the caller's clock, which may have started before this process did.
        run.ms = clock.elapsed();
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    CliRun Tessaro(const QStringList &arguments)
    {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QProcess> process = StartTessaro(arguments);
        return Finish(*process, clock);
    }

    // The idle the bus told after the first `from` states, with its reason.
    std::optional<QString> ToldIdle(qsizetype from) const
    {
        for (qsizetype i = from; i < recorder.told.size(); ++i) {
            if (recorder.told[i].first == QLatin1String("idle"))
                return recorder.told[i].second;
        }
        return std::nullopt;
    }

    // Counts dial commands the demo modem received on its WCDMA port: rfind with position 0 tests
    // for the "ATD" prefix, so a line like "ATD*99#" counts and "AT+CGDCONT=1" does not.
    std::size_t Dials() const
    {
        const std::vector<std::string> lines = demo->emulator().lines(DemoModem::kWcdmaModemPort);
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [](const std::string &line) { return line.rfind("ATD", 0) == 0; }));
    }

    // Polls the session's call state with the event loop running, up to the given time.
    bool CallIs(TModemSession::CallState state, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return session->Call() == state; }, timeoutMs);
    }

    clitest::PrivateBus bus;
    QTemporaryDir cliConfig;
    // Holds the peers, run and private directories the pppd services use in the first test.
    QTemporaryDir pppFiles;
    CallStateRecorder recorder;
    std::unique_ptr<TBusService> service;
    SwitchableDialup *dialup = nullptr;
    StagedSession *staged = nullptr;
};

// A dial that never starts, and one the modem refuses: the attempt ends with
// its reason, on the bus and for "connect --wait", at once, and the next
// Connect is taken.
TEST_F(DialOutcomes, EachFailedDialEndsItsAttemptWithItsReason)
{
    ASSERT_TRUE(pppFiles.isValid());
    const std::filesystem::path ppp = pppFiles.path().toStdString();
    // The peers directory is left empty, which is what the "no peers file" case needs.
    for (const char *sub : {"peers", "run", "private"})
        std::filesystem::create_directories(ppp / sub);
    // Builds a pppd-based service whose directories all lie under the temporary tree; program and
    // root vary per case.
    const auto pppd = [&](const std::string &program, bool root) {
        PppdServiceOptions options;
        options.pppdPath = program;
        options.chatPath = "/usr/sbin/chat";
        options.runDirectory = ppp / "run";
        options.privateDirectoryBase = ppp / "private";
        options.peersDirectory = ppp / "peers";
        options.runAsRoot = root;
        return CreatePppdDialupService(options);
    };
    // The profile the CDMA dial reads, and the kind chosen by hand.
    TCDMAConfig &cdma = session->Config().CDMA;
    // DefaultProfileNumber counts from 1; a number out of range falls back to the first profile,
    // e.g. 0 gives index -1 and so front().
    const int defaultIndex = cdma.DefaultProfileNumber - 1;
    TCDMAProfile &cdmaProfile = defaultIndex >= 0 && defaultIndex < static_cast<int>(cdma.Profiles.size())
                                    ? cdma.Profiles[static_cast<std::size_t>(defaultIndex)]
                                    : cdma.Profiles.front();
    // Kept so the "no number" case can put the number back.
    const std::string cdmaNumber = cdmaProfile.DialNumber;
    // Manual mode, so ChooseKind decides which kind each case dials.
    session->SetAutomaticMode(false);

    // Each case prepares its failure, names part of the reason expected, and undoes what it
    // changed, because state carries over to the next case and to the final dial.
    struct Outcome {
        const char *what;
        std::function<void()> prepare;
        std::string reason;  // what the reason told says, in part
        std::function<void()> undo;
    };
    const Outcome outcomes[] = {
        {"no number",
         [&] {
             dialup->Use(CreateDemoDialupService());
             session->ChooseKind(true);
             // With the number cleared, the dial fails with the invalid-number text.
             cdmaProfile.DialNumber.clear();
         },
         DialErrorText(DialupError::InvalidPhoneNumber),
         [&] {
             cdmaProfile.DialNumber = cdmaNumber;
             session->ChooseKind(false);
         }},
        {"no peers file", [&] { dialup->Use(pppd("/usr/sbin/pppd", false)); }, (ppp / "peers" / "TessaroNet-WCDMA").string(),
         [] {}},
        {"no pppd", [&] { dialup->Use(pppd((ppp / "no-such-pppd").string(), true)); },
         DialErrorText(DialupError::CannotStart), [] {}},
        {"NO CARRIER",
         [&] {
             dialup->Use(CreateDemoDialupService());
             // The demo modem answers the dial with NO CARRIER until the undo restores Connect.
             demo->setDialOutcome(modemsim::DialOutcome::NoCarrier);
         },
         "NO CARRIER", [&] { demo->setDialOutcome(modemsim::DialOutcome::Connect); }},
    };
    for (const Outcome &outcome : outcomes) {
        SCOPED_TRACE(outcome.what);
        outcome.prepare();
        // Signals told before this case are skipped, so an idle from an earlier case cannot
        // satisfy the checks.
        const qsizetype toldBefore = recorder.told.size();
        const QString reason = QString::fromStdString(outcome.reason);

        const CliRun run = Tessaro({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")});
        EXPECT_EQ(run.exitCode, 1) << run;
        // The wait allows 30 s, so ending with exit 1 in under 10 s shows the failure ended the
        // wait at once.
        EXPECT_LT(run.ms, 10000) << run;
        EXPECT_TRUE(run.err.contains(reason)) << run;

        EXPECT_TRUE(CallIs(TModemSession::CallIdle, 5000));
        // A failed dial must also clear the pending connect request, or the next Connect would not
        // be taken.
        EXPECT_FALSE(session->DataCallConnectRequested());
        EXPECT_TRUE(session->CallEndReason().contains(reason)) << session->CallEndReason().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ToldIdle(toldBefore).has_value(); }, 5000));
        EXPECT_TRUE(ToldIdle(toldBefore).value_or(QString()).contains(reason))
            << ToldIdle(toldBefore).value_or(QStringLiteral("(no idle told)")).toStdString();
        // The reason stays on the message line; the radios' texts do not
        // overwrite it at once.
        QTest::qWait(1500);
        EXPECT_TRUE(session->MessageLine().contains(reason)) << session->MessageLine().toStdString();
        EXPECT_TRUE(session->ConnectAvailable());
        outcome.undo();
    }

    // After all of them a dial goes through.
    dialup->Use(CreateDemoDialupService());
    const CliRun up = Tessaro({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")});
    EXPECT_EQ(up.exitCode, 0) << up;
    EXPECT_EQ(session->Call(), TModemSession::CallUp);

}

// A call that is up: connect succeeds at once and says so; a dial under way
// is joined; when the network hangs up, the attempt ends with the reason and
// a new Connect brings the call up again.
TEST_F(DialOutcomes, ConnectJoinsADialAndKeepsACallThatIsUp)
{
    // One clock for both runs, so each ms counts from the first start.
    QElapsedTimer clock;
    clock.start();
    const std::size_t dialsBefore = Dials();
    std::unique_ptr<QProcess> first = StartTessaro({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")});
    // The second connect starts only once the first has the call dialing, so it has to join that
    // dial.
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->Call() == TModemSession::CallDialing; }, 10000));
    std::unique_ptr<QProcess> second = StartTessaro({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")});
    const CliRun joined = Finish(*second, clock);
    const CliRun started = Finish(*first, clock);
    EXPECT_EQ(started.exitCode, 0) << started;
    EXPECT_EQ(joined.exitCode, 0) << joined;
    EXPECT_EQ(joined.out.trimmed().toStdString(), "Connected.") << joined;
    // Both runs ended with the call up, yet the modem saw a single ATD.
    EXPECT_EQ(Dials(), dialsBefore + 1) << "one dial for both";
    ASSERT_EQ(session->Call(), TModemSession::CallUp);

    // With the call already up, a waiting connect must return within 10 s instead of waiting out
    // its 30.
    const CliRun again = Tessaro({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")});
    EXPECT_EQ(again.exitCode, 0) << again;
    EXPECT_LT(again.ms, 10000) << again;
    const CliRun plain = Tessaro({QStringLiteral("connect")});
    EXPECT_EQ(plain.exitCode, 0) << plain;
    EXPECT_EQ(plain.out.trimmed().toStdString(), "The connection is up already.") << plain;
    EXPECT_EQ(Dials(), dialsBefore + 1) << "no dial while the call is up";

    // The network hangs up.
    const qsizetype toldBefore = recorder.told.size();
    // Losing the WCDMA port is how the demo modem plays a network hang-up; the reason expected is
    // the modem-hung-up text.
    demo->emulator().losePort(DemoModem::kWcdmaModemPort);
    ASSERT_TRUE(CallIs(TModemSession::CallIdle));
    const QString reason = QString::fromStdString(DialErrorText(DialupError::ModemHungUp));
    EXPECT_TRUE(session->CallEndReason().contains(reason)) << session->CallEndReason().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ToldIdle(toldBefore).has_value(); }, 5000));
    EXPECT_TRUE(ToldIdle(toldBefore).value_or(QString()).contains(reason));
    EXPECT_NE(session->UMTSStateNow(), csData) << "the controller left Data";

    // The port has to be back before the redial, or it could not reach the modem.
    demo->emulator().restorePort(DemoModem::kWcdmaModemPort);
    const CliRun redial = Tessaro({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")});
    EXPECT_EQ(redial.exitCode, 0) << redial;
    EXPECT_EQ(session->Call(), TModemSession::CallUp);

}

// With no network kind in service, the automatic choice dials nothing, and
// Connect says so instead of reporting a dial.
TEST_F(DialOutcomes, ConnectWithoutServiceIsRefused)
{
    // Automatic mode, so the session itself picks the kind from the situation.
    session->SetAutomaticMode(true);
    // A situation with every field zero, which this test treats as no kind in service.
    staged->situation = TNetworkSituation{0, 0, 0, 0, 0, 0, 0};
    const std::size_t dialsBefore = Dials();
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("connect")},
          QStringList{QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("30")}}) {
        const CliRun run = Tessaro(arguments);
        // Both the plain and the waiting connect must be refused with exit 4, quickly, and without
        // any ATD reaching the modem.
        EXPECT_EQ(run.exitCode, 4) << run;
        EXPECT_LT(run.ms, 10000) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("no service"))) << run;
    }
    EXPECT_EQ(session->Call(), TModemSession::CallIdle);
    EXPECT_EQ(Dials(), dialsBefore);

}

}  // namespace

#include "bus_seams_test.moc"
