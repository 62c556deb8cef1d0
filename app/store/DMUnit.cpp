/*
 * Keeps a phonebook (groups and entries), received and sent text messages, and UMTS profiles in
 * one SQLite file. Construction opens the file, or creates it with its schema, and records any
 * failure instead of throwing. Every public method takes m_lock and then reaches the single
 * connection through Impl::Db(), which throws while no database is open. Writes run in IMMEDIATE
 * transactions. WriteInTransaction turns a failure into a debug line and false, while
 * ExecuteInTransaction lets the exception reach the caller. The displayed entry list, the message
 * list and the profile array are cached copies. Replacing the entry list notifies observers after
 * m_lock is released.
 */
#include "DMUnit.h"

#include "DebugOutput.h"
#include "SmsBoxBuilder.h"
#include "StoreSchema.h"
#include "UnicodeNames.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace tessaro {

namespace {

// Long enough for the other thread's operation to finish; the store lock
// already keeps the two threads of this process apart, so this covers other
// processes that open the file (backup tools, a second copy of the program).
constexpr int kBusyTimeoutMs = 5000;

using Work = std::function<void(SQLite::Database&)>;

// Writes take the write lock when they begin, where the busy timeout covers
// them; a deferred transaction that upgrades later can fail at once when
// another connection wrote in between.
class WriteTransaction : public SQLite::Transaction {
public:
    // IMMEDIATE takes the write lock at BEGIN, so any waiting happens there, under the busy
    // timeout.
    explicit WriteTransaction(SQLite::Database& db)
        : SQLite::Transaction(db, SQLite::TransactionBehavior::IMMEDIATE)
    {
    }
};

// A NULL column becomes an empty string, so callers cannot tell NULL from empty text.
std::string TextOf(SQLite::Statement& query, const char* column)
{
    const SQLite::Column value = query.getColumn(column);
    return value.isNull() ? std::string() : value.getString();
}

// Same as TextOf but by position, for ReadStoredSmsRow, whose column order is fixed by
// kMessageColumns.
std::string TextAt(SQLite::Statement& query, int column)
{
    const SQLite::Column value = query.getColumn(column);
    return value.isNull() ? std::string() : value.getString();
}

// SQLite converts a NULL column to 0 here.
int IntOf(SQLite::Statement& query, const char* column)
{
    return query.getColumn(column).getInt();
}

// Writes a debug line that names the failed operation.
void DebugOperationFailed(std::string_view operation)
{
    DebugOutput("Connection Manager :  TDM." + std::string(operation) + " 1");
}

// Reads a row by column name, so it needs a query that selects every UserInfo column, as SELECT *
// does.
TPhonebookUserInfo ReadUserInfo(SQLite::Statement& query)
{
    TPhonebookUserInfo entry;
    entry.id = IntOf(query, "UI_ID");
    entry.simIndex = TextOf(query, "UI_SIM_INDEX");
    entry.name = TextOf(query, "UI_NAME");
    entry.phoneNumber = TextOf(query, "UI_PHONENUMBER");
    entry.homeNumber = TextOf(query, "UI_HOMENUMBER");
    entry.officeNumber = TextOf(query, "UI_OFFICENUMBER");
    entry.email = TextOf(query, "UI_EMAIL");
    entry.remark = TextOf(query, "UI_REMARK");
    entry.groupId = IntOf(query, "GI_ID");
    return entry;
}

// UI_ID is not bound here: inserts let the database assign it, and the update binds it separately.
// Any statement passed in must declare all eight parameters.
void BindUserInfo(SQLite::Statement& query, const TPhonebookUserInfo& entry)
{
    query.bind(":UI_NAME", entry.name);
    query.bind(":UI_SIM_INDEX", entry.simIndex);
    query.bind(":UI_PHONENUMBER", entry.phoneNumber);
    query.bind(":UI_HOMENUMBER", entry.homeNumber);
    query.bind(":UI_OFFICENUMBER", entry.officeNumber);
    query.bind(":UI_EMAIL", entry.email);
    query.bind(":UI_REMARK", entry.remark);
    query.bind(":GI_ID", entry.groupId);
}

// The four PDP_IP columns fill the four ip slots in order.
TUMTSProfileInfoList ReadProfile(SQLite::Statement& query)
{
    TUMTSProfileInfoList profile;
    profile.flag = IntOf(query, "PDP_FLAG");
    profile.contextNumber = IntOf(query, "PDP_CONTEXT_NUMBER");
    profile.pdpType = IntOf(query, "PDP_TYPE");
    profile.ip = {IntOf(query, "PDP_IP01"), IntOf(query, "PDP_IP02"), IntOf(query, "PDP_IP03"),
                  IntOf(query, "PDP_IP04")};
    profile.apn = TextOf(query, "PDP_APN");
    profile.authIncluded = IntOf(query, "PDP_AUTH_INCL");
    profile.authType = IntOf(query, "PDP_AUTH_TYPE");
    profile.userName = TextOf(query, "PDP_USERNAME");
    profile.password = TextOf(query, "PDP_PASSWORD");
    profile.profileName = TextOf(query, "PDP_PROFILENAME");
    return profile;
}

// Steps to the end and returns every row; an empty result gives an empty vector.
std::vector<TPhonebookUserInfo> ReadUserInfoRows(SQLite::Statement& query)
{
    std::vector<TPhonebookUserInfo> rows;
    while (query.executeStep()) {
        rows.push_back(ReadUserInfo(query));
    }
    return rows;
}

// Wraps the text for a substring match, e.g. "ann" gives "%ann%". Under LIKE, any % or _ in the
// text still acts as a wildcard.
std::string LikePattern(const std::string& text)
{
    return "%" + text + "%";
}

// Any box other than SMS_BOX_SEND selects the receive table.
const char* MessageTableOf(int box)
{
    return box == SMS_BOX_SEND ? "SMS_Send_Table" : "SMS_Recv_Table";
}

// The columns of a message row, in the order StoredSmsRow reads them.
constexpr const char* kMessageColumns =
    "Idx, teleservice_type, Timestemp, encoding_type, vm_num_msg, address_len, callback_len, "
    "data_len, addr_digit, callback_addr, data, page_index, max_page_count, page_count, ReadFlag";

// These are positions within kMessageColumns: callback_addr is index 9 and page_index is index 11.
// They must change together with that string.
constexpr int kCallbackColumn = 9;
constexpr int kReferenceColumn = 11;

// The two unsigned fields are read as 64-bit and narrowed. Because the inserts widen them to
// 64-bit, values above 2^31 come back unchanged.
StoredSmsRow ReadStoredSmsRow(SQLite::Statement& query)
{
    StoredSmsRow row;
    row.idx = query.getColumn(0).getInt();
    row.teleserviceType = static_cast<std::uint32_t>(query.getColumn(1).getInt64());
    row.timeStamp = static_cast<std::uint32_t>(query.getColumn(2).getInt64());
    row.encoding = query.getColumn(3).getInt();
    row.voiceMailCount = query.getColumn(4).getInt();
    row.addressLength = query.getColumn(5).getInt();
    row.callbackLength = query.getColumn(6).getInt();
    row.dataLength = query.getColumn(7).getInt();
    row.address = TextAt(query, 8);
    row.callback = TextAt(query, 9);
    row.data = TextAt(query, 10);
    row.reference = query.getColumn(11).getInt();
    row.partTotal = query.getColumn(12).getInt();
    row.partNumber = query.getColumn(13).getInt();
    row.readFlag = query.getColumn(14).getInt();
    return row;
}

// The values of one message row that both inserts share.
struct MessageRowValues {
    // Besides the text fields, the parts header is mapped by InsertMessageRow: reference is stored
    // as page_index, partTotal as max_page_count and partNumber as page_count.
    std::uint32_t teleserviceType = 0;
    std::uint32_t timeStamp = 0;
    int encoding = 0;
    int voiceMailCount = 0;
    int addressLength = 0;
    int callbackLength = 0;
    int dataLength = 0;
    // address and callback are views, so what they refer to must stay alive until the insert has
    // run.
    std::string_view address;
    std::string_view callback;
    std::string data;
    int reference = 0;
    int partTotal = 0;
    int partNumber = 0;
    int readFlag = 0;
};

// num_type and TableType are always written as 0. Idx is not listed, so the database assigns it.
void InsertMessageRow(SQLite::Database& db, const char* table, const MessageRowValues& v)
{
    SQLite::Statement query(
        db, std::string("INSERT INTO ") + table +
                "(teleservice_type, Timestemp, encoding_type, vm_num_msg, address_len, "
                "callback_len, data_len, addr_digit, callback_addr, data, num_type, page_index, "
                "max_page_count, page_count, ReadFlag, TableType) "
                "VALUES(:teleservice_type, :Timestemp, :encoding_type, :vm_num_msg, :address_len, "
                ":callback_len, :data_len, :addr_digit, :callback_addr, :data, :num_type, "
                ":page_index, :max_page_count, :page_count, :ReadFlag, :TableType)");
    // Widening to int64 keeps an unsigned value above 2^31 positive in the column.
    query.bind(":teleservice_type", static_cast<std::int64_t>(v.teleserviceType));
    query.bind(":Timestemp", static_cast<std::int64_t>(v.timeStamp));
    query.bind(":encoding_type", v.encoding);
    query.bind(":vm_num_msg", v.voiceMailCount);
    query.bind(":address_len", v.addressLength);
    query.bind(":callback_len", v.callbackLength);
    query.bind(":data_len", v.dataLength);
    query.bind(":addr_digit", std::string(v.address));
    query.bind(":callback_addr", std::string(v.callback));
    query.bind(":data", v.data);
    query.bind(":num_type", 0);
    query.bind(":page_index", v.reference);
    query.bind(":max_page_count", v.partTotal);
    query.bind(":page_count", v.partNumber);
    query.bind(":ReadFlag", v.readFlag);
    query.bind(":TableType", 0);
    query.exec();
}

// A received part already held: the same sender, time stamp, reference,
// part number and data. The fetch may hand a part over again when an earlier
// pass ended before the modem's copy was deleted.
bool ReceivedPartHeld(SQLite::Database& db, const MessageRowValues& v)
{
    // Encoding, lengths and ReadFlag are not compared, so a resent part whose data matches an
    // existing row is skipped, whatever its read state.
    SQLite::Statement query(db,
                            "SELECT 1 FROM SMS_Recv_Table WHERE callback_addr = :callback_addr "
                            "AND addr_digit = :addr_digit AND Timestemp = :Timestemp "
                            "AND page_index = :page_index AND max_page_count = :max_page_count "
                            "AND page_count = :page_count AND data = :data LIMIT 1");
    query.bind(":callback_addr", std::string(v.callback));
    query.bind(":addr_digit", std::string(v.address));
    query.bind(":Timestemp", static_cast<std::int64_t>(v.timeStamp));
    query.bind(":page_index", v.reference);
    query.bind(":max_page_count", v.partTotal);
    query.bind(":page_count", v.partNumber);
    query.bind(":data", v.data);
    return query.executeStep();
}

}  // namespace

