// The program against the emulated modem with a data call over a fake pppd:
// how the call ends when the program is told to end, and the switch offer
// after a dial that first had to clear a link of an earlier run.

#include "ProgramFixture.h"

#include "FakePppd.h"
#include "TerminationSignals.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <atomic>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

bool FileHas(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
}

}  // namespace

TEST_F(ProgramTest, SigtermDuringACallHangsUpSavesAndStopsTheControllers)
{
    FakePppd pppd;
    dialupService = [&pppd] { return CreatePppdDialupService(pppd.options); };
    Start({});
    modal.hook = [](QDialog &) { return int(QMessageBox::No); };
    bool closed = false;
    QObject::connect(window.get(), &TfConMain::closed, [&closed] { closed = true; });
    CloseOnTerminationSignals(*window);
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataConnection")->isEnabled(); }, 5000));
    Control<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataDisconnection")->isVisible(); }, 10000));
    QFile::remove(dataDir.filePath(QStringLiteral("Config.ini")));

    ::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000)) << "the signal closes the window";
    EXPECT_TRUE(FileHas(dataDir.filePath(QStringLiteral("Config.ini")), QStringLiteral("Manual Mode=")));
    session->Shutdown();  // what the program does once its loop has ended
    EXPECT_EQ(pppd.HangUps(), 1) << "the call was hung up by the program";
    EXPECT_FALSE(session->ControllersExist());
    CloseAndCheckThreads();
}

TEST_F(ProgramTest, TheSwitchOfferComesAfterADialThatFirstClearedAnEarlierLink)
{
    FakePppd pppd;
    dialupService = [&pppd] { return CreatePppdDialupService(pppd.options); };
    StagedSession *switching = nullptr;
    makeSession = [&switching](TSessionOptions options) {
        auto made = std::make_unique<StagedSession>(options);
        switching = made.get();
        return std::unique_ptr<TModemSession>(std::move(made));
    };
    timing.switchCheck = std::chrono::milliseconds(200);  // the 5 s check, shortened
    Start({});
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataConnection")->isEnabled(); }, 5000));

    // A WCDMA link of an earlier run whose pppd takes a while to end.
    QTemporaryDir earlierDir;
    const std::string pidFile = (pppd.options.runDirectory / "ppp-TessaroNet-WCDMA.pid").string();
    const QString earlierPppd = earlierDir.filePath(QStringLiteral("pppd"));
    {
        std::ofstream script(earlierPppd.toStdString());
        script << "#!/bin/sh\n"
               << "trap 'sleep 1.5; rm -f " << pidFile << "; exit 5' TERM\n"
               << "printf '%s\\nppp0\\n' $$ > " << pidFile << "\n"
               << "while :; do sleep 0.05 & wait $!; done\n";
    }
    QFile::setPermissions(earlierPppd, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Started as the dial-up service starts pppd (posix_spawn), and reaped
    // on a thread of its own.
    const std::string earlierPath = earlierPppd.toStdString();
    char *argv[] = {const_cast<char *>(earlierPath.c_str()), nullptr};
    pid_t earlierPid = 0;
    ASSERT_EQ(::posix_spawn(&earlierPid, earlierPath.c_str(), nullptr, nullptr, argv, environ), 0);
    std::atomic<bool> earlierEnded{false};
    std::thread reaper([earlierPid, &earlierEnded] {
        int status = 0;
        ::waitpid(earlierPid, &status, 0);
        earlierEnded = true;
    });
    const auto reap = qScopeGuard([&] {
        if (!earlierEnded)
            ::kill(earlierPid, SIGKILL);
        reaper.join();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(pidFile); }, 5000));

    // Automatic mode; Connect picks WCDMA (GPRS with bars, CDMA 1x without),
    // and once the call is up CDMA is the better kind.
    Control<QCheckBox>("cbxAutomaticMode")->setChecked(true);
    switching->situation = TNetworkSituation{3, 2, 2, 0, 0, 2, 200};
    int offers = 0;
    modal.hook = [&offers](QDialog &) {
        ++offers;
        return int(QMessageBox::No);
    };
    Control<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->MessageLine() == QStringLiteral("Connected."); }, 15000))
        << session->MessageLine().toStdString();
    EXPECT_FALSE(session->CDMASelected());
    EXPECT_TRUE(QTest::qWaitFor([&] { return offers == 1; }, 5000))
        << "no switch offer after the call came up: U " << int(session->UMTSStateNow()) << " C "
        << int(session->CDMAStateNow()) << " automatic " << Control<QCheckBox>("cbxAutomaticMode")->isChecked() << " check "
        << " switch " << session->SwitchCheckArmed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return earlierEnded.load(); }, 5000)) << "the earlier link was hung up";
    CloseAndCheckThreads();
}
