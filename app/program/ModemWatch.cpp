/*
 * Watches for a real modem appearing and signals once per absent-to-present change. The
 * constructor records the current state first, then tries to open a udev netlink monitor filtered
 * to tty devices. When that works, a socket notifier on the monitor's descriptor drains the
 * announcements and restarts a single-shot settle timer, which then calls Check. When any udev
 * step fails, notifier_ stays null and a repeating fallback timer calls Check instead.
 */
#include "ModemWatch.h"

#include "DebugOutput.h"
#include "uDrvComm.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>

namespace tessaro {

namespace {

// The interfaces of one plug-in are announced one after the other: the list
// is read once they have settled.
constexpr int kSettleMs = 500;
// Period of the repeating timer that is only created when no udev monitor could be set up.
constexpr int kFallbackMs = 3000;

}  // namespace

bool RealModemPlugged()
{
    TUdevDeviceSource source;
    // Any candidate port in udev's own device list counts as a modem plugged in.
    return candidatePorts(source.instances()).count > 0;
}

// Owns the udev context and monitor; the monitor is released before the context it was made from.
struct TModemWatch::Udev {
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    ~Udev()
    {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

TModemWatch::TModemWatch(std::function<bool()> modemPlugged, QObject *parent)
    : QObject(parent), modemPluggedNow_(modemPlugged ? std::move(modemPlugged) : RealModemPlugged)
{
    setObjectName(QStringLiteral("modemWatch"));
    // A modem plugged in already is not news.
    plugged_ = modemPluggedNow_();
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, &TModemWatch::Check);
    WatchUdev();
    if (!notifier_) {
        DebugOutput("TessaroNet: udev announcements not available; looking for a modem every few seconds");
        fallback_ = new QTimer(this);
        fallback_->setInterval(kFallbackMs);
        connect(fallback_, &QTimer::timeout, this, &TModemWatch::Check);
        fallback_->start();
    }
}

TModemWatch::~TModemWatch() = default;

void TModemWatch::WatchUdev()
{
    // A local owner frees a half-built monitor on each early return; udev_ and notifier_ are set
    // only when every step succeeded.
    auto watch = std::make_unique<Udev>();
    watch->context = udev_new();
    if (!watch->context)
        return;
    watch->monitor = udev_monitor_new_from_netlink(watch->context, "udev");
    if (!watch->monitor || udev_monitor_filter_add_match_subsystem_devtype(watch->monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(watch->monitor) < 0)
        return;
    const int fd = udev_monitor_get_fd(watch->monitor);
    if (fd < 0)
        return;
    udev_ = std::move(watch);
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TModemWatch::OnUdevEvent);
}

void TModemWatch::OnUdevEvent()
{
    // Each announcement is taken, or the notifier would fire again at once.
    while (udev_device *device = udev_monitor_receive_device(udev_->monitor))
        udev_device_unref(device);
    // Restarting the timer on each burst means Check runs once, 500 ms after the last
    // announcement: interfaces announced at 0, 100 and 200 ms give one Check at 700 ms.
    settle_->start();
}

void TModemWatch::Check()
{
    const bool now = modemPluggedNow_();
    // Only a change from absent to present emits; since plugged_ follows each look, unplugging and
    // plugging in again emits again.
    if (now && !plugged_) {
        DebugOutput("TessaroNet: a modem was plugged in during the demo");
        emit modemPlugged();
    }
    plugged_ = now;
}

}  // namespace tessaro