// The state behind TDM. db stays empty until an open succeeds. groupCount is whatever the last
// GetGroupInfoList found. profiles is the fixed array filled by GetUMTSProfileInfoList, and
// userInfoList is the displayed entry list.
struct TDM::Impl {
    std::filesystem::path databasePath;
    std::filesystem::path programDirectory;
    std::optional<SQLite::Database> db;
    std::string startupError;
    int groupCount = 0;
    TUMTSProfileList profiles{};
    std::vector<TPhonebookUserInfo> userInfoList;

    SQLite::Database& Db()
    {
        // Every query path goes through this, so a store that failed to open throws at the first
        // use rather than crashing.
        if (!db) {
            throw std::runtime_error("the store has no open database");
        }
        return *db;
    }

    // Writes that report their failure: debug line, roll back, false.
    bool WriteInTransaction(std::string_view operation, const Work& work)
    {
        try {
            // Db() is inside the try, so a missing database also ends in the debug line and false.
            SQLite::Database& connection = Db();
            WriteTransaction transaction(connection);
            work(connection);
            transaction.commit();
            return true;
        } catch (const std::exception&) {
            // The transaction has rolled back on its way out.
            DebugOperationFailed(operation);
            return false;
        }
    }

    // Writes whose failure goes to the caller, after the rollback.
    void ExecuteInTransaction(const Work& work)
    {
        // A missing database or a failed statement throws to the caller; the transaction's
        // destructor rolls back first.
        SQLite::Database& connection = Db();
        WriteTransaction transaction(connection);
        work(connection);
        transaction.commit();
    }

