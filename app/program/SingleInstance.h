#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace tessaro {

// One program per user, with its window or headless. The instance is taken
// at start-up with an exclusive lock (flock) on a file beside the socket,
// held for the program's life: two starts at the same moment cannot both win,
// and a crashed instance's lock goes with its process. The winner then
// listens on a local socket named after "VelMutex" and the user; a later
// start connects to it, asks the first to show its window (message 1350) or
// only which way it runs, and exits. A headless instance has no window to
// show: it answers that it runs headless. Only the lock's holder ever
// removes a socket file, so a live instance's socket is never taken.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class TStart {
        First,           // this is the one instance: the lock is held and the socket listens
        Activated,       // another instance runs and was asked to show its window
        RunsHeadless,    // another instance runs without a window
        RunsWithWindow,  // another instance runs with its window (asked only which way)
        Unreachable,     // another instance holds the lock but did not answer in time
    };
    // What a later start asks of the running instance.
    enum class TAsk { ShowWindow, WhichWay };

    TSingleInstance();
    ~TSingleInstance() override;

    static QString ServerName();
    // The lock file that goes with a socket name.
    static QString LockFileName(const QString &serverName);

    // Takes the instance, or reaches the one that holds it (waiting up to
    // `reachTimeoutMs` for it to listen, as it may have only just started).
    TStart Take(const QString &name = ServerName(), int reachTimeoutMs = 10000, TAsk ask = TAsk::ShowWindow);

    // This instance runs without a window: later starts are told so.
    void SetHeadless(bool headless) { headless_ = headless; }

    // Runs on the GUI thread for each later start; a request that arrived
    // before the handler was set runs as soon as it is set.
    void SetShowHandler(std::function<void()> onShowRequest);

    // True when an instance answered and was asked to show its window.
    static bool ActivateRunningInstance(const QString &name = ServerName());
    // The running instance's answer to `ask` (Activated, RunsHeadless or
    // RunsWithWindow); nothing when none answered.
    static std::optional<TStart> Reach(const QString &name, TAsk ask);

private:
    bool Listen(const QString &name);
    void ShowRequested();

    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
    std::function<void()> onShowRequest_;
    bool showPending_ = false;
    bool headless_ = false;
};

}  // namespace tessaro
