#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tessaro {

class TfConMain;

// SIGTERM, SIGINT and SIGHUP (logout, shutdown, kill, Ctrl+C) become a call
// on the GUI thread: the handler only writes to a pipe the event loop
// watches. The former handlers come back when the object goes.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    ~TTerminationSignals() override;

    bool Installed() const { return installed_; }

private:
    void Drain();

    std::function<void(int)> onSignal_;
    QSocketNotifier *notifier_ = nullptr;
    bool installed_ = false;
};

// The program's use: a termination signal closes the main window as its own
// Exit does (hang-up, close-time save, controllers stopped).
void CloseOnTerminationSignals(TfConMain &window);

}  // namespace tessaro