    // Opens the existing file; never creates one. The store lock already
    // serialises every use of the connection, so SQLite's own per-call
    // mutex is left out.
    void OpenConnection()
    {
        // No OPEN_CREATE flag is passed, so a missing file makes this throw, and emplace then
        // leaves db empty. The third argument is the busy timeout.
        db.emplace(databasePath.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs);
        // A connection without the name functions is dropped, so no query runs without them. The
        // exception ends up in startupError through OpenOrCreate.
        if (!RegisterNameFunctions(db->getHandle(), NameLocaleFromEnvironment())) {
            db.reset();
            throw std::runtime_error("the name order could not be set up on " + databasePath.string());
        }
    }

    // Readers and the writer then never block each other. A file that cannot
    // change its journal (read-only) keeps the one it has.
    void UseWriteAheadLog()
    {
        try {
            db->exec("PRAGMA journal_mode=WAL");
        } catch (const std::exception&) {
        }
    }

    // A new file is private to its user: it will hold profile passwords.
    // An empty file is what an interrupted creation leaves; SQLite reads it as
    // an empty database, and so does this.
    bool CreateDatabaseFile()
    {
        // Any earlier file is removed first, with errors ignored, so an empty leftover is
        // replaced. O_EXCL still fails if a file reappears between the remove and the open.
        std::error_code ignored;
        std::filesystem::remove(databasePath, ignored);
        const int fd = ::open(databasePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // OpenOrCreate ignores the false return. The next OpenConnection then throws on the
            // missing file, and this message is kept because OpenOrCreate only fills an empty
            // startupError.
            startupError = "Database Create Fail : Create Path is " + databasePath.string() +
                           std::strerror(errno);
            return false;
        }
        ::close(fd);
        return true;
    }

    // All tables in one transaction, so that a crash leaves either the whole
    // schema or an empty file that the next start fills again.
    void CreateTables(bool withProfileTable)
    {
        // An exec that throws leaves the transaction uncommitted, and its destructor rolls back
        // every table created so far.
        WriteTransaction transaction(*db);
        for (const TableDefinition& table : StoreTables()) {
            // The inbox path passes false, so a file created there has no profile table.
            if (withProfileTable || table.name != "UMTS_PROFILE_TABLE") {
                db->exec(table.createStatement);
            }
        }
        for (const std::string& index : StoreIndexes()) {
            db->exec(index);
        }
        transaction.commit();
    }

    bool DatabaseFileExists() const
    {
        std::error_code error;
        // A missing or non-regular file, or one of size 0, counts as absent. If file_size fails it
        // returns a huge value, so the !error check is what rejects that case.
        return std::filesystem::is_regular_file(databasePath, error) &&
               std::filesystem::file_size(databasePath, error) > 0 && !error;
    }

    void OpenOrCreate(bool withProfileTable)
    {
        // With either path empty, nothing is opened and startupError stays empty.
        if (databasePath.empty() || programDirectory.empty()) {
            return;
        }
        try {
            // An open connection is never replaced, so repeated calls are harmless.
            if (!db) {
                if (DatabaseFileExists()) {
                    OpenConnection();
                } else {
                    CreateDatabaseFile();
                    OpenConnection();
                    CreateTables(withProfileTable);
                }
            }
        } catch (const std::exception& failure) {
            // The first failure message wins, e.g. the creation error rather than the later open
            // error.
            if (startupError.empty()) {
                startupError = failure.what();
            }
        }
        if (db) {
            // WAL is tried on every call that finds a connection, including one that was already
            // open.
            UseWriteAheadLog();
        }
    }
};

TDM::TDM(std::filesystem::path databasePath, std::filesystem::path programDirectory)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->databasePath = std::move(databasePath);
    m_impl->programDirectory = std::move(programDirectory);
    // Entries 0–255 hold ByteToHex of each byte value, so InsertInboxMessage can append each byte
    // by table lookup.
    for (int i = 0; i <= 256; ++i) {
        m_hexByteTable[i] = i < 256 ? ByteToHex(static_cast<std::uint8_t>(i)) : "100";
    }
    // The constructor does not throw on an open failure; IsConnected and StartupError report it.
    m_impl->OpenOrCreate(true);
}

TDM::~TDM() = default;

bool TDM::IsConnected() const
{
    std::lock_guard lock(m_lock);
    return m_impl->db.has_value();
}

std::string TDM::StartupError() const
{
    std::lock_guard lock(m_lock);
    return m_impl->startupError;
}

// ---- Groups ----------------------------------------------------------------

