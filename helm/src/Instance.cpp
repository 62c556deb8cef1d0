/*
 * Carries one handle's open and close, its notifications, its mode switches and its request and
 * response traffic. open hooks the port's item offer and error hook to weak references of the
 * instance and starts the dispatcher thread; close stops both and releases any waiting request.
 * Each received item is either handled at once on the reader thread by takeOnReader, or counted in
 * dispatchBacklog_ and later taken by dispatchOne; both paths end in handleReceived, which picks
 * the handler for the current mode. A request goes through transact: it clears the response event,
 * writes, and waits on response_ until deliverResponse signals, close aborts, or the time-out
 * passes.
 */
#include "Instance.h"

#include "ThreadName.h"

#include <algorithm>
#include <cstring>

namespace helm {

HelmInstance::HelmInstance() : port_(std::make_shared<HelmPort>()) {}

HelmInstance::~HelmInstance()
{
    // close() does nothing on an instance that is not open, so the port is closed directly as
    // well.
    close();
    port_->close();
    port_->clearReceived();
}

bool HelmInstance::open(const std::string &portName, int baudRate)
{
    std::lock_guard control(controlLock_);
    if (open_)
        return true;
    // A fresh session starts with no backlog, so the reader may handle items itself from the first
    // byte on.
    dispatchBacklog_ = 0;
    // The weak reference keeps the port from holding the instance alive; once the instance is gone
    // the offer returns false and the port queues the item. weak_from_this is empty unless a
    // shared_ptr owns the instance.
    port_->setItemOffer([weak = weak_from_this()](HelmItem *item) {
        auto self = weak.lock();
        return self && self->takeOnReader(item);
    });
    // On failure open_ stays false and openError() reports the errno.
    if (!port_->open(portName, baudRate))
        return false;
    {
        std::lock_guard guard(response_.mutex);
        // Clears the abort left by an earlier close so new requests can wait again.
        response_.aborted = false;
        response_.ready = false;
    }
    {
        std::lock_guard guard(callbackMutex_);
        // A port error from an earlier session is not reported in this one.
        portErrorUntold_ = false;
    }
    port_->setErrorHook([weak = weak_from_this()](std::uint32_t signal) {
        if (auto self = weak.lock())
            self->onPortError(signal);
    });
    // A dispatcher that cannot start still leaves the instance open; its
    // requests then time out.
    startDispatcher();
    open_ = true;
    return true;
}

void HelmInstance::close()
{
    std::lock_guard control(controlLock_);
    if (!open_)
        return;
    // The port stops its reader first, so no new items arrive while the dispatcher is stopped.
    port_->close();
    stopDispatcher();
    // The queues are cleared only after the dispatcher has stopped, so no handler can refill them
    // afterwards.
    dataUrc_.clear();
    dataLog_.clear();
    diagUrc_.clear();
    nmeaUrc_.clear();
    {
        // A request still waiting gives up now instead of at its time-out.
        std::lock_guard guard(response_.mutex);
        response_.aborted = true;
    }
    response_.signalled.notify_all();
    open_ = false;
}

void HelmInstance::registerCallback(HelmNotifyCallback callback, std::int32_t userValue)
{
    std::lock_guard guard(callbackMutex_);
    callback_ = callback;
    userValue_ = userValue;
}

bool HelmInstance::notifyWanted(int id)
{
    std::lock_guard guard(callbackMutex_);
    return callback_ && notifyFlags_[id].load();
}

void HelmInstance::notify(int id)
{
    // The callback is copied under the lock and called outside it, so a callback may call
    // registerCallback or setNotify without deadlocking on callbackMutex_.
    HelmNotifyCallback callback;
    std::int32_t user;
    {
        std::lock_guard guard(callbackMutex_);
        if (!callback_ || !notifyFlags_[id].load())
            return;
        callback = callback_;
        user = userValue_;
    }
    callback(id, user);
}

void HelmInstance::setNotify(int id, bool on)
{
    HelmNotifyCallback callback = nullptr;
    std::int32_t user = 0;
    {
        std::lock_guard guard(callbackMutex_);
        notifyFlags_[id] = on ? 1 : 0;
        if (on && id == HELM_NOTIFY_PORT_ERROR && portErrorUntold_ && callback_) {
            // Clearing the flag under the lock means the missed error is told only once.
            portErrorUntold_ = false;
            callback = callback_;
            user = userValue_;
        }
    }
    if (callback)
        callback(HELM_NOTIFY_PORT_ERROR, user);
}

void HelmInstance::onPortError(std::uint32_t signal)
{
    // Other signals are ignored.
    if (signal != kPortErrorSignal)
        return;
    {
        std::lock_guard guard(callbackMutex_);
        if (!callback_ || !notifyFlags_[HELM_NOTIFY_PORT_ERROR].load()) {
            portErrorUntold_ = true;
            return;
        }
    }
    notify(HELM_NOTIFY_PORT_ERROR);
}

int HelmInstance::setDeviceMode(int mode)
{
    std::lock_guard control(controlLock_);
    // Switching to the current mode returns HELM_OK and stops nothing.
    const int current = mode_.load();
    if (mode == current)
        return HELM_OK;
    // With the reader and the dispatcher stopped, no thread feeds the parsers or runs a handler
    // while the queues, the parsers and atCollecting_ change.
    port_->stopReader();
    stopDispatcher();
    clearQueuesOfMode(current);
    if (port_->framingMode() != mode) {
        // Received items, parser state and buffered line bytes from the old framing are dropped,
        // so no bytes are parsed under the wrong framing.
        port_->clearReceived();
        port_->resetParsers();
        port_->setFramingMode(mode);
        port_->purge();
        if (open_)
            port_->startReader();
    }
    atCollecting_ = false;
    mode_ = mode;
    // Items still queued in the port count as backlog, so the reader handles nothing itself until
    // the dispatcher has worked through them.
    dispatchBacklog_ = static_cast<int>(port_->pendingItems());
    if (open_)
        startDispatcher();
    return HELM_OK;
}

void HelmInstance::clearQueuesOfMode(int mode)
{
    switch (mode) {
    case HELM_MODE_AT:
        dataUrc_.clear();
        dataLog_.clear();
        break;
    case HELM_MODE_DIAG:
        diagUrc_.clear();
        break;
    case HELM_MODE_NMEA:
        nmeaUrc_.clear();
        break;
    default:
        break;
    }
}

bool HelmInstance::startDispatcher()
{
    if (dispatcher_.joinable())
        return true;
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the instance; the catch
    // below then returns false.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    try {
        dispatcher_ = std::thread([self = shared_from_this(), stop, name = port_->name()] {
            nameThisThread("dp", name);
            self->dispatcherLoop(*stop);
        });
    } catch (...) {
        return false;
    }
    // The stop flag is stored only once its thread exists.
    dispatcherStop_ = std::move(stop);
    return true;
}

