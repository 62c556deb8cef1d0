// The bus's argument rules at their limits, without a modem: one table per
// kind of argument. The program-level tests show the refusals on the wire.

#include "BusInputRules.h"

#include "DMUnit.h"
#include "uSMSMsgUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaro {
namespace {

// Concatenates the piece times times; zero or a negative count gives an empty string.
std::string Repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(BusInputRules, MessageNumbers)
{
    // A nullopt refusal means the list is accepted; normalised is compared only then.
    struct Row {
        std::vector<std::string> numbers;
        std::optional<TBusRule> refusal;
        std::vector<std::string> normalised;
    };
    // Ten numbers is the most a list may hold, so eleven copies of the same number are refused.
    const std::vector<std::string> ten(10, "123");
    std::vector<std::string> eleven = ten;
    eleven.push_back("123");
    // Spaces, parentheses, hyphens and dots are dropped, so "+48 (601) 234-567" becomes
    // "+48601234567". 21 digits pass, while 22 digits, or a plus with 22 digits, are refused. A
    // letter l is refused. One number that strips to nothing refuses the whole list.
    const Row rows[] = {
        {{"+48 (601) 234-567", "12.34"}, std::nullopt, {"+48601234567", "1234"}},
        {{"*100#"}, std::nullopt, {"*100#"}},
        {{std::string(21, '1')}, std::nullopt, {std::string(21, '1')}},
        {{"+48 " + std::string(20, '1')}, TBusRule::NumberTooLong, {}},
        {{std::string(22, '1')}, TBusRule::NumberTooLong, {}},
        {{"+48 60l 234"}, TBusRule::NumberCharacters, {}},
        {{"123", "- ()"}, TBusRule::NumberEmpty, {}},
        {{}, TBusRule::NoNumbers, {}},
        {ten, std::nullopt, ten},
        {eleven, TBusRule::TooManyNumbers, {}},
    };
    for (const Row &row : rows) {
        std::vector<std::string> numbers = row.numbers;
        const TBusCheck check = CheckBusMessageNumbers(numbers);
        // ASSERT ends the test on a mismatch, so the dereference of row.refusal below only runs
        // when both sides hold a rule; the first number names the row, and "" is used for an empty
        // list.
        ASSERT_EQ(check.has_value(), row.refusal.has_value()) << (row.numbers.empty() ? "" : row.numbers[0]);
        if (check) {
            EXPECT_EQ(check->rule, *row.refusal);
            EXPECT_FALSE(check->text.empty());
            // Normalisation is done in place only for an accepted list.
            EXPECT_EQ(numbers, row.numbers) << "a refused list stays as it was";
        } else {
            EXPECT_EQ(numbers, row.normalised);
        }
    }
}

TEST(BusInputRules, MessageText)
{
    struct Row {
        std::string utf8;
        std::optional<TBusRule> refusal;
    };
    // 612 plain characters pass and 613 are refused; "[" counts as two septets, so 306 of them
    // make 612 and 307 make 614. "Ж" is outside that alphabet, so its limit is 264.
    const Row rows[] = {
        {"", TBusRule::TextEmpty},
        {std::string(612, 'a'), std::nullopt},
        {std::string(613, 'a'), TBusRule::TextTooLong},
        {Repeat("[", 306), std::nullopt},  // two septets each
        {Repeat("[", 307), TBusRule::TextTooLong},
        {Repeat("Ж", 264), std::nullopt},
        {Repeat("Ж", 265), TBusRule::TextTooLong},
    };
    for (const Row &row : rows) {
        // The rules take a wide string, so the UTF-8 rows are converted first; the message streams
        // the UTF-8 byte count, which is two per "Ж".
        const TBusCheck check = CheckBusMessageText(Utf8ToWide(row.utf8));
        // Mapping the check to an optional rule lets accepted and refused rows share one
        // assertion.
        EXPECT_EQ(check ? std::optional(check->rule) : std::nullopt, row.refusal) << row.utf8.size() << " bytes";
    }
}

TEST(BusInputRules, BoxesAndGroups)
{
    // The arrow dereference assumes that both names are accepted.
    EXPECT_EQ(BusBoxOf("inbox")->box, SMS_BOX_RECV);
    EXPECT_EQ(BusBoxOf("outbox")->box, SMS_BOX_SEND);
    // Box names are case-sensitive and have no aliases, so "Inbox" and "sent" are refused.
    for (const char *bad : {"", "Inbox", "sent", "trash"})
        EXPECT_EQ(CheckBusBox(bad)->rule, TBusRule::Box) << bad;
    // EXPECT_FALSE means no refusal: "all" is a group for listing but not for adding a contact.
    EXPECT_FALSE(CheckBusListGroup("all"));
    EXPECT_FALSE(CheckBusContactGroup("sim"));
    EXPECT_EQ(CheckBusContactGroup("all")->rule, TBusRule::ContactGroup);
    EXPECT_EQ(CheckBusListGroup("usim")->rule, TBusRule::ListGroup);
}

// The SIM's name length is in bytes: 14 takes 14 default-alphabet characters
// or 6 others, as the phonebook window lets them be typed.
TEST(BusInputRules, ContactNames)
{
    struct Row {
        TBusGroup group;
        std::string name;
        int simNameLength;
        std::optional<TBusRule> refusal;
    };
    // A PC name may be 32 characters long. SIM names are limited by simNameLength in bytes, so 14
    // plain letters or 6 "ż" pass. A length of 0 skips the SIM check. Names of only spaces count
    // as empty, and tab, newline and U+0085 are refused.
    const Row rows[] = {
        {TBusGroup::PC, std::string(32, 'n'), 14, std::nullopt},
        {TBusGroup::PC, std::string(33, 'n'), 14, TBusRule::NameTooLong},
        {TBusGroup::Sim, std::string(14, 'n'), 14, std::nullopt},
        {TBusGroup::Sim, std::string(15, 'n'), 14, TBusRule::NameTooLong},
        {TBusGroup::Sim, Repeat("ż", 6), 14, std::nullopt},
        {TBusGroup::Sim, Repeat("ż", 7), 14, TBusRule::NameTooLong},
        {TBusGroup::Sim, std::string(40, 'n'), 0, std::nullopt},  // not read yet: refused elsewhere
        {TBusGroup::PC, "", 14, TBusRule::NameEmpty},
        {TBusGroup::PC, "   ", 14, TBusRule::NameEmpty},
        {TBusGroup::PC, "Ala\tKot", 14, TBusRule::NameControlCharacters},
        {TBusGroup::PC, "Ala\nKot", 14, TBusRule::NameControlCharacters},
        {TBusGroup::PC, "Ala\u0085", 14, TBusRule::NameControlCharacters},
    };
    for (const Row &row : rows) {
        const TBusCheck check = CheckBusContactName(row.group, row.name, row.simNameLength);
        EXPECT_EQ(check ? std::optional(check->rule) : std::nullopt, row.refusal) << row.name;
    }
}

TEST(BusInputRules, ContactNumbers)
{
    struct Row {
        std::string number;
        std::optional<TBusRule> refusal;
        std::string normalised;
    };
    // A contact number's limit is 20 digits, one less than a message number's; " - " strips to
    // nothing and is refused as empty.
    const Row rows[] = {
        {"+48 (22) 555-01-02", std::nullopt, "+48225550102"},
        {std::string(20, '1'), std::nullopt, std::string(20, '1')},
        {std::string(21, '1'), TBusRule::ContactNumberTooLong, ""},
        {"12a", TBusRule::NumberCharacters, ""},
        {" - ", TBusRule::ContactNumberEmpty, ""},
    };
    for (const Row &row : rows) {
        std::string number = row.number;
        const TBusCheck check = CheckBusContactNumber(number);
        EXPECT_EQ(check ? std::optional(check->rule) : std::nullopt, row.refusal) << row.number;
        // The argument is rewritten in place, and this is checked only when it was accepted.
        if (!check) {
            EXPECT_EQ(number, row.normalised);
        }
    }
}

// Each refusal says why in words, with its arguments filled in.
TEST(BusInputRules, RefusalsNameTheArgument)
{
    // The refused number must appear in the text, and no %1 placeholder may be left in it.
    std::vector<std::string> numbers {"12x"};
    const TBusCheck check = CheckBusMessageNumbers(numbers);
    ASSERT_TRUE(check);
    EXPECT_NE(check->text.find("12x"), std::string::npos) << check->text;
    EXPECT_EQ(check->text.find("%1"), std::string::npos) << check->text;
}

}  // namespace
}  // namespace tessaro
