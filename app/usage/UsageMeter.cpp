/*
 * Sits between the sampling of a data call and the ledger. CallStarted resets the counter and may
 * resume a leftover call's position. Sample and CallEnded pass each running total through
 * TCallCounter and add the bytes to pending_, a map from DayText to unwritten bytes. Write hands
 * pending_ and the counter's position to the ledger: every kWriteEvery during samples, and always
 * when the call ends, after which the open call is closed. Judge runs after each of these and
 * counts pending_ on top of the ledger, so unwritten bytes already count against the plan.
 */
#include "UsageMeter.h"

namespace tessaro {

TUsageMeter::TUsageMeter(TUsageLedger &ledger, TPlanSettings plan) : ledger_(ledger), plan_(plan) {}

void TUsageMeter::CallStarted(const std::string &key, Clock::time_point now, bool leftover)
{
    // Each call starts with an empty map and a counter at zero.
    pending_.clear();
    counter_ = {};
    // The dial-up service's handles are numbered afresh by each run, so the
    // open call is matched by being left over, not by its key. Totals below
    // the recorded ones belong to another call, which the counter starts over.
    if (const auto open = ledger_.OpenCall(); open && leftover)
        counter_.Resume(open->received, open->sent);
    key_ = key;
    inCall_ = true;
    lastWrite_ = now;
}

void TUsageMeter::Add(TDay today, TCallCounter::Delta delta)
{
    // Empty deltas are not added, so no day gets an entry of zeros.
    if (delta.Empty())
        return;
    // Bytes go to the day the sample was taken on. A call running past midnight splits across the
    // two days.
    TCallCounter::Delta &day = pending_[DayText(today)];
    day.received += delta.received;
    day.sent += delta.sent;
}

void TUsageMeter::Write()
{
    ledger_.Record(pending_, TOpenCall{key_, counter_.CountedReceived(), counter_.CountedSent()});
    // The map is cleared only after Record returns. If Record throws, the bytes stay pending for
    // the next Write.
    pending_.clear();
}

void TUsageMeter::Sample(std::uint64_t received, std::uint64_t sent, TDay today, Clock::time_point now)
{
    if (!inCall_)
        return;
    Add(today, counter_.Take(received, sent));
    // The steady clock times the writes: a wall clock set back must not hold them off.
    if (now - lastWrite_ >= kWriteEvery) {
        Write();
        lastWrite_ = now;
    }
    // Judging happens on every sample, not only on the ones that write.
    Judge(today);
}

void TUsageMeter::CallEnded(std::uint64_t received, std::uint64_t sent, TDay today)
{
    if (!inCall_)
        return;
    Add(today, counter_.Take(received, sent));
    Write();
    // CloseCall runs after the final Write, so a later run does not take this finished call for a
    // leftover one.
    ledger_.CloseCall();
    // inCall_ is cleared before Judge, so onCutOff is not fired for a call that has already ended.
    inCall_ = false;
    Judge(today);
}

std::uint64_t TUsageMeter::UsedInCycle(TDay today) const
{
    const TDay start = CycleStart(today, plan_.resetDay);
    const TDay next = NextCycleStart(start, plan_.resetDay);
    std::uint64_t used = ledger_.Used(start, next);
    const std::string from = DayText(start), until = DayText(next);
    // Pending keys are DayText strings, so the text comparison against the cycle's bounds follows
    // date order.
    for (const auto &[day, delta] : pending_)
        if (day >= from && day < until)
            used += delta.received + delta.sent;
    return used;
}

TCallCounter::Delta TUsageMeter::Pending(TDay day) const
{
    const auto found = pending_.find(DayText(day));
    return found == pending_.end() ? TCallCounter::Delta{} : found->second;
}

bool TUsageMeter::Overridden(TDay today) const
{
    return ledger_.HasMark(kMarkOverride, CycleStart(today, plan_.resetDay));
}

TPlanVerdict TUsageMeter::Verdict(TDay today) const
{
    return JudgeUsage(UsedInCycle(today), plan_, Overridden(today));
}

void TUsageMeter::OverrideCutOff(TDay today) { ledger_.SetMark(kMarkOverride, CycleStart(today, plan_.resetDay)); }

void TUsageMeter::Judge(TDay today)
{
    // Without an allowance JudgeUsage gives nothing, so the ledger is not queried at all.
    if (plan_.allowanceBytes == 0)
        return;
    const std::uint64_t used = UsedInCycle(today);
    const TPlanVerdict verdict = JudgeUsage(used, plan_, Overridden(today));
    const TDay cycle = CycleStart(today, plan_.resetDay);
    // The warned mark is stored in the ledger. The warning therefore fires once per cycle, even
    // across restarts.
    if (verdict.warn && !ledger_.HasMark(kMarkWarned, cycle)) {
        ledger_.SetMark(kMarkWarned, cycle);
        if (onWarning)
            onWarning(PercentUsed(used, plan_.allowanceBytes));
    }
    // This repeats on every Judge while the allowance stays used up and not overridden.
    if (verdict.cutOff && inCall_ && onCutOff)
        onCutOff();
}

}  // namespace tessaro