void TDM::GetGroupInfoList(TArrGroupInfo& groups)
{
    std::lock_guard lock(m_lock);
    // Rows are built in a local vector, so a step that throws leaves groups and groupCount
    // unchanged.
    SQLite::Statement query(m_impl->Db(), "SELECT * FROM GroupInfo\r\nORDER BY GI_ID ASC");
    TArrGroupInfo rows;
    while (query.executeStep()) {
        rows.push_back({IntOf(query, "GI_ID"), TextOf(query, "GI_NAME")});
    }
    groups = std::move(rows);
    m_impl->groupCount = static_cast<int>(groups.size());
}

int TDM::GroupCount() const
{
    std::lock_guard lock(m_lock);
    return m_impl->groupCount;
}

bool TDM::GroupInfoInsert(const std::string& name)
{
    std::lock_guard lock(m_lock);
    // GI_ID is left to the database.
    return m_impl->WriteInTransaction("GroupInfoInsert", [&](SQLite::Database& db) {
        SQLite::Statement query(db, "INSERT INTO GroupInfo(GI_NAME)\r\nVALUES(:GI_NAME)");
        query.bind(":GI_NAME", name);
        query.exec();
    });
}

bool TDM::GroupInfoInit(const std::string& name)
{
    std::lock_guard lock(m_lock);
    return m_impl->WriteInTransaction("GroupInfoInit", [&](SQLite::Database& db) {
        // Inserts with the fixed GI_ID 0; a second call hits any uniqueness the schema places on
        // GI_ID and returns false.
        SQLite::Statement query(db, "INSERT INTO GroupInfo\r\n(GI_ID, GI_NAME) VALUES( :GI_ID, :GI_NAME)");
        query.bind(":GI_ID", 0);
        query.bind(":GI_NAME", name);
        query.exec();
    });
}

bool TDM::IsExistGroupName(const std::string& name)
{
    std::lock_guard lock(m_lock);
    // The name is compared under the connection's UNICODE_NOCASE collation.
    SQLite::Statement query(m_impl->Db(), "SELECT GI_NAME FROM GroupInfo\r\nWHERE GI_NAME = :GI_NAME COLLATE UNICODE_NOCASE");
    query.bind(":GI_NAME", name);
    return query.executeStep();
}

int TDM::GetGroupIDToGroupName(const std::string& name)
{
    std::lock_guard lock(m_lock);
    SQLite::Statement query(m_impl->Db(), "SELECT GI_ID FROM GroupInfo\r\nWHERE GI_NAME = :GI_NAME COLLATE UNICODE_NOCASE");
    query.bind(":GI_NAME", name);
    // -1 when no group has the name; when several match, the first row returned is used.
    return query.executeStep() ? IntOf(query, "GI_ID") : -1;
}

// ---- The displayed entry list --------------------------------------------

void TDM::ReplaceUserInfoList(const std::string& statement,
                              const std::function<void(SQLite::Statement&)>& bind)
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_lock);
        // The list is cleared before the query, so a failure leaves it empty rather than stale.
        m_impl->userInfoList.clear();
        try {
            SQLite::Statement query(m_impl->Db(), statement);
            bind(query);
            m_impl->userInfoList = ReadUserInfoRows(query);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Observers run after m_lock is released, even on failure, so one that calls UserInfoList does
    // not run while the lock is held. The exception is then rethrown.
    NotifyUserInfoListObservers();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TDM::OpenUserInfoList(int groupId)
{
    // -1 selects the entries of every group.
    if (groupId == -1) {
        ReplaceUserInfoList("SELECT * FROM UserInfo\r\nORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC", [](SQLite::Statement&) {});
    } else {
        ReplaceUserInfoList("SELECT * FROM UserInfo\r\nWHERE GI_ID = :GI_ID\r\nORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC",
                            [&](SQLite::Statement& query) { query.bind(":GI_ID", groupId); });
    }
}

void TDM::SearchUserInfo(const std::string& text, int groupId)
{
    // The same pattern is matched against the name through unicode_like and against the number
    // through LIKE.
    const std::string pattern = LikePattern(text);
    if (groupId == -1) {
        ReplaceUserInfoList(
            "SELECT * FROM UserInfo WHERE unicode_like(:UINAME, UI_NAME) OR UI_PHONENUMBER LIKE :UINUM "
            "ORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC",
            [&](SQLite::Statement& query) {
                query.bind(":UINAME", pattern);
                query.bind(":UINUM", pattern);
            });
    } else {
        ReplaceUserInfoList(
            "SELECT * FROM UserInfo WHERE GI_ID = :GIID AND (unicode_like(:UINAME, UI_NAME) OR "
            "UI_PHONENUMBER LIKE :UINUM) ORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC",
            [&](SQLite::Statement& query) {
                query.bind(":GIID", groupId);
                query.bind(":UINAME", pattern);
                query.bind(":UINUM", pattern);
            });
    }
}

void TDM::SearchUserInfoAll(const std::string& text)
{
    const std::string pattern = LikePattern(text);
    // Same result as SearchUserInfo with -1; only the parameter names differ.
    ReplaceUserInfoList(
        "SELECT * FROM UserInfo WHERE unicode_like(:UI_NAME, UI_NAME) OR UI_PHONENUMBER LIKE :UI_NUM "
        "ORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC",
        [&](SQLite::Statement& query) {
            query.bind(":UI_NAME", pattern);
            query.bind(":UI_NUM", pattern);
        });
}

std::vector<TPhonebookUserInfo> TDM::UserInfoList() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy, so the caller's vector does not change when the list is replaced.
    return m_impl->userInfoList;
}

// Reads straight from the database and leaves the displayed list and its observers alone.
std::vector<TPhonebookUserInfo> TDM::ReadUserInfoEntries(int groupId)
{
    std::lock_guard lock(m_lock);
    if (groupId == -1) {
        SQLite::Statement query(m_impl->Db(), "SELECT * FROM UserInfo\r\nORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC");
        return ReadUserInfoRows(query);
    }
    SQLite::Statement query(m_impl->Db(),
                            "SELECT * FROM UserInfo\r\nWHERE GI_ID = :GI_ID\r\nORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC");
    query.bind(":GI_ID", groupId);
    return ReadUserInfoRows(query);
}

