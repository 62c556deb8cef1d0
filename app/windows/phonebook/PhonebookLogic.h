#pragma once

// The phonebook window's rules, without Qt: groups, the displayed list, save
// (add or change), delete, copy between the PC and the SIM, the SIM record
// numbers, the SIM entry record and the field limits. The window loads what
// this class holds into its controls, reads the user's input back into it and
// forwards the user's actions; questions and messages go through
// TPhonebookPrompts, SIM requests through TSimPhonebook.
//
// Entries of "PC" live only in the store. Entries of "USIM" mirror the SIM:
// each change is written to the store first and then requested from the UMTS
// controller, whose result (entry written or deleted) comes back through
// OnSimResult. Save and delete stay disabled while a request is out.

#include "DMUnit.h"
#include "LanguageKeys.h"
#include "uDiagpkt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The SIM side: the UMTS controller's phonebook records and its request queue.
class TSimPhonebook {
public:
    virtual ~TSimPhonebook() = default;
    // Whether the SIM's phonebook has been read (its size is known).
    virtual bool Ready() const = 0;
    virtual TPBInfo Info() const = 0;
    virtual TArGet_list_type Entries() const = 0;
    // Each answered by one OnSimResult.
    virtual void RequestWrite(const TPBEntry &entry) = 0;
    virtual void RequestDelete(std::uint32_t record) = 0;
};

// What a SIM request changed.
enum class TSimChange { Written, Deleted };

// Yes/No questions and messages, by language key.
class TPhonebookPrompts {
public:
    virtual ~TPhonebookPrompts() = default;
    virtual bool Ask(LangKey question) = 0;  // true for Yes
    virtual void Tell(LangKey message) = 0;
};

inline constexpr const char *kAllGroupName = "ALL GROUP";
inline constexpr const char *kPCGroupName = "PC";
inline constexpr const char *kUSIMGroupName = "USIM";

inline constexpr int kSelectorAll = 0;
inline constexpr int kSelectorPC = 1;
inline constexpr int kSelectorUSIM = 2;

inline constexpr int kPhonebookEntryLimit = 500;
inline constexpr int kNumberFieldLimit = 20;
inline constexpr int kTypedNameLimit = 32;

// The SIM entry record for a write, and the name as it was written.
struct TSimEntryWrite {
    TPBEntry entry{};
    std::string writtenName;  // UTF-8: the characters that fit on the SIM
};

// Builds the record of a SIM write: the number as 8-bit characters (at most
// 32), the name as two bytes a character, high byte first. A name with any
// character above 127 is UCS-2 (mark 4) and takes (nameLength - 2) bytes at
// most, any other the default alphabet (mark 9) with two bytes for each of up
// to nameLength characters; never more than 65 bytes, and only whole
// characters. The name length field is the number of name bytes. The mark
// goes into byte 104, which the controller sends, and byte 105.
TSimEntryWrite BuildSimEntry(std::uint32_t record, std::string_view nameUtf8, std::string_view number,
                             int simNameLength);

// The smallest SIM record number from 1 to the capacity that no entry of the
// controller's list carries; none when the SIM is full (`full` set when the
// controller's count equals the capacity) or every number is taken.
std::optional<std::uint32_t> FreeSimRecord(const TPBInfo &info, const TArGet_list_type &entries, bool &full);

// How many characters the name field takes as the user types: with the SIM
// group shown, half the SIM's name length less one when the text has a
// character above 127, else the SIM's name length; 32 otherwise.
int TypedNameLimit(int selectorIndex, int simNameLength, std::u16string_view text);

// Characters the number field takes: digits, '#', '*' and '+'.
bool IsNumberCharacter(char32_t c);

class TPhonebookLogic {
public:
    TPhonebookLogic(TDM &store, TPhonebookPrompts &prompts);

    // The SIM side, or none (no UMTS controller): then the SIM is full.
    void SetSim(TSimPhonebook *sim) { m_sim = sim; }

    // ---- What the window shows -------------------------------------------
    int SelectorIndex() const { return m_selector; }
    const std::vector<std::string> &GroupNames() const { return m_groupNames; }
    const std::string &NameText() const { return m_name; }
    const std::string &NumberText() const { return m_number; }
    const std::string &CountText() const { return m_countText; }
    bool Editing() const { return m_editing; }
    // Save and delete wait for the controller's result.
    bool AwaitingSim() const { return m_awaitingSim; }
    // Set when an action wants the focus in the name field.
    bool TakeNameFocusRequest();
    // Set when an action replaced the store's displayed list.
    bool TakeListReplaced();
    // The SIM's name length in bytes (0 when unknown).
    int SimNameLength() const;

    // ---- What the user typed ---------------------------------------------
    void SetFields(std::string name, std::string number);

    // ---- Actions -----------------------------------------------------------
    // Before every show: empty name, the given number.
    void OpenWith(const std::string &number);
    // Every show; the first one also creates the groups that are missing.
    void Show();
    void SelectGroup(int index);
    // The store's entries changed elsewhere: the shown group and its count
    // are read again; the fields stay as typed.
    void ReloadList();
    void PickRow(int row);
    void Search(const std::string &text);
    // A change applies to the entry picked into the fields, even when the
    // list's current row has moved on since; currentRow only stands in when
    // nothing was picked.
    void Save(int currentRow);
    void Delete(int currentRow);
    // The right-button menu: "copy to SIM" with PC shown, "copy to PC" with
    // USIM shown, nothing with all groups shown.
    std::optional<LangKey> CopyMenuText() const;
    void CopyRow(int row);
    // The number to write a message to, when there is one.
    std::optional<std::string> MessageNumber(int currentRow) const;
    // A result of the controller (an entry written or deleted, or not):
    // save and delete are free again. The window shows the message (a
    // failure) or the balloon (a success) it names.
    struct TSimOutcome {
        std::optional<LangKey> message;
        std::optional<LangKey> balloon;
    };
    TSimOutcome OnSimResult(TSimChange change, bool done);
    // The UMTS port went away: a request in flight will never be answered.
    void OnSimLost() { m_awaitingSim = false; }

    int GroupId(int selectorIndex) const;  // -1 for all groups

private:
    void EnsureGroups();
    void ReloadShownGroup();
    void UpdateCount();
    void ClearFields();
    void StopEditing();
    std::optional<TPhonebookUserInfo> Row(int row) const;
    bool IsSimGroup(int groupId) const { return groupId == m_usimId; }
    // The record number of a stored SIM index, when it is one the SIM has.
    std::optional<std::uint32_t> SimRecordOf(const std::string &simIndex) const;
    std::optional<std::uint32_t> FreeRecordOrTell(LangKey whenNone);
    // False, after saying the SIM is still being read, while it is.
    bool SimReadyOrTell();
    void Add();
    void Change(int currentRow);
    void WriteToSim(const TSimEntryWrite &write);
    void AfterStoredChange();

    TDM &m_store;
    TPhonebookPrompts &m_prompts;
    TSimPhonebook *m_sim = nullptr;

    bool m_groupsReady = false;
    int m_pcId = 1;
    int m_usimId = 2;
    std::vector<std::string> m_groupNames;

    int m_selector = kSelectorPC;
    std::string m_name;
    std::string m_number;
    std::string m_countText;
    bool m_editing = false;
    std::optional<TPhonebookUserInfo> m_picked;  // the entry whose fields are being edited
    bool m_awaitingSim = false;
    bool m_focusName = false;
    bool m_listReplaced = false;
};

}  // namespace tessaro
