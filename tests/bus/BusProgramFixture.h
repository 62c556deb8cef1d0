#pragma once

// The real program on a test's private session bus: TessaroNet (offscreen,
// its own data directory, home and runtime directories) exporting its
// session, driven with the real tessaro, and a bus connection of the test's
// own to read what the program tells.
//
// The program runs either its own demo modem (--demo), or the test's modem
// (--no-demo, pointed at it through the environment) so that the test sees
// what the modem received.

#include "DemoModem.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessaro::bustest {

struct CommandResult {
    int exitCode = -1;
    QString out;
    QString err;
    QJsonDocument Json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};
std::ostream &operator<<(std::ostream &stream, const CommandResult &result);

// The program's signals of one name, as they came.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    SignalRecorder() { clock.start(); }
    QList<QVariantList> received;
    QList<qint64> receivedAtMs;
    QElapsedTimer clock;
public Q_SLOTS:
    void Record(const QDBusMessage &message)
    {
        received << message.arguments();
        receivedAtMs << clock.elapsed();
    }
};

class BusProgramTest : public ::testing::Test {
protected:
    enum class Modem { OwnDemo, TestModem };

    void SetUp() override;
    void TearDown() override;

    // Starts TessaroNet and waits until it answers on the bus with both
    // radios up and the modem's waiting messages fetched. The test's modem
    // is made first; `prepare` may change it before the program sees it.
    void StartProgram(Modem modem, const std::function<void(modemsim::DemoModem &)> &prepare = {});

    // tessaro, or another command (dbus-send), with the program's bus and
    // `input` on its standard input.
    CommandResult Tessaro(const QStringList &arguments);
    CommandResult Command(const QString &program, const QStringList &arguments, const QByteArray &input = {});
    // Waits for a started process to end (killed after `timeoutMs`) and
    // takes what it wrote.
    CommandResult Finish(QProcess &process, int timeoutMs = 30000);

    QVariant Property(const QString &name);
    // From now on the program's signal `name` is recorded (of the
    // interface, or PropertiesChanged with `properties`).
    void Listen(const QString &name, SignalRecorder &recorder, bool properties = false);
    QDBusMessage Call(const QString &method, const QVariantList &arguments = {});
    // Runs the event loop until `done` holds; false after `timeoutMs`.
    bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000);

    QProcessEnvironment Environment() const;

    clitest::PrivateBus bus_;
    std::unique_ptr<QDBusConnection> connection_;
    QTemporaryDir home_;
    std::unique_ptr<modemsim::DemoModem> modem_;  // the test's modem
    std::unique_ptr<QProcess> program_;
};

}  // namespace tessaro::bustest
