// TessaroNet started before its modem, as the user unit and the desktop's
// menu start it: no demo of its own accord, a message (and a journal line)
// that says what to check, and the modem taken as soon as it is plugged in.
// The demo runs only when asked for, or for a start that wants it when no
// modem is plugged in (scripts/run).

#include "BusProgramFixture.h"
#include "uDrvComm.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace tessaro::bustest;

namespace {

const QString kNoModemText = QStringLiteral(
    "No modem found. Check that it is plugged in, that the udev rule 90-tessaronet.rules is installed, and that "
    "your account is in the group dialout (sudo adduser \"$USER\" dialout, then log in again). The modem is taken "
    "as soon as it appears.");

class StartWithoutModem : public BusProgramTest {
protected:
    // The program with `arguments` (after its data directory) and `extra`
    // variables; standard error is kept apart (the journal's share).
    void Launch(const QStringList &arguments, const QStringList &extra = {}, bool withWindow = false)
    {
        QProcessEnvironment environment = Environment();
        for (const QString &assignment : extra)
            environment.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        if (!withWindow)
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program_ = std::make_unique<QProcess>();
        program_->setProgram(QStringLiteral(TESSARONET_PATH));
        program_->setArguments(QStringList{QStringLiteral("--data-dir"), home_.filePath(QStringLiteral("data"))} +
                               arguments);
        program_->setProcessEnvironment(environment);
        program_->setWorkingDirectory(home_.path());
        program_->start();
        ASSERT_TRUE(program_->waitForStarted(10000)) << program_->errorString().toStdString();
        ASSERT_TRUE(WaitFor([this] { return Property(QStringLiteral("RunState")).toString() == QLatin1String("running"); },
                            30000))
            << program_->readAllStandardError().toStdString();
    }

    void End()
    {
        program_->terminate();
        ASSERT_TRUE(program_->waitForFinished(20000));
        journal_ += QString::fromLocal8Bit(program_->readAllStandardError());
        program_.reset();
    }

    QString Journal()
    {
        if (program_)
            journal_ += QString::fromLocal8Bit(program_->readAllStandardError());
        return journal_;
    }

    // The arguments the user unit starts the program with.
    static QStringList UnitArguments()
    {
        QFile unit(QStringLiteral(TESSARO_UNIT_FILE));
        EXPECT_TRUE(unit.open(QIODevice::ReadOnly));
        QTextStream lines(&unit);
        while (!lines.atEnd()) {
            const QString line = lines.readLine().trimmed();
            if (line.startsWith(QLatin1String("ExecStart=")))
                return line.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
        }
        ADD_FAILURE() << "no ExecStart in the unit";
        return {};
    }

    // No modem listed: an empty device table.
    QString EmptyTable()
    {
        const QString path = home_.filePath(QStringLiteral("devices.tsv"));
        QFile table(path);
        EXPECT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        return path;
    }

    QString journal_;
};

}  // namespace

TEST_F(StartWithoutModem, TheUnitsStartRunsNoDemoAndTellsTheJournalWhatToCheck)
{
    // udev's own list, as on a box that boots before its modem enumerates.
    tessaro::TUdevDeviceSource udev;
    if (tessaro::candidatePorts(udev.instances()).count > 0)
        GTEST_SKIP() << "a modem is plugged into this machine";
    Launch(UnitArguments());
    EXPECT_FALSE(Property(QStringLiteral("Demo")).toBool());
    EXPECT_TRUE(WaitFor([this] { return Property(QStringLiteral("MessageLine")).toString() == kNoModemText; }, 10000))
        << Property(QStringLiteral("MessageLine")).toString().toStdString();
    EXPECT_FALSE(Property(QStringLiteral("ModemPresent")).toBool());
    EXPECT_EQ(Journal().count(kNoModemText), 1) << Journal().toStdString();
    // Nothing is dialled, and nothing says otherwise.
    EXPECT_EQ(Call(QStringLiteral("Connect")).errorName(), QStringLiteral("net.tessaro.TessaroNet1.Error.NoModem"));
    EXPECT_EQ(Property(QStringLiteral("CallState")).toString(), QStringLiteral("idle"));
}

TEST_F(StartWithoutModem, TheModemPluggedInLaterIsTakenAtOnce)
{
    const QString devices = home_.filePath(QStringLiteral("devices"));
    QDir().mkpath(devices);
    const QString table = EmptyTable();
    Launch({QStringLiteral("--headless")},
           {QStringLiteral("TESSARO_DEVICE_TABLE=") + table, QStringLiteral("HELM_DEVICE_DIR=") + devices});
    ASSERT_TRUE(WaitFor([this] { return Property(QStringLiteral("MessageLine")).toString() == kNoModemText; }, 10000));

    // Plugged in: its ports appear, then udev lists them.
    modemsim::DemoOptions options;
    options.deviceDir = devices.toStdString();
    modem_ = std::make_unique<modemsim::DemoModem>(options);
    QElapsedTimer plugged;
    plugged.start();
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(modem_->deviceTablePath()), table));
    EXPECT_TRUE(WaitFor([this] { return Property(QStringLiteral("ModemPresent")).toBool(); }, 10000));
    const qint64 presentMs = plugged.elapsed();
    EXPECT_TRUE(WaitFor(
        [this] {
            return Property(QStringLiteral("UmtsState")).toString() == QLatin1String("idle") &&
                   Property(QStringLiteral("CdmaState")).toString() == QLatin1String("idle");
        },
        60000));
    std::printf("modem plugged in: ports taken after %lld ms, both radios in service after %lld ms\n",
                static_cast<long long>(presentMs), static_cast<long long>(plugged.elapsed()));
    EXPECT_NE(Property(QStringLiteral("MessageLine")).toString(), kNoModemText);
    EXPECT_FALSE(Property(QStringLiteral("Demo")).toBool());
    EXPECT_TRUE(Journal().contains(QStringLiteral("a modem was plugged in"))) << Journal().toStdString();
}

TEST_F(StartWithoutModem, TheDemoRunsOnlyWhenAskedForOrWantedWithoutAModem)
{
    const QString table = EmptyTable();
    const QString tableVariable = QStringLiteral("TESSARO_DEVICE_TABLE=") + table;
    struct Case {
        QStringList arguments;
        bool demo;
    };
    const Case cases[] = {
        {{}, false},
        {{QStringLiteral("--demo-without-modem")}, true},
        {{QStringLiteral("--demo-without-modem"), QStringLiteral("--no-demo")}, false},
        {{QStringLiteral("--demo")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        Launch(c.arguments, {tableVariable}, true);
        EXPECT_EQ(Property(QStringLiteral("Demo")).toBool(), c.demo);
        if (!c.demo) {
            EXPECT_TRUE(WaitFor(
                [this] { return Property(QStringLiteral("MessageLine")).toString() == kNoModemText; }, 10000));
        }
        End();
    }
    // With a modem plugged in, the start that wants a demo without one takes the modem.
    modem_ = std::make_unique<modemsim::DemoModem>();
    Launch({QStringLiteral("--demo-without-modem")}, [this] {
        QStringList variables;
        for (const auto &[name, value] : modem_->environment())
            variables << QString::fromStdString(name + "=" + value);
        return variables;
    }(), true);
    EXPECT_FALSE(Property(QStringLiteral("Demo")).toBool());
    EXPECT_TRUE(WaitFor([this] { return Property(QStringLiteral("ModemPresent")).toBool(); }, 20000));
}
