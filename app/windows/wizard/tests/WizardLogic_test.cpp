// The wizard's rules without a display: the provider list, the choice of the
// registered network's provider, and what the first run stores.

#include "FirstRunSetup.h"
#include "PDPWizardLogic.h"
#include "ProviderChooserLogic.h"
#include "ProviderDatabase.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace tessaro;

namespace {

// Loads the shared provider fixture with Polish names preferred unless another language is given.
TProviderDatabase Fixture(const char *language = "pl")
{
    return LoadProviderDatabase(QStringLiteral(PROVIDER_FIXTURE), QString::fromLatin1(language));
}

// Provider names in list order, so a whole country's list compares in one check.
QStringList Names(const std::vector<TProvider> &providers)
{
    QStringList names;
    for (const TProvider &p : providers)
        names << p.name;
    return names;
}

}  // namespace

TEST(ProviderDatabase, KeepsInternetPlansOnlyAndPrefersTheLanguagesNames)
{
    const TProviderDatabase db = Fixture("pl");
    ASSERT_TRUE(db.error.isEmpty()) << db.error.toStdString();
    QStringList countries;
    for (const TProviderCountry &c : db.countries)
        countries << c.name;
    // Sorted by name; a country without a usable provider is left out.
    EXPECT_EQ(countries, (QStringList{"Germany", "Poland", "United Kingdom", "United States"}));

    // Index 1 is Poland only because countries are sorted by name, as checked just above.
    const TProviderCountry &poland = db.countries[1];
    EXPECT_EQ(poland.code, QStringLiteral("pl"));
    // Unlike countries, providers are not sorted by name.
    EXPECT_EQ(Names(poland.providers), (QStringList{"Virtual Mobile", "Play", "Orange"}));
    const TProvider &play = poland.providers[1];
    // primary marks the network's own operator, which preselection takes over a reseller listed
    // first (the 260/6 case below).
    EXPECT_TRUE(play.primary);
    ASSERT_EQ(play.plans.size(), 1u) << "the MMS access point is not a plan";
    EXPECT_EQ(play.plans[0].apn, QStringLiteral("internet"));
    EXPECT_EQ(play.plans[0].name, QStringLiteral("internet")) << "a plan without a name shows its APN";

    const TProvider &orange = poland.providers[2];
    ASSERT_EQ(orange.plans.size(), 2u);
    // With language "pl" the Polish plan name is taken; the load with "en" below gets the English
    // one for the same plan.
    EXPECT_EQ(orange.plans[0].name, QStringLiteral("Dostęp standardowy"));
    EXPECT_EQ(orange.plans[0].userName, QStringLiteral("internet"));
    EXPECT_EQ(orange.plans[0].password, QStringLiteral("internet"));
    EXPECT_EQ(orange.plans[1].apn, QStringLiteral("internetipv6")) << "blanks around the APN go";
    EXPECT_EQ(Fixture("en").countries[1].providers[2].plans[0].name, QStringLiteral("Standard access"));

    // An access point without a usage line counts as internet use.
    EXPECT_EQ(db.countries[2].providers[0].plans[0].userName, QStringLiteral("wap"));
    // at() rather than [] so a missing plan fails the test instead of reading past the vector.
    const TProviderPlan &cdma = db.countries[3].providers[0].plans.at(0);
    // A CDMA plan has a dial number and a login but no APN.
    EXPECT_TRUE(cdma.cdma);
    EXPECT_EQ(cdma.dialNumber, QStringLiteral("#777"));
    EXPECT_EQ(cdma.userName, QStringLiteral("user@vzw3g.com"));
    EXPECT_TRUE(cdma.apn.isEmpty());
}

