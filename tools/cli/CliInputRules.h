#pragma once

// What tessaro can tell about its arguments before it asks the program: the
// same limits the message and phonebook windows keep. The program checks
// everything again and has the last word; these checks only spare a round
// trip and give the reason in the user's language.
//
// Each check gives the reason for refusing, or nothing.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace tessaro::cli {

inline constexpr int kMaxMessageNumbers = 10;
inline constexpr int kMessageNumberMaxLength = 21;
inline constexpr int kGsmTextLimit = 612;   // septets of the default alphabet
inline constexpr int kUcs2TextLimit = 264;  // characters of anything else

using Refusal = std::optional<QString>;

// A number as written ("+48 (601) 234-567") without its blanks, dashes, dots
// and brackets; nothing when another character (a letter) is in it.
std::optional<QString> NormalisedNumber(const QString &written);

// The destinations of a message, normalised in place.
Refusal CheckMessageNumbers(QStringList &numbers);
Refusal CheckMessageText(const QString &text);

// A contact's name and number (normalised in place).
Refusal CheckContact(const QString &name, QString &number);

Refusal CheckBox(const QString &box);                 // inbox, outbox
Refusal CheckContactGroup(const QString &group);      // pc, sim, all
Refusal CheckSide(const QString &side);               // umts, cdma

// A message, contact or send id: a whole number in decimal.
std::optional<quint64> ParseId(const QString &text, quint64 maximum);
QString BadIdText(const QString &text);

// yes/no and read/unread.
std::optional<bool> ParseYesNo(const QString &text);
std::optional<bool> ParseReadFlag(const QString &text);
QString BadYesNoText(const QString &text);
QString BadReadFlagText(const QString &text);

// A PIN has 4 to 8 digits, a PUK 8.
Refusal CheckPin(const std::string &pin);
Refusal CheckPuk(const std::string &puk);

}  // namespace tessaro::cli
