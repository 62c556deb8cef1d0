/*
 * Marshals the message and contact records as D-Bus structures and registers them with QtDBus.
 * Each operator<< and operator>> pair must use the same field order, because that order is the
 * wire signature.
 */
#include "BusTypes.h"

#include <QDBusMetaType>

namespace tessaro {

QDBusArgument &operator<<(QDBusArgument &argument, const TBusMessage &message)
{
    argument.beginStructure();
    argument << message.id << message.number << message.name << message.time << message.read << message.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TBusMessage &message)
{
    argument.beginStructure();
    argument >> message.id >> message.number >> message.name >> message.time >> message.read >> message.text;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const TBusContact &contact)
{
    argument.beginStructure();
    argument << contact.id << contact.group << contact.name << contact.number;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TBusContact &contact)
{
    argument.beginStructure();
    argument >> contact.id >> contact.group >> contact.name >> contact.number;
    argument.endStructure();
    return argument;
}

// The QList types need their own registration; a registered element type alone does not let a list
// be sent.
void RegisterBusTypes()
{
    qDBusRegisterMetaType<TBusMessage>();
    qDBusRegisterMetaType<TBusMessageList>();
    qDBusRegisterMetaType<TBusContact>();
    qDBusRegisterMetaType<TBusContactList>();
}

}  // namespace tessaro
