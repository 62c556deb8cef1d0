/*
 * Turns the QVariant values of D-Bus replies into MessageRecord and ContactRecord lists and plain
 * property maps. Each reader first passes the value through ArgumentOf, which hands back the
 * QDBusArgument only when its signature is exactly the one expected, so a reply of another shape
 * comes back as nullopt rather than as half-read records. Arrays are walked until atEnd and each
 * structure is read field by field in signature order.
 */
#include "BusRecords.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace tessaro::cli {
namespace {

// Shared by ReadMessage's single-record caller; the list reader asks for the same structure
// wrapped in an array, "a(tssxbs)".
const QLatin1StringView kMessageSignature("(tssxbs)");

std::optional<QDBusArgument> ArgumentOf(const QVariant &value, QLatin1StringView signature)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    QDBusArgument argument = value.value<QDBusArgument>();
    // An exact string match: an array of a shorter structure, such as "a(tssx)", is refused as a
    // whole, not read in part.
    if (argument.currentSignature() != signature)
        return std::nullopt;
    return argument;
}

MessageRecord ReadMessage(const QDBusArgument &argument)
{
    MessageRecord record;
    argument.beginStructure();
    // The reads follow the signature's order: t into the quint64 id, s number, s name, x into the
    // qint64 time, b read, s text.
    argument >> record.id >> record.number >> record.name >> record.time >> record.read >> record.text;
    argument.endStructure();
    return record;
}

}  // namespace

std::optional<QList<MessageRecord>> ReadMessageList(const QVariant &value)
{
    const std::optional<QDBusArgument> argument = ArgumentOf(value, QLatin1StringView("a(tssxbs)"));
    if (!argument)
        return std::nullopt;
    QList<MessageRecord> out;
    argument->beginArray();
    // An empty array gives an empty list, not nullopt.
    while (!argument->atEnd())
        out << ReadMessage(*argument);
    argument->endArray();
    return out;
}

std::optional<MessageRecord> ReadMessageRecord(const QVariant &value)
{
    const std::optional<QDBusArgument> argument = ArgumentOf(value, kMessageSignature);
    if (!argument)
        return std::nullopt;
    return ReadMessage(*argument);
}

std::optional<QList<ContactRecord>> ReadContactList(const QVariant &value)
{
    const std::optional<QDBusArgument> argument = ArgumentOf(value, QLatin1StringView("a(usss)"));
    if (!argument)
        return std::nullopt;
    QList<ContactRecord> out;
    argument->beginArray();
    while (!argument->atEnd()) {
        ContactRecord record;
        argument->beginStructure();
        *argument >> record.id >> record.group >> record.name >> record.number;
        argument->endStructure();
        out << record;
    }
    argument->endArray();
    return out;
}

std::optional<QVariantMap> ReadPropertyMap(const QVariant &value)
{
    // Qt can hand an a{sv} over already demarshalled as a QVariantMap whose values are still
    // QDBusVariant, so they are unwrapped here the same way the map-entry path below unwraps them.
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap out = value.toMap();
        for (QVariant &entry : out) {
            if (entry.userType() == qMetaTypeId<QDBusVariant>())
                entry = entry.value<QDBusVariant>().variant();
        }
        return out;
    }
    const std::optional<QDBusArgument> argument = ArgumentOf(value, QLatin1StringView("a{sv}"));
    if (!argument)
        return std::nullopt;
    QVariantMap out;
    argument->beginMap();
    while (!argument->atEnd()) {
        QString name;
        QDBusVariant variant;
        argument->beginMapEntry();
        *argument >> name >> variant;
        argument->endMapEntry();
        out.insert(name, variant.variant());
    }
    argument->endMap();
    return out;
}

}  // namespace tessaro::cli
