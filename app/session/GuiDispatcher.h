#pragma once

// Runs work handed over by other threads on the GUI thread: posted (the
// caller goes on) or sent (the caller waits until it has run). A worker
// wakes the GUI thread through an eventfd watched by a socket notifier, and
// the work itself travels through a queue under a std::mutex, so the
// hand-over is plain to see for the thread sanitizer as well; Qt's own
// cross-thread event queue is not involved. The GUI thread serves the queue
// in every event loop, nested ones and pumping waits included.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace tessaro {

class TGuiDispatcher : public QObject {
public:
    // Create on the GUI thread.
    explicit TGuiDispatcher(QObject *parent = nullptr);
    ~TGuiDispatcher() override;

    bool OnGuiThread() const;

    // Queues `job`; it runs on the GUI thread unless the dispatcher goes
    // first. False when the dispatcher is closing (the job is dropped).
    bool Post(std::function<void()> job);
    // Runs `job` on the GUI thread and returns when it has run (directly when
    // called on the GUI thread).
    void Send(const std::function<void()> &job);

    // Runs what is queued now (the notifier does this on its own).
    void RunQueued();

private:
    void Wake();

    int eventFd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::mutex lock_;
    std::deque<std::function<void()>> queue_;
    bool closing_ = false;
};

}  // namespace tessaro
