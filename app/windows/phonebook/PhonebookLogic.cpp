/*
 * Holds the phonebook window's logic apart from its widgets: the shown group (all, PC or USIM),
 * the name and number fields, the entry picked for editing, and whether a SIM write or delete is
 * pending. Save, Delete and CopyRow check input and SIM readiness, report problems through the
 * prompts, write the store first and then ask the SIM to write or delete a record; OnSimResult
 * clears the pending flag and turns the answer into a balloon or a message. BuildSimEntry packs a
 * name into the SIM's two-byte layout within the card's length, and the store keeps the name as
 * actually written.
 */
#include "PhonebookLogic.h"

#include "uSMSMsgUtil.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace tessaro {

namespace {

constexpr std::size_t kMaxNameBytes = TPBEntry::kNameSize;  // 65
// Each of these marks goes into both numberType and nameEncoding of a built entry.
constexpr std::uint8_t kMarkDefaultAlphabet = 9;
constexpr std::uint8_t kMarkUCS2 = 4;

bool IsBlank(const std::string &text)
{
    // An empty string counts as blank too, since find_first_not_of then returns npos.
    return text.find_first_not_of(" \t") == std::string::npos;
}

// UCS-2 has no room for characters beyond the basic plane: each becomes one
// replacement character, so the name written and the name kept agree.
std::u16string ToUCS2(std::string_view utf8)
{
    const std::u16string utf16 = Utf8ToWide(utf8);
    std::u16string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        // A high surrogate followed by a low one is consumed as a pair and yields one U+FFFD; a
        // lone surrogate also yields one.
        if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(u'\uFFFD');
            if (c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
                ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::uint32_t> ParseRecordNumber(const std::string &text)
{
    std::uint32_t value = 0;
    const char *end = text.data() + text.size();
    // Fails on an empty string, on any non-digit (signs and spaces included), on a value beyond 32
    // bits, and on trailing text such as "12a".
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

}  // namespace

TSimEntryWrite BuildSimEntry(std::uint32_t record, std::string_view nameUtf8, std::string_view number,
                             int simNameLength)
{
    TSimEntryWrite write;
    TPBEntry &entry = write.entry;
    entry.id = record;

    // Numbers longer than the field are cut to its size.
    const std::size_t numberLength = std::min(number.size(), TPBEntry::kNumberSize);
    std::memcpy(entry.number, number.data(), numberLength);
    entry.numberLength = static_cast<std::uint8_t>(numberLength);

    const std::u16string name = ToUCS2(nameUtf8);
    // Any character above 0x7F switches the whole name to the UCS-2 mark.
    const bool ucs2 = std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 0x7F; });
    const std::size_t length = static_cast<std::size_t>(std::max(simNameLength, 0));
    // Every character takes two bytes. A UCS-2 name gets the card's length minus 2 bytes, a plain
    // one twice the length, capped at kMaxNameBytes; with a length of 14, a plain name keeps 14
    // characters and a UCS-2 name 6. A negative or zero length gives no characters.
    const std::size_t byteBudget = std::min(ucs2 ? (length >= 2 ? length - 2 : 0) : 2 * length, kMaxNameBytes);
    const std::size_t characters = std::min(name.size(), byteBudget / 2);
    for (std::size_t i = 0; i < characters; ++i) {
        // High byte first.
        entry.name[2 * i] = static_cast<std::uint8_t>(name[i] >> 8);
        entry.name[2 * i + 1] = static_cast<std::uint8_t>(name[i] & 0xFF);
    }
    entry.nameLength = static_cast<std::uint8_t>(2 * characters);
    entry.numberType = ucs2 ? kMarkUCS2 : kMarkDefaultAlphabet;
    entry.nameEncoding = entry.numberType;
    // The kept name is the truncated one; it is empty when the budget allowed no characters, which
    // callers treat as a failed write.
    write.writtenName = WideToUtf8(std::u16string_view(name).substr(0, characters));
    return write;
}

std::optional<std::uint32_t> FreeSimRecord(const TPBInfo &info, const TArGet_list_type &entries, bool &full)
{
    // When the stored count is below capacity, the lowest record number from 1 to capacity that no
    // entry uses is returned; nullopt with full false if every number is in use anyway.
    full = info.storedCount == info.capacity;
    if (full)
        return std::nullopt;
    for (std::uint32_t n = 1; n <= info.capacity; ++n) {
        const bool taken = std::any_of(entries.begin(), entries.end(), [n](const TPBEntry &e) { return e.id == n; });
        if (!taken)
            return n;
    }
    return std::nullopt;
}

int TypedNameLimit(int selectorIndex, int simNameLength, std::u16string_view text)
{
    // Only the USIM group limits by the card: with a wide character, half the card's length less
    // one, e.g. 14 gives 6, matching BuildSimEntry's (14 - 2) / 2.
    if (selectorIndex != kSelectorUSIM)
        return kTypedNameLimit;
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 127; });
    return std::max(wide ? simNameLength / 2 - 1 : simNameLength, 0);
}

