#pragma once

// HelmPort: one serial device, its reader thread and its receive queue.
//
// The reader thread waits in poll() on the device and on an eventfd that
// carries stop requests, reads whatever is waiting in one read() and feeds the
// bytes one at a time to the parser of the current framing mode. The eventfd
// makes a stop seen at once, so the wait needs no tick and an idle line costs
// the reader no wake-ups. A hang-up or I/O error on the device (modem
// unplugged or reset) ends the reader and is reported once through the error
// hook.
//
// Each item the parsers make is first offered to the owner (on the reader
// thread); what the owner does not take goes to the receive queue.

#include "Item.h"
#include "ReceiveParsers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace helm {

constexpr std::uint32_t kPortErrorSignal = 0x10000001;

class HelmPort : public std::enable_shared_from_this<HelmPort> {
public:
    using ErrorHook = std::function<void(std::uint32_t signal)>;
    // Gets each received item on the reader thread; true when it took the
    // item (and with it the ownership), false to have it queued.
    using ItemOffer = std::function<bool(HelmItem *item)>;

    HelmPort();
    ~HelmPort();
    HelmPort(const HelmPort &) = delete;
    HelmPort &operator=(const HelmPort &) = delete;

    // Opens the device, configures it and starts the reader thread. The name is
    // tried in HELM_DEVICE_DIR (when set), as given, then as /dev/<name>.
    bool open(const std::string &name, int baudRate);
    // The errno of the last failed open (0 when the failure had none, or the
    // last open succeeded).
    int openError() const { return openError_; }
    void close();
    bool isOpen() const { return fd_ >= 0; }

    bool startReader();
    void stopReader();

    // Writes all bytes within the per-byte write time-out; returns the count
    // written. Writes of different callers never interleave.
    std::size_t write(const std::uint8_t *bytes, std::size_t count);

    HelmItem *takeItem() { return received_.take(); }
    std::size_t pendingItems() const { return received_.size(); }
    void clearReceived() { received_.clear(); }
    ItemQueue &receiveQueue() { return received_; }

    void resetParsers();
    void setFramingMode(int mode) { framingMode_ = mode; }
    int framingMode() const { return framingMode_; }
    void purge();

    void setErrorHook(ErrorHook hook);
    // Only while the reader is stopped (before open, for instance).
    void setItemOffer(ItemOffer offer) { itemOffer_ = std::move(offer); }

    const std::string &name() const { return name_; }
    int baudRate() const { return baudRate_; }
    // Milliseconds allowed per byte written: (2 x baud rate) / 8000.
    static unsigned writeMillisPerByte(int baudRate) { return static_cast<unsigned>(2 * baudRate / 8000); }
    bool readerRunning() const { return readerRunning_.load(); }

private:
    int openDevice(const std::string &name);
    bool configure(int fd, int baudRate);
    void readerLoop();
    void feed(std::uint8_t byte);
    void received(HelmItem *item);
    void reportPortError();
    void setModemLines(bool raised);

    int fd_ = -1;
    int stopFd_ = -1;
    int openError_ = 0;
    std::string name_;
    int baudRate_ = 0;
    std::atomic<int> framingMode_{3};

    ItemQueue received_;
    TextLineParser textParser_;
    FrameParser frameParser_;

    std::thread reader_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> readerRunning_{false};

    std::mutex writeMutex_;
    std::mutex hookMutex_;
    ErrorHook errorHook_;
    ItemOffer itemOffer_;  // set while the reader is stopped, read by the reader
};

}  // namespace helm
