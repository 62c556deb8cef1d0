/*
 * Runs a nested event loop until one of four ends: Finish called from a slot, a single-shot timer,
 * the program leaving the bus, or SIGINT/SIGTERM. The signal handler only writes a byte to a
 * non-blocking pipe, whose read end a socket notifier watches inside the loop. Stop records the
 * first end and quits the loop; Run returns that end and resets the state so the same object can
 * wait again.
 */
#include "EventWait.h"

#include "SessionClient.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessaro::cli {
namespace {

// SIGINT and SIGTERM reach the event loop through a pipe while a wait runs.
int g_interruptPipe[2] = {-1, -1};

extern "C" void WriteInterrupt(int)
{
    // Only write is called and errno is restored, so the handler keeps to async-signal-safe calls
    // and leaves the interrupted code's errno as it was.
    const int saved = errno;
    const char byte = 1;
    (void)!write(g_interruptPipe[1], &byte, 1);
    errno = saved;
}

class InterruptCatcher {
public:
    InterruptCatcher()
    {
        // The pipe is made once and reused by later waits. If it cannot be made, no handler is
        // installed and ReadEnd gives -1, so Run waits without the interrupt end.
        if (g_interruptPipe[0] < 0 && pipe2(g_interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = WriteInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
        installed_ = true;
    }
    ~InterruptCatcher()
    {
        if (!installed_)
            return;
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    InterruptCatcher(const InterruptCatcher &) = delete;
    InterruptCatcher &operator=(const InterruptCatcher &) = delete;

    int ReadEnd() const { return installed_ ? g_interruptPipe[0] : -1; }

private:
    bool installed_ = false;
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

}  // namespace

EventWait::EventWait(SessionClient &client, bool programEndEnds)
{
    if (programEndEnds)
        connect(&client, &SessionClient::programEnded, this, [this] { Stop(End::ProgramEnded); });
}

EventWait::~EventWait() = default;

void EventWait::Finish() { Stop(End::Finished); }

void EventWait::Stop(End end)
{
    if (stopped_)
        return;
    stopped_ = true;
    end_ = end;
    if (loop_)
        loop_->quit();
}

EventWait::End EventWait::Run(int timeoutMs)
{
    InterruptCatcher interrupts;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { Stop(End::TimedOut); });
    if (interrupts.ReadEnd() >= 0) {
        auto *notifier = new QSocketNotifier(interrupts.ReadEnd(), QSocketNotifier::Read, &loop);
        connect(notifier, &QSocketNotifier::activated, this, [this](QSocketDescriptor fd) {
            char bytes[16];
            // Drains every pending byte, so several Ctrl+C presses make one stop and none is left
            // over for the next wait.
            while (read(fd, bytes, sizeof bytes) > 0) {
            }
            Stop(End::Interrupted);
        });
    }
    // A stop that came before (a signal handled while a call blocked) ends
    // the wait at once.
    if (!stopped_) {
        loop_ = &loop;
        if (timeoutMs > 0)
            timer.start(timeoutMs);
        loop.exec();
        loop_ = nullptr;
    }
    stopped_ = false;
    const End end = end_;
    end_ = End::Finished;
    return end;
}

}  // namespace tessaro::cli
