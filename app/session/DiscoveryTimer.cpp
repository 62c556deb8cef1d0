/*
 * Runs a callback on its own thread at the pace of a QTimer on the creating thread. Each timeout
 * requests a pass unless passes are disabled or one is already running. The pass thread copies the
 * callback under the lock and runs it unlocked, so passes never overlap. Disabling from another
 * thread waits for a running pass, and the destructor wakes the thread to quit, then joins it.
 */
#include "DiscoveryTimer.h"

#include "ThreadName.h"

namespace tessaro {

TQtDiscoveryTimer::TQtDiscoveryTimer()
    : passThread_([this] {
          SetThreadName("discovery");
          RunPasses();
      })
{
    QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
}

TQtDiscoveryTimer::~TQtDiscoveryTimer()
{
    beat_.stop();
    {
        std::lock_guard guard(lock_);
        quitting_ = true;
        enabled_ = false;
    }
    changed_.notify_all();
    passThread_.join();
}

void TQtDiscoveryTimer::start(std::chrono::milliseconds interval, std::function<void()> onTick)
{
    {
        std::lock_guard guard(lock_);
        onTick_ = std::move(onTick);
    }
    beat_.start(interval);
}

void TQtDiscoveryTimer::setEnabled(bool enabled)
{
    std::unique_lock guard(lock_);
    enabled_ = enabled;
    // The pass thread may disable itself without waiting. Waiting there would block on its own
    // unfinished pass.
    if (!enabled && std::this_thread::get_id() != passThread_.get_id()) {
        passRequested_ = false;
        changed_.wait(guard, [this] { return !passRunning_; });
    }
}

void TQtDiscoveryTimer::Beat()
{
    {
        std::lock_guard guard(lock_);
        if (!enabled_ || passRunning_ || !onTick_)
            return;
        passRequested_ = true;
    }
    changed_.notify_all();
}

void TQtDiscoveryTimer::RunPasses()
{
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return quitting_ || passRequested_; });
        if (quitting_)
            return;
        passRequested_ = false;
        passRunning_ = true;
        // The callback is copied so start can replace onTick_ while a pass runs.
        const std::function<void()> tick = onTick_;
        guard.unlock();
        tick();
        guard.lock();
        passRunning_ = false;
        changed_.notify_all();
    }
}

}  // namespace tessaro
