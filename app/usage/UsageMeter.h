#pragma once

// Counts a data call into the ledger: every sample of the call's totals adds
// its bytes to the day it was taken on; what is counted reaches the file at
// least once a minute and when the call ends, so a crash loses a minute at
// most. The plan's thresholds are judged on each sample.

#include "UsageLedger.h"

#include <chrono>
#include <functional>

namespace tessaro {

class TUsageMeter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kWriteEvery{60};

    TUsageMeter(TUsageLedger &ledger, TPlanSettings plan);

    void SetPlan(TPlanSettings plan) { plan_ = plan; }
    const TPlanSettings &Plan() const { return plan_; }

    // A call came up; `key` names it in the ledger. A call an earlier run
    // left up (`leftover`) is counted on from where the ledger's open call
    // was counted to; a new call counts from zero.
    void CallStarted(const std::string &key, Clock::time_point now, bool leftover = false);
    void Sample(std::uint64_t received, std::uint64_t sent, TDay today, Clock::time_point now);
    void CallEnded(std::uint64_t received, std::uint64_t sent, TDay today);
    bool InCall() const { return inCall_; }

    // Bytes of the cycle `today` falls in, those not yet written included.
    std::uint64_t UsedInCycle(TDay today) const;
    // The bytes of `day` counted but not yet written.
    TCallCounter::Delta Pending(TDay day) const;
    TPlanVerdict Verdict(TDay today) const;
    // Keeps the call up past the allowance for the rest of this cycle.
    void OverrideCutOff(TDay today);
    bool Overridden(TDay today) const;

    // Called once per cycle when the warning percentage is reached, and when
    // the cut-off asks for a hang-up (on every sample until the call ends).
    std::function<void(int percent)> onWarning;
    std::function<void()> onCutOff;

private:
    void Add(TDay today, TCallCounter::Delta delta);
    void Write();
    void Judge(TDay today);

    TUsageLedger &ledger_;
    TPlanSettings plan_;
    TCallCounter counter_;
    std::string key_;
    bool inCall_ = false;
    std::map<std::string, TCallCounter::Delta> pending_;
    Clock::time_point lastWrite_{};
};

}  // namespace tessaro