bool IsNumberCharacter(char32_t c)
{
    return (c >= U'0' && c <= U'9') || c == U'#' || c == U'*' || c == U'+';
}

// ---- TPhonebookLogic --------------------------------------------------------

TPhonebookLogic::TPhonebookLogic(TDM &store, TPhonebookPrompts &prompts) : m_store(store), m_prompts(prompts) {}

bool TPhonebookLogic::TakeNameFocusRequest()
{
    // Returns the flag and clears it, so each request is seen once.
    return std::exchange(m_focusName, false);
}

bool TPhonebookLogic::TakeListReplaced()
{
    return std::exchange(m_listReplaced, false);
}

int TPhonebookLogic::SimNameLength() const
{
    // Zero without a SIM, which makes BuildSimEntry write no name.
    return m_sim ? m_sim->Info().maxNameLength : 0;
}

int TPhonebookLogic::GroupId(int selectorIndex) const
{
    switch (selectorIndex) {
    case kSelectorPC: return m_pcId;
    case kSelectorUSIM: return m_usimId;
    // The all-groups selector has no group id and gets -1.
    default: return -1;
    }
}

void TPhonebookLogic::SetFields(std::string name, std::string number)
{
    m_name = std::move(name);
    m_number = std::move(number);
}

// The editing flag and the picked entry go with the fields: a later Save
// must never change an entry whose fields are no longer shown.
void TPhonebookLogic::ClearFields()
{
    m_name.clear();
    m_number.clear();
    StopEditing();
}

void TPhonebookLogic::StopEditing()
{
    m_editing = false;
    m_picked.reset();
}

void TPhonebookLogic::OpenWith(const std::string &number)
{
    m_name.clear();
    m_number = number;
}

void TPhonebookLogic::EnsureGroups()
{
    // The groups are created only where missing; their ids are then read back by name.
    if (!m_store.IsExistGroupName(kAllGroupName))
        m_store.GroupInfoInit(kAllGroupName);
    if (!m_store.IsExistGroupName(kPCGroupName))
        m_store.GroupInfoInsert(kPCGroupName);
    if (!m_store.IsExistGroupName(kUSIMGroupName))
        m_store.GroupInfoInsert(kUSIMGroupName);
    m_pcId = m_store.GetGroupIDToGroupName(kPCGroupName);
    m_usimId = m_store.GetGroupIDToGroupName(kUSIMGroupName);
    // The selector's places are fixed: all, PC, USIM.
    m_groupNames = {kAllGroupName, kPCGroupName, kUSIMGroupName};
    m_groupsReady = true;
}

void TPhonebookLogic::Show()
{
    // Groups are set up only while the store is connected; until then ReloadList does nothing and
    // the next Show tries again.
    if (!m_groupsReady && m_store.IsConnected())
        EnsureGroups();
    // Each Show returns to the PC group and drops any editing.
    m_selector = kSelectorPC;
    ReloadShownGroup();
    UpdateCount();
    StopEditing();
}