TDM::ObserverId TDM::AddUserInfoListObserver(std::function<void()> observer)
{
    std::lock_guard lock(m_observerLock);
    // Ids come from a counter, so removing one observer never affects another's id.
    const ObserverId id = m_nextObserverId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void TDM::RemoveUserInfoListObserver(ObserverId id)
{
    std::lock_guard lock(m_observerLock);
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void TDM::NotifyUserInfoListObservers()
{
    // Observers are copied under the lock and called outside it, so an observer can add or remove
    // observers without deadlock. One removed during this call may still run once.
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_observerLock);
        for (const auto& entry : m_observers) {
            observers.push_back(entry.second);
        }
    }
    for (const auto& observer : observers) {
        observer();
    }
}

// ---- Entries ---------------------------------------------------------------

void TDM::GetUserNameToPhoneNumber(const std::string& number, std::string& name)
{
    std::lock_guard lock(m_lock);
    SQLite::Statement query(
        m_impl->Db(),
        "SELECT * FROM UserInfo WHERE UI_PHONENUMBER = :UI_PHONENUMBER ORDER BY UI_NAME COLLATE UNICODE_NOCASE ASC");
    query.bind(":UI_PHONENUMBER", number);
    // name is left untouched when no entry has the number. When several share it, the first in
    // name order wins.
    if (query.executeStep()) {
        name = TextOf(query, "UI_NAME");
    }
}

bool TDM::UserInfoInsert(const TPhonebookUserInfo& entry)
{
    std::lock_guard lock(m_lock);
    return m_impl->WriteInTransaction("UserInfoInsert", [&](SQLite::Database& db) {
        SQLite::Statement query(
            db,
            "INSERT INTO UserInfo\r\n(UI_NAME, UI_SIM_INDEX, UI_PHONENUMBER, UI_HOMENUMBER,\r\n"
            "UI_OFFICENUMBER, UI_EMAIL, UI_REMARK, GI_ID)\r\n"
            "VALUES(:UI_NAME, :UI_SIM_INDEX, :UI_PHONENUMBER, :UI_HOMENUMBER,\r\n"
            ":UI_OFFICENUMBER, :UI_EMAIL, :UI_REMARK, :GI_ID)");
        BindUserInfo(query, entry);
        query.exec();
    });
}

bool TDM::UserInfoUpdate(const TPhonebookUserInfo& entry)
{
    std::lock_guard lock(m_lock);
    // An id that matches no row changes nothing and still returns true.
    return m_impl->WriteInTransaction("UserInfoUpdate", [&](SQLite::Database& db) {
        SQLite::Statement query(db,
                                "UPDATE UserInfo\r\nSET UI_NAME = :UI_NAME, UI_SIM_INDEX = :UI_SIM_INDEX,\r\n"
                                "UI_PHONENUMBER = :UI_PHONENUMBER,\r\n"
                                "UI_HOMENUMBER = :UI_HOMENUMBER,\r\n"
                                "UI_OFFICENUMBER = :UI_OFFICENUMBER,\r\n"
                                "UI_EMAIL = :UI_EMAIL, UI_REMARK = :UI_REMARK,\r\n"
                                "GI_ID = :GI_ID\r\nWHERE UI_ID = :UI_ID");
        BindUserInfo(query, entry);
        query.bind(":UI_ID", entry.id);
        query.exec();
    });
}

bool TDM::UserInfoDelete(int entryId)
{
    std::lock_guard lock(m_lock);
    return m_impl->WriteInTransaction("UserInfoDelete", [&](SQLite::Database& db) {
        SQLite::Statement query(db, "DELETE FROM UserInfo\r\nWHERE UI_ID = :UI_ID");
        query.bind(":UI_ID", entryId);
        query.exec();
    });
}

bool TDM::SetDBUserInfoDeleteToGroupID(int groupId)
{
    std::lock_guard lock(m_lock);
    return m_impl->WriteInTransaction("SetDBUserInfoDeleteToGroupID", [&](SQLite::Database& db) {
        SQLite::Statement query(db, "DELETE FROM UserInfo\r\nWHERE GI_ID = :GI_ID");
        query.bind(":GI_ID", groupId);
        query.exec();
    });
}

int TDM::GetGroupIDToUserID(int entryId)
{
    std::lock_guard lock(m_lock);
    SQLite::Statement query(m_impl->Db(), "SELECT * FROM UserInfo\r\nWHERE UI_ID = :UI_ID");
    query.bind(":UI_ID", entryId);
    // -1 when no entry has the id.
    return query.executeStep() ? IntOf(query, "GI_ID") : -1;
}

bool TDM::IsExistUserInfoSIMIndex(const std::string& simIndex, int groupId)
{
    std::lock_guard lock(m_lock);
    SQLite::Statement query(m_impl->Db(),
                            "SELECT * FROM UserInfo\r\nWHERE GI_ID = :GI_ID\r\nAND UI_SIM_INDEX = :UI_SIM_INDEX");
    query.bind(":GI_ID", groupId);
    query.bind(":UI_SIM_INDEX", simIndex);
    return query.executeStep();
}

int TDM::GetUserInfoCount()
{
    std::lock_guard lock(m_lock);
    SQLite::Statement query(m_impl->Db(), "SELECT COUNT(*) AS USERCOUNT FROM UserInfo");
    // COUNT always yields one row; the 0 only covers a step that returns none.
    return query.executeStep() ? IntOf(query, "USERCOUNT") : 0;
}

