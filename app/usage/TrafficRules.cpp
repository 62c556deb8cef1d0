/*
 * TRateHistory turns successive samples of a call's counters into rates. TReconnectPlan is a small
 * state machine. CallDown runs when a call ends and arms a redial, returning the first wait. Due
 * runs each time that wait runs out and decides whether to dial, skip, wait or give up, and when
 * to come back. CallUp records when a call came up, so the next CallDown can tell whether it was
 * steady. Stop clears the redial state.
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
    // A rate is kept only when there was a previous sample, time moved forward and CounterAdvance
    // gives both advances; any other sample only becomes the new starting point.
    if (havePrevious_ && durationMs > previousMs_ && received && sent) {
        // For example, 50000 bytes received 2000 ms after the previous sample give 25000 B/s.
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

TReconnectPlan::Down TReconnectPlan::CallDown(bool userAsked, bool enabled, bool cutOffActive, bool cdma,
                                              Clock::time_point now)
{
    // Only a call that stayed up for at least 120 s resets the count. A call that drops after 30 s
    // keeps attempts_, so the next wait is longer.
    const bool steady = upSince_ && now - *upSince_ >= kSteadyCall;
    upSince_.reset();
    if (steady)
        attempts_ = 0;
    if (userAsked || !enabled || cutOffActive) {
        Stop();
        return {};
    }
    if (active_)
        return {};  // a redial is already being waited on
    if (attempts_ >= kMaxFailedRedials) {
        Stop();
        return {std::nullopt, true};
    }
    active_ = true;
    cdma_ = cdma;
    return {DelayBefore(attempts_), false};
}

TReconnectPlan::Step TReconnectPlan::Due(const Conditions &conditions)
{
    if (!active_ || !conditions.enabled || conditions.cutOffActive) {
        Stop();
        return {};
    }
    if (conditions.modalWindowOpen || conditions.pinPromptOpen || conditions.networkOperation) {
        ++postponed_;
        return {Action::Wait, kBusyRecheck, cdma_};
    }
    if (attempts_ >= kMaxFailedRedials) {
        Stop();
        return {Action::GiveUp, std::nullopt, cdma_};
    }
    // The count grows before the delay is chosen. The first Due (after the 5 s wait) makes this
    // attempt 1 and comes back in 15 s.
    ++attempts_;
    // Also after a dial: should that dial fail without the call coming up,
    // the next redial follows by itself.
    return {conditions.readyToDial ? Action::Dial : Action::Skip, DelayBefore(attempts_), cdma_};
}

void TReconnectPlan::CallUp(Clock::time_point now)
{
    active_ = false;
    // attempts_ stays as it is here; CallDown resets it only if this call turns out steady.
    upSince_ = now;
}

void TReconnectPlan::Stop()
{
    active_ = false;
    attempts_ = 0;
    upSince_.reset();
}

}  // namespace tessaro
