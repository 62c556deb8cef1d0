/*
 * Allocates and frees the heap records that carry received bytes, and keeps them in a locked
 * first-in first-out queue that owns them. Producers push; a consumer blocks in waitForItems and
 * then takes. Push and wakeWaiters wake every waiter after the lock is released.
 */
#include "Item.h"

#include <cstring>
#include <new>

namespace helm {

HelmItem *makeItem(const std::uint8_t *bytes, std::size_t length)
{
    // nothrow allocation turns an out-of-memory condition into a null return instead of an
    // exception on the calling thread.
    auto *item = new (std::nothrow) HelmItem{};
    if (!item)
        return nullptr;
    item->data = new (std::nothrow) std::uint8_t[length ? length : 1];
    if (!item->data)
        return item;  // pushed without data, as the receive side expects
    if (length)
        std::memcpy(item->data, bytes, length);
    item->length = static_cast<std::uint32_t>(length);
    // The first byte is kept for quick checks; an empty item has 0.
    item->first = length ? bytes[0] : 0;
    return item;
}

void freeItem(HelmItem *item)
{
    if (!item)
        return;
    // delete[] accepts the null data of an item whose data block failed.
    delete[] item->data;
    delete item;
}

ItemQueue::~ItemQueue() { clear(); }

void ItemQueue::push(HelmItem *item)
{
    if (!item)
        return;
    {
        std::lock_guard guard(mutex_);
        items_.push_back(item);
    }
    arrived_.notify_all();
}

HelmItem *ItemQueue::take()
{
    std::lock_guard guard(mutex_);
    if (items_.empty())
        return nullptr;
    HelmItem *item = items_.front();
    items_.pop_front();
    return item;
}

void ItemQueue::clear()
{
    std::deque<HelmItem *> dropped;
    {
        std::lock_guard guard(mutex_);
        // The swap empties the queue under the lock; freeing happens outside it, so push and take
        // are not held up.
        dropped.swap(items_);
    }
    for (HelmItem *item : dropped)
        freeItem(item);
}

std::size_t ItemQueue::size() const
{
    std::lock_guard guard(mutex_);
    return items_.size();
}

void ItemQueue::waitForItems(const std::atomic<bool> &stop)
{
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups. The call returns with the items still queued, and
    // the caller takes them.
    arrived_.wait(lock, [&] { return !items_.empty() || stop.load(); });
}

void ItemQueue::wakeWaiters()
{
    // Taking the lock orders this wake-up after a waiter's predicate check, so
    // a stop set just before cannot be missed.
    { std::lock_guard guard(mutex_); }
    arrived_.notify_all();
}

}  // namespace helm