int TDM::GetUserInfoCountToGroupID(int groupId)
{
    std::lock_guard lock(m_lock);
    if (groupId == -1) {
        SQLite::Statement query(m_impl->Db(), "SELECT COUNT(UI_ID) as idxcount FROM UserInfo");
        query.executeStep();
        return IntOf(query, "idxcount");
    }
    SQLite::Statement query(m_impl->Db(),
                            "SELECT COUNT(UI_ID) as idxcount FROM UserInfo where GI_ID = :GI_ID");
    query.bind(":GI_ID", groupId);
    query.executeStep();
    return IntOf(query, "idxcount");
}

TPhonebookUserInfo TDM::GetUserInfoToIndex(int key, int groupId, bool byEntryId)
{
    std::lock_guard lock(m_lock);
    std::optional<SQLite::Statement> query;
    // The key is either a UI_ID or, as text, a UI_SIM_INDEX: 12 is compared as "12".
    if (byEntryId) {
        query.emplace(m_impl->Db(), "SELECT * FROM UserInfo Where UI_ID = :UI_ID and GI_ID = :GI_ID");
        query->bind(":UI_ID", key);
    } else {
        query.emplace(m_impl->Db(),
                      "SELECT * FROM UserInfo Where UI_SIM_INDEX = :UI_SIM_INDEX and GI_ID = :GI_ID");
        query->bind(":UI_SIM_INDEX", std::to_string(key));
    }
    query->bind(":GI_ID", groupId);
    // The last matching row wins, and only five fields are filled. With no match, a
    // default-constructed entry comes back.
    TPhonebookUserInfo last;
    while (query->executeStep()) {
        TPhonebookUserInfo entry;
        entry.name = TextOf(*query, "UI_NAME");
        entry.phoneNumber = TextOf(*query, "UI_PHONENUMBER");
        entry.id = IntOf(*query, "UI_ID");
        entry.simIndex = TextOf(*query, "UI_SIM_INDEX");
        entry.groupId = IntOf(*query, "GI_ID");
        last = std::move(entry);
    }
    return last;
}

// ---- Text messages ---------------------------------------------------------

bool TDM::InsertInboxMessage(const TSMSPart& part, int readFlag)
{
    std::lock_guard lock(m_lock);
    if (!m_impl->db) {
        // A lost connection is reopened, or the file recreated without the profile table. If that
        // fails too, ExecuteInTransaction throws.
        m_impl->OpenOrCreate(false);
    }
    MessageRowValues values;
    values.teleserviceType = part.teleserviceType;
    values.timeStamp = part.timeStamp;
    values.encoding = part.encoding;
    values.voiceMailCount = part.voiceMailCount;
    values.addressLength = part.addressLength;
    values.callbackLength = part.callbackLength;
    values.dataLength = part.dataLength;
    values.address = AddressOf(part);
    values.callback = CallbackOf(part);
    for (std::uint8_t byte : DataOf(part)) {
        // The text is the ByteToHex strings of the bytes in order, taken from the constructor's
        // table.
        values.data += m_hexByteTable[byte];
    }
    values.reference = part.reference;
    values.partTotal = part.partTotal;
    values.partNumber = part.partNumber;
    values.readFlag = readFlag;
    bool inserted = false;
    // The check and the insert share one IMMEDIATE transaction, so two writers cannot both find
    // the part missing. The result is false when the part was already held.
    m_impl->ExecuteInTransaction([&](SQLite::Database& db) {
        if (ReceivedPartHeld(db, values))
            return;
        InsertMessageRow(db, "SMS_Recv_Table", values);
        inserted = true;
    });
    return inserted;
}

void TDM::InsertSentMessage(const tSendSMS& part)
{
    constexpr std::uint32_t kSentTeleservice = 4105;
    std::lock_guard lock(m_lock);
    // This path only opens an existing file; unlike the inbox path, it never creates one.
    if (!m_impl->db) {
        m_impl->OpenConnection();
        m_impl->UseWriteAheadLog();
    }
    MessageRowValues values;
    values.teleserviceType = kSentTeleservice;
    // voiceMailCount stays 0, and every sent row is stored as read.
    values.timeStamp = NowAsSmsSeconds();
    values.encoding = part.encoding;
    values.addressLength = part.addressLength;
    values.callbackLength = part.callbackLength;
    values.dataLength = part.dataLength;
    values.address = AddressOf(part);
    values.callback = CallbackOf(part);
    values.data = BytesToHex(DataOf(part));
    values.reference = part.reference;
    values.partTotal = part.partTotal;
    values.partNumber = part.partNumber;
    values.readFlag = 1;
    m_impl->ExecuteInTransaction(
        [&](SQLite::Database& db) { InsertMessageRow(db, "SMS_Send_Table", values); });
}

int TDM::LoadSMSBox(int box)
{
    std::lock_guard lock(m_lock);
    // The list is cleared first, so a failed load leaves it empty. The return value is the number
    // of messages built, not rows read.
    m_smsList.clear();
    // One read of the whole box in place of one read per (reference, sender)
    // pair. Read in table order and sorted here, which is faster than
    // walking an index: the groups come in the same order either way.
    // A row without reference or sender belongs to no message.
    SQLite::Statement query(m_impl->Db(),
                            std::string("SELECT ") + kMessageColumns + " FROM " + MessageTableOf(box));
    std::vector<StoredSmsRow> rows;
    while (query.executeStep()) {
        if (!query.isColumnNull(kReferenceColumn) && !query.isColumnNull(kCallbackColumn)) {
            rows.push_back(ReadStoredSmsRow(query));
        }
    }
    SortIntoGroups(rows);
    std::vector<TSMSDataSet> messages = BuildSmsBox(rows, box);
    SortSmsBox(messages);
    m_smsList = std::move(messages);
    return static_cast<int>(m_smsList.size());
}

