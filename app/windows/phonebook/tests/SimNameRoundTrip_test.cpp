// Names the phonebook window writes to the SIM come back unchanged when the
// SIM is read again at the next start and mirrored into the store: over the
// real UMTS controller, libHELM.so and the emulated modem's SIM phonebook.

#include "ControllerFixture.h"
#include "PhonebookLogic.h"
#include "SimPhonebookImport.h"
#include "StoreTestSupport.h"
#include "UMTSSimPhonebook.h"

#include <algorithm>

#if HAVE_EMULATOR_AND_LIBRARY

namespace tessaro {
namespace {

using namespace std::chrono_literals;

class NoPrompts : public TPhonebookPrompts {
public:
    bool Ask(LangKey question) override
    {
        ADD_FAILURE() << "unexpected question " << LanguageKeyName(question);
        return false;
    }
    void Tell(LangKey message) override { ADD_FAILURE() << "unexpected message " << LanguageKeyName(message); }
};

class SimNameRoundTrip : public testing::ControllerTest {
protected:
    void SetUp() override
    {
        // Room for ten UCS-2 characters behind the card's coding mark.
        umtsModem.update([](modemsim::VendorState &s) {
            s.phonebookNameLength = 30;
            s.phonebook.clear();
        });
        makeUMTS();
        // The main window's part: the results go to the operations.
        operations.Attach(umts.get());
        window.onResult = [this](const TUMTSResult &result) { operations.Deliver(result); };
        sim.onResult = [this](TSimChange change, bool done) { written.push_back(logic.OnSimResult(change, done)); };
        QObject::connect(&operations, &TUMTSOperations::simPhonebookRead, [this] { ++reads; });
        umts->StartWorker();
        ASSERT_TRUE(waitForUMTSState(csIdle));
        ReadSim();
        logic.SetSim(&sim);
        logic.Show();
    }

    void ReadSim()
    {
        const int before = reads;
        operations.ReadSimPhonebook();
        ASSERT_TRUE(waitFor([&] { return reads == before + 1; }));
    }

    std::vector<std::string> MirroredNames()
    {
        std::vector<std::string> names;
        store.OpenUserInfoList(logic.GroupId(kSelectorUSIM));
        for (const TPhonebookUserInfo &entry : store.UserInfoList())
            names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDirectory directory;
    TDM store{directory.path() / kDatabaseFileName, directory.path()};
    NoPrompts prompts;
    TPhonebookLogic logic{store, prompts};
    TUMTSOperations operations;
    TUMTSSimPhonebook sim{operations};
    std::vector<TPhonebookLogic::TSimOutcome> written;
    std::atomic<int> reads{0};
};

TEST_F(SimNameRoundTrip, PolishGreekAndPlainNamesReadBackAsWritten)
{
    const std::vector<std::string> names = {"Anna", "Ełk", "Paweł Żółć", "Ελένη", "Łukasz"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        logic.SelectGroup(kSelectorUSIM);
        logic.SetFields(names[i], "60010" + std::to_string(i));
        logic.Save(-1);
        ASSERT_TRUE(waitFor([&] { return written.size() == i + 1; })) << names[i];
        ASSERT_FALSE(written.back().message) << names[i];
    }
    // The card keeps the plain name one byte a character, the others as
    // UCS-2; "Łukasz" and "Ełk" have no byte above 127 there.
    const auto card = umtsModem.state().phonebook;
    ASSERT_EQ(card.size(), names.size());
    EXPECT_EQ(card[0].name, (modemsim::Bytes{'A', 'n', 'n', 'a'}));
    EXPECT_EQ(card[4].name, (modemsim::Bytes{0x01, 0x41, 0, 'u', 0, 'k', 0, 'a', 0, 's', 0, 'z'}));

    // The next start reads the SIM and refills the store's mirror from it.
    ReadSim();
    ASSERT_EQ(ImportSimPhonebook(store, umts->PhonebookEntries()), TSimImportResult::Done);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(MirroredNames(), expected);
}

}  // namespace
}  // namespace tessaro

#endif
