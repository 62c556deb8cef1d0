#pragma once

// What the D-Bus interface accepts as arguments, checked before anything
// changes: the same limits the message and phonebook windows keep (their
// constants, not copies). Each check gives the refusal, a sentence in the
// user's language, or nothing; checks that normalise (numbers lose their
// blanks, dashes, dots and brackets) do so in place.
//
// Plain C++: no Qt, no store, no modem.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Every reason an argument is refused, each with its text (BusInputRules.cpp
// keeps them in one table).
enum class TBusRule {
    NoNumbers,
    TooManyNumbers,
    NumberCharacters,
    NumberTooLong,
    NumberEmpty,
    TextEmpty,
    TextTooLong,
    Box,
    ListGroup,
    ContactGroup,
    NameEmpty,
    NameControlCharacters,
    NameTooLong,
    ContactNumberEmpty,
    ContactNumberTooLong,
};

struct TBusRefusal {
    TBusRule rule;
    std::string text;
};
using TBusCheck = std::optional<TBusRefusal>;

// A language text with its %1, %2, ... filled in.
std::string FillBusText(std::string text, std::initializer_list<std::string> arguments);

// The text of a refusal, arguments filled in (%1, %2).
std::string BusRuleText(TBusRule rule, std::initializer_list<std::string> arguments = {});

// The destinations of a message (1 to 10), each normalised in place (UTF-8).
TBusCheck CheckBusMessageNumbers(std::vector<std::string> &numbers);
TBusCheck CheckBusMessageText(std::u16string_view text);

// The box of a message: SMS_BOX_RECV or SMS_BOX_SEND.
struct TBusBox {
    int box = 0;
};
std::optional<TBusBox> BusBoxOf(std::string_view name);
TBusCheck CheckBusBox(std::string_view name);

enum class TBusGroup { All, PC, Sim };
std::optional<TBusGroup> BusGroupOf(std::string_view name);
TBusCheck CheckBusListGroup(std::string_view name);     // pc, sim, all
TBusCheck CheckBusContactGroup(std::string_view name);  // pc, sim

// A contact's name (UTF-8) for its group; `simNameLength` is the SIM's name
// length in bytes, as the phonebook window limits typing with it.
TBusCheck CheckBusContactName(TBusGroup group, std::string_view name, int simNameLength);
// A contact's number, normalised in place.
TBusCheck CheckBusContactNumber(std::string &number);

}  // namespace tessaro
