/*
 * Checks the database file the store creates or opens. A new file must hold eight tables with
 * exact columns and no rows, enforce the profile name length, number message rows itself, use
 * write-ahead logging and be readable by its owner alone. Further tests cover an existing file
 * opened without schema changes and an empty file that gets the schema. They also cover a
 * directory that cannot hold the file, a file created later by a received message without the
 * profile table, and a store given no directory. The helpers read names and types back from
 * SQLite's own catalogue.
 */
#include "StoreTestSupport.h"

#include <sys/stat.h>

#include <fstream>
#include <utility>
#include <vector>

namespace tessaro::test {
namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;  // name, declared type

Columns ColumnsOf(SQLite::Database& db, const std::string& table)
{
    Columns columns;
    SQLite::Statement query(db, "PRAGMA table_info(" + table + ")");
    while (query.executeStep()) {
        columns.emplace_back(query.getColumn("name").getString(), query.getColumn("type").getString());
    }
    return columns;
}

// Reads table names from sqlite_master sorted by name, so the expected lists below are
// alphabetical, not in creation order.
std::vector<std::string> TablesOf(SQLite::Database& db)
{
    std::vector<std::string> tables;
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (query.executeStep()) {
        tables.push_back(query.getColumn(0).getString());
    }
    return tables;
}

// Builds the column list shared by the four message box tables; with simColumns set, the SIM
// table's TagType and USIMIdx are appended at the end, matching its declared order.
Columns MessageColumns(bool simColumns)
{
    Columns columns = {{"Idx", "INTEGER"},          {"teleservice_type", "INTEGER"},
                       {"Timestemp", "INTEGER"},    {"encoding_type", "INTEGER"},
                       {"vm_num_msg", "INTEGER"},   {"address_len", "INTEGER"},
                       {"callback_len", "INTEGER"}, {"data_len", "INTEGER"},
                       {"addr_digit", "TEXT(50)"},  {"callback_addr", "TEXT(50)"},
                       {"data", "TEXT"},            {"num_type", "INTEGER"},
                       {"page_index", "INTEGER"},   {"max_page_count", "INTEGER"},
                       {"page_count", "INTEGER"},   {"ReadFlag", "INTEGER"},
                       {"TableType", "INTEGER"}};
    if (simColumns) {
        columns.emplace_back("TagType", "INTEGER");
        columns.emplace_back("USIMIdx", "INTEGER");
    }
    return columns;
}

using SchemaTest = StoreTest;

// A fresh store must be connected with an empty startup error. The file then holds these eight
// tables and no others, each with exactly the listed columns and types, in order, and no rows.
TEST_F(SchemaTest, NewFileHasExactlyTheEightTablesTheirColumnsAndNoRows)
{
    ASSERT_TRUE(Store().IsConnected());
    EXPECT_EQ(Store().StartupError(), "");
    SQLite::Database db = Inspect();

    EXPECT_EQ(TablesOf(db), (std::vector<std::string>{"GroupInfo", "SMS_Draft_Table", "SMS_Recv_Table",
                                                      "SMS_Send_Table", "SMS_Trash_Table", "SMS_USIM_Table",
                                                      "UMTS_PROFILE_TABLE", "UserInfo"}));

    const std::vector<std::pair<std::string, Columns>> expected = {
        {"GroupInfo", {{"GI_ID", "INTEGER"}, {"GI_NAME", "TEXT(150)"}}},
        {"UserInfo",
         {{"UI_ID", "INTEGER"},
          {"UI_SIM_INDEX", "TEXT(50)"},
          {"UI_NAME", "TEXT(150)"},
          {"UI_PHONENUMBER", "TEXT(50)"},
          {"UI_HOMENUMBER", "TEXT(50)"},
          {"UI_OFFICENUMBER", "TEXT(50)"},
          {"UI_EMAIL", "TEXT(50)"},
          {"UI_REMARK", "TEXT(150)"},
          {"GI_ID", "INTEGER"}}},
        {"UMTS_PROFILE_TABLE",
         {{"PDP_FLAG", "INTEGER"},
          {"PDP_CONTEXT_NUMBER", "INTEGER"},
          {"PDP_TYPE", "INTEGER"},
          {"PDP_IP01", "INTEGER"},
          {"PDP_IP02", "INTEGER"},
          {"PDP_IP03", "INTEGER"},
          {"PDP_IP04", "INTEGER"},
          {"PDP_APN", "TEXT(40)"},
          {"PDP_AUTH_INCL", "INTEGER"},
          {"PDP_AUTH_TYPE", "INTEGER"},
          {"PDP_USERNAME", "TEXT(32)"},
          {"PDP_PASSWORD", "TEXT(32)"},
          {"PDP_PROFILENAME", "TEXT(12)"}}},
        {"SMS_Send_Table", MessageColumns(false)},
        {"SMS_Draft_Table", MessageColumns(false)},
        {"SMS_Recv_Table", MessageColumns(false)},
        {"SMS_Trash_Table", MessageColumns(false)},
        {"SMS_USIM_Table", MessageColumns(true)},
    };
    // The table name is streamed after each check so that a failure names the table that differs.
    for (const auto& [table, columns] : expected) {
        EXPECT_EQ(ColumnsOf(db, table), columns) << table;
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM " + table).getInt(), 0) << table;
    }
}

// SQLite by itself ignores declared text lengths, so the refused 13-character name and the
// accepted 12-character one show that the created schema enforces the limit of PDP_PROFILENAME.
// The two message inserts give Idx values 1 and 2 without naming Idx.
TEST_F(SchemaTest, TextLimitsAreEnforcedAndCountersNumberAutomatically)
{
    // Calls Store() first so that the store has set up the file before the separate connection
    // opens it.
    Store();
    SQLite::Database db = Inspect();
    EXPECT_THROW(db.exec("INSERT INTO UMTS_PROFILE_TABLE(PDP_PROFILENAME) VALUES('thirteen char')"),
                 SQLite::Exception);
    db.exec("INSERT INTO UMTS_PROFILE_TABLE(PDP_PROFILENAME) VALUES('twelve chars')");
    db.exec("INSERT INTO SMS_Recv_Table(data) VALUES('00')");
    db.exec("INSERT INTO SMS_Recv_Table(data) VALUES('01')");
    EXPECT_EQ(db.execAndGet("SELECT MAX(Idx) FROM SMS_Recv_Table").getInt(), 2);
}

// The journal mode is kept in the file, so a separate connection reads "wal". Masking st_mode with
// 0777 keeps only the permission bits, which must be read and write for the owner alone.
TEST_F(SchemaTest, FileUsesWriteAheadLogAndIsPrivateToItsUser)
{
    Store();
    EXPECT_EQ(Inspect().execAndGet("PRAGMA journal_mode").getString(), "wal");
    struct stat info {};
    ASSERT_EQ(::stat(DatabasePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A file made beforehand with GroupInfo alone is used as it is: no tables are added and its row 7
// stays readable. Operations on missing tables fail in different ways: UserInfoInsert logs and
// returns false, LoadSMSBox throws, and the profile count reads 0.
TEST_F(SchemaTest, ExistingFileIsOpenedUnchangedAndOnlyOperationsOnAMissingTableFail)
{
    {
        // The inner scope closes this connection before the store opens the same file.
        SQLite::Database db(DatabasePath().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE GroupInfo ( GI_ID INTEGER NOT NULL PRIMARY KEY, GI_NAME TEXT(150) NULL)");
        db.exec("INSERT INTO GroupInfo VALUES (7, 'kept')");
    }
    ASSERT_TRUE(Store().IsConnected());

    EXPECT_EQ(Store().GetGroupIDToGroupName("kept"), 7);
    EXPECT_TRUE(Store().GroupInfoInsert("PC"));
    DebugCapture debug;
    EXPECT_FALSE(Store().UserInfoInsert(Entry("Ann", "123", 1)));
    EXPECT_THROW(Store().LoadSMSBox(SMS_BOX_RECV), std::exception);
    EXPECT_EQ(Store().GetUMTSProfileCount(), 0);
    EXPECT_NE(debug.Text().find("Connection Manager :  TDM.UserInfoInsert 1\n"), std::string::npos);

    SQLite::Database db = Inspect();
    EXPECT_EQ(TablesOf(db), std::vector<std::string>{"GroupInfo"});
}

// A zero-length file is treated as new, so the store creates the full schema in it.
TEST_F(SchemaTest, EmptyFileLeftByAnInterruptedCreationGetsTheSchema)
{
    std::ofstream(DatabasePath()).close();
    ASSERT_TRUE(Store().IsConnected());
    EXPECT_EQ(RowCount("UserInfo"), 0);
    EXPECT_EQ(RowCount("SMS_USIM_Table"), 0);
}

// When the directory does not exist, the file cannot be created and the store stays unconnected.
// Its startup error must begin with the failing path; rfind with position 0 returns 0 only for a
// prefix match. Afterwards GroupInfoInsert logs and returns false, while GetUserInfoCount throws.
TEST_F(SchemaTest, FileThatCannotBeCreatedLeavesTheStoreWithoutConnection)
{
    const std::filesystem::path missingDir = m_dir.path() / "missing";
    TDM store(missingDir / kDatabaseFileName, missingDir);
    EXPECT_FALSE(store.IsConnected());
    EXPECT_EQ(store.StartupError().rfind("Database Create Fail : Create Path is " +
                                             (missingDir / kDatabaseFileName).string(),
                                         0),
              0u);
    DebugCapture debug;
    EXPECT_FALSE(store.GroupInfoInsert("PC"));
    EXPECT_THROW(store.GetUserInfoCount(), std::exception);
    EXPECT_NE(debug.Text().find("TDM.GroupInfoInsert 1"), std::string::npos);
}

// The store starts unconnected because its directory is missing and is not retried at once. After
// the directory appears, a sent message still throws and makes no file. A received message does
// create the file, with every table but UMTS_PROFILE_TABLE, connects the store and is stored, so
// the load finds one message.
TEST_F(SchemaTest, ReceivedPartCreatesAMissingFileWithoutTheProfileTable)
{
    const std::filesystem::path laterDir = m_dir.path() / "later";
    const std::filesystem::path path = laterDir / kDatabaseFileName;
    TDM store(path, laterDir);
    ASSERT_FALSE(store.IsConnected());
    std::filesystem::create_directory(laterDir);

    // A sent part reopens the file but never creates it.
    EXPECT_THROW(store.InsertSentMessage(SentPart("+48700", "x")), std::exception);
    EXPECT_FALSE(std::filesystem::exists(path));

    store.InsertInboxMessage(ReceivedPart("601", "hello"), 0);
    ASSERT_TRUE(store.IsConnected());
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(TablesOf(db), (std::vector<std::string>{"GroupInfo", "SMS_Draft_Table", "SMS_Recv_Table",
                                                      "SMS_Send_Table", "SMS_Trash_Table", "SMS_USIM_Table",
                                                      "UserInfo"}));
    EXPECT_EQ(store.LoadSMSBox(SMS_BOX_RECV), 1);
}

// An empty directory path leaves the store unconnected and makes no file, even though the file
// path itself is usable.
TEST_F(SchemaTest, NothingIsOpenedWithoutBothPaths)
{
    TDM store(DatabasePath(), {});
    EXPECT_FALSE(store.IsConnected());
    EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
}

// Checks sample entries of the store's table, including index 256, one past the last single-byte
// value, which has three digits.
TEST_F(SchemaTest, HexByteTable)
{
    const auto& table = Store().HexByteTable();
    EXPECT_EQ(table[0], "00");
    EXPECT_EQ(table[10], "0A");
    EXPECT_EQ(table[171], "AB");
    EXPECT_EQ(table[255], "FF");
    EXPECT_EQ(table[256], "100");
}

}  // namespace
}  // namespace tessaro::test