TEST(ProviderDatabase, ABrokenOrMissingFileIsAnErrorWithoutEntries)
{
    // The document breaks off inside a provider, so reading fails; what was read before is dropped
    // and only the error remains.
    QByteArray broken("<serviceproviders><country code=\"pl\"><name>Poland</name><provider>");
    QBuffer buffer(&broken);
    buffer.open(QIODevice::ReadOnly);
    TProviderDatabase db = ReadProviderDatabase(buffer, QStringLiteral("en"));
    EXPECT_TRUE(db.Empty());
    EXPECT_FALSE(db.error.isEmpty());

    // Well-formed XML with the wrong root element is an error as well.
    QByteArray other("<html><body/></html>");
    QBuffer otherBuffer(&other);
    otherBuffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ReadProviderDatabase(otherBuffer, QStringLiteral("en")).error.isEmpty());

    // For a file that cannot be opened the error names the path, which is what LoadDatabase writes
    // to the debug log.
    db = LoadProviderDatabase(QStringLiteral("/nonexistent/serviceproviders.xml"), QStringLiteral("en"));
    EXPECT_TRUE(db.Empty());
    EXPECT_TRUE(db.error.contains(QStringLiteral("/nonexistent/serviceproviders.xml")));
}

TEST(ProviderChooser, PreselectsTheRegisteredNetworksProviderAndItsFirstPlan)
{
    struct Case {
        const char *what;
        TNetworkHint hint;
        const char *preferredCountry;
        const char *provider;  // nullptr: nothing preselected
        const char *country;
    };
    // Each hint is an optional code (MCC, MNC) and a network name; a given code is tried before
    // the name, and a name of five or six digits is read as a code, so "26003" is MCC 260, MNC 03
    // and finds Orange. A name listed in several countries matches only with a preferred country,
    // and an empty one counts as none.
    const Case cases[] = {
        {"the network's operator wins over a reseller listed first", {TNetworkCode{260, 6}, {}}, "", "Play", "pl"},
        {"a numeric network name is MCC and MNC", {std::nullopt, "26003"}, "", "Orange", "pl"},
        {"the code wins over the name", {TNetworkCode{234, 15}, "Orange"}, "", "Vodafone", "gb"},
        {"a name found in one country", {std::nullopt, "orange"}, "", "Orange", "pl"},
        {"a name of several countries needs the preferred one", {std::nullopt, "Vodafone"}, "de", "Vodafone", "de"},
        {"a name of several countries alone", {std::nullopt, "Vodafone"}, "", nullptr, nullptr},
        {"an unknown code", {TNetworkCode{999, 99}, {}}, "", nullptr, nullptr},
        {"an unknown name", {std::nullopt, "Tessaro"}, "pl", nullptr, nullptr},
        {"nothing reported", {}, "pl", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // A fresh logic per case, so no earlier selection carries over.
        TProviderChooserLogic logic(Fixture());
        const bool found = logic.Preselect(c.hint, QString::fromLatin1(c.preferredCountry));
        if (!c.provider) {
            EXPECT_FALSE(found) << c.what;
            // A failed preselection leaves no partial choice behind.
            EXPECT_FALSE(logic.Choice()) << c.what;
            continue;
        }
        ASSERT_TRUE(found) << c.what;
        const std::optional<TProviderChoice> choice = logic.Choice();
        ASSERT_TRUE(choice) << c.what;
        EXPECT_EQ(choice->providerName, QString::fromLatin1(c.provider)) << c.what;
        EXPECT_EQ(logic.CurrentCountry()->code, QString::fromLatin1(c.country)) << c.what;
        // Preselection always starts at the provider's first plan.
        EXPECT_EQ(logic.Plan(), 0) << c.what;
    }
}

TEST(ProviderChooser, SelectingUpTheChainResetsTheLevelsBelow)
{
    TProviderChooserLogic logic(Fixture());
    // Country codes match regardless of case: "PL" finds the country stored as "pl".
    ASSERT_TRUE(logic.SelectCountryCode(QStringLiteral("PL")));
    // Poland's provider 2 is Orange, whose plan 1 is the IPv6 access point.
    logic.SelectProvider(2);
    logic.SelectPlan(1);
    EXPECT_EQ(logic.Choice()->plan.apn, QStringLiteral("internetipv6"));
    // Country 0 is Germany; provider and plan go back to 0, giving that provider's first plan.
    logic.SelectCountry(0);
    EXPECT_EQ(logic.Provider(), 0);
    EXPECT_EQ(logic.Choice()->plan.apn, QStringLiteral("web.vodafone.de"));
    // A plan index past the end is kept as it is and gives no choice instead of being clamped.
    logic.SelectPlan(5);
    EXPECT_FALSE(logic.Choice());
    // An out-of-range country leaves no provider, shown as -1.
    logic.SelectCountry(42);
    EXPECT_EQ(logic.Provider(), -1);
    EXPECT_FALSE(logic.SelectCountryCode(QStringLiteral("xx")));

    EXPECT_EQ(NetworkCodeFromName(QStringLiteral("310410")), (TNetworkCode{310, 410}));
    // Only five or six digits form a code: four or seven digits, a letter O for a zero and an
    // empty name give nothing, while "310410" gives MCC 310, MNC 410.
    for (const char *notCode : {"2600", "2600301", "26O03", ""})
        EXPECT_FALSE(NetworkCodeFromName(QString::fromLatin1(notCode))) << notCode;
}

TEST(PDPWizardLogic, OkTakesTrimmedEditsAndThePlainOkKeepsThePDPType)
{
    TPDPWizardLogic logic;
    logic.HandIn({"internet", "user", "secret", false, kPDPTypeIP});
    // Padded edits, manual on and PPP, against start values with IP.
    const TPDPWizardControls controls{"  web.example \t", " me ", "pw  ", true, kPDPTypePPP};
    // With false, OK trims the three edits and takes manual from the controls but keeps the PDP
    // type handed in; with true the controls' PPP is taken as well.
    EXPECT_EQ(logic.TakeOK(controls, false), kPDPWizardOK);
    EXPECT_EQ(logic.Values().apn, "web.example");
    EXPECT_EQ(logic.Values().login, "me");
    EXPECT_EQ(logic.Values().password, "pw");
    EXPECT_TRUE(logic.Values().manual);
    EXPECT_EQ(logic.Values().pdpType, kPDPTypeIP);
    logic.TakeOK(controls, true);
    EXPECT_EQ(logic.Values().pdpType, kPDPTypePPP);
}

TEST(FirstRunSetup, TakesTheValuesOverAndBuildsTheContextAndProfile)
{
    TConfigInfo_Type config;
    // CDMA default profile 3 is Profiles[2], so the trimmed login and password and the extras'
    // dial number land there.
    config.CDMA.DefaultProfileNumber = 3;
    config.CDMA.Profiles[2].ProfileName = "Home";
    // Take-over sets the default profile number to 1 whatever it was before.
    config.DefaultProfileNumber = 4;
    TPDPWizardValues values{"web.example", " me ", " pw ", true, kPDPTypePPP};
    TakeOverWizardValues(config, values, {"gsmuser", "gsmpw", "#777", {}});
    EXPECT_TRUE(config.ManualMode);
    EXPECT_EQ(config.UMTS.APN, "web.example");
    EXPECT_EQ(config.UMTS.PDPType, kPDPTypePPP);
    EXPECT_EQ(config.CDMA.Profiles[2].UserName, "me");
    EXPECT_EQ(config.CDMA.Profiles[2].Password, "pw");
    EXPECT_EQ(config.CDMA.Profiles[2].DialNumber, "#777");
    EXPECT_EQ(config.DefaultProfileNumber, 1);

    const TPDPContext context = WizardPDPContext(config);
    // The context is read as raw bytes: context number 1, the PDP type, then "web.example" in 11
    // bytes at offsets 2 to 12, and every byte from 13 to the end of the struct zero.
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&context);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], kPDPTypePPP);
    EXPECT_EQ(std::memcmp(bytes + 2, "web.example", 11), 0);
    for (std::size_t i = 2 + 11; i < sizeof context; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    // The UMTS profile takes its login from the extras rather than the CDMA profile, and its name
    // from CDMA profile 3's "Home"; flag 1 and context 1 make it the profile in use.
    const TUMTSProfileInfoList profile = WizardUMTSProfile(config, {"gsmuser", "gsmpw", {}, {}});
    EXPECT_EQ(profile.flag, 1);
    EXPECT_EQ(profile.contextNumber, 1);
    EXPECT_EQ(profile.pdpType, kPDPTypePPP);
    EXPECT_EQ(profile.ip, (std::array<std::int32_t, 4>{}));
    EXPECT_EQ(profile.apn, "web.example");
    EXPECT_EQ(profile.profileName, "Home");
    EXPECT_EQ(profile.userName, "gsmuser");
    EXPECT_EQ(profile.password, "gsmpw");
}

