// A modem reset during a real data call, run as root inside the USB test VM:
// the program's session with its main window (offscreen) and its bus
// service on a bus of the VM's own, the emulated modem on the device side of
// the two USB serial gadgets, a real pppd dialling over the host side and a
// network-side pppd in its own network namespace.
//
//   vm_reset_call_driver CDMA_UDC_FILE CDMA_UDC WCDMA_UDC_FILE WCDMA_UDC
//
// During a call both gadgets are unplugged (the modem resets) and plugged
// back in. The call must end with a reason in the window and on the bus,
// pppd must see the hang-up, no pppd may be left, the usage must count each
// byte once, both radios must come back and a new call must work. Prints
// "RESETTEST: ..." lines with the timings and finally "RESETTEST: RESULT:
// PASS" or "RESETTEST: RESULT: FAIL".

#include "AppPaths.h"
#include "BusService.h"
#include "ConMain.h"
#include "DialTexts.h"
#include "DialupService.h"
#include "GadgetModem.h"
#include "ModalRunner.h"
#include "ModemSession.h"
#include "WindowDirectory.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace tessaro;

QElapsedTimer sinceStart;
int failures = 0;

void Log(const std::string &text)
{
    std::printf("[%7.3f] RESETTEST: %s\n", sinceStart.elapsed() / 1000.0, text.c_str());
    std::fflush(stdout);
}

bool Check(bool ok, const std::string &what)
{
    Log(std::string(ok ? "ok   " : "FAIL ") + what);
    if (!ok)
        ++failures;
    return ok;
}

std::string Seconds(qint64 ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
    return text;
}

// Serves the program's events until `done` holds; false after `timeoutMs`.
bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

void Pause(int ms)
{
    WaitFor([] { return false; }, ms);
}

int CountProcesses(const std::string &name)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            ++count;
    }
    return count;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path);
    file << text << '\n';
    file.flush();
    return static_cast<bool>(file);
}

// The bus as a client sees it: properties and the call's state signals.
class BusClient : public QObject {
    Q_OBJECT
public:
    BusClient() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client")))
    {
        connection_.connect(TBusService::kServiceName, TBusService::kObjectPath, TBusService::kInterface,
                            QStringLiteral("CallStateChanged"), this, SLOT(OnCallState(QString, QString)));
    }
    bool Connected() const { return connection_.isConnected(); }

    QVariant Property(const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(TBusService::kServiceName, TBusService::kObjectPath,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << TBusService::kInterface << name;
        QDBusReply<QDBusVariant> reply = connection_.call(call, QDBus::BlockWithGui, 5000);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    QString Text(const char *name) { return Property(QLatin1String(name)).toString(); }
    qulonglong Number(const char *name) { return Property(QLatin1String(name)).toULongLong(); }

    QList<std::pair<QString, QString>> callStates;

public Q_SLOTS:
    void OnCallState(const QString &state, const QString &progress)
    {
        callStates.append({state, progress});
        Log("bus: CallStateChanged(\"" + state.toStdString() + "\", \"" + progress.toStdString() + "\")");
    }

private:
    QDBusConnection connection_;
};

// One program-side data call's traffic: 5 pings of 1000 bytes across the
// link, then the figures once they have settled on the bus.
qulonglong TrafficOfCall(BusClient &bus)
{
    QProcess ping;
    ping.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("5"), QStringLiteral("-s"),
                                        QStringLiteral("1000"), QStringLiteral("-W"), QStringLiteral("3"),
                                        QStringLiteral("10.64.64.1")});
    WaitFor([&] { return ping.state() == QProcess::NotRunning; }, 30000);
    Check(ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0, "5 pings of 1000 bytes cross the call");
    // The figures are sampled once a second: settled once three reads agree.
    qulonglong last = 0;
    int same = 0;
    WaitFor(
        [&] {
            const qulonglong now = bus.Number("BytesSent") + bus.Number("BytesReceived");
            same = now == last ? same + 1 : 0;
            last = now;
            if (same < 3)
                Pause(600);
            return same >= 3;
        },
        20000);
    const qulonglong pingBytes = 2 * 5 * (1000 + 8 + 20);
    Check(last >= pingBytes, "the call's traffic on the bus: " + std::to_string(last) + " bytes (the pings alone " +
                                 std::to_string(pingBytes) + ")");
    return last;
}

}  // namespace

