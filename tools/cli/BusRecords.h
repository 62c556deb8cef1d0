#pragma once

// The records the program's methods answer with, read from their D-Bus form.
// A reply of another shape than the interface names is refused (nothing):
// a program of another version answered.

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tessaro::cli {

// (id, number, name from the phonebook, time as seconds since 1970, read, text): "(tssxbs)"
struct MessageRecord {
    quint64 id = 0;
    QString number;
    QString name;
    qint64 time = 0;
    bool read = false;
    QString text;
};

// (id, group, name, number): "(usss)"
struct ContactRecord {
    quint32 id = 0;
    QString group;
    QString name;
    QString number;
};

std::optional<QList<MessageRecord>> ReadMessageList(const QVariant &value);
std::optional<MessageRecord> ReadMessageRecord(const QVariant &value);
std::optional<QList<ContactRecord>> ReadContactList(const QVariant &value);

// a{sv} as a map of plain values (the variants unwrapped).
std::optional<QVariantMap> ReadPropertyMap(const QVariant &value);

}  // namespace tessaro::cli
