// A save the store refuses: the fields are emptied, and the entry that was
// picked into them goes with them, so the next save adds an entry and never
// rewrites the one picked before.

#include "PhonebookLogic.h"
#include "StoreTestSupport.h"

#include <deque>

namespace tessaro {
namespace {

class AnsweringPrompts : public TPhonebookPrompts {
public:
    bool Ask(LangKey question) override
    {
        asked.push_back(question);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question " << LanguageKeyName(question);
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void Tell(LangKey message) override { told.push_back(message); }

    std::deque<bool> answers;
    std::vector<LangKey> asked;
    std::vector<LangKey> told;
};

TEST(PhonebookFailedSave, ThePickedEntryGoesWithTheFields)
{
    struct Case {
        const char *what;
        const char *refused;  // the statement the store refuses
        bool addAsNew;        // the answer to "save as a new entry?"
        LangKey message;
    };
    const Case cases[] = {
        {"a refused insert", "INSERT", true, LangKey::IDI_PB_INSERT_FAIL},
        {"a refused update", "UPDATE", false, LangKey::IDI_PB_MODIFY_FAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDirectory directory;
        const auto path = directory.path() / kDatabaseFileName;
        TDM store(path, directory.path());
        ASSERT_TRUE(store.IsConnected());
        AnsweringPrompts prompts;
        TPhonebookLogic logic(store, prompts);
        logic.Show();
        logic.SetFields("Adam", "+48601");
        logic.Save(-1);
        ASSERT_EQ(store.GetUserInfoCount(), 1);

        logic.PickRow(0);
        ASSERT_TRUE(logic.Editing());
        SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);
        other.exec(std::string("CREATE TRIGGER refuse BEFORE ") + c.refused +
                   " ON UserInfo BEGIN SELECT RAISE(ABORT, 'refused'); END");
        prompts.answers = {c.addAsNew};
        logic.SetFields("Adam Nowak", "+48602");
        logic.Save(0);
        EXPECT_EQ(prompts.told, std::vector<LangKey>{c.message});
        EXPECT_EQ(logic.NameText(), "");
        EXPECT_EQ(logic.NumberText(), "");
        EXPECT_FALSE(logic.Editing());

        // A new entry typed after the failure is added; the one picked
        // before stays as it was.
        other.exec("DROP TRIGGER refuse");
        logic.SetFields("Ewa", "+48700");
        logic.Save(0);
        EXPECT_EQ(prompts.asked.size(), 1u) << "no question: nothing is being edited";
        store.OpenUserInfoList(-1);
        std::vector<std::pair<std::string, std::string>> entries;
        for (const TPhonebookUserInfo &entry : store.UserInfoList())
            entries.emplace_back(entry.name, entry.phoneNumber);
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"Adam", "+48601"}, {"Ewa", "+48700"}}));
    }
}

}  // namespace
}  // namespace tessaro