void TDM::DeleteSMSMessage(int box, int idx)
{
    std::lock_guard lock(m_lock);
    m_impl->ExecuteInTransaction([&](SQLite::Database& db) {
        // Deletes one stored part by its Idx.
        SQLite::Statement query(db, std::string("DELETE FROM ") + MessageTableOf(box) + " where idx=:idx");
        query.bind(":idx", idx);
        query.exec();
    });
}

void TDM::DeleteSMSMessageGroup(int box, int reference, const std::string& number)
{
    std::lock_guard lock(m_lock);
    m_impl->ExecuteInTransaction([&](SQLite::Database& db) {
        // Sent parts are matched on addr_digit and received parts on callback_addr, together with
        // the reference.
        SQLite::Statement query(
            db, box == SMS_BOX_SEND
                    ? "DELETE FROM SMS_Send_Table where page_index=:page_index and addr_digit=:number"
                    : "DELETE FROM SMS_Recv_Table where page_index=:page_index and callback_addr=:number");
        query.bind(":page_index", reference);
        query.bind(":number", number);
        query.exec();
    });
}

void TDM::SetSMSReadFlag(int value, bool byReference, bool read)
{
    std::lock_guard lock(m_lock);
    m_impl->ExecuteInTransaction([&](SQLite::Database& db) {
        // Only received messages carry a read flag. By reference, every part with that page_index
        // is marked, whatever its sender.
        SQLite::Statement query(db, byReference
                                        ? "UPDATE SMS_Recv_Table SET ReadFlag = :flag where page_index = :value"
                                        : "UPDATE SMS_Recv_Table SET ReadFlag = :flag where Idx = :value");
        query.bind(":flag", read ? 1 : 0);
        query.bind(":value", value);
        query.exec();
    });
}

int TDM::GetUnreadSMSCount()
{
    std::lock_guard lock(m_lock);
    // Each unread single-part row counts once, and each page_index with any unread part of a
    // longer message counts once more. Example: two unread singles plus three unread parts with
    // reference 7 give 3.
    SQLite::Statement singles(m_impl->Db(),
                              "SELECT COUNT(Idx) as idxcount FROM SMS_Recv_Table WHERE ReadFlag=0 and "
                              "max_page_count<=1");
    singles.executeStep();
    int unread = IntOf(singles, "idxcount");
    SQLite::Statement multiParts(m_impl->Db(),
                                 "SELECT page_index FROM SMS_Recv_Table WHERE ReadFlag=0 and "
                                 "max_page_count>1 Group by page_index");
    while (multiParts.executeStep()) {
        ++unread;
    }
    return unread;
}

bool TDM::IsCompleteMultiPartMessage(int reference, const std::string& callback)
{
    std::lock_guard lock(m_lock);
    SQLite::Statement query(m_impl->Db(),
                            "SELECT * FROM SMS_Recv_Table WHERE callback_addr=:callback_addr AND "
                            "page_index=:page_index ORDER BY page_count");
    query.bind(":callback_addr", callback);
    query.bind(":page_index", reference);
    // The n-th distinct part reaching the part total means every part is
    // there; a part stored twice counts once.
    int distinctParts = 0;
    std::optional<int> previousNumber;
    while (query.executeStep()) {
        const int number = IntOf(query, "page_count");
        // The empty optional equals no int, so the first row always counts. For part numbers
        // 1,1,2,3 with a total of 3, the distinct count reaches 3 at the last row and the result
        // is true.
        if (previousNumber == number) {
            continue;
        }
        previousNumber = number;
        ++distinctParts;
        // The total is read from the current row, so parts that disagree on their total are judged
        // by whichever row is reached.
        if (IntOf(query, "max_page_count") == distinctParts) {
            return true;
        }
    }
    return false;
}

// ---- UMTS profiles ---------------------------------------------------------

namespace {

// One profile row, each parameter from the field of its column.
void InsertProfile(SQLite::Database& db, const TUMTSProfileInfoList& profile)
{
    SQLite::Statement query(
        db,
        "INSERT INTO UMTS_PROFILE_TABLE\r\n(PDP_FLAG, PDP_CONTEXT_NUMBER, PDP_TYPE,\r\n"
        "PDP_IP01, PDP_IP02, PDP_IP03, PDP_IP04,\r\n"
        "PDP_APN, PDP_AUTH_INCL, PDP_AUTH_TYPE, PDP_USERNAME,\r\n"
        "PDP_PASSWORD, PDP_PROFILENAME)\r\n"
        "VALUES(:PDP_FLAG, :PDP_CONTEXT_NUMBER, :PDP_TYPE,\r\n"
        ":PDP_IP01, :PDP_IP02, :PDP_IP03, :PDP_IP04,\r\n"
        ":PDP_APN, :PDP_AUTH_INCL, :PDP_AUTH_TYPE, :PDP_USERNAME,\r\n"
        ":PDP_PASSWORD, :PDP_PROFILENAME)");
    query.bind(":PDP_FLAG", profile.flag);
    query.bind(":PDP_CONTEXT_NUMBER", profile.contextNumber);
    query.bind(":PDP_TYPE", profile.pdpType);
    query.bind(":PDP_IP01", profile.ip[0]);
    query.bind(":PDP_IP02", profile.ip[1]);
    query.bind(":PDP_IP03", profile.ip[2]);
    query.bind(":PDP_IP04", profile.ip[3]);
    query.bind(":PDP_APN", profile.apn);
    query.bind(":PDP_AUTH_INCL", profile.authIncluded);
    query.bind(":PDP_AUTH_TYPE", profile.authType);
    query.bind(":PDP_USERNAME", profile.userName);
    query.bind(":PDP_PASSWORD", profile.password);
    query.bind(":PDP_PROFILENAME", profile.profileName);
    query.exec();
}

}  // namespace

