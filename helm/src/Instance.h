#pragma once

// HelmInstance: everything behind one handle. It owns the serial port, the
// dispatcher thread, the four item queues and the request channels (AT and
// the framed diagnostic, download and NMEA channels).
//
// Threads: requests run on the caller's thread and wait for a response to be
// handed over. The port's reader thread feeds the receive queue and wakes the
// dispatcher, which runs the handler of the current device mode once per
// received item. A framed answer that needs nothing of the dispatcher thread
// (no dispatch notification wanted, nothing queued before it, not an
// asynchronous packet) is handed over by the reader itself: the waiting
// caller gets it one thread hop sooner and the dispatcher stays asleep.

#include "Item.h"
#include "SerialPort.h"
#include "helm.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace helm {

constexpr int kNotificationCount = 9;
constexpr std::size_t kResponseBufferSize = 4096;
constexpr std::size_t kTransmitBufferSize = 5120;
constexpr std::size_t kAtLineBufferSize = 1024;

class HelmInstance : public std::enable_shared_from_this<HelmInstance> {
public:
    HelmInstance();
    ~HelmInstance();
    HelmInstance(const HelmInstance &) = delete;
    HelmInstance &operator=(const HelmInstance &) = delete;

    bool open(const std::string &portName, int baudRate);
    // The errno of the port's last failed open.
    int openError() const { return port_->openError(); }
    void close();
    bool isOpen() const { return open_.load(); }

    void registerCallback(HelmNotifyCallback callback, std::int32_t userValue);
    // Switching the port-error notice on tells a port error that came while
    // it was off (between the open and this call), once, on the caller's
    // thread: an owner that opens and then switches the notice on would
    // otherwise never learn of a port lost in between.
    void setNotify(int id, bool on);
    int setDeviceMode(int mode);
    int deviceMode() const { return mode_.load(); }

    const std::string &portName() const { return port_->name(); }
    int baudRate() const { return port_->baudRate(); }

    // Framed channels.
    int diagCommand(const std::uint8_t *request, int length, std::uint8_t *response, int size, std::uint32_t timeoutMs);
    int dloadCommand(const std::uint8_t *request, int length, std::uint8_t *response, int size, std::uint32_t timeoutMs);
    int nmeaCommand(const std::uint8_t *request, int length, std::uint8_t *response, int size, std::uint32_t timeoutMs);

    // AT channel.
    int atCommandByCode(std::int32_t code, const char *parameter, char *response, int size, bool log,
                        std::uint32_t timeoutMs);
    int atCommandByString(const char *command, char *response, int size, bool log, std::uint32_t timeoutMs);

    ItemQueue &dataUrcQueue() { return dataUrc_; }
    ItemQueue &dataLogQueue() { return dataLog_; }
    ItemQueue &diagUrcQueue() { return diagUrc_; }
    ItemQueue &nmeaUrcQueue() { return nmeaUrc_; }

    bool dispatcherRunning() const { return dispatcher_.joinable(); }

    // Runs the current mode's handler on one received item (taking ownership).
    // The dispatcher calls it; the fuzz targets feed it directly.
    void handleReceived(HelmItem *item);
    // Sets the mode of an instance that is not open (no threads to restart).
    void setModeWhileClosed(int mode) { mode_ = mode; }

private:
    // What a request waits for: the dispatcher fills the response and signals.
    struct Response {
        std::mutex mutex;
        std::condition_variable signalled;
        bool ready = false;    // auto-reset event
        bool aborted = false;  // the instance is closing
        std::vector<std::uint8_t> bytes;
        int result = HELM_OK;
    };
    enum class WaitOutcome { Signalled, TimedOut, Aborted };
    // What one framed request got back: the whole response (when answered),
    // the result the mode's handler left, and whether the copy was cut.
    struct FramedExchange {
        bool answered = false;
        std::vector<std::uint8_t> bytes;
        int result = HELM_OK;
        bool cut = false;
    };

    void notify(int id);
    bool notifyWanted(int id);
    void onPortError(std::uint32_t signal);

    bool startDispatcher();
    void stopDispatcher();
    void dispatcherLoop(const std::atomic<bool> &stop);
    void dispatchOne(const std::atomic<bool> &stop);
    // The port's offer of a received item, on the reader thread.
    bool takeOnReader(HelmItem *item);
    bool handledAlikeOnAnyThread(const HelmItem *item);
    void handleNmeaItem(HelmItem *item);
    void handleDiagItem(HelmItem *item);
    void handleDloadItem(HelmItem *item);
    void handleAtItem(HelmItem *item);
    void handleUnsolicited(HelmItem *item);
    void deliverResponse(const std::uint8_t *bytes, std::size_t length, const int *result);

    // Resets the response event, writes the bytes and waits for a response.
    WaitOutcome transact(const std::uint8_t *wire, std::size_t length, std::uint32_t timeoutMs,
                         const int *presetResult);
    FramedExchange exchangeFrame(std::mutex &channel, const std::uint8_t *request, int length,
                                 std::uint8_t *response, int size, std::uint32_t timeoutMs, bool openingFlag,
                                 const int *presetResult);
    int sendAtLine(const std::string &line, std::size_t logLength, char *response, int size, bool log,
                   std::uint32_t timeoutMs, bool waitForResponse);
    void logCopy(const std::uint8_t *bytes, std::size_t length);
    void clearQueuesOfMode(int mode);

    std::atomic<bool> open_{false};
    std::array<std::atomic<int>, kNotificationCount> notifyFlags_{};
    ItemQueue dataUrc_, dataLog_, diagUrc_, nmeaUrc_;
    std::atomic<int> mode_{HELM_MODE_NMEA};
    bool atCollecting_ = false;  // dispatcher thread only (and mode switches, with it stopped)

    std::mutex callbackMutex_;
    HelmNotifyCallback callback_ = nullptr;
    bool portErrorUntold_ = false;  // a port error while its notice was off; under callbackMutex_
    std::int32_t userValue_ = 0;

    Response response_;

    std::mutex atLock_, diagLock_, dloadLock_, nmeaLock_;
    std::mutex controlLock_;  // open, close and mode switches

    std::thread dispatcher_;
    // Items queued for the dispatcher and not yet handled by it. Only the
    // reader adds to it, so when the reader sees 0 every earlier item is done
    // and an item it handles itself cannot overtake one.
    std::atomic<int> dispatchBacklog_{0};
    // Each dispatcher thread has its own stop flag, so one stopped from inside
    // its own callback can finish while its successor already runs.
    std::shared_ptr<std::atomic<bool>> dispatcherStop_;

    std::shared_ptr<HelmPort> port_;
};

}  // namespace helm
