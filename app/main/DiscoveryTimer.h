#pragma once

#include "uDrvComm.h"

#include <QThread>

class QTimer;

namespace tessaro {

// Drives port discovery with a QTimer that lives on a thread of its own, so
// a probe waiting for a silent port never stalls the window.
class TQtDiscoveryTimer : public TDiscoveryTimer {
public:
    TQtDiscoveryTimer();
    ~TQtDiscoveryTimer() override;

    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    void setEnabled(bool enabled) override;

private:
    QThread thread_;
    QTimer *timer_ = nullptr;  // lives on thread_
};

}  // namespace tessaro