int TDM::GetUMTSProfileCount()
{
    std::lock_guard lock(m_lock);
    // Errors, including a missing database, give 0 and a debug line.
    try {
        SQLite::Statement query(m_impl->Db(), "SELECT * FROM UMTS_PROFILE_TABLE");
        int rows = 0;
        while (query.executeStep()) {
            ++rows;
        }
        return rows;
    } catch (const std::exception&) {
        DebugOperationFailed("GetUMTSProfileCount");
        return 0;
    }
}

void TDM::DeleteUMTSProfileAll()
{
    std::lock_guard lock(m_lock);
    // This runs without an explicit transaction, and a failure throws to the caller.
    m_impl->Db().exec("DELETE FROM UMTS_PROFILE_TABLE");
}

bool TDM::SetUMTSProfileInfo(const TUMTSProfileInfoList& profile)
{
    std::lock_guard lock(m_lock);
    return m_impl->WriteInTransaction("SetUMTSProfileInfo",
                                      [&](SQLite::Database& db) { InsertProfile(db, profile); });
}

bool TDM::ReplaceUMTSProfiles(const std::vector<TUMTSProfileInfoList>& profiles)
{
    std::lock_guard lock(m_lock);
    // The delete and all inserts commit together, so a failed insert leaves the old profiles in
    // place.
    return m_impl->WriteInTransaction("ReplaceUMTSProfiles", [&](SQLite::Database& db) {
        db.exec("DELETE FROM UMTS_PROFILE_TABLE");
        for (const TUMTSProfileInfoList& profile : profiles) {
            InsertProfile(db, profile);
        }
    });
}

bool TDM::GetUMTSProfileInfoList(int& count)
{
    std::lock_guard lock(m_lock);
    std::vector<TUMTSProfileInfoList> rows;
    try {
        SQLite::Statement query(m_impl->Db(), "SELECT * FROM UMTS_PROFILE_TABLE");
        // At most kUMTSProfileListSize rows are read; the rest are ignored.
        while (rows.size() < kUMTSProfileListSize && query.executeStep()) {
            rows.push_back(ReadProfile(query));
        }
    } catch (const std::exception&) {
        DebugOperationFailed("GetUMTSProfileInfoList");
        return false;
    }
    count = static_cast<int>(rows.size());
    // With no rows, the cached array keeps its earlier profiles. Otherwise it is reset first, so
    // slots past the new count are empty.
    if (!rows.empty()) {
        m_impl->profiles = {};
        std::move(rows.begin(), rows.end(), m_impl->profiles.begin());
    }
    return true;
}

TUMTSProfileList TDM::UMTSProfileList() const
{
    std::lock_guard lock(m_lock);
    return m_impl->profiles;
}

bool TDM::IsEmptyUMTSProfileName(const std::string& name)
{
    std::lock_guard lock(m_lock);
    try {
        SQLite::Statement query(m_impl->Db(),
                                "SELECT * FROM UMTS_PROFILE_TABLE WHERE PDP_PROFILENAME = :PDP_PROFILENAME COLLATE UNICODE_NOCASE");
        query.bind(":PDP_PROFILENAME", name);
        // True when no profile has the name; an error also gives false, as if the name were taken.
        return !query.executeStep();
    } catch (const std::exception&) {
        DebugOperationFailed("IsEmptyUMTSProfileName");
        return false;
    }
}

bool TDM::SetUMTSProfileInfoContextNumberChange(int newNumber, int oldNumber)
{
    std::lock_guard lock(m_lock);
    return m_impl->WriteInTransaction("SetUMTSProfileInfoContextNumberChange", [&](SQLite::Database& db) {
        // Every profile with the old context number is renumbered.
        SQLite::Statement query(db,
                                "UPDATE UMTS_PROFILE_TABLE\r\nSET PDP_CONTEXT_NUMBER = :PDP_CHANGE_CONTEXT\r\n"
                                "WHERE PDP_CONTEXT_NUMBER =:PDP_CONTEXT_NUMBER");
        query.bind(":PDP_CHANGE_CONTEXT", newNumber);
        query.bind(":PDP_CONTEXT_NUMBER", oldNumber);
        query.exec();
    });
}

std::string TDM::GetUMTSProfileNameToContextNumber(int number)
{
    std::lock_guard lock(m_lock);
    try {
        SQLite::Statement query(m_impl->Db(),
                                "SELECT * FROM UMTS_PROFILE_TABLE WHERE PDP_CONTEXT_NUMBER = :PDP_CONTEXT_NUMBER");
        query.bind(":PDP_CONTEXT_NUMBER", number);
        return query.executeStep() ? TextOf(query, "PDP_PROFILENAME") : std::string();
    } catch (const std::exception&) {
        DebugOperationFailed("GetUMTSProfileNameToContextNumber");
        return {};
    }
}

void TDM::GetUMTSProfileFromCN(int number, std::string& userName, std::string& password, std::string& apn)
{
    std::lock_guard lock(m_lock);
    try {
        SQLite::Statement query(m_impl->Db(),
                                "SELECT * FROM UMTS_PROFILE_TABLE WHERE PDP_CONTEXT_NUMBER = :PDP_CONTEXT_NUMBER");
        query.bind(":PDP_CONTEXT_NUMBER", number);
        std::string foundUserName, foundPassword, foundApn;
        if (query.executeStep()) {
            foundUserName = TextOf(query, "PDP_USERNAME");
            foundPassword = TextOf(query, "PDP_PASSWORD");
            foundApn = TextOf(query, "PDP_APN");
        }
        // The outputs are assigned only after the query ran: no row clears all three, and an
        // exception leaves them as they were.
        userName = std::move(foundUserName);
        password = std::move(foundPassword);
        apn = std::move(foundApn);
    } catch (const std::exception&) {
        WarningOutput("Connection Manager : GetUMTSProfileFromCN : Open Fail!");
    }
}

}  // namespace tessaro
