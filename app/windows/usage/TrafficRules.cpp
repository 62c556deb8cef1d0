/*
 * Turns consecutive samples of a call's byte counters into a bounded history of receive and send
 * rates, and plans redials after a dropped call. TReconnectPlan's CallDown starts a plan, Due
 * advances it, and CallUp or Stop ends it.
 */
#include "TrafficRules.h"

#include "DialupService.h"

#include <algorithm>

namespace tessaro {

void TRateHistory::Restart() { havePrevious_ = false; }

void TRateHistory::Add(std::uint32_t durationMs, std::uint64_t bytesReceived, std::uint64_t bytesSent)
{
    const auto received = CounterAdvance(previousReceived_, bytesReceived);
    const auto sent = CounterAdvance(previousSent_, bytesSent);
    // Previous values are always updated, so a skipped sample still becomes the base for the next
    // one. Example: 1000 ms after the last sample with 5000 bytes more received gives 5000 B/s.
    if (havePrevious_ && durationMs > previousMs_ && received && sent) {
        const double seconds = (durationMs - previousMs_) / 1000.0;
        rates_.push_back({static_cast<double>(*received) / seconds, static_cast<double>(*sent) / seconds});
        while (rates_.size() > capacity_)
            rates_.pop_front();
    }
    havePrevious_ = true;
    previousMs_ = durationMs;
    previousReceived_ = bytesReceived;
    previousSent_ = bytesSent;
}

double TRateHistory::Peak() const
{
    double peak = 0;
    for (const Rate &rate : rates_)
        peak = std::max({peak, rate.received, rate.sent});
    return peak;
}

TReconnectPlan::Delay TReconnectPlan::DelayBefore(int attempt)
{
    constexpr Delay kSteps[] = {Delay{5}, Delay{15}, Delay{60}};
    constexpr Delay kThereafter{300};
    // Attempt 0 waits 5 s, 1 waits 15 s, 2 waits 60 s, and 3 or more wait 300 s.
    return attempt < 3 ? kSteps[attempt] : kThereafter;
}

std::optional<TReconnectPlan::Delay> TReconnectPlan::CallDown(bool userAsked, bool enabled, bool cutOffActive)
{
    if (userAsked || !enabled || cutOffActive) {
        Stop();
        return std::nullopt;
    }
    if (active_)
        return std::nullopt;  // a redial that came up and dropped again is already being waited on
    active_ = true;
    attempts_ = 0;
    return DelayBefore(0);
}

TReconnectPlan::Step TReconnectPlan::Due(bool enabled, bool cutOffActive)
{
    if (!active_ || !enabled || cutOffActive) {
        Stop();
        return {};
    }
    // The first Due dials and returns 15 s as the next wait, since attempts_ is now 1.
    ++attempts_;
    return {true, DelayBefore(attempts_)};
}

void TReconnectPlan::Stop()
{
    active_ = false;
    attempts_ = 0;
}

}  // namespace tessaro
