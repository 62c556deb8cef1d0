#pragma once

#include "uDiagpkt.h"

#include <string>

namespace tessaro {

class TDM;

// The group that mirrors the SIM phonebook.
inline constexpr const char *kSimGroupName = "USIM";
inline constexpr int kSimGroupFallbackId = 2;

// A SIM entry's name in UTF-8: UCS-2, high byte first, when
// diagpkt::isUcs2Name says so (a lone last byte is dropped); otherwise one
// character a byte.
std::string SimEntryName(const TPBEntry &entry);
std::string SimEntryNumber(const TPBEntry &entry);

enum class TSimImportResult { Done, InsertFailed };

// Replaces the "USIM" group's entries with the SIM's: empties the group (and
// the entries of no group), then inserts every entry whose SIM index is not
// there yet. Stops at the first failed insert.
TSimImportResult ImportSimPhonebook(TDM &store, const TArGet_list_type &entries);

}  // namespace tessaro
