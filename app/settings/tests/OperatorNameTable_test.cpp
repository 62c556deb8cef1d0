/*
 * Checks the operator name table and the generated fixture rows. Lookups are checked both by digit
 * arrays and by integer codes, and the row order is checked as a fixed list ahead of the
 * database's networks. The index must agree with a first-match walk over the rows. Every test
 * reads one shared table, which is built on first use.
 */
#include "OperatorNameTable.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro {

// Only the last test reads these, and it expects exactly five rows.
extern const OperatorRowData kFixtureRows[];
extern const std::size_t kFixtureRowsCount;

namespace {

// A function-local static is built once, on the first call, and is then shared by every test; C++
// makes that first construction thread-safe.
const OperatorNameTable& Table() {
    static const OperatorNameTable table;
    return table;
}

// Each case pairs MCC and MNC digits with the expected short name, or with nullopt for a code the
// table does not hold.
TEST(OperatorNameTable, LooksUpByDigits) {
    struct Case {
        PlmnDigits mcc, mnc;
        std::optional<std::string_view> name;
    };
    // The first two cases show that the two-digit and three-digit forms of the same MNC reach the
    // same row. When two rows share a code, the earlier row wins.
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 15}, "Test1-1"},  // two-digit MNC 01
        {{0, 0, 1}, {0, 0, 1}, "Test1-1"},   // three-digit MNC 001
        {{0, 0, 1}, {0, 2, 15}, "Test1-2"},
        {{2, 0, 6}, {0, 0, 15}, "mobi"},     // never the later "BASE"
        {{2, 0, 2}, {0, 9, 15}, "Q-TELECOM GREECE"},
        {{3, 0, 2}, {7, 2, 0}, "ROGERS"},    // ahead of the database's row
        {{2, 6, 0}, {0, 1, 15}, "PLUS"},
        {{9, 0, 1}, {2, 1, 15}, "Seanet"},
        {{9, 9, 9}, {9, 9, 9}, std::nullopt},
        {{0, 0, 0}, {0, 0, 15}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The streamed digits name the failing case; int() makes each digit print as a number,
        // whatever its element type.
        EXPECT_EQ(Table().Lookup(c.mcc, c.mnc), c.name)
            << int(c.mcc[0]) << int(c.mcc[1]) << int(c.mcc[2]) << '/' << int(c.mnc[0])
            << int(c.mnc[1]) << int(c.mnc[2]);
    }
}

// Codes that resellers share with the network's operator name the operator.
TEST(OperatorNameTable, SharedCodesNameTheNetworkOperator) {
    struct Case {
        int mcc, mnc;
        std::string_view name;
    };
    const Case cases[] = {{262, 2, "Vodafone"}, {262, 3, "O2"},     {208, 10, "SFR"},
                          {505, 1, "Telstra"},  {240, 1, "Telia"},  {204, 8, "KPN"},
                          {234, 10, "O2"},      {260, 3, "Orange"}, {505, 2, "Optus"}};
    for (const auto& c : cases) {
        // LookupValues takes the codes as plain integers, so 262/2 and 262/02 are the same key.
        EXPECT_EQ(Table().LookupValues(c.mcc, c.mnc), c.name) << c.mcc << '/' << c.mnc;
    }
}

TEST(OperatorNameTable, FixedRowsComeFirstInOrder) {
    struct Row {
        int mcc, mnc, code;
        const char* shortName;
    };
    const Row fixed[] = {{1, 1, 1, "Test1-1"},  {1, 2, 1, "Test1-2"},
                         {2, 1, 1, "Test2-1"},  {202, 5, 1, "voda GR"},
                         {202, 9, 2, "Q-TELECOM GREECE"}, {206, 0, 7, "mobi"},
                         {206, 0, 7, "BASE"},   {260, 1, 7, "PLUS"},
                         {302, 720, 9, "ROGERS"}, {901, 21, 6, "Seanet"}};
    const auto& rows = Table().Rows();
    // The ASSERT stops the test before the loop indexes past the end, and the 500-row margin shows
    // that the database's rows were appended.
    ASSERT_GT(rows.size(), std::size(fixed) + 500);  // the database's networks follow
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
        EXPECT_EQ(rows[i].MCC, fixed[i].mcc) << i;
        EXPECT_EQ(rows[i].MNC, fixed[i].mnc) << i;
        EXPECT_EQ(rows[i].code, fixed[i].code) << i;
        EXPECT_EQ(rows[i].shortName, fixed[i].shortName) << i;
    }
    // The full names are spot-checked for three of the fixed rows only.
    EXPECT_EQ(rows[3].fullName, "vodafone GR");
    EXPECT_EQ(rows[4].fullName, "Info Quest - Commercial & Industrial SA");
    EXPECT_EQ(rows[8].fullName, "CAN Rogers Wireless Inc.");
}

// Every row, including later duplicates, must look up to the short name of the first row with its
// MCC and MNC. The walk is quadratic in the row count.
TEST(OperatorNameTable, IndexAgreesWithAWalkFromTheFirstRow) {
    const auto& rows = Table().Rows();
    for (const auto& row : rows) {
        ASSERT_FALSE(row.shortName.empty());
        std::string_view first;
        for (const auto& candidate : rows) {
            if (candidate.MCC == row.MCC && candidate.MNC == row.MNC) {
                first = candidate.shortName;
                break;
            }
        }
        ASSERT_EQ(Table().LookupValues(row.MCC, row.MNC), first) << row.MCC << '/' << row.MNC;
    }
}

TEST(OperatorRowGenerator, WritesNamesExactlyHostFirstThenDatabaseOrder) {
    // The count is checked first so that the loop below cannot read past the array.
    ASSERT_EQ(kFixtureRowsCount, 5u);
    // This name exercises quoting: double quotes, a backslash, non-ASCII characters, and a
    // question-mark pair written as ?\? so that no trigraph can form.
    const std::string awkward = "Za\u017C\u00F3\u0142\u0107 \"Mobile\" \\ ?\?= Net";
    struct Row {
        int mcc, mnc;
        std::string name;
    };
    const Row expected[] = {{219, 10, "Lower MCC"},  // sorted; "2x9" dropped
                            {260, 6, "Host of 260/06"},  // the host list's row first
                            {260, 6, awkward},
                            {260, 6, awkward},       // mnc "006"
                            {260, 6, "Second for 260/06"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(kFixtureRows[i].mcc, expected[i].mcc) << i;
        EXPECT_EQ(kFixtureRows[i].mnc, expected[i].mnc) << i;
        EXPECT_EQ(kFixtureRows[i].name, expected[i].name) << i;
    }
}

}  // namespace
}  // namespace tessaro
