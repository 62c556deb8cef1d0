#pragma once

// The worker thread of a modem controller and its stop event.
//
// Stop may be called on the GUI thread while the worker is blocked in a
// synchronous send to that very thread, so it waits through
// TMainWindowLink::WaitPumping, which keeps serving the send. A handler run
// during that wait may even start or stop the same controller again: each
// start makes a new run with its own stop event, and a Stop waits only for
// the run it was asked to stop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tessaro {

class TMainWindowLink;

class TModemWorker {
public:
    explicit TModemWorker(TMainWindowLink &link) : link_(link) {}
    ~TModemWorker();
    TModemWorker(const TModemWorker &) = delete;
    TModemWorker &operator=(const TModemWorker &) = delete;

    // Stops a running worker first, then runs `body` on a new thread named
    // `name` (as top -H shows it).
    void Start(std::function<void()> body, std::string name = "worker");
    // Signals the stop event and waits for the thread to end (see above).
    // Called on the worker thread itself it only signals.
    void Stop();

    // Worker side. The stop event stays signalled once set, so a stop asked
    // while a cycle runs ends the next wait at once.
    bool WaitForStop(std::chrono::milliseconds timeout);
    bool StopRequested() const;
    // Sleeps, returning early (false) when the stop event is signalled.
    bool SleepUnlessStopped(std::chrono::milliseconds duration);
    // Waits, without a time limit, until `ready` holds (true) or the stop
    // event is signalled (false). Whoever makes `ready` hold calls Wake.
    bool WaitUntil(const std::function<bool()> &ready);
    // Any thread: a worker in WaitUntil looks at its condition again.
    void Wake();

private:
    struct Run {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        std::atomic<bool> ended{false};
    };

    std::shared_ptr<Run> currentRun() const;
    void joinIfDone(const std::shared_ptr<Run> &run);

    TMainWindowLink &link_;
    mutable std::mutex runLock_;
    std::shared_ptr<Run> run_;
};

}  // namespace tessaro
