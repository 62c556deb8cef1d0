#pragma once

// TDM, the local store: phonebook, phonebook groups, text messages and UMTS
// profiles in one SQLite file.
//
// One connection, owned here, is shared by the GUI thread and the UMTS worker.
// Every operation holds the store's recursive lock for its whole run, so each
// one is atomic with respect to the other thread.
//
// Failure reporting follows three patterns, named at each operation:
//  - writes in a transaction write "Connection Manager :  TDM.<operation> 1",
//    roll back and return false;
//  - a few reads write their own debug line and return an empty answer;
//  - every other operation throws std::runtime_error, after rolling back
//    anything it began, and leaves the handling to its caller.
// Values are always bound as parameters, never formatted into statements.

#include "uSMSMsgUtil.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SQLite {
class Statement;
}

namespace tessaro {

inline constexpr const char* kDatabaseFileName = "UserDatabase.db";

// Box numbers of LoadSMSBox and the deletes.
inline constexpr int SMS_BOX_RECV = 0;  // SMS_Recv_Table
inline constexpr int SMS_BOX_SEND = 1;  // SMS_Send_Table

inline constexpr int kUMTSProfileListSize = 16;

// One phonebook group (GroupInfo).
struct TGroupRecInfo {
    std::int32_t id = 0;  // GI_ID
    std::string name;     // GI_NAME
    friend bool operator==(const TGroupRecInfo&, const TGroupRecInfo&) = default;
};
using TArrGroupInfo = std::vector<TGroupRecInfo>;

// One phonebook entry (UserInfo). Texts are UTF-8.
struct TPhonebookUserInfo {
    std::int32_t id = 0;       // UI_ID
    std::string simIndex;      // UI_SIM_INDEX: SIM record number as decimal text, empty for PC entries
    std::string name;          // UI_NAME
    std::string phoneNumber;   // UI_PHONENUMBER
    std::string homeNumber;    // UI_HOMENUMBER
    std::string officeNumber;  // UI_OFFICENUMBER
    std::string email;         // UI_EMAIL
    std::string remark;        // UI_REMARK
    std::int32_t groupId = 0;  // GI_ID
    friend bool operator==(const TPhonebookUserInfo&, const TPhonebookUserInfo&) = default;
};

// One UMTS packet-data profile (UMTS_PROFILE_TABLE).
struct TUMTSProfileInfoList {
    std::int32_t flag = 0;           // PDP_FLAG: 1 for a profile entered by the user
    std::int32_t contextNumber = 0;  // PDP_CONTEXT_NUMBER: 1 marks the profile in use
    std::int32_t pdpType = 0;        // PDP_TYPE
    std::array<std::int32_t, 4> ip{};  // PDP_IP01 .. PDP_IP04, 0 when none
    std::string apn;                 // PDP_APN, at most 40 characters
    std::int32_t authIncluded = 0;   // PDP_AUTH_INCL
    std::int32_t authType = 0;       // PDP_AUTH_TYPE
    std::string userName;            // PDP_USERNAME, at most 32 characters
    std::string password;            // PDP_PASSWORD, at most 32 characters; never logged
    std::string profileName;         // PDP_PROFILENAME, at most 12 characters
    friend bool operator==(const TUMTSProfileInfoList&, const TUMTSProfileInfoList&) = default;
};
using TUMTSProfileList = std::array<TUMTSProfileInfoList, kUMTSProfileListSize>;

class TDM {
public:
    // Opens the database at databasePath, creating it with the whole schema
    // when it is missing. Nothing is opened unless both paths are non-empty.
    // A failure leaves the store without a connection and its text in
    // StartupError(), for the caller to show.
    TDM(std::filesystem::path databasePath, std::filesystem::path programDirectory);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    bool IsConnected() const;
    // Why creating or opening the file failed; empty when it did not.
    std::string StartupError() const;

    // Entry i is i in upper-case hexadecimal, at least two digits: "00" .. "FF", "100".
    const std::array<std::string, 257>& HexByteTable() const { return m_hexByteTable; }

    // ---- Groups ----------------------------------------------------------
    // Throws on failure.
    void GetGroupInfoList(TArrGroupInfo& groups);
    int GroupCount() const;  // rows of the last GetGroupInfoList
    bool GroupInfoInsert(const std::string& name);  // next automatic id
    bool GroupInfoInit(const std::string& name);    // id 0
    bool IsExistGroupName(const std::string& name);        // throws on failure
    int GetGroupIDToGroupName(const std::string& name);    // -1 when none; throws on failure

