#pragma once

// Plain rules beside the usage window: the rate history the live graph
// paints, and when to dial again after a call dropped.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace tessaro {

// Rates in bytes per second from consecutive samples of a call's byte
// counters (see CounterAdvance for a 32-bit one that wraps), keeping the last
// `capacity` of them.
class TRateHistory {
public:
    struct Rate {
        double received = 0;
        double sent = 0;
    };
    explicit TRateHistory(std::size_t capacity = 180) : capacity_(capacity) {}

    // A new call: the next sample only sets the starting point.
    void Restart();
    void Add(std::uint32_t durationMs, std::uint64_t bytesReceived, std::uint64_t bytesSent);
    const std::deque<Rate> &Rates() const { return rates_; }
    double Peak() const;
    std::size_t Capacity() const { return capacity_; }

private:
    std::size_t capacity_;
    std::deque<Rate> rates_;
    bool havePrevious_ = false;
    std::uint32_t previousMs_ = 0;
    std::uint64_t previousReceived_ = 0, previousSent_ = 0;
};

// Redials after a drop: 5 s, 15 s, 60 s, then every 5 minutes, until a call
// is up again, the person disconnects or dials, or the allowance is used up
// with the cut-off on.
class TReconnectPlan {
public:
    using Delay = std::chrono::seconds;

    // A call ended. The wait before the first redial, or nullopt: nothing to do.
    std::optional<Delay> CallDown(bool userAsked, bool enabled, bool cutOffActive);
    // The wait ran out: whether to dial now, and the wait before the one
    // after (nullopt with `dial` false: given up).
    struct Step {
        bool dial = false;
        std::optional<Delay> next;
    };
    Step Due(bool enabled, bool cutOffActive);
    void CallUp() { Stop(); }
    void Stop();
    bool Active() const { return active_; }
    int Attempts() const { return attempts_; }

    static Delay DelayBefore(int attempt);

private:
    bool active_ = false;
    int attempts_ = 0;
};

}  // namespace tessaro
