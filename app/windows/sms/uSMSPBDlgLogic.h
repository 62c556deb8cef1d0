#pragma once

// The rules of the phonebook picker, without Qt. The picker shows the
// store's displayed entry list (shared with the phonebook window: a search in
// one changes what the other shows) and hands numbers to the message window.

#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class TDM;
struct TPhonebookUserInfo;

class TSMSPBDlgLogic {
public:
    explicit TSMSPBDlgLogic(TDM &store) : store_(store) {}

    // Every entry, ordered by name.
    void Open();
    // Entries whose name or number holds the text, in every group.
    void Search(const std::string &text);
    std::vector<TPhonebookUserInfo> Entries() const;
    // The number of a row of the displayed list; none for an empty list or a
    // row outside it.
    std::optional<std::string> NumberAt(int row) const;

private:
    TDM &store_;
};

struct TScreenPoint {
    int x = 0;
    int y = 0;
};
// The picker stands just right of the message window, top edges level.
TScreenPoint PickerPosition(TScreenPoint windowTopLeft, int windowWidth);

}  // namespace tessaro