void TPhonebookLogic::ReloadShownGroup()
{
    // Set before the store's list is replaced so the window knows to redraw it.
    m_listReplaced = true;
    m_store.OpenUserInfoList(GroupId(m_selector));
}

void TPhonebookLogic::UpdateCount()
{
    const int count = m_store.GetUserInfoCountToGroupID(GroupId(m_selector));
    m_countText = std::to_string(count);
    if (m_selector == kSelectorUSIM)
        m_countText += "/" + std::to_string(m_sim ? m_sim->Info().capacity : 0);
}

void TPhonebookLogic::SelectGroup(int index)
{
    // Out-of-range indexes pick the nearest end of the selector.
    m_selector = std::clamp(index, kSelectorAll, kSelectorUSIM);
    ReloadShownGroup();
    UpdateCount();
    ClearFields();
}

void TPhonebookLogic::ReloadList()
{
    if (!m_groupsReady)
        return;
    ReloadShownGroup();
    UpdateCount();
}

std::optional<TPhonebookUserInfo> TPhonebookLogic::Row(int row) const
{
    // The rows are read afresh from the store on every call.
    const std::vector<TPhonebookUserInfo> rows = m_store.UserInfoList();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return std::nullopt;
    return rows[static_cast<std::size_t>(row)];
}

void TPhonebookLogic::PickRow(int row)
{
    if (const auto entry = Row(row)) {
        m_name = entry->name;
        m_number = entry->phoneNumber;
        m_editing = true;
        // The picked entry is kept so Change updates it even if the current row moves.
        m_picked = entry;
    }
}

void TPhonebookLogic::Search(const std::string &text)
{
    m_listReplaced = true;
    m_store.SearchUserInfo(text, GroupId(m_selector));
}

std::optional<std::uint32_t> TPhonebookLogic::SimRecordOf(const std::string &simIndex) const
{
    const auto number = ParseRecordNumber(simIndex);
    // Valid only as a record number from 1 to the current SIM's capacity.
    if (!number || !m_sim || *number < 1 || *number > m_sim->Info().capacity)
        return std::nullopt;
    return number;
}

bool TPhonebookLogic::SimReadyOrTell()
{
    if (m_sim && m_sim->Ready())
        return true;
    m_prompts.Tell(LangKey::IDI_PB_SIM_LOADING);
    return false;
}

std::optional<std::uint32_t> TPhonebookLogic::FreeRecordOrTell(LangKey whenNone)
{
    bool full = false;
    // Without a SIM the card counts as full. Full tells SIM_FULL; no record also tells whenNone
    // unless that is the same SIM_FULL, so Add on a full SIM shows SIM_FULL and then INSERT_FAIL.
    const auto record = m_sim ? FreeSimRecord(m_sim->Info(), m_sim->Entries(), full) : std::nullopt;
    if (!m_sim)
        full = true;
    if (full)
        m_prompts.Tell(LangKey::IDI_PB_SIM_FULL);
    if (!record && !(full && whenNone == LangKey::IDI_PB_SIM_FULL))
        m_prompts.Tell(whenNone);
    return record;
}

void TPhonebookLogic::WriteToSim(const TSimEntryWrite &write)
{
    m_sim->RequestWrite(write.entry);
    // While set, Save, Delete and PC-to-SIM copies are ignored until OnSimResult.
    m_awaitingSim = true;
}

void TPhonebookLogic::AfterStoredChange()
{
    ReloadShownGroup();
    UpdateCount();
    ClearFields();
    m_focusName = true;
}

void TPhonebookLogic::Save(int currentRow)
{
    if (m_awaitingSim)
        return;
    if (IsBlank(m_name)) {
        m_prompts.Tell(LangKey::IDI_PB_EMPTY_NAME);
        return;
    }
    if (IsBlank(m_number)) {
        m_prompts.Tell(LangKey::IDI_PB_EMPTY_NUMBER);
        return;
    }
    // While editing, a "no" to the save question changes the picked entry and a "yes" adds a new
    // one.
    if (m_editing && !m_prompts.Ask(LangKey::IDI_PB_SAVE))
        Change(currentRow);
    else
        Add();
}

