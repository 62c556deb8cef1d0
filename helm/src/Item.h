#pragma once

#include "helm.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace helm {

// Allocates an item holding a copy of the bytes. A zero-length item still gets
// a (one-byte) data block so that "no data" only ever means a failed
// allocation, which handlers skip. Returns null only when the record itself
// cannot be allocated.
HelmItem *makeItem(const std::uint8_t *bytes, std::size_t length);
void freeItem(HelmItem *item);

// First-in first-out queue of items. It owns the items it holds and frees
// whatever is left when cleared or destroyed.
class ItemQueue {
public:
    ItemQueue() = default;
    ~ItemQueue();
    ItemQueue(const ItemQueue &) = delete;
    ItemQueue &operator=(const ItemQueue &) = delete;

    void push(HelmItem *item);
    HelmItem *take();  // null when empty
    void clear();
    std::size_t size() const;

    // Blocks until an item is queued or stop becomes true. The one who sets
    // stop calls wakeWaiters() afterwards.
    void waitForItems(const std::atomic<bool> &stop);
    void wakeWaiters();

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<HelmItem *> items_;
};

}  // namespace helm
