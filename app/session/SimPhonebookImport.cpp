/*
 * Copies a SIM phonebook list into the local store as UTF-8 text. SimEntryName and SimEntryNumber
 * turn each raw entry's fixed-size name and number fields into strings, and ImportSimPhonebook
 * uses them while refilling the SIM group. Trimmed and AppendUtf8 are local helpers for those two
 * conversions. The import empties the group before inserting, so entries already in it are
 * replaced rather than merged.
 */
#include "SimPhonebookImport.h"

#include "DMUnit.h"

#include <algorithm>

namespace tessaro {

namespace {

// Only the space character is stripped, not tabs or other blanks. A string made only of spaces, or
// an empty one, comes back empty.
std::string Trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Encodes one 16-bit code unit as one to three UTF-8 bytes. For example, 0x00E9 is below 0x800 and
// so gives the two bytes 0xC3 0xA9.
void AppendUtf8(std::string &out, char16_t unit)
{
    // UCS-2 has no surrogate pairs of its own; a lone surrogate becomes U+FFFD.
    char32_t c = unit;
    if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string SimEntryName(const TPBEntry &entry)
{
    // The stored length is capped at the field size, so a length byte larger than the buffer never
    // reads past it.
    const std::size_t length = std::min<std::size_t>(entry.nameLength, TPBEntry::kNameSize);
    const std::uint8_t *bytes = entry.name;
    std::string name;
    if (diagpkt::isUcs2Name(entry)) {
        // Pairs are read high byte first, and `i + 1 < length` drops an odd last byte. For
        // example, a length of 5 gives two characters.
        for (std::size_t i = 0; i + 1 < length; i += 2)
            AppendUtf8(name, static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]));
    } else {
        // Each byte becomes the code point of the same value. A byte of 0x80 or above therefore
        // becomes two UTF-8 bytes and is not copied raw.
        for (std::size_t i = 0; i < length; ++i)
            AppendUtf8(name, bytes[i]);
    }
    return name;
}

std::string SimEntryNumber(const TPBEntry &entry)
{
    const std::size_t length = std::min<std::size_t>(entry.numberLength, TPBEntry::kNumberSize);
    return std::string(entry.number, length);
}

TSimImportResult ImportSimPhonebook(TDM &store, const TArGet_list_type &entries)
{
    // A store that has no group with this name falls back to the fixed group id.
    int groupId = store.GetGroupIDToGroupName(kSimGroupName);
    if (groupId < 0)
        groupId = kSimGroupFallbackId;
    // The SIM group is emptied, and so are the entries with group -1, before anything is inserted.
    // The list then replaces what the store held.
    store.SetDBUserInfoDeleteToGroupID(groupId);
    store.SetDBUserInfoDeleteToGroupID(-1);

    for (const TPBEntry &entry : entries) {
        TPhonebookUserInfo info;
        info.simIndex = std::to_string(+entry.id);
        // The group was just emptied, so this check only skips an entry whose SIM index appears
        // earlier in the same list. The first of the duplicates is the one kept.
        if (store.IsExistUserInfoSIMIndex(info.simIndex, groupId))
            continue;
        info.name = Trimmed(SimEntryName(entry));
        info.phoneNumber = Trimmed(SimEntryNumber(entry));
        info.groupId = groupId;
        // A failed insert stops the import. Entries inserted before it stay in the store.
        if (!store.UserInfoInsert(info))
            return TSimImportResult::InsertFailed;
    }
    return TSimImportResult::Done;
}

}  // namespace tessaro
