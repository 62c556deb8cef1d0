/*
 * Turns the termination signals into calls on the event loop's thread through a pipe. OnSignal
 * writes the signal number as one byte into the write end. A QSocketNotifier on the read end then
 * wakes Drain, which hands each byte to the stored callback. The pipe is created once and shared
 * by every object. The constructor saves the handlers it replaces, and the destructor puts them
 * back.
 */
#include "TerminationSignals.h"

#include "ConMain.h"
#include "DebugOutput.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tessaro {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// One pipe for the process: a signal handler can reach nothing else safely.
int signalPipe[2] = {-1, -1};
struct sigaction previousActions[kSignals.size()];

void OnSignal(int signal)
{
    // The interrupted code may be about to read errno, so the handler restores whatever its own
    // write changed.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The write end is non-blocking, so a full pipe drops the byte instead of stalling the
    // handler.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    // Only the first object creates the pipe. If creation fails, no handler is set and installed_
    // stays false.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        DebugOutput("TessaroNet: no pipe for the termination signals");
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes slow system calls that these signals interrupt, instead of failing them
    // with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &previousActions[i]);
    installed_ = true;
}

TTerminationSignals::~TTerminationSignals()
{
    if (installed_) {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &previousActions[i], nullptr);
    }
    installed_ = false;
    Drain();  // forgets what arrived meanwhile
}

void TTerminationSignals::Drain()
{
    unsigned char byte = 0;
    // Reads until the non-blocking pipe is empty, so one activation handles several signals at
    // once.
    while (signalPipe[0] >= 0 && ::read(signalPipe[0], &byte, 1) == 1) {
        if (onSignal_ && installed_)
            onSignal_(byte);
    }
}

void CloseOnTerminationSignals(TfConMain &window)
{
    auto *handler = new TTerminationSignals(
        [&window](int signal) {
            DebugOutput("TessaroNet: signal " + std::to_string(signal) + ", closing");
            window.Exit();
        },
        &window);
    // The window, as QObject parent, deletes the handler with itself, and that restores the former
    // handlers.
    Q_UNUSED(handler);
}

}  // namespace tessaro
