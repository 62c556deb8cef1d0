#pragma once

// The message list of the inbox and outbox: a table model over the messages
// of one box load. Names and times are worked out only for the rows the view
// asks for, names once per number.

#include "uSMSViewLogic.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <vector>

namespace tessaro {

class TSMSListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TextColumn = 0, NumberColumn = 1, TimeColumn = 2 };
    // Icons of m_imglist.
    enum IconIndex { IconUnread = 0, IconRead = 1, IconSent = 2 };

    explicit TSMSListModel(QObject *parent = nullptr);

    void SetHeaders(const QStringList &captions);
    // The rows of a box load; `nameOf` gives the name column of a number.
    void Reset(std::vector<TSMSListEntry> rows, bool outbox, std::function<std::string(const std::string &)> nameOf);
    void Clear();
    const TSMSListEntry &Entry(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    int IconOf(int row) const;
    void MarkRead(int row);
    // The name column's text (a phonebook name or the number).
    QString NameOf(int row) const;
    QString TimeOf(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TSMSListEntry> rows_;
    bool outbox_ = false;
    std::function<std::string(const std::string &)> nameOf_;
    mutable QHash<QString, QString> names_;
    QStringList headers_;
    QIcon icons_[3];
};

}  // namespace tessaro
