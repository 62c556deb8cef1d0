/*
 * Runs jobs from worker threads on the GUI thread. Post appends a job to the mutex-guarded queue
 * and writes 1 to the eventfd. The socket notifier fires on the GUI thread, drains the counter,
 * and RunQueued runs the jobs one by one until the queue is empty. Send blocks a worker on a
 * shared completion flag, which the queued wrapper sets after the job has run, even if the job
 * threw. Closing drops the queued jobs and makes every later Post fail.
 */
#include "GuiDispatcher.h"

#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace tessaro {

TGuiDispatcher::TGuiDispatcher(QObject *parent) : QObject(parent)
{
    // Nonblocking, so a read on an already drained counter cannot stall the GUI thread.
    eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFd_ < 0)
        throw std::runtime_error("eventfd for the GUI dispatcher");
    notifier_ = new QSocketNotifier(eventFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // One read resets the counter however many posts raised it; RunQueued then serves every
        // one of those jobs.
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(eventFd_, &count, sizeof count);
        RunQueued();
    });
}

TGuiDispatcher::~TGuiDispatcher()
{
    {
        std::lock_guard guard(lock_);
        closing_ = true;
        queue_.clear();  // posted work of a window that is gone
    }
    delete notifier_;
    ::close(eventFd_);
}

bool TGuiDispatcher::OnGuiThread() const { return QThread::currentThread() == thread(); }

void TGuiDispatcher::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(eventFd_, &one, sizeof one);
}

bool TGuiDispatcher::Post(std::function<void()> job)
{
    {
        std::lock_guard guard(lock_);
        if (closing_)
            return false;
        queue_.push_back(std::move(job));
    }
    Wake();
    return true;
}

void TGuiDispatcher::Send(const std::function<void()> &job)
{
    if (OnGuiThread()) {
        job();
        return;
    }
    struct Completion {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto completion = std::make_shared<Completion>();
    // job is captured by reference. That holds because Send waits below until the wrapper has run.
    const bool queued = Post([&job, completion] {
        try {
            job();
        } catch (...) {
        }
        std::lock_guard guard(completion->lock);
        completion->finished = true;
        completion->done.notify_all();
    });
    // A closing dispatcher drops the wrapper, and Send returns without the job having run.
    if (!queued)
        return;
    std::unique_lock wait(completion->lock);
    completion->done.wait(wait, [&] { return completion->finished; });
}

void TGuiDispatcher::RunQueued()
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard guard(lock_);
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // The job runs outside the lock, so it may Post again. Such jobs are picked up by this
        // same loop.
        job();
    }
}

}  // namespace tessaro
