#pragma once

// The tables of a new store file, in the order they are created, and the
// indexes that keep loading and grouping messages fast.

#include <string>
#include <vector>

namespace tessaro {

struct TableDefinition {
    std::string name;
    std::string createStatement;
};

// UMTS_PROFILE_TABLE, the five message tables, GroupInfo, UserInfo.
const std::vector<TableDefinition>& StoreTables();

// CREATE INDEX statements for the tables above.
const std::vector<std::string>& StoreIndexes();

}  // namespace tessaro
