#pragma once

// Waiting for the program's signals: an event loop that ends when the
// command has what it waited for, when its time is up, when the program
// leaves the bus, or on Ctrl+C (SIGINT) or SIGTERM. No polling: the loop
// sleeps until a signal, a timer or the interrupt arrives.

#include <QObject>

class QEventLoop;

namespace tessaro::cli {

class SessionClient;

class EventWait : public QObject {
    Q_OBJECT
public:
    enum class End { Finished, TimedOut, ProgramEnded, Interrupted };

    // `programEndEnds`: the program leaving the bus ends the wait.
    EventWait(SessionClient &client, bool programEndEnds = true);
    ~EventWait() override;

    // Runs until Finish, the end of `timeoutMs` (0: no limit) or one of the
    // other ends. Signals that arrived before are delivered first.
    End Run(int timeoutMs);
    void Finish();

private:
    void Stop(End end);

    QEventLoop *loop_ = nullptr;
    End end_ = End::Finished;
    bool stopped_ = false;
};

}  // namespace tessaro::cli
