/*
 * Presents one box load of messages as a three-column table of text, name and time. Reset swaps in
 * the rows, the box kind and the name lookup together inside one model reset, so the view never
 * pairs rows with another load's lookup. NameOf works out names only when the view asks and caches
 * them per number in names_, which every Reset empties. Icons and bold type follow each row's read
 * flag, except in an outbox load. MarkRead changes one row's flag and repaints only that row.
 */
#include "uSMSListModel.h"

#include <QFont>

namespace tessaro {

TSMSListModel::TSMSListModel(QObject *parent) : QAbstractTableModel(parent)
{
    icons_[IconUnread] = QIcon(QStringLiteral(":/icons/sms-unread.svg"));
    icons_[IconRead] = QIcon(QStringLiteral(":/icons/sms-read.svg"));
    icons_[IconSent] = QIcon(QStringLiteral(":/icons/sms-sent.svg"));
}

void TSMSListModel::SetHeaders(const QStringList &captions)
{
    headers_ = captions;
    // The whole header range is reported as changed; columnCount is fixed at 3, so this covers
    // sections 0 to 2 whatever the number of captions.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TSMSListModel::Reset(std::vector<TSMSListEntry> rows, bool outbox,
                          std::function<std::string(const std::string &)> nameOf)
{
    beginResetModel();
    rows_ = std::move(rows);
    outbox_ = outbox;
    nameOf_ = std::move(nameOf);
    names_.clear();  // the phonebook may have changed since the last load
    endResetModel();
}

// Keeps the box kind and the lookup; only the rows go, and the name cache is emptied with them.
void TSMSListModel::Clear() { Reset({}, outbox_, nameOf_); }

int TSMSListModel::IconOf(int row) const
{
    if (outbox_)
        return IconSent;
    // Any nonzero flag counts as read.
    return Entry(row).readFlag == 0 ? IconUnread : IconRead;
}

void TSMSListModel::MarkRead(int row)
{
    // at() throws on a row outside the load instead of writing past the vector.
    rows_.at(static_cast<std::size_t>(row)).readFlag = 1;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QString TSMSListModel::NameOf(int row) const
{
    const QString number = QString::fromStdString(Entry(row).number);
    const auto found = names_.constFind(number);
    if (found != names_.constEnd())
        return *found;
    // With no lookup set, the number is its own name. Either way the result is cached, so the
    // lookup runs once per distinct number until the next Reset.
    const QString name = nameOf_ ? QString::fromStdString(nameOf_(Entry(row).number)) : number;
    names_.insert(number, name);
    return name;
}

QString TSMSListModel::TimeOf(int row) const { return QString::fromStdString(FormatSmsTime(Entry(row).timeStamp)); }

int TSMSListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TSMSListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 3; }

QVariant TSMSListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TextColumn: {
            // One line of the text; the reading pane shows all of it.
            QString text = QString::fromStdString(Entry(row).text);
            text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            return text;
        }
        case NumberColumn: return NameOf(row);
        case TimeColumn: return TimeOf(row);
        default: return {};
        }
    case Qt::ToolTipRole:
        return index.column() == NumberColumn ? QString::fromStdString(Entry(row).number) : QVariant();
    case Qt::DecorationRole:
        return index.column() == TextColumn ? icons_[IconOf(row)] : QVariant();
    case Qt::FontRole:
        if (!outbox_ && Entry(row).readFlag == 0) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant TSMSListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace tessaro