void HelmInstance::stopDispatcher()
{
    if (!dispatcher_.joinable())
        return;
    *dispatcherStop_ = true;
    // Wakes a dispatcher blocked in waitForItems so that it sees the stop flag.
    port_->receiveQueue().wakeWaiters();
    if (dispatcher_.get_id() == std::this_thread::get_id())
        dispatcher_.detach();  // asked from our own callback; the loop ends by itself
    else
        dispatcher_.join();
    // A detached thread keeps its own copy of the flag.
    dispatcherStop_.reset();
}

void HelmInstance::dispatcherLoop(const std::atomic<bool> &stop)
{
    ItemQueue &received = port_->receiveQueue();
    for (;;) {
        received.waitForItems(stop);
        if (stop)
            return;
        dispatchOne(stop);
    }
}

void HelmInstance::dispatchOne(const std::atomic<bool> &stop)
{
    notify(HELM_NOTIFY_BEFORE_DISPATCH);
    // The queue can be empty here, for example after a clear; then only the two notifications go
    // out.
    if (HelmItem *item = port_->takeItem()) {
        if (item->data)
            handleReceived(item);
        else
            freeItem(item);  // its data could not be allocated
        // A dispatcher stopped meanwhile (perhaps from the callback it just
        // ran) leaves the count alone: whoever stopped it sets it afresh.
        if (!stop)
            dispatchBacklog_.fetch_sub(1, std::memory_order_release);
    }
    notify(HELM_NOTIFY_AFTER_DISPATCH);
}

bool HelmInstance::takeOnReader(HelmItem *item)
{
    // The reader handles an item itself only when nothing is waiting ahead of it. Returning true
    // tells the port that the item is consumed.
    if (dispatchBacklog_.load(std::memory_order_acquire) == 0 && handledAlikeOnAnyThread(item)) {
        if (item->data)
            handleReceived(item);
        else
            freeItem(item);
        return true;
    }
    // The count rises before the port queues the item, so the dispatcher's decrement for that item
    // cannot come first.
    dispatchBacklog_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void HelmInstance::handleReceived(HelmItem *item)
{
    switch (mode_.load()) {
    case HELM_MODE_AT: handleAtItem(item); break;
    case HELM_MODE_DIAG: handleDiagItem(item); break;
    case HELM_MODE_DLOAD: handleDloadItem(item); break;
    // NMEA and any unknown mode value both go to the NMEA handler.
    default: handleNmeaItem(item); break;
    }
}

void HelmInstance::deliverResponse(const std::uint8_t *bytes, std::size_t length, const int *result)
{
    {
        std::lock_guard guard(response_.mutex);
        // The copy is capped at kResponseBufferSize: a 5000-byte response keeps its first 4096
        // bytes. A null result leaves the value preset by transact.
        response_.bytes.assign(bytes, bytes + std::min(length, kResponseBufferSize));
        if (result)
            response_.result = *result;
        response_.ready = true;
    }
    response_.signalled.notify_all();
}

HelmInstance::WaitOutcome HelmInstance::transact(const std::uint8_t *wire, std::size_t length,
                                                 std::uint32_t timeoutMs, const int *presetResult)
{
    {
        std::lock_guard guard(response_.mutex);
        // The event is cleared before writing, so a late response to an earlier request is not
        // taken for this one.
        response_.ready = false;
        if (presetResult)
            response_.result = *presetResult;
    }
    notify(HELM_NOTIFY_BEFORE_WRITE);
    // The byte count written is not checked; a failed write shows up as a time-out.
    port_->write(wire, length);
    notify(HELM_NOTIFY_AFTER_WRITE);

    std::unique_lock lock(response_.mutex);
    auto done = [&] { return response_.ready || response_.aborted; };
    if (timeoutMs == HELM_INFINITE)
        response_.signalled.wait(lock, done);
    else if (!response_.signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
        return WaitOutcome::TimedOut;
    // Woken without a response means close aborted the wait.
    if (!response_.ready)
        return WaitOutcome::Aborted;
    // The reset makes the event auto-reset; the response bytes stay in response_.bytes.
    response_.ready = false;
    return WaitOutcome::Signalled;
}

}  // namespace helm