int main(int argc, char **argv)
{
    sinceStart.start();
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CDMA_UDC_FILE CDMA_UDC WCDMA_UDC_FILE WCDMA_UDC\n", argv[0]);
        return 2;
    }
    const std::string cdmaUdcFile = argv[1], cdmaUdc = argv[2], umtsUdcFile = argv[3], umtsUdc = argv[4];

    // English texts, past the first run, the UMTS kind chosen by hand.
    const std::filesystem::path data = "/run/tessaro-data";
    std::filesystem::create_directories(data);
    std::ofstream(data / "Config.ini") << "[Language]\nLanguage=1\n[Setting]\nInitialization=1\nManual Mode=1\n"
                                          "Manual Type=1\n";
    SetDataDirectoryOverride(data);

    modemsim::GadgetModem modem;
    TSessionOptions options;
    options.suspendHandling = false;
    TModemSession session(options);
    TBusService service(session, {});
    BusClient bus;
    if (!Check(service.Register(QDBusConnection::sessionBus()) && bus.Connected(),
               "the session and a client on the VM's session bus " +
                   QDBusConnection::sessionBus().lastError().message().toStdString())) {
        Log("RESULT: FAIL");
        return 1;
    }
    TModalRunner modal;
    TWindowDirectory windows;
    TStartOptions startOptions;
    startOptions.messageBoxes = false;
    TfConMain window(session, windows, modal, startOptions);
    window.show();
    auto *connectButton = window.findChild<QPushButton *>(QStringLiteral("btnMainDataConnection"));
    auto *disconnectButton = window.findChild<QPushButton *>(QStringLiteral("btnMainDataDisconnection"));
    auto *messageLine = window.findChild<QLabel *>(QStringLiteral("messageLine"));
    const auto callUpShown = [&] { return disconnectButton->isVisible() && !connectButton->isVisible(); };
    const auto callDownShown = [&] { return connectButton->isVisible() && !disconnectButton->isVisible(); };
    const auto bothRadiosInService = [&] {
        return bus.Text("UmtsState") == QLatin1String("idle") && bus.Text("UmtsService") == QLatin1String("full") &&
               bus.Text("CdmaState") == QLatin1String("idle") && bus.Text("CdmaService") == QLatin1String("full");
    };

    QElapsedTimer clock;
    clock.start();
    Check(WaitFor(bothRadiosInService, 90000), "both radios in service after " + Seconds(clock.elapsed()));

    // The first call, and traffic across it.
    clock.restart();
    connectButton->click();
    const bool up = WaitFor([&] { return bus.Text("CallState") == QLatin1String("up") && callUpShown(); }, 60000);
    Check(up, "Connect: the call is up after " + Seconds(clock.elapsed()) + " (window and bus)");
    const qulonglong firstCall = up ? TrafficOfCall(bus) : 0;
    const qulonglong usageBefore = bus.Number("UsageTodayBytes");
    Log("usage today while the call is up: " + std::to_string(usageBefore) + " bytes");

    // The modem resets: both halves leave the USB bus.
    bus.callStates.clear();
    const int pppdBefore = CountProcesses("pppd");
    clock.restart();
    Check(WriteFile(cdmaUdcFile, "") && WriteFile(umtsUdcFile, ""), "the modem resets during the call (unplugged)");
    const bool ended = WaitFor([&] { return bus.Text("CallState") == QLatin1String("idle"); }, 30000);
    const qint64 endedAfter = clock.elapsed();
    const bool pppdGone = WaitFor([] { return CountProcesses("pppd") == 0; }, 30000);
    const qint64 pppdGoneAfter = clock.elapsed();
    Check(ended, "the call ended " + Seconds(endedAfter) + " after the reset");
    Check(pppdBefore == 2 && pppdGone, "no pppd left " + Seconds(pppdGoneAfter) + " after the reset (" +
                                           std::to_string(pppdBefore) + " ran during the call)");
    // pppd saw the modem hang up (its exit status 16), and says so.
    const QString hungUp = QString::fromStdString(DialErrorText(DialupError::ModemHungUp));
    const QString told = bus.callStates.isEmpty() ? QString() : bus.callStates.back().second;
    Check(!bus.callStates.isEmpty() && bus.callStates.back().first == QLatin1String("idle") && told == hungUp,
          "the bus tells the end with its reason: \"" + told.toStdString() + "\"");
    Check(messageLine->text() == hungUp, "the window's message line: \"" + messageLine->text().toStdString() + "\"");
    Check(WaitFor(callDownShown, 5000), "the window offers Connect again and no Disconnect");
    Pause(3000);
    const qulonglong usageAfterReset = bus.Number("UsageTodayBytes");
    Check(usageAfterReset == firstCall, "usage after the reset: " + std::to_string(usageAfterReset) +
                                            " bytes, the call's own " + std::to_string(firstCall));
    // Neither radio claims service without its port.
    const QString umtsUnplugged = bus.Text("UmtsState"), cdmaUnplugged = bus.Text("CdmaState");
    Check(umtsUnplugged != QLatin1String("idle") && cdmaUnplugged != QLatin1String("idle") &&
              !bus.Property(QStringLiteral("ModemPresent")).toBool(),
          "while unplugged: UMTS " + umtsUnplugged.toStdString() + ", CDMA " + cdmaUnplugged.toStdString() +
              ", modem present " + (bus.Property(QStringLiteral("ModemPresent")).toBool() ? "yes" : "no"));

    // Back on the USB bus, one half after the other (the ttyUSB numbers as before).
    clock.restart();
    const std::size_t umtsAsked = modem.emulator().requests(modemsim::GadgetModem::kWcdmaDiag).size();
    const std::size_t cdmaAsked = modem.emulator().requests(modemsim::GadgetModem::kCdmaDiag).size();
    WriteFile(cdmaUdcFile, cdmaUdc);
    WaitFor([] { return std::filesystem::exists("/dev/ttyUSB2"); }, 20000);
    WriteFile(umtsUdcFile, umtsUdc);
    // Each radio talks to its port again: status requests keep coming.
    const auto askedSince = [&](int port, std::size_t before) {
        return modem.emulator().requests(port).size() - before;
    };
    const bool back = WaitFor(
        [&] {
            return bothRadiosInService() && askedSince(modemsim::GadgetModem::kWcdmaDiag, umtsAsked) >= 20 &&
                   askedSince(modemsim::GadgetModem::kCdmaDiag, cdmaAsked) >= 20;
        },
        90000);
    Check(back, "both radios in service again " + Seconds(clock.elapsed()) + " after the replug (UMTS " +
                    bus.Text("UmtsState").toStdString() + "/" + bus.Text("UmtsService").toStdString() + ", " +
                    std::to_string(askedSince(modemsim::GadgetModem::kWcdmaDiag, umtsAsked)) + " requests; CDMA " +
                    bus.Text("CdmaState").toStdString() + "/" + bus.Text("CdmaService").toStdString() + ", " +
                    std::to_string(askedSince(modemsim::GadgetModem::kCdmaDiag, cdmaAsked)) + " requests)");

    // A new call.
    clock.restart();
    connectButton->click();
    const bool upAgain =
        WaitFor([&] { return bus.Text("CallState") == QLatin1String("up") && callUpShown(); }, 60000);
    Check(upAgain, "a new call is up after " + Seconds(clock.elapsed()));
    const qulonglong secondCall = upAgain ? TrafficOfCall(bus) : 0;
    clock.restart();
    disconnectButton->click();
    Check(WaitFor([&] { return bus.Text("CallState") == QLatin1String("idle") && callDownShown(); }, 30000),
          "Disconnect: the call ended after " + Seconds(clock.elapsed()));
    Check(WaitFor([] { return CountProcesses("pppd") == 0; }, 20000), "no pppd left");
    Pause(2000);
    const qulonglong usageAfter = bus.Number("UsageTodayBytes");
    Check(usageAfter == firstCall + secondCall, "usage after both calls: " + std::to_string(usageAfter) +
                                                    " bytes, the calls' own " + std::to_string(firstCall) + " + " +
                                                    std::to_string(secondCall));

    window.close();
    service.Unregister();
    session.Shutdown();
    Log(std::string("RESULT: ") + (failures == 0 ? "PASS" : "FAIL"));
    return failures == 0 ? 0 : 1;
}

#include "vm_reset_call_driver.moc"
