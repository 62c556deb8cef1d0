#pragma once

// Usage.db: the bytes of every call per day, kept apart from the message and
// phonebook store. Besides the days it holds how far the call in progress is
// counted (so a later run carries on from there) and the per-cycle marks: the
// warning given and the cut-off overridden.

#include "UsageRules.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace tessaro {

struct TDayUsage {
    TDay day;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    std::uint64_t Total() const { return received + sent; }
};

struct TOpenCall {
    std::string key;
    std::uint64_t received = 0;  // the call's totals counted so far
    std::uint64_t sent = 0;
};

class TUsageLedger {
public:
    // Opens or creates the file; throws std::runtime_error when it cannot.
    explicit TUsageLedger(const std::string &path);
    ~TUsageLedger();

    // Adds the bytes of each day and records how far the call `key` is
    // counted, all in one transaction.
    void Record(const std::map<std::string, TCallCounter::Delta> &byDay, const TOpenCall &call);
    void CloseCall();
    std::optional<TOpenCall> OpenCall() const;

    // The days from `from` up to (not including) `until`, oldest first.
    std::vector<TDayUsage> Days(TDay from, TDay until) const;
    std::uint64_t Used(TDay from, TDay until) const;
    std::optional<TDay> FirstDay() const;

    // Marks of a cycle, named by its first day.
    bool HasMark(const std::string &mark, TDay cycleStart) const;
    void SetMark(const std::string &mark, TDay cycleStart);

private:
    std::unique_ptr<SQLite::Database> db_;
};

inline constexpr const char *kMarkWarned = "warned";
inline constexpr const char *kMarkOverride = "override";

}  // namespace tessaro
