/*
 * Checks a command's arguments before they are sent. Phone numbers are normalised by dropping the
 * separators people write, and refused for any other character. Message texts are measured in
 * septets or UTF-16 units according to their alphabet. Box, group, radio, id, yes/no, read flag,
 * PIN and PUK values are matched against their fixed forms. Each check returns the refusal
 * sentence, already filled in and in the user's language, or nothing; the number checks also
 * replace each accepted number with its normalised form.
 */
#include "CliInputRules.h"

#include "CliTexts.h"
#include "uSMSMsgUtil.h"

#include <algorithm>
#include <string_view>

namespace tessaro::cli {
namespace {

// These characters stay in a number: the ASCII digits and +, * and #.
bool IsNumberCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('*') ||
           c == QLatin1Char('#');
}

// No limit for CheckNumber.
constexpr int kAnyLength = 0;

// What people write numbers with, as the number fields of the windows accept it.
bool IsNumberSeparator(QChar c)
{
    // Besides the ASCII blank, tab and dash, the no-break and narrow no-break spaces and the
    // hyphen, non-breaking hyphen and en dash count as separators; all of them are dropped.
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\u00A0':
    case u'\u202F':
    case u'-':
    case u'\u2010':
    case u'\u2011':
    case u'\u2013':
    case u'.':
    case u'(':
    case u')': return true;
    default: return false;
    }
}

