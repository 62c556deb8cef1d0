/*
 * Keeps the data-plan usage in an SQLite file with three tables. days holds byte totals per day,
 * keyed by DayText. open_call holds at most one row, the call in progress and how far it is
 * counted. marks holds flags per cycle. Record adds pending day bytes and moves the open call's
 * position in one step. CloseCall removes that row when the call ends. The other methods only
 * read, apart from SetMark.
 */
#include "UsageLedger.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace tessaro {

TUsageLedger::TUsageLedger(const std::string &path)
{
    try {
        db_ = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // WAL with synchronous=FULL makes each committed transaction durable before the call
        // returns.
        db_->exec("PRAGMA journal_mode=WAL");
        db_->exec("PRAGMA synchronous=FULL");
        // CHECK(id = 1) keeps open_call to a single row. The primary key of marks lets each mark
        // exist only once per cycle.
        db_->exec(
            "CREATE TABLE IF NOT EXISTS days(day TEXT PRIMARY KEY, received INTEGER NOT NULL DEFAULT 0,"
            " sent INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS open_call(id INTEGER PRIMARY KEY CHECK(id = 1), key TEXT NOT NULL,"
            " received INTEGER NOT NULL, sent INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS marks(mark TEXT NOT NULL, cycle TEXT NOT NULL, PRIMARY KEY(mark, cycle));");
    } catch (const SQLite::Exception &e) {
        // Any SQLite failure while opening or creating the tables comes out as runtime_error
        // naming the file.
        throw std::runtime_error(std::string("Usage.db: ") + e.what());
    }
}

TUsageLedger::~TUsageLedger() = default;

void TUsageLedger::Record(const std::map<std::string, TCallCounter::Delta> &byDay, const TOpenCall &call)
{
    // If anything throws before commit, the Transaction rolls back. The day totals and the open
    // call's position therefore change together, so a later run never counts the same bytes twice.
    SQLite::Transaction transaction(*db_);
    // The upsert adds to a day's stored totals instead of replacing them: 100 then 50 for the same
    // day leave 150.
    SQLite::Statement add(*db_,
                          "INSERT INTO days(day, received, sent) VALUES(?, ?, ?) ON CONFLICT(day) DO UPDATE SET"
                          " received = received + excluded.received, sent = sent + excluded.sent");
    for (const auto &[day, delta] : byDay) {
        add.bind(1, day);
        add.bind(2, static_cast<std::int64_t>(delta.received));
        add.bind(3, static_cast<std::int64_t>(delta.sent));
        add.exec();
        // Resetting lets the one prepared statement run again with the next day's bindings.
        add.reset();
    }
    // The single row is overwritten on every Record, even when byDay is empty.
    SQLite::Statement open(*db_, "INSERT OR REPLACE INTO open_call(id, key, received, sent) VALUES(1, ?, ?, ?)");
    open.bind(1, call.key);
    open.bind(2, static_cast<std::int64_t>(call.received));
    open.bind(3, static_cast<std::int64_t>(call.sent));
    open.exec();
    transaction.commit();
}

void TUsageLedger::CloseCall() { db_->exec("DELETE FROM open_call"); }

std::optional<TOpenCall> TUsageLedger::OpenCall() const
{
    SQLite::Statement query(*db_, "SELECT key, received, sent FROM open_call WHERE id = 1");
    if (!query.executeStep())
        return std::nullopt;
    return TOpenCall{query.getColumn(0).getString(), static_cast<std::uint64_t>(query.getColumn(1).getInt64()),
                     static_cast<std::uint64_t>(query.getColumn(2).getInt64())};
}

std::vector<TDayUsage> TUsageLedger::Days(TDay from, TDay until) const
{
    // Days compare as text, which matches date order because DayText zero-pads every field.
    SQLite::Statement query(*db_, "SELECT day, received, sent FROM days WHERE day >= ? AND day < ? ORDER BY day");
    query.bind(1, DayText(from));
    query.bind(2, DayText(until));
    std::vector<TDayUsage> days;
    while (query.executeStep()) {
        const auto day = ParseDay(query.getColumn(0).getString());
        // A row whose day text does not parse is skipped rather than failing the whole query.
        if (!day)
            continue;
        days.push_back({*day, static_cast<std::uint64_t>(query.getColumn(1).getInt64()),
                        static_cast<std::uint64_t>(query.getColumn(2).getInt64())});
    }
    return days;
}

std::uint64_t TUsageLedger::Used(TDay from, TDay until) const
{
    std::uint64_t total = 0;
    // The sum goes through Days, so the same unparsable rows are left out of it.
    for (const TDayUsage &day : Days(from, until))
        total += day.Total();
    return total;
}

std::optional<TDay> TUsageLedger::FirstDay() const
{
    SQLite::Statement query(*db_, "SELECT min(day) FROM days");
    // min() over an empty table still returns one row, holding NULL, hence the null check.
    if (!query.executeStep() || query.getColumn(0).isNull())
        return std::nullopt;
    return ParseDay(query.getColumn(0).getString());
}

bool TUsageLedger::HasMark(const std::string &mark, TDay cycleStart) const
{
    SQLite::Statement query(*db_, "SELECT 1 FROM marks WHERE mark = ? AND cycle = ?");
    query.bind(1, mark);
    query.bind(2, DayText(cycleStart));
    return query.executeStep();
}

void TUsageLedger::SetMark(const std::string &mark, TDay cycleStart)
{
    // OR IGNORE makes setting a mark that already exists do nothing.
    SQLite::Statement insert(*db_, "INSERT OR IGNORE INTO marks(mark, cycle) VALUES(?, ?)");
    insert.bind(1, mark);
    insert.bind(2, DayText(cycleStart));
    insert.exec();
}

}  // namespace tessaro