    // ---- The displayed entry list ----------------------------------------
    // The phonebook window and the picker show one shared list. These three
    // replace it (and throw on failure, leaving it empty); observers hear of
    // every replacement.
    void OpenUserInfoList(int groupId);  // -1: every group
    void SearchUserInfo(const std::string& text, int groupId);
    void SearchUserInfoAll(const std::string& text);
    std::vector<TPhonebookUserInfo> UserInfoList() const;
    // The entries of one group (-1: every group), in the displayed list's
    // order, read without replacing the displayed list. Throws on failure.
    std::vector<TPhonebookUserInfo> ReadUserInfoEntries(int groupId);

    // Observers are called on the thread that replaced the list, after the
    // store lock was released. Remove an observer before what it captures dies.
    using ObserverId = int;
    ObserverId AddUserInfoListObserver(std::function<void()> observer);
    void RemoveUserInfoListObserver(ObserverId id);

    // ---- Entries ---------------------------------------------------------
    // name is left as it was when no entry has the number. Throws on failure.
    void GetUserNameToPhoneNumber(const std::string& number, std::string& name);
    bool UserInfoInsert(const TPhonebookUserInfo& entry);  // entry.id is not used
    bool UserInfoUpdate(const TPhonebookUserInfo& entry);
    bool UserInfoDelete(int entryId);
    bool SetDBUserInfoDeleteToGroupID(int groupId);
    // Reads below throw on failure.
    int GetGroupIDToUserID(int entryId);  // -1 when none
    bool IsExistUserInfoSIMIndex(const std::string& simIndex, int groupId);
    int GetUserInfoCount();
    int GetUserInfoCountToGroupID(int groupId);  // -1: every group
    // The last matching entry with name, number, id, SIM index and group
    // filled; an empty record when none matches. byEntryId false looks the
    // key up as SIM index.
    TPhonebookUserInfo GetUserInfoToIndex(int key, int groupId, bool byEntryId);

    // ---- Text messages ---------------------------------------------------
    // Each throws on failure; a failed write stores nothing.
    // False when the same received part (sender, time stamp, reference, part
    // number and data) is already held: nothing is added, and the part counts
    // as stored.
    bool InsertInboxMessage(const TSMSPart& part, int readFlag);
    void InsertSentMessage(const tSendSMS& part);
    // Groups the box's parts into messages, newest first with unread ones
    // ahead; returns their number. SMSList() holds them until the next load.
    int LoadSMSBox(int box);
    const std::vector<TSMSDataSet>& SMSList() const { return m_smsList; }
    void DeleteSMSMessage(int box, int idx);
    // Received parts are matched on the sender, sent parts on the destination.
    void DeleteSMSMessageGroup(int box, int reference, const std::string& number);
    // Marks received parts read (or unread again): every part with that
    // reference, or one row.
    void SetSMSReadFlag(int value, bool byReference, bool read = true);
    int GetUnreadSMSCount();
    bool IsCompleteMultiPartMessage(int reference, const std::string& callback);

    // ---- UMTS profiles ---------------------------------------------------
    int GetUMTSProfileCount();  // 0 also when the table cannot be read
    void DeleteUMTSProfileAll();  // throws on failure
    bool SetUMTSProfileInfo(const TUMTSProfileInfoList& profile);
    // Replaces every stored profile with `profiles`, in their order, in one
    // transaction: false (and the rows as they were) when any part fails.
    bool ReplaceUMTSProfiles(const std::vector<TUMTSProfileInfoList>& profiles);
    // Fills UMTSProfileList() with at most 16 rows (the rest zero) and count.
    // An empty table gives count 0 and leaves the list as it was.
    bool GetUMTSProfileInfoList(int& count);
    TUMTSProfileList UMTSProfileList() const;
    bool IsEmptyUMTSProfileName(const std::string& name);  // false also when the read fails
    bool SetUMTSProfileInfoContextNumberChange(int newNumber, int oldNumber);
    std::string GetUMTSProfileNameToContextNumber(int number);  // empty when none
    // Empty texts when no profile has the number; unchanged when the read fails.
    void GetUMTSProfileFromCN(int number, std::string& userName, std::string& password,
                              std::string& apn);

private:
    struct Impl;

    // Runs a statement over UserInfo, keeps its rows as the displayed list
    // (none when it fails) and tells the observers.
    void ReplaceUserInfoList(const std::string& statement,
                             const std::function<void(SQLite::Statement&)>& bind);
    void NotifyUserInfoListObservers();

    mutable std::recursive_mutex m_lock;
    std::unique_ptr<Impl> m_impl;
    std::array<std::string, 257> m_hexByteTable;
    std::vector<TSMSDataSet> m_smsList;

    mutable std::mutex m_observerLock;
    std::vector<std::pair<ObserverId, std::function<void()>>> m_observers;
    ObserverId m_nextObserverId = 1;
};

}  // namespace tessaro
