#include "StoreSchema.h"

namespace tessaro {

namespace {

// Column types follow the file's original Jet types: Counter is INTEGER
// PRIMARY KEY, LONG is INTEGER, MEMO is TEXT and TEXT(n) keeps its limit as a
// CHECK. Names and the phonebook's texts compare and sort without regard to
// case, as they always have.
std::string Text(const std::string& column, int limit, const char* extra = "")
{
    return column + " TEXT(" + std::to_string(limit) + ") NULL" + extra + " CHECK(length(" + column +
           ") <= " + std::to_string(limit) + ")";
}

std::string Long(const std::string& column)
{
    return column + " INTEGER NULL";
}

constexpr const char* kNoCase = " COLLATE NOCASE";

std::string ProfileTable()
{
    return "CREATE TABLE UMTS_PROFILE_TABLE ( " + Long("PDP_FLAG") + ", " + Long("PDP_CONTEXT_NUMBER") +
           ", " + Long("PDP_TYPE") + ", " + Long("PDP_IP01") + ", " + Long("PDP_IP02") + ", " +
           Long("PDP_IP03") + ", " + Long("PDP_IP04") + ", " + Text("PDP_APN", 40) + ", " +
           Long("PDP_AUTH_INCL") + ", " + Long("PDP_AUTH_TYPE") + ", " + Text("PDP_USERNAME", 32) +
           ", " + Text("PDP_PASSWORD", 32) + ", " + Text("PDP_PROFILENAME", 12, kNoCase) + ")";
}

std::string MessageTable(const std::string& name, bool simColumns)
{
    std::string sql = "CREATE TABLE " + name + " ( Idx INTEGER NOT NULL PRIMARY KEY, " +
                      Long("teleservice_type") + ", " + Long("Timestemp") + ", " +
                      Long("encoding_type") + ", " + Long("vm_num_msg") + ", " + Long("address_len") +
                      ", " + Long("callback_len") + ", " + Long("data_len") + ", " +
                      Text("addr_digit", 50) + ", " + Text("callback_addr", 50) + ", data TEXT NULL, " +
                      Long("num_type") + ", " + Long("page_index") + ", " + Long("max_page_count") +
                      ", " + Long("page_count") + ", " + Long("ReadFlag") + ", " + Long("TableType");
    if (simColumns) {
        sql += ", " + Long("TagType") + ", " + Long("USIMIdx");
    }
    return sql + ")";
}

std::string GroupTable()
{
    return "CREATE TABLE GroupInfo ( GI_ID INTEGER NOT NULL PRIMARY KEY, " +
           Text("GI_NAME", 150, kNoCase) + ")";
}

std::string UserTable()
{
    return "CREATE TABLE UserInfo ( UI_ID INTEGER NOT NULL PRIMARY KEY, " + Text("UI_SIM_INDEX", 50) +
           ", " + Text("UI_NAME", 150, kNoCase) + ", " + Text("UI_PHONENUMBER", 50) + ", " +
           Text("UI_HOMENUMBER", 50) + ", " + Text("UI_OFFICENUMBER", 50) + ", " +
           Text("UI_EMAIL", 50) + ", " + Text("UI_REMARK", 150) + ", " + Long("GI_ID") + ")";
}

}  // namespace

const std::vector<TableDefinition>& StoreTables()
{
    static const std::vector<TableDefinition> tables = {
        {"UMTS_PROFILE_TABLE", ProfileTable()},
        {"SMS_Send_Table", MessageTable("SMS_Send_Table", false)},
        {"SMS_Draft_Table", MessageTable("SMS_Draft_Table", false)},
        {"SMS_Recv_Table", MessageTable("SMS_Recv_Table", false)},
        {"SMS_Trash_Table", MessageTable("SMS_Trash_Table", false)},
        {"SMS_USIM_Table", MessageTable("SMS_USIM_Table", true)},
        {"GroupInfo", GroupTable()},
        {"UserInfo", UserTable()},
    };
    return tables;
}

const std::vector<std::string>& StoreIndexes()
{
    // A box load reads its parts in (reference, sender, part number) order;
    // the completeness check and the group deletes look up the same keys.
    static const std::vector<std::string> indexes = {
        "CREATE INDEX SMS_Recv_Message ON SMS_Recv_Table (page_index, callback_addr, page_count)",
        "CREATE INDEX SMS_Send_Message ON SMS_Send_Table (page_index, callback_addr, page_count)",
        "CREATE INDEX SMS_Send_Destination ON SMS_Send_Table (page_index, addr_digit)",
        "CREATE INDEX UserInfo_Name ON UserInfo (UI_NAME)",
    };
    return indexes;
}

}  // namespace tessaro
