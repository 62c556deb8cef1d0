/*
 * Starts a dbus-daemon child on a configuration written into a temporary directory, reads back the
 * address it prints, and stops it when the object is destroyed. Address is filled only by a Start
 * that returned true.
 */
#include "PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace tessaro::clitest {

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    // A daemon that ignores terminate for ten seconds is killed, and the second wait reaps it so
    // it does not outlive the test.
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000))
            daemon_.kill();
        daemon_.waitForFinished(10000);
    }
}

bool PrivateBus::Start(QString &why)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        why = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
        return false;
    }
    if (!dir_.isValid()) {
        why = QStringLiteral("no temporary directory");
        return false;
    }
    // The listen line puts the socket inside dir_, so it is removed with the directory; the policy
    // lets any connection own any name, which a fake that takes the program's name needs.
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        why = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(dir_.path())
                   .toUtf8());
    file.close();

    daemon_.setProgram(program);
    // --nofork keeps the daemon as this QProcess's own child so terminate reaches it;
    // --print-address=1 writes the address to standard output, read below.
    daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) {
        why = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return false;
    }
    // The daemon prints its address once it listens.
    const QDeadlineTimer deadline(20000);
    // Waits at most 20 seconds for a whole line, and stops at once if the daemon exits;
    // remainingTime is floored at 1 ms so waitForReadyRead never gets zero or a negative timeout.
    while (!daemon_.canReadLine() && !deadline.hasExpired()) {
        if (daemon_.state() == QProcess::NotRunning)
            break;
        daemon_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    // trimmed drops the newline; an empty result means no line came, so the daemon's standard
    // error becomes the reason.
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) {
        why = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(daemon_.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace tessaro::clitest
