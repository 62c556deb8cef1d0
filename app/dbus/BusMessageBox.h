#pragma once

// The message boxes as the bus shows them: whole messages, multi-part ones
// joined as the message window shows them, each with an id that stays the
// same while the message is kept (the store row of its first part held).
// Marking and deleting go through the window's own list actions.
//
// GUI thread; the store's own lock guards it against the UMTS worker.

#include "BusTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaro {

class TDM;
struct TSMSDataSet;

// The id of a loaded message: its lowest stored row.
quint64 BusMessageIdOf(const TSMSDataSet &message);

class TBusMessageBox {
public:
    explicit TBusMessageBox(TDM &store) : store_(store) {}

    TBusMessageList List(int box);
    std::optional<TBusMessage> Read(int box, quint64 id);
    // False when the box holds no message `id`. Sent messages carry no
    // read mark: marking one changes nothing.
    bool Mark(int box, quint64 id, bool read);
    bool Delete(int box, quint64 id);

private:
    std::vector<TSMSDataSet> Load(int box);
    std::optional<TSMSDataSet> Find(int box, quint64 id);
    TBusMessage Record(const TSMSDataSet &message);

    TDM &store_;
};

}  // namespace tessaro
