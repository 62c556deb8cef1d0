#pragma once

// Watches, while the demo runs, for a real modem being plugged in: udev's
// announcements of tty devices wake it, and it then asks whether a modem's
// diagnostic port is listed (the device source of port discovery, always
// udev's, whatever the demo's table says). It tells once, when the modem
// appears; a modem plugged in before the watch began is not news. Where
// udev's announcements cannot be had it looks every few seconds instead.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace tessaro {

class TModemWatch : public QObject {
    Q_OBJECT
public:
    // `modemPlugged`: whether a real modem is plugged in now; empty: udev's
    // device list holds a diagnostic port of the modem.
    explicit TModemWatch(std::function<bool()> modemPlugged = {}, QObject *parent = nullptr);
    ~TModemWatch() override;

    // Looks now (udev's announcements and the fallback call it).
    void Check();

Q_SIGNALS:
    // A real modem was plugged in while the watch ran.
    void modemPlugged();

private:
    void WatchUdev();
    void OnUdevEvent();

    std::function<bool()> modemPluggedNow_;
    bool plugged_ = false;
    struct Udev;
    std::unique_ptr<Udev> udev_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *settle_ = nullptr;
    QTimer *fallback_ = nullptr;
};

// Whether udev lists a diagnostic port of the modem.
bool RealModemPlugged();

}  // namespace tessaro
