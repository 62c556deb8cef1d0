#pragma once

// A session bus of the test's own: a dbus-daemon with a minimal
// configuration (no activation, so nothing is ever started by a call), on a
// socket in a temporary directory, ended with the object.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tessaro::clitest {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the daemon; false with the reason when it cannot be started.
    bool Start(QString &why);
    QString Address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

}  // namespace tessaro::clitest