// The view points into the string's own storage, so it is valid only while that string lives
// unchanged.
std::u16string_view View(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The length limit applies to the normalised number, so "+48 601-234-567" counts 12 characters. On
// refusal, `normalised` is left untouched.
Refusal CheckNumber(const QString &written, QString &normalised, int maxLength)
{
    const std::optional<QString> number = NormalisedNumber(written);
    if (!number)
        return Fill(Text("TN_CLI_ERR_NUMBER_CHARACTERS",
                         "\"%1\" is not a phone number: it may hold digits, +, * and # (blanks, dashes, dots and "
                         "brackets are left out)"),
                    {written});
    if (maxLength > 0 && number->size() > maxLength)
        return Fill(Text("TN_CLI_ERR_NUMBER_LENGTH", "\"%1\" is longer than %2 characters"),
                    {written, QString::number(maxLength)});
    normalised = *number;
    return std::nullopt;
}

bool AllDigits(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// An empty string, or one of separators only, gives an empty number rather than nothing; the
// callers refuse that case themselves.
std::optional<QString> NormalisedNumber(const QString &written)
{
    QString out;
    for (QChar c : written) {
        if (IsNumberCharacter(c))
            out += c;
        else if (!IsNumberSeparator(c))
            return std::nullopt;
    }
    return out;
}

Refusal CheckMessageNumbers(QStringList &numbers)
{
    // The count is checked before any number, so eleven numbers are refused even when each is
    // valid. An empty list passes.
    if (numbers.size() > kMaxMessageNumbers)
        return Text(LangKey::IDI_SMS_RECNUM_FULL);
    // Numbers are normalised one by one, so when a later one is refused the earlier ones are
    // already rewritten.
    for (QString &number : numbers) {
        QString normalised;
        if (Refusal refusal = CheckNumber(number, normalised, kMessageNumberMaxLength))
            return refusal;
        if (normalised.isEmpty())
            return Text(LangKey::IDI_SMS_EMPTY_NUMBER);
        number = normalised;
    }
    return std::nullopt;
}

Refusal CheckMessageText(const QString &text)
{
    if (text.isEmpty())
        return Text(LangKey::IDI_SMS_EMPTY_MSG);
    // Text entirely in the GSM default alphabet is counted in septets against 612. Anything else
    // is counted in UTF-16 units against 264, so a character outside the Basic Multilingual Plane
    // counts as two: 299 letters and one emoji count 301 and are refused.
    const bool gsm = IsGsmDefaultText(View(text));
    const int count = gsm ? CountGsmSeptets(View(text)) : static_cast<int>(text.size());
    const int limit = gsm ? kGsmTextLimit : kUcs2TextLimit;
    if (count > limit)
        return Fill(Text("TN_CLI_ERR_TEXT_LENGTH", "The text is too long: %1 characters where %2 fit."),
                    {QString::number(count), QString::number(limit)});
    return std::nullopt;
}

Refusal CheckContact(const QString &name, QString &number)
{
    // A name of blanks only counts as empty.
    if (name.trimmed().isEmpty())
        return Text(LangKey::IDI_PB_EMPTY_NAME);
    QString normalised;
    // The phonebook's own length limits differ between the PC and the SIM;
    // the program knows them.
    if (Refusal refusal = CheckNumber(number, normalised, kAnyLength))
        return refusal;
    if (normalised.isEmpty())
        return Text(LangKey::IDI_PB_EMPTY_NUMBER);
    number = normalised;
    return std::nullopt;
}

Refusal CheckBox(const QString &box)
{
    if (box == QLatin1String("inbox") || box == QLatin1String("outbox"))
        return std::nullopt;
    return Fill(Text("TN_CLI_ERR_BOX", "\"%1\" is no message box: say inbox or outbox"), {box});
}

Refusal CheckContactGroup(const QString &group)
{
    if (group == QLatin1String("pc") || group == QLatin1String("sim") || group == QLatin1String("all"))
        return std::nullopt;
    return Fill(Text("TN_CLI_ERR_GROUP", "\"%1\" is no contact group: say pc, sim or all"), {group});
}

Refusal CheckSide(const QString &side)
{
    if (side == QLatin1String("umts") || side == QLatin1String("cdma"))
        return std::nullopt;
    return Fill(Text("TN_CLI_ERR_SIDE", "\"%1\" is no radio: say umts or cdma"), {side});
}

std::optional<quint64> ParseId(const QString &text, quint64 maximum)
{
    // Only ASCII digits pass, so signs and blanks are refused. Twenty digits is the most a quint64
    // can have, and a 20-digit value above its range fails the conversion. Leading zeros are
    // allowed: "007" gives 7.
    if (text.isEmpty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok || value > maximum)
        return std::nullopt;
    return value;
}

QString BadIdText(const QString &text)
{
    return Fill(Text("TN_CLI_ERR_ID", "\"%1\" is not an id: ids are whole numbers, as the lists show them"), {text});
}

std::optional<bool> ParseYesNo(const QString &text)
{
    // The words are compared exactly, so "Yes" or "y" are refused; the same holds for read and
    // unread below.
    if (text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("no"))
        return false;
    return std::nullopt;
}

std::optional<bool> ParseReadFlag(const QString &text)
{
    if (text == QLatin1String("read"))
        return true;
    if (text == QLatin1String("unread"))
        return false;
    return std::nullopt;
}

QString BadYesNoText(const QString &text)
{
    return Fill(Text("TN_CLI_ERR_YES_NO", "\"%1\": say yes or no"), {text});
}

QString BadReadFlagText(const QString &text)
{
    return Fill(Text("TN_CLI_ERR_READ_FLAG", "\"%1\": say read or unread"), {text});
}

Refusal CheckPin(const std::string &pin)
{
    // Sizes are counted in bytes of the std::string, and AllDigits accepts only ASCII digits, so
    // any other byte means a refusal.
    if (pin.size() >= 4 && pin.size() <= 8 && AllDigits(pin))
        return std::nullopt;
    return Text("TN_CLI_ERR_PIN_FORMAT", "A PIN has 4 to 8 digits.");
}

Refusal CheckPuk(const std::string &puk)
{
    if (puk.size() == 8 && AllDigits(puk))
        return std::nullopt;
    return Text("TN_CLI_ERR_PUK_FORMAT", "A PUK has 8 digits.");
}

}  // namespace tessaro::cli
