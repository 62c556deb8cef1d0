#pragma once

#include "uDrvComm.h"

#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessaro {

// Drives port discovery: a QTimer on the GUI thread gives the beat, and each
// pass runs on a thread of its own, so a probe waiting for a silent port
// never stalls the window. A beat that finds the timer disabled (a pass
// running, or discovery stopping) is skipped.
class TQtDiscoveryTimer : public TDiscoveryTimer {
public:
    TQtDiscoveryTimer();
    // Waits for a running pass, then ends the pass thread.
    ~TQtDiscoveryTimer() override;

    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    // Callable from any thread; disabling from another thread than the pass
    // thread waits until a running pass has finished.
    void setEnabled(bool enabled) override;

private:
    void Beat();
    void RunPasses();

    QTimer beat_;
    std::function<void()> onTick_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool enabled_ = false;
    bool passRequested_ = false;
    bool passRunning_ = false;
    bool quitting_ = false;
    std::thread passThread_;
};

}  // namespace tessaro
