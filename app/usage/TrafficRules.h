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
// with the cut-off on. A call that drops again before it stayed up for
// kSteadyCall does not start the back-off over: a flapping link is redialled
// ever more slowly, and after kMaxFailedRedials redials in a row that did not
// give a steady call the plan gives up. While the person is busy with the
// modem (a modal window, a PIN prompt, a network operation) a due redial
// waits; it always dials the network kind the dropped call used.
class TReconnectPlan {
public:
    using Delay = std::chrono::seconds;
    using Clock = std::chrono::steady_clock;

    static constexpr Delay kSteadyCall{120};
    static constexpr int kMaxFailedRedials = 8;
    // How soon a redial that had to wait for the person looks again.
    static constexpr Delay kBusyRecheck{5};

    // A call ended. `wait`: the wait before the next redial; nullopt with
    // `gaveUp` false: nothing to do. `gaveUp`: the redials in a row are used
    // up (tell the person once).
    struct Down {
        std::optional<Delay> wait;
        bool gaveUp = false;
    };
    Down CallDown(bool userAsked, bool enabled, bool cutOffActive, bool cdma, Clock::time_point now);

    // What holds a due redial back, as the main window sees it then.
    struct Conditions {
        bool enabled = true;          // "Reconnect" of the plan
        bool cutOffActive = false;
        bool modalWindowOpen = false;
        bool pinPromptOpen = false;
        bool networkOperation = false;  // search, selection, mode change
        bool readyToDial = true;        // modem ready, no dial or hang-up under way
    };
    enum class Action {
        None,    // nothing is waited on any more
        Dial,    // dial the kind of the dropped call now
        Skip,    // the modem is not ready: this redial counts as failed
        Wait,    // the person is busy: look again after `next`
        GiveUp,  // the redials in a row are used up
    };
    struct Step {
        Action action = Action::None;
        std::optional<Delay> next;  // when to come back (Dial, Skip, Wait)
        bool cdma = false;          // the kind to dial
    };
    // The wait ran out.
    Step Due(const Conditions &conditions);

    void CallUp(Clock::time_point now);
    void Stop();
    // A redial is waited on.
    bool Active() const { return active_; }
    // Redials since the last steady call (or since the person dialled).
    int Attempts() const { return attempts_; }
    // Due redials that waited for the person.
    int Postponed() const { return postponed_; }

    static Delay DelayBefore(int attempt);

private:
    bool active_ = false;
    int attempts_ = 0;
    int postponed_ = 0;
    bool cdma_ = false;
    std::optional<Clock::time_point> upSince_;
};

}  // namespace tessaro