// The store is written first and the SIM only after that succeeded, so a
// failed insert never leaves an entry on the SIM that the store lacks.
void TPhonebookLogic::Add()
{
    // In the all-groups view the user picks the storage: yes for PC, no for USIM; the shown
    // selector stays changed afterwards.
    if (m_selector == kSelectorAll)
        m_selector = m_prompts.Ask(LangKey::IDI_PB_SAVE_STORAGE_ASK) ? kSelectorPC : kSelectorUSIM;
    if (m_selector == kSelectorUSIM && !SimReadyOrTell())
        return;
    // The limit counts entries of every group.
    if (m_store.GetUserInfoCount() >= kPhonebookEntryLimit) {
        m_prompts.Tell(LangKey::IDI_PB_FULL);
        return;
    }
    TPhonebookUserInfo record;
    record.name = m_name;
    record.phoneNumber = m_number;
    record.groupId = GroupId(m_selector);

    std::optional<TSimEntryWrite> write;
    if (m_selector == kSelectorUSIM) {
        const auto number = FreeRecordOrTell(LangKey::IDI_PB_INSERT_FAIL);
        if (!number)
            return;
        write = BuildSimEntry(*number, m_name, m_number, SimNameLength());
        if (write->writtenName.empty()) {
            m_prompts.Tell(LangKey::IDI_PB_INSERT_FAIL);
            return;
        }
        // The store keeps the truncated name so it matches the SIM.
        record.name = write->writtenName;
        record.simIndex = std::to_string(*number);
    }
    if (!m_store.UserInfoInsert(record)) {
        m_prompts.Tell(LangKey::IDI_PB_INSERT_FAIL);
        ClearFields();
        return;
    }
    if (write)
        WriteToSim(*write);
    AfterStoredChange();
}

// A changed entry stays in its own group, also when all groups are shown; a
// SIM entry is written to the SIM under its record number (a free one when it
// has none yet).
void TPhonebookLogic::Change(int currentRow)
{
    // The picked entry wins over the current row.
    const auto row = m_picked ? m_picked : Row(currentRow);
    if (!row)
        return;
    TPhonebookUserInfo record = *row;
    record.name = m_name;
    record.phoneNumber = m_number;

    std::optional<TSimEntryWrite> write;
    if (IsSimGroup(record.groupId)) {
        if (!SimReadyOrTell())
            return;
        std::optional<std::uint32_t> number;
        // An entry without a record number takes a free one; one it has must be within the SIM's
        // capacity.
        if (record.simIndex.empty()) {
            number = FreeRecordOrTell(LangKey::IDI_PB_SIM_FULL);
            if (!number)
                return;
        } else {
            number = SimRecordOf(record.simIndex);
            if (!number) {
                m_prompts.Tell(LangKey::IDI_PB_MODIFY_FAIL);
                return;
            }
        }
        write = BuildSimEntry(*number, m_name, m_number, SimNameLength());
        if (write->writtenName.empty()) {
            m_prompts.Tell(LangKey::IDI_PB_MODIFY_FAIL);
            return;
        }
        record.name = write->writtenName;
        record.simIndex = std::to_string(*number);
    }
    if (!m_store.UserInfoUpdate(record)) {
        m_prompts.Tell(LangKey::IDI_PB_MODIFY_FAIL);
        ClearFields();
        return;
    }
    if (write)
        WriteToSim(*write);
    AfterStoredChange();
}

void TPhonebookLogic::Delete(int currentRow)
{
    if (m_awaitingSim)
        return;
    const auto row = Row(currentRow);
    if (!row)
        return;
    // A SIM entry stays in the store while the SIM cannot be asked to delete it.
    if (IsSimGroup(row->groupId) && !SimReadyOrTell())
        return;
    if (!m_prompts.Ask(LangKey::IDI_DELETE_ASK))
        return;
    // Read before the delete, while the entry still exists.
    const int group = m_store.GetGroupIDToUserID(row->id);
    if (!m_store.UserInfoDelete(row->id))
        m_prompts.Tell(LangKey::IDI_PB_DELETE_FAIL);
    // Only a record number the SIM can have is ever sent.
    if (IsSimGroup(group)) {
        if (const auto number = SimRecordOf(row->simIndex)) {
            m_sim->RequestDelete(*number);
            m_awaitingSim = true;
        }
    }
    UpdateCount();
    ReloadShownGroup();
    ClearFields();
}

