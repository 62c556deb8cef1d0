#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace tessaro {

// One program per user. The first instance listens on a local socket named
// after "VelMutex" and the user; a later one connects, asks the first to show
// its window (message 1350) and exits. A socket file left by a crashed
// instance answers no connection and is removed before listening.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    static QString ServerName();

    // True when another instance answered and was asked to show its window.
    static bool ActivateRunningInstance(const QString &name = ServerName());

    // Starts listening; `onShowRequest` runs on the GUI thread for each later
    // start. False when the name cannot be taken.
    bool Listen(std::function<void()> onShowRequest, const QString &name = ServerName());

private:
    QLocalServer *server_ = nullptr;
    std::function<void()> onShowRequest_;
};

}  // namespace tessaro
