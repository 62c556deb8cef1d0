#pragma once

// The records of net.tessaro.TessaroNet1 as they travel: a message
// (tssxbs) and a contact (usss), with their D-Bus marshalling.

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tessaro {

struct TBusMessage {
    quint64 id = 0;
    QString number;
    QString name;     // from the phonebook; empty when the number has none
    qint64 time = 0;  // seconds since 1970
    bool read = false;
    QString text;
};
using TBusMessageList = QList<TBusMessage>;

struct TBusContact {
    uint id = 0;
    QString group;  // pc, sim
    QString name;
    QString number;
};
using TBusContactList = QList<TBusContact>;

QDBusArgument &operator<<(QDBusArgument &argument, const TBusMessage &message);
const QDBusArgument &operator>>(const QDBusArgument &argument, TBusMessage &message);
QDBusArgument &operator<<(QDBusArgument &argument, const TBusContact &contact);
const QDBusArgument &operator>>(const QDBusArgument &argument, TBusContact &contact);

// Once, before the first call is answered.
void RegisterBusTypes();

}  // namespace tessaro

Q_DECLARE_METATYPE(tessaro::TBusMessage)
Q_DECLARE_METATYPE(tessaro::TBusContact)
