/*
 * Forwards the picker's requests to the store and places the picker one pixel right of its owner's
 * frame.
 */
#include "uSMSPBDlgLogic.h"

#include "DMUnit.h"

namespace tessaro {

void TSMSPBDlgLogic::Open() { store_.OpenUserInfoList(-1); }

void TSMSPBDlgLogic::Search(const std::string &text) { store_.SearchUserInfoAll(text); }

std::vector<TPhonebookUserInfo> TSMSPBDlgLogic::Entries() const { return store_.UserInfoList(); }

std::optional<std::string> TSMSPBDlgLogic::NumberAt(int row) const
{
    // The list is read again at pick time, so the number matches what the store shows now, not the
    // model's last copy.
    const auto entries = store_.UserInfoList();
    if (row < 0 || row >= static_cast<int>(entries.size()))
        return std::nullopt;
    return entries[static_cast<std::size_t>(row)].phoneNumber;
}

TScreenPoint PickerPosition(TScreenPoint windowTopLeft, int windowWidth)
{
    return {windowTopLeft.x + windowWidth + 1, windowTopLeft.y};
}

}  // namespace tessaro
