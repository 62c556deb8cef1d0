/*
 * Checks the bus's arguments against the message and phonebook limits and turns each refusal into
 * a sentence. Each check returns nullopt to accept, or a TBusRefusal whose text BusRuleText builds
 * from its rule's row in kRuleTexts, with FillBusText putting in the arguments. Number checks
 * strip separators through WithoutSeparators. They write the stripped UTF-8 back into the caller's
 * string only after every test passed, so a refused call leaves its arguments as they came. The
 * Check functions reuse BusBoxOf and BusGroupOf for names.
 */
#include "BusInputRules.h"

#include "DMUnit.h"
#include "LanguageTexts.h"
#include "PhonebookLogic.h"
#include "uSMSMsgUtil.h"
#include "uSMSViewLogic.h"

#include <algorithm>
#include <iterator>

namespace tessaro {
namespace {

// A refusal's text: a key of the window's own texts (its English as the
// shipped English file has it, for a missing file), or one of the language
// files' TN_ keys with its English default.
struct TRuleText {
    TBusRule rule;
    std::optional<LangKey> windowKey;
    const char *key;
    const char *english;
};

// BusRuleText finds a rule's row by linear search, and a rule without a row gets an empty text.
// Rows with a window key leave key empty, because only the ExtraText branch reads it.
constexpr TRuleText kRuleTexts[] = {
    {TBusRule::NoNumbers, LangKey::IDI_SMS_EMPTY_NUMBER, "", "Please input the recipient's number."},
    {TBusRule::TooManyNumbers, LangKey::IDI_SMS_RECNUM_FULL, "", "A message can be sent to at most 10 recipients."},
    {TBusRule::NumberCharacters, std::nullopt, "TN_BUS_ERR_NUMBER_CHARACTERS",
     "\"%1\" is not a phone number: it may hold digits, +, * and # (blanks, dashes, dots and brackets are left "
     "out)."},
    {TBusRule::NumberTooLong, std::nullopt, "TN_BUS_ERR_NUMBER_LENGTH", "\"%1\" is longer than %2 characters."},
    {TBusRule::NumberEmpty, LangKey::IDI_SMS_EMPTY_NUMBER, "", "Please input the recipient's number."},
    {TBusRule::TextEmpty, LangKey::IDI_SMS_EMPTY_MSG, "", "Please input the message text."},
    {TBusRule::TextTooLong, std::nullopt, "TN_BUS_ERR_TEXT_LENGTH",
     "The text is too long: %1 characters where %2 fit."},
    {TBusRule::Box, std::nullopt, "TN_BUS_ERR_BOX", "\"%1\" is no message box: say inbox or outbox."},
    {TBusRule::ListGroup, std::nullopt, "TN_BUS_ERR_LIST_GROUP", "\"%1\" is no contact group: say pc, sim or all."},
    {TBusRule::ContactGroup, std::nullopt, "TN_BUS_ERR_CONTACT_GROUP",
     "\"%1\" is no group a contact can be added to: say pc or sim."},
    {TBusRule::NameEmpty, LangKey::IDI_PB_EMPTY_NAME, "", "Please input the name."},
    {TBusRule::NameControlCharacters, std::nullopt, "TN_BUS_ERR_NAME_CONTROL",
     "A contact's name cannot hold control characters (line ends, tabs)."},
    {TBusRule::NameTooLong, std::nullopt, "TN_BUS_ERR_NAME_LENGTH", "The name is longer than %1 characters."},
    {TBusRule::ContactNumberEmpty, LangKey::IDI_PB_EMPTY_NUMBER, "", "Please input the phone number."},
    {TBusRule::ContactNumberTooLong, std::nullopt, "TN_BUS_ERR_CONTACT_NUMBER_LENGTH",
     "\"%1\" is longer than the %2 characters a phonebook number holds."},
};

TBusRefusal Refuse(TBusRule rule, std::initializer_list<std::string> arguments = {})
{
    return {rule, BusRuleText(rule, arguments)};
}

// The number as written without its separators; nullopt when it holds
// anything else.
std::optional<std::u16string> WithoutSeparators(std::u16string_view written)
{
    // Each character is kept if it is a number character and skipped if it is a separator; any
    // other character ends the scan with nullopt. An empty input gives an empty string, not
    // nullopt, so callers test for emptiness themselves.
    std::u16string out;
    for (const char16_t c : written) {
        if (IsNumberCharacter(c))
            out.push_back(c);
        else if (!IsNumberSeparator(c))
            return std::nullopt;
    }
    return out;
}

bool IsControlCharacter(char16_t c)
{
    // Covers the C0 codes below space, DEL and the C1 range up to 0x9F, and the Unicode line and
    // paragraph separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string FillBusText(std::string text, std::initializer_list<std::string> arguments)
{
    // Marks are numbered from 1 in argument order, and only the first occurrence of each is
    // replaced. For example, "%1 is longer than %2 characters." with {"12ab", "20"} gives "12ab is
    // longer than 20 characters."
    int n = 1;
    for (const std::string &argument : arguments) {
        const std::string mark = "%" + std::to_string(n++);
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), argument);
    }
    return text;
}

std::string BusRuleText(TBusRule rule, std::initializer_list<std::string> arguments)
{
    const auto row = std::find_if(std::begin(kRuleTexts), std::end(kRuleTexts),
                                  [rule](const TRuleText &text) { return text.rule == rule; });
    if (row == std::end(kRuleTexts))
        return {};
    // If LangText or ExtraText gives an empty string, the row's English stands in, so a rule
    // listed in the table always gets a sentence.
    std::string text = row->windowKey ? LangText(*row->windowKey) : ExtraText(row->key, row->english);
    if (text.empty())
        text = row->english;
    return FillBusText(std::move(text), arguments);
}

TBusCheck CheckBusMessageNumbers(std::vector<std::string> &numbers)
{
    // The list size is tested first, then each number in turn for its characters, its length and
    // its emptiness, so the first bad number decides the refusal.
    if (numbers.empty())
        return Refuse(TBusRule::NoNumbers);
    if (numbers.size() > static_cast<std::size_t>(kSMSNumberRows))
        return Refuse(TBusRule::TooManyNumbers);
    std::vector<std::string> normalised;
    for (const std::string &number : numbers) {
        // Separators are stripped before the length test, so they do not count towards the limit.
        const std::optional<std::u16string> bare = WithoutSeparators(Utf8ToWide(number));
        if (!bare)
            return Refuse(TBusRule::NumberCharacters, {number});
        if (!IsAcceptableNumber(*bare))
            return Refuse(TBusRule::NumberTooLong, {number, std::to_string(kSMSNumberMaxLength)});
        // A number made only of separators passes both tests above and is refused here as empty.
        if (bare->empty())
            return Refuse(TBusRule::NumberEmpty);
        normalised.push_back(WideToUtf8(*bare));
    }
    numbers = std::move(normalised);
    return std::nullopt;
}

TBusCheck CheckBusMessageText(std::u16string_view text)
{
    if (text.empty())
        return Refuse(TBusRule::TextEmpty);
    // A text whose count is 170 against a limit of 160 is refused, with 170 and 160 in the
    // sentence.
    const TSMSLength length = MessageLength(text);
    if (length.count > length.limit)
        return Refuse(TBusRule::TextTooLong, {std::to_string(length.count), std::to_string(length.limit)});
    return std::nullopt;
}

std::optional<TBusBox> BusBoxOf(std::string_view name)
{
    if (name == "inbox")
        return TBusBox {SMS_BOX_RECV};
    if (name == "outbox")
        return TBusBox {SMS_BOX_SEND};
    return std::nullopt;
}

TBusCheck CheckBusBox(std::string_view name)
{
    if (BusBoxOf(name))
        return std::nullopt;
    return Refuse(TBusRule::Box, {std::string(name)});
}

std::optional<TBusGroup> BusGroupOf(std::string_view name)
{
    if (name == "all")
        return TBusGroup::All;
    if (name == "pc")
        return TBusGroup::PC;
    if (name == "sim")
        return TBusGroup::Sim;
    return std::nullopt;
}

TBusCheck CheckBusListGroup(std::string_view name)
{
    if (BusGroupOf(name))
        return std::nullopt;
    return Refuse(TBusRule::ListGroup, {std::string(name)});
}

TBusCheck CheckBusContactGroup(std::string_view name)
{
    const std::optional<TBusGroup> group = BusGroupOf(name);
    // "all" is accepted as a list group but refused here, because a contact is added to exactly
    // one group.
    if (group && *group != TBusGroup::All)
        return std::nullopt;
    return Refuse(TBusRule::ContactGroup, {std::string(name)});
}

TBusCheck CheckBusContactName(TBusGroup group, std::string_view name, int simNameLength)
{
    const std::u16string wide = Utf8ToWide(name);
    // Control characters are tested before emptiness, so a name that is a single tab is refused
    // for its tab, not as empty.
    if (std::any_of(wide.begin(), wide.end(), IsControlCharacter))
        return Refuse(TBusRule::NameControlCharacters);
    // all_of holds for an empty range, so an empty name is refused here like a name of blanks
    // only.
    if (std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c == u' '; }))
        return Refuse(TBusRule::NameEmpty);
    // The SIM's limit is known once its phonebook was read; before that the
    // contact is refused for that reason.
    const bool sim = group == TBusGroup::Sim;
    if (sim && simNameLength <= 0)
        return std::nullopt;
    // TypedNameLimit gets the group's selector, the SIM's length and the name itself. Its result
    // is compared with the name's length in UTF-16 units.
    const int limit = TypedNameLimit(sim ? kSelectorUSIM : kSelectorPC, simNameLength, wide);
    if (static_cast<int>(wide.size()) > limit)
        return Refuse(TBusRule::NameTooLong, {std::to_string(limit)});
    return std::nullopt;
}

TBusCheck CheckBusContactNumber(std::string &number)
{
    const std::optional<std::u16string> bare = WithoutSeparators(Utf8ToWide(number));
    // Unlike message numbers, there is no IsAcceptableNumber test here. After stripping, only
    // emptiness and kNumberFieldLimit (in UTF-16 units) are checked, and the refusal quotes the
    // number as the caller wrote it.
    if (!bare)
        return Refuse(TBusRule::NumberCharacters, {number});
    if (bare->empty())
        return Refuse(TBusRule::ContactNumberEmpty);
    if (bare->size() > static_cast<std::size_t>(kNumberFieldLimit))
        return Refuse(TBusRule::ContactNumberTooLong, {number, std::to_string(kNumberFieldLimit)});
    number = WideToUtf8(*bare);
    return std::nullopt;
}

}  // namespace tessaro
