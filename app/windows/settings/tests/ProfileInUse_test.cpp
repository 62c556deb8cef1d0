// Which UMTS profile a dial uses (the one holding context number 1) and the
// names of the CDMA profiles, as the settings window's rules keep them.

#include "SettingsLogic.h"

#include <gtest/gtest.h>

using namespace tessaro;

namespace {

// Builds a book of four flagged profiles with APNs made from their names; only the one at index
// inUse gets context 1, and -1 leaves every profile without it.
TUMTSProfileBook Profiles(int inUse)
{
    const char *names[] = {"Basic", "Work", "Home", "Travel"};
    TUMTSProfileList stored{};
    for (int i = 0; i < 4; ++i) {
        stored[i].flag = 1;
        stored[i].profileName = names[i];
        stored[i].apn = std::string(names[i]) + ".apn";
        stored[i].contextNumber = i == inUse ? 1 : 0;
    }
    TUMTSProfileBook book;
    book.Load(stored, 4);
    return book;
}

// Collects every name that holds context 1, so a test sees both which profile is in use and that
// exactly one holds it.
std::vector<std::string> HoldersOfContext1(const TUMTSProfileBook &book)
{
    std::vector<std::string> holders;
    for (const auto &p : book.Profiles())
        if (p.contextNumber == 1)
            holders.push_back(p.profileName);
    return holders;
}

TEST(UMTSProfileInUse, RemovingAProfileLeavesExactlyOneInUseDecidedByTheStoredContext)
{
    struct Case {
        const char *what;
        int inUse;
        int removed;
        const char *inUseAfter;
    };
    // Each case gives the profile in use, the index removed and the expected holder afterwards; in
    // the first, Travel at index 3 is both in use and removed, so Basic at index 0 receives
    // context 1.
    const Case cases[] = {
        {"the profile in use goes: the basic one takes its place", 3, 3, "Basic"},
        {"another profile goes: the one in use stays", 3, 1, "Travel"},
        {"a profile before the one in use goes", 2, 1, "Home"},
    };
    for (const Case &c : cases) {
        TUMTSProfileBook book = Profiles(c.inUse);
        ASSERT_EQ(book.Remove(c.removed), TProfileRefusal::None) << c.what;
        EXPECT_EQ(HoldersOfContext1(book), std::vector<std::string>{c.inUseAfter}) << c.what;
        ASSERT_GE(book.InUse(), 0) << c.what;
        EXPECT_EQ(book.Profiles()[book.InUse()].profileName, c.inUseAfter) << c.what;
        // The default number is one-based: in the second case Travel moves from index 3 to 2 when
        // index 1 goes, so the expected number is 3.
        EXPECT_EQ(book.DefaultProfileNumber(), book.InUse() + 1) << c.what;
    }

    // With none in use, removing one puts none in use either.
    TUMTSProfileBook none = Profiles(-1);
    EXPECT_EQ(none.InUse(), -1);
    // With no profile in use, InUse reports -1 while the default number still reads 1.
    EXPECT_EQ(none.DefaultProfileNumber(), 1);
    ASSERT_EQ(none.Remove(2), TProfileRefusal::None);
    EXPECT_EQ(none.InUse(), -1);
}

TEST(CDMAProfileNames, AListedProfileCannotLoseItsName)
{
    TCDMAConfig config;
    config.DefaultProfileNumber = 1;
    config.Profiles[0] = {"Basic", "#777", "u0", "p0"};
    config.Profiles[1] = {"Second", "#778", "u1", "p1"};
    config.Profiles[2] = {"Third", "#779", "u2", "p2"};
    const TCDMAConfig before = config;
    TCDMAProfileBook book(config);
    for (const char *name : {"", "   "}) {
        TProfileRefusal refusal = TProfileRefusal::None;
        EXPECT_EQ(book.Store(1, {name, "#1", "x", "y"}, refusal), std::nullopt) << '"' << name << '"';
        EXPECT_EQ(refusal, TProfileRefusal::EmptyName) << '"' << name << '"';
    }
    // The refused stores must leave the config that the book wraps exactly as the copy taken
    // before them.
    EXPECT_EQ(config.Profiles, before.Profiles);
    // The listed positions still name the profiles they show.
    EXPECT_EQ(book.Names(), (std::vector<std::string>{"Basic", "Second", "Third"}));
    EXPECT_EQ(book.At(2).DialNumber, "#779");
}

}  // namespace
