/*
 * Serves the message boxes from the store. Load has the store fill its list for a box and copies
 * the first count entries. Find searches that copy for the message whose lowest positive row
 * equals the id, and Record turns a message into a TBusMessage. Every call reloads the box, so ids
 * are matched against the store's current contents.
 */
#include "BusMessageBox.h"

#include "DMUnit.h"
#include "uSMSViewLogic.h"

#include <QDateTime>

#include <algorithm>

namespace tessaro {
namespace {

// The store's time stamps count local wall-clock seconds from 1980-01-06.
qint64 UnixTimeOf(std::uint32_t stamp)
{
    // A QDateTime built without a time spec is local time, so toSecsSinceEpoch removes the local
    // offset.
    const SmsDate d = SmsSecondsToDate(stamp);
    const QDateTime local(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second));
    return local.toSecsSinceEpoch();
}

}  // namespace

quint64 BusMessageIdOf(const TSMSDataSet &message)
{
    std::int32_t lowest = 0;
    // Rows of zero or below are skipped: rows {57, 0, 42} give 42, and a message with no positive
    // row gets 0.
    for (const std::int32_t row : message.partRows) {
        if (row > 0 && (lowest == 0 || row < lowest))
            lowest = row;
    }
    return static_cast<quint64>(lowest);
}

std::vector<TSMSDataSet> TBusMessageBox::Load(int box)
{
    const int count = store_.LoadSMSBox(box);
    const std::vector<TSMSDataSet> &list = store_.SMSList();
    // The count is capped at the list's size, so the copy never reads past the list's end.
    return {list.begin(), list.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(list.size()))};
}

std::optional<TSMSDataSet> TBusMessageBox::Find(int box, quint64 id)
{
    for (TSMSDataSet &message : Load(box)) {
        // Id 0 matches nothing, so a message without a positive row can be listed but never found.
        if (id != 0 && BusMessageIdOf(message) == id)
            return std::move(message);
    }
    return std::nullopt;
}

TBusMessage TBusMessageBox::Record(const TSMSDataSet &message)
{
    TBusMessage out;
    out.id = BusMessageIdOf(message);
    out.number = QString::fromStdString(message.number);
    const std::string name = DisplayNameOf(store_, message.number);
    if (name != message.number)
        out.name = QString::fromStdString(name);
    out.time = UnixTimeOf(message.timeStamp);
    out.read = message.readFlag != 0;
    out.text = QString::fromStdString(message.text);
    return out;
}

TBusMessageList TBusMessageBox::List(int box)
{
    TBusMessageList out;
    for (const TSMSDataSet &message : Load(box))
        out << Record(message);
    // Sent messages are reported as read, whatever their stored flag says.
    if (box == SMS_BOX_SEND) {
        for (TBusMessage &message : out)
            message.read = true;
    }
    return out;
}

std::optional<TBusMessage> TBusMessageBox::Read(int box, quint64 id)
{
    const std::optional<TSMSDataSet> message = Find(box, id);
    if (!message)
        return std::nullopt;
    TBusMessage out = Record(*message);
    if (box == SMS_BOX_SEND)
        out.read = true;
    return out;
}

bool TBusMessageBox::Mark(int box, quint64 id, bool read)
{
    const std::optional<TSMSDataSet> message = Find(box, id);
    if (!message)
        return false;
    if (box != SMS_BOX_RECV)
        return true;
    // Marking read goes through MarkMessageRead. Marking unread sets the flag by the multi-part
    // reference when the entry has one, and otherwise by its first part's row.
    const TSMSListEntry entry = ListEntryOf(*message);
    if (read) {
        MarkMessageRead(store_, entry);
    } else if (entry.reference != 0) {
        store_.SetSMSReadFlag(entry.reference, true, false);
    } else {
        store_.SetSMSReadFlag(entry.firstPartRow, false, false);
    }
    return true;
}

bool TBusMessageBox::Delete(int box, quint64 id)
{
    const std::optional<TSMSDataSet> message = Find(box, id);
    if (!message)
        return false;
    DeleteMessages(store_, box, {ListEntryOf(*message)});
    return true;
}

}  // namespace tessaro
