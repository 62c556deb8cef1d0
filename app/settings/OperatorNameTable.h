#pragma once

// The operator name table: provider names for the networks the modem finds.
// The modem's network list carries only MCC and MNC digits; the settings
// dialog shows the name found here in its Provider column.
//
// The table starts with a few fixed rows and goes on with the networks of the
// mobile broadband provider database, turned into C++ at build time. Of two
// rows with the same MCC and MNC the earlier one always wins.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaro {

// One row of the table.
struct uinetwk_network_info_s_type {
    std::int32_t MCC = 0;
    std::int32_t MNC = 0;
    std::uint8_t code = 0;  // carried with each row; not used by the program
    std::string shortName;  // the name shown
    std::string fullName;   // not used by the program
};

// A row as the generated source lists it.
struct OperatorRowData {
    std::int32_t mcc;
    std::int32_t mnc;
    const char* name;
};

// Digits as a network list entry carries them: three MCC digit values and
// three MNC digit values, the third MNC digit 15 for a two-digit MNC.
using PlmnDigits = std::array<std::uint8_t, 3>;

class OperatorNameTable {
public:
    // Builds all rows and the index; the settings dialog holds one while open.
    OperatorNameTable();

    // The short name of the first row with these digits, or nothing.
    std::optional<std::string_view> Lookup(const PlmnDigits& mcc, const PlmnDigits& mnc) const;
    std::optional<std::string_view> LookupValues(std::int32_t mcc, std::int32_t mnc) const;

    const std::vector<uinetwk_network_info_s_type>& Rows() const { return rows_; }

private:
    std::vector<uinetwk_network_info_s_type> rows_;
    std::unordered_map<std::uint64_t, std::size_t> firstRow_;  // (MCC, MNC) -> row
};

// MCC and MNC values from their digits: a two-digit MNC (third digit 15) and
// its three-digit form with a leading 0 give the same value.
std::int32_t MccValue(const PlmnDigits& mcc);
std::int32_t MncValue(const PlmnDigits& mnc);

}  // namespace tessaro
