/*
 * Maps an MCC and MNC pair to an operator short name. The constructor copies the fixed rows first,
 * then appends each generated database row with code 1 and its name used as both names. A hash map
 * keyed by the packed pair keeps the index of the first row for each pair, so a later duplicate is
 * never returned. Lookup turns digit arrays into values and goes through LookupValues.
 */
#include "OperatorNameTable.h"

namespace tessaro {

// Generated from the provider database (make_operator_table.py).
extern const OperatorRowData kProviderDatabaseRows[];
extern const std::size_t kProviderDatabaseRowsCount;

namespace {

// Rows that precede the database's, in this order: the test networks and the
// names the program has always shown for these networks.
const uinetwk_network_info_s_type kFixedRows[] = {
    {1, 1, 1, "Test1-1", "Test1-1"},
    {1, 2, 1, "Test1-2", "Test1-2"},
    {2, 1, 1, "Test2-1", "Test2-1"},
    {202, 5, 1, "voda GR", "vodafone GR"},
    {202, 9, 2, "Q-TELECOM GREECE", "Info Quest - Commercial & Industrial SA"},
    {206, 0, 7, "mobi", "mobi"},
    {206, 0, 7, "BASE", "BASE"},
    {260, 1, 7, "PLUS", "Plus"},
    {302, 720, 9, "ROGERS", "CAN Rogers Wireless Inc."},
    {901, 21, 6, "Seanet", "Seanet"},
};

// The database has no such code; its rows all carry 1.
constexpr std::uint8_t kDatabaseRowCode = 1;

// The MCC goes in the high 32 bits and the MNC in the low 32. Going through std::uint32_t stops a
// negative MNC from sign-extending into the MCC half. For example, (260, 1) becomes 260 << 32 | 1.
std::uint64_t Key(std::int32_t mcc, std::int32_t mnc) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(mcc)) << 32) |
           static_cast<std::uint32_t>(mnc);
}

}  // namespace

// The digits {2, 6, 0} give 260.
std::int32_t MccValue(const PlmnDigits& mcc) { return mcc[0] * 100 + mcc[1] * 10 + mcc[2]; }

std::int32_t MncValue(const PlmnDigits& mnc) {
    // A third digit of 15 marks a two-digit MNC: {0, 1, 15} gives 1, the same value as {0, 0, 1}.
    if (mnc[2] == 15) return mnc[0] * 10 + mnc[1];
    return mnc[0] * 100 + mnc[1] * 10 + mnc[2];
}

OperatorNameTable::OperatorNameTable() {
    rows_.reserve(std::size(kFixedRows) + kProviderDatabaseRowsCount);
    rows_.assign(std::begin(kFixedRows), std::end(kFixedRows));
    for (std::size_t i = 0; i < kProviderDatabaseRowsCount; ++i) {
        const auto& r = kProviderDatabaseRows[i];
        rows_.push_back({r.mcc, r.mnc, kDatabaseRowCode, r.name, r.name});
    }
    firstRow_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // For the two fixed rows with 206/0, the first one's name is the one returned.
        firstRow_.try_emplace(Key(rows_[i].MCC, rows_[i].MNC), i);  // keeps the earliest
    }
}

std::optional<std::string_view> OperatorNameTable::LookupValues(std::int32_t mcc,
                                                                std::int32_t mnc) const {
    const auto found = firstRow_.find(Key(mcc, mnc));
    if (found == firstRow_.end()) return std::nullopt;
    // The view points into rows_, so it stays valid only while this table lives.
    return rows_[found->second].shortName;
}

std::optional<std::string_view> OperatorNameTable::Lookup(const PlmnDigits& mcc,
                                                          const PlmnDigits& mnc) const {
    return LookupValues(MccValue(mcc), MncValue(mnc));
}

}  // namespace tessaro
