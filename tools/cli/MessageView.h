#pragma once

// Messages and contacts as tessaro shows them: text tables for a person and
// JSON objects for a script.

#include "BusRecords.h"

#include <QJsonObject>
#include <QStringList>

namespace tessaro::cli {

// {"id", "box", "number", "name", "time" (seconds since 1970), "date" (ISO 8601), "read", "text"}
QJsonObject MessageJson(const MessageRecord &message, const QString &box);
// A header and a line a message (its first line, shortened); one line when the box is empty.
QStringList MessageTable(const QList<MessageRecord> &messages, const QString &box);
// The whole message.
QStringList MessageLines(const MessageRecord &message, const QString &box);

// {"id", "group", "name", "number"}
QJsonObject ContactJson(const ContactRecord &contact);
QStringList ContactTable(const QList<ContactRecord> &contacts);

// Rows of cells as lines with aligned columns; the last column is not padded.
QStringList AlignedRows(const QList<QStringList> &rows);
// "Label: value" lines with the values aligned.
QStringList LabelledLines(const QList<std::pair<QString, QString>> &pairs);

// "2026-01-05T14:03:11+01:00": local time with its offset.
QString IsoTime(qint64 secondsSince1970);
// A time as the lists show it: local "yyyy-MM-dd HH:mm".
QString ShortTime(qint64 secondsSince1970);

}  // namespace tessaro::cli