std::optional<LangKey> TPhonebookLogic::CopyMenuText() const
{
    switch (m_selector) {
    case kSelectorPC: return LangKey::IDI_MENU_COPYTOSIM;
    case kSelectorUSIM: return LangKey::IDI_MENU_COPYTOPC;
    default: return std::nullopt;
    }
}

void TPhonebookLogic::CopyRow(int row)
{
    const auto shown = Row(row);
    // Copies are ignored in the all-groups view and, towards the SIM, while a SIM change is
    // pending.
    if (!shown || m_selector == kSelectorAll || (m_selector == kSelectorPC && m_awaitingSim))
        return;
    if (m_store.GetUserInfoCount() >= kPhonebookEntryLimit) {
        m_prompts.Tell(LangKey::IDI_PB_FULL);
        return;
    }
    if (m_selector == kSelectorPC) {
        if (!SimReadyOrTell())
            return;
        TPhonebookUserInfo copy = m_store.GetUserInfoToIndex(shown->id, m_pcId, true);
        // An id of 0 is taken as no entry found.
        if (copy.id == 0) {
            m_prompts.Tell(LangKey::IDI_PB_INSERT_FAIL);
            return;
        }
        const auto number = FreeRecordOrTell(LangKey::IDI_PB_INSERT_FAIL);
        if (!number)
            return;
        const TSimEntryWrite write = BuildSimEntry(*number, copy.name, copy.phoneNumber, SimNameLength());
        // The copy goes into the USIM group under the name as written and its new record number.
        copy.groupId = m_usimId;
        copy.name = write.writtenName;
        copy.simIndex = std::to_string(*number);
        if (write.writtenName.empty() || !m_store.UserInfoInsert(copy)) {
            m_prompts.Tell(LangKey::IDI_PB_INSERT_FAIL);
            return;
        }
        WriteToSim(write);
    } else {
        const auto key = ParseRecordNumber(shown->simIndex);
        TPhonebookUserInfo copy;
        // A record number that fails to parse or exceeds int range skips the lookup, leaving the
        // copy default-constructed.
        if (key && *key <= static_cast<std::uint32_t>(INT32_MAX))
            copy = m_store.GetUserInfoToIndex(static_cast<int>(*key), m_usimId, false);
        // The PC copy drops its record number and sends nothing to the SIM.
        copy.groupId = m_pcId;
        copy.simIndex.clear();
        if (copy.id == 0 || !m_store.UserInfoInsert(copy))
            m_prompts.Tell(LangKey::IDI_PB_INSERT_FAIL);
    }
}

std::optional<std::string> TPhonebookLogic::MessageNumber(int currentRow) const
{
    // Nothing while the number field is empty; otherwise the number comes from the row, not the
    // field.
    if (m_number.empty())
        return std::nullopt;
    const auto row = Row(currentRow);
    if (!row)
        return std::nullopt;
    return row->phoneNumber;
}

TPhonebookLogic::TSimOutcome TPhonebookLogic::OnSimResult(TSimChange change, bool done)
{
    TSimOutcome outcome;
    // Cleared whatever the answer. A write that succeeded gives the new-entry balloon and a failed
    // one the insert-failed message; deletes map the same way to their balloon and message.
    m_awaitingSim = false;
    if (change == TSimChange::Written)
        (done ? outcome.balloon : outcome.message) = done ? LangKey::IDI_BLOOM_PB_NEW : LangKey::IDI_PB_INSERT_FAIL;
    else
        (done ? outcome.balloon : outcome.message) = done ? LangKey::IDI_BLOOM_PB_DEL : LangKey::IDI_PB_DELETE_FAIL;
    return outcome;
}

}  // namespace tessaro