TEST(FirstRunSetup, StoresTheProfileInUseOrSaysWhyNot)
{
    QTemporaryDir dir;
    const std::filesystem::path path = dir.path().toStdString();
    TDM store(path / "UserDatabase.db", path);
    ASSERT_TRUE(store.IsConnected());
    TUMTSProfileInfoList old;
    old.flag = 1;
    old.contextNumber = 1;
    old.apn = "old.apn";
    old.profileName = "Old";
    ASSERT_TRUE(store.SetUMTSProfileInfo(old));

    // Same flag and context number as the old profile, so storing it takes context 1 over.
    TUMTSProfileInfoList fresh = old;
    fresh.apn = "new.apn";
    fresh.profileName = "Home";
    // Storing moves the old profile to context 0 and puts the new one in context 1.
    EXPECT_EQ(StoreWizardProfile(store, fresh), TProfileStoreResult::Stored);
    EXPECT_EQ(ProfileStoreMessage(TProfileStoreResult::Stored), "");
    EXPECT_EQ(store.GetUMTSProfileNameToContextNumber(1), "Home");
    EXPECT_EQ(store.GetUMTSProfileNameToContextNumber(0), "Old");
    std::string user, password, apn;
    store.GetUMTSProfileFromCN(1, user, password, apn);
    EXPECT_EQ(apn, "new.apn");

    // The same name again: nothing changes, nothing is said.
    fresh.apn = "other.apn";
    // A name already stored is refused without a change to the store and without a message; the
    // count stays at 2.
    EXPECT_EQ(StoreWizardProfile(store, fresh), TProfileStoreResult::NameInUse);
    EXPECT_EQ(ProfileStoreMessage(TProfileStoreResult::NameInUse), "");
    EXPECT_EQ(store.GetUMTSProfileCount(), 2);

    // A name the table cannot hold (12 characters at most).
    fresh.profileName = "A name too long";
    // Fifteen characters exceed the table's twelve, so the insert fails and the message carries
    // error code 001.
    EXPECT_EQ(StoreWizardProfile(store, fresh), TProfileStoreResult::InsertFailed);
    EXPECT_EQ(ProfileStoreMessage(TProfileStoreResult::InsertFailed), "DB insert error. error code 001");

    // Two stored profiles plus P2 to P15 make 16, all added with context 0, so none of them is in
    // use.
    for (int i = 2; i < 16; ++i) {
        TUMTSProfileInfoList more = old;
        more.contextNumber = 0;
        more.profileName = "P" + std::to_string(i);
        ASSERT_TRUE(store.SetUMTSProfileInfo(more));
    }
    fresh.profileName = "Seventeenth";
    // "Seventeenth" fits in twelve characters, so this refusal comes only from the 16 profiles
    // already stored; the count does not grow.
    EXPECT_EQ(StoreWizardProfile(store, fresh), TProfileStoreResult::Full);
    EXPECT_EQ(ProfileStoreMessage(TProfileStoreResult::Full), "DB is full. error code 002");
    EXPECT_EQ(store.GetUMTSProfileCount(), 16);
}
