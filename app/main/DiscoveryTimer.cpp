/*
 * Runs a QTimer on a QThread of its own. The constructor moves the timer to that thread and has it
 * deleted when the thread finishes. start() connects the tick callback and starts the timer from
 * inside that thread. setEnabled() starts or stops it from any thread. The destructor ends the
 * thread and waits for it, which also deletes the timer.
 */
#include "DiscoveryTimer.h"

#include <QMetaObject>
#include <QTimer>

namespace tessaro {

TQtDiscoveryTimer::TQtDiscoveryTimer()
{
    thread_.setObjectName(QStringLiteral("port discovery"));
    timer_ = new QTimer;
    timer_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, timer_, &QObject::deleteLater);
    thread_.start();
}

TQtDiscoveryTimer::~TQtDiscoveryTimer()
{
    thread_.quit();
    thread_.wait();
}

void TQtDiscoveryTimer::start(std::chrono::milliseconds interval, std::function<void()> onTick)
{
    QMetaObject::invokeMethod(
        timer_,
        [timer = timer_, interval, onTick = std::move(onTick)] {
            // Each call to start() adds one more connection, so calling it twice runs onTick twice
            // on every tick.
            QObject::connect(timer, &QTimer::timeout, timer, onTick);
            timer->start(interval);
        },
        Qt::QueuedConnection);
}

void TQtDiscoveryTimer::setEnabled(bool enabled)
{
    auto apply = [timer = timer_, enabled] {
        if (enabled)
            timer->start();
        else
            timer->stop();
    };
    // From inside a tick, apply runs directly, because a blocking queued call to the timer's own
    // thread would wait on itself.
    if (QThread::currentThread() == &thread_)
        apply();
    else if (enabled)
        QMetaObject::invokeMethod(timer_, apply, Qt::QueuedConnection);
    else
        // Waits for a running pass: once this returns no further tick comes.
        QMetaObject::invokeMethod(timer_, apply, Qt::BlockingQueuedConnection);
}

}  // namespace tessaro
