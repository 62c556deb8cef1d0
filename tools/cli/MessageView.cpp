/*
 * Turns message and contact records into output: JSON objects with fixed English keys, aligned
 * tables for lists, and labelled lines for a single message. Table and detail labels come from the
 * program's window texts with their colons removed, and times are shown in local time. AlignedRows
 * and LabelledLines are the shared layout steps that the table and detail functions end in.
 */
#include "MessageView.h"

#include "CliTexts.h"

#include <QDateTime>

#include <algorithm>

namespace tessaro::cli {
namespace {

constexpr qsizetype kListTextLength = 50;

QDateTime LocalTime(qint64 secondsSince1970) { return QDateTime::fromSecsSinceEpoch(secondsSince1970); }


// The first line of a text, shortened for a list.
QString Preview(const QString &text)
{
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The first line is shortened when it is longer than 50 characters or when more text follows
    // it; 49 characters plus the ellipsis keep it at 50 at most. "Hi\nsee you" gives "Hi…", and a
    // text starting with an empty line gives "…" alone.
    if (line.size() > kListTextLength || line.size() < text.trimmed().size())
        line = line.left(kListTextLength - 1).trimmed() + QChar(0x2026);
    return line;
}

QString Who(const MessageRecord &message)
{
    // A name equal to the number adds nothing, so only the number is shown; otherwise the result
    // reads like "+48601234567 (Home)".
    if (message.name.isEmpty() || message.name == message.number)
        return message.number;
    return QStringLiteral("%1 (%2)").arg(message.number, message.name);
}

}  // namespace

QString IsoTime(qint64 secondsSince1970)
{
    const QDateTime local = LocalTime(secondsSince1970);
    // Converting to a fixed offset makes the ISO string end in the zone, such as "+02:00".
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString ShortTime(qint64 secondsSince1970)
{
    return LocalTime(secondsSince1970).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QJsonObject MessageJson(const MessageRecord &message, const QString &box)
{
    // "time" keeps the raw seconds since 1970, and "date" gives the same moment as local ISO text.
    return {
        {QStringLiteral("id"), static_cast<qint64>(message.id)},
        {QStringLiteral("box"), box},
        {QStringLiteral("number"), message.number},
        {QStringLiteral("name"), message.name},
        {QStringLiteral("time"), message.time},
        {QStringLiteral("date"), IsoTime(message.time)},
        {QStringLiteral("read"), message.read},
        {QStringLiteral("text"), message.text},
    };
}

QStringList MessageTable(const QList<MessageRecord> &messages, const QString &box)
{
    if (messages.isEmpty())
        return {Text("TN_CLI_SMS_EMPTY", "No messages.")};
    QList<QStringList> rows;
    // The mark column has an empty header. When no row is marked (any outbox, or an inbox with
    // everything read), AlignedRows finds its width is 0 and leaves it out.
    rows << QStringList{QStringLiteral("ID"), ProgramLabel(LangKey::IDI_TIME), ProgramLabel(LangKey::IDI_NUMBER),
                        QString(), ProgramLabel(LangKey::IDI_TEXT)};
    for (const MessageRecord &message : messages) {
        // The unread ones of the inbox are marked, as the window shows them in bold.
        const QString mark = box == QLatin1String("inbox") && !message.read ? QStringLiteral("*") : QString();
        rows << QStringList{QString::number(message.id), ShortTime(message.time), Who(message), mark,
                            Preview(message.text)};
    }
    return AlignedRows(rows);
}

QStringList MessageLines(const MessageRecord &message, const QString &box)
{
    QList<std::pair<QString, QString>> pairs;
    pairs.append({ProgramLabel(box == QLatin1String("inbox") ? LangKey::IDI_TOOLTIP_INBOX : LangKey::IDI_TOOLTIP_OUTBOX),
                  QString::number(message.id)});
    pairs.append({ProgramLabel(LangKey::IDI_NUMBER), message.number});
    if (!message.name.isEmpty() && message.name != message.number)
        pairs.append({ProgramLabel(LangKey::IDI_NAME), message.name});
    pairs.append({ProgramLabel(LangKey::IDI_TIME),
                  LocalTime(message.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    QStringList lines = LabelledLines(pairs);
    lines << QString();
    // The body follows a blank line, with one output line for each line of the text.
    lines << message.text.split(QLatin1Char('\n'));
    return lines;
}

QJsonObject ContactJson(const ContactRecord &contact)
{
    return {
        {QStringLiteral("id"), static_cast<qint64>(contact.id)},
        {QStringLiteral("group"), contact.group},
        {QStringLiteral("name"), contact.name},
        {QStringLiteral("number"), contact.number},
    };
}

QStringList ContactTable(const QList<ContactRecord> &contacts)
{
    if (contacts.isEmpty())
        return {Text("TN_CLI_CONTACTS_EMPTY", "No contacts.")};
    QList<QStringList> rows;
    rows << QStringList{QStringLiteral("ID"), Text("TN_PB_GROUP", "Group"), ProgramLabel(LangKey::IDI_NAME),
                        ProgramLabel(LangKey::IDI_NUMBER)};
    for (const ContactRecord &contact : contacts)
        rows << QStringList{QString::number(contact.id), contact.group.toUpper(), contact.name, contact.number};
    return AlignedRows(rows);
}

QStringList AlignedRows(const QList<QStringList> &rows)
{
    // Each column is as wide as its widest cell, header included; rows may have different numbers
    // of cells.
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // The last cell of a row is not padded, and a column whose cells are all empty is
            // skipped along with its gap; the trim drops any padding left at the end. Rows
            // {"ID","Text"} and {"7","hi"} give "ID  Text" and "7   hi".
            if (i + 1 < row.size()) {
                if (widths[i] == 0)
                    continue;
                line += row[i].leftJustified(widths[i]) + QStringLiteral("  ");
            } else {
                line += row[i];
            }
        }
        lines << line.trimmed();
    }
    return lines;
}

QStringList LabelledLines(const QList<std::pair<QString, QString>> &pairs)
{
    qsizetype width = 0;
    // The width counts the colon, and each label with its colon is padded to one more, so the
    // longest label gets one blank before its value. With "Time" and "Number", "Time:" becomes
    // "Time:   " and "Number:" becomes "Number: ".
    for (const auto &[label, value] : pairs)
        width = std::max(width, label.size() + 1);
    QStringList lines;
    for (const auto &[label, value] : pairs)
        lines << (label + QLatin1Char(':')).leftJustified(width + 1) + value;
    return lines;
}

}  // namespace tessaro::cli
