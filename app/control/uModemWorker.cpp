#include "uModemWorker.h"

#include "MainWindowLink.h"
#include "ThreadName.h"

namespace tessaro {

namespace {

// The run the calling worker thread belongs to (none on other threads).
thread_local std::weak_ptr<void> tlsRun;

}  // namespace

TModemWorker::~TModemWorker() { Stop(); }

std::shared_ptr<TModemWorker::Run> TModemWorker::currentRun() const
{
    std::lock_guard guard(runLock_);
    return run_;
}

void TModemWorker::Start(std::function<void()> body, std::string name)
{
    Stop();
    auto run = std::make_shared<Run>();
    std::lock_guard guard(runLock_);
    run_ = run;
    // The thread holds its run only weakly: the run owns the std::thread, and
    // a thread must never be the one to free its own std::thread object.
    run->thread = std::thread([weakRun = std::weak_ptr<Run>(run), body = std::move(body), name = std::move(name)] {
        SetThreadName(name);
        tlsRun = weakRun;
        body();
        if (auto self = weakRun.lock())
            self->ended = true;
    });
}

void TModemWorker::Stop()
{
    std::shared_ptr<Run> run;
    bool calledByWorker = false;
    {
        std::lock_guard guard(runLock_);
        run = run_;
        if (!run)
            return;
        calledByWorker = run->thread.get_id() == std::this_thread::get_id();
    }
    {
        std::lock_guard guard(run->mutex);
        run->stop = true;
    }
    run->wake.notify_all();
    if (calledByWorker)
        return;  // it ends when its cycle sees the event
    link_.WaitPumping([&run] { return run->ended.load(); });
    joinIfDone(run);
}

void TModemWorker::joinIfDone(const std::shared_ptr<Run> &run)
{
    std::lock_guard guard(runLock_);
    // A nested Stop during the wait may have joined it already.
    if (run->thread.joinable())
        run->thread.join();
    if (run_ == run)
        run_.reset();
}

bool TModemWorker::WaitForStop(std::chrono::milliseconds timeout)
{
    const auto run = std::static_pointer_cast<Run>(tlsRun.lock());
    if (!run)
        return true;
    std::unique_lock guard(run->mutex);
    return run->wake.wait_for(guard, timeout, [&run] { return run->stop; });
}

bool TModemWorker::StopRequested() const
{
    const auto run = std::static_pointer_cast<Run>(tlsRun.lock());
    if (!run)
        return true;
    std::lock_guard guard(run->mutex);
    return run->stop;
}

bool TModemWorker::SleepUnlessStopped(std::chrono::milliseconds duration)
{
    return !WaitForStop(duration);
}

bool TModemWorker::WaitUntil(const std::function<bool()> &ready)
{
    const auto run = std::static_pointer_cast<Run>(tlsRun.lock());
    if (!run)
        return ready();
    std::unique_lock guard(run->mutex);
    run->wake.wait(guard, [&] { return run->stop || ready(); });
    return !run->stop;
}

void TModemWorker::Wake()
{
    const std::shared_ptr<Run> run = currentRun();
    if (!run)
        return;
    // Taking the mutex orders the change of the condition before the wait's
    // look at it: the wake cannot fall between the look and the sleep.
    { std::lock_guard guard(run->mutex); }
    run->wake.notify_all();
}

}  // namespace tessaro
