/*
 * Holds a provider database and three cascading indices, country then provider then plan, each -1
 * when unset; selecting at one level moves every lower level to its first entry, or clears it when
 * the index is out of range. Preselect turns what the modem reports about its network into a
 * selection, first by MCC/MNC code and otherwise by a provider name. The name must be unique to
 * one country or found in the preferred one. Choice reads the three indices back as names and a
 * plan, and only once all three are set.
 */
#include "ProviderChooserLogic.h"

#include <algorithm>
#include <utility>

namespace tessaro {

namespace {

// True only for a non-empty string of ASCII digits 0 to 9; any other character, including digits
// from other scripts, gives false.
bool AllDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

}  // namespace

// The first three digits become the MCC and the rest the MNC, so "26003" gives {260, 3} and
// "310410" gives {310, 410}; toInt drops leading zeros, so "260003" also gives {260, 3}.
std::optional<TNetworkCode> NetworkCodeFromName(const QString &name)
{
    const QString digits = name.trimmed();
    if ((digits.size() != 5 && digits.size() != 6) || !AllDigits(digits))
        return std::nullopt;
    return TNetworkCode{digits.left(3).toInt(), digits.mid(3).toInt()};
}

TProviderChooserLogic::TProviderChooserLogic(TProviderDatabase database) : database_(std::move(database)) {}

void TProviderChooserLogic::SelectCountry(int index)
{
    // An invalid index stores -1 and passes -1 down, so provider and plan are cleared along with
    // the country.
    const bool valid = index >= 0 && index < static_cast<int>(database_.countries.size());
    country_ = valid ? index : -1;
    SelectProvider(valid ? 0 : -1);
}

void TProviderChooserLogic::SelectProvider(int index)
{
    const TProviderCountry *country = CurrentCountry();
    // With no current country any index is invalid, which keeps provider_ at -1 whenever country_
    // is -1.
    const bool valid = country && index >= 0 && index < static_cast<int>(country->providers.size());
    provider_ = valid ? index : -1;
    SelectPlan(valid ? 0 : -1);
}

void TProviderChooserLogic::SelectPlan(int index)
{
    const TProvider *provider = CurrentProvider();
    // Same rule one level down: plan_ is -1 whenever no provider is selected.
    plan_ = provider && index >= 0 && index < static_cast<int>(provider->plans.size()) ? index : -1;
}

bool TProviderChooserLogic::SelectCountryCode(const QString &code)
{
    for (std::size_t i = 0; i < database_.countries.size(); ++i) {
        // Case-insensitive, so "PL" from a locale matches the stored lower-case "pl"; the first
        // matching country is taken.
        if (database_.countries[i].code.compare(code, Qt::CaseInsensitive) == 0) {
            SelectCountry(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

bool TProviderChooserLogic::SelectMatch(int country, int provider)
{
    // A negative country means the search found nothing, and the selection is left untouched;
    // otherwise the country's default provider 0 is replaced by the matched one, whose first plan
    // is then selected.
    if (country < 0)
        return false;
    SelectCountry(country);
    SelectProvider(provider);
    return true;
}

bool TProviderChooserLogic::Preselect(const TNetworkHint &hint, const QString &preferredCountry)
{
    // An explicit code wins; the network name is parsed as digits only when no code was given.
    std::optional<TNetworkCode> code = hint.code;
    if (!code)
        code = NetworkCodeFromName(hint.networkName);
    const auto &countries = database_.countries;

    if (code) {
        int bestCountry = -1, bestProvider = -1;
        // The outer loop stops after the first country in which any provider lists the code.
        // Within that country the first listing provider is kept unless a later one is primary and
        // the kept one is not; e.g. provider 0 a reseller and provider 2 primary gives provider 2.
        for (int c = 0; c < static_cast<int>(countries.size()) && bestCountry < 0; ++c) {
            const auto &providers = countries[c].providers;
            for (int p = 0; p < static_cast<int>(providers.size()); ++p) {
                const auto &networks = providers[p].networks;
                if (std::find(networks.begin(), networks.end(), *code) == networks.end())
                    continue;
                if (bestProvider < 0 || (providers[p].primary && !providers[bestProvider].primary)) {
                    bestCountry = c;
                    bestProvider = p;
                }
            }
        }
        // When a code is known but no provider lists it, this returns false and the name lookup
        // below is not tried.
        return SelectMatch(bestCountry, bestProvider);
    }

    const QString name = hint.networkName.trimmed();
    if (name.isEmpty())
        return false;
    // Each country contributes at most its first provider with that name, because of the break
    // below; countriesWithName counts the countries, not the providers.
    int foundCountry = -1, foundProvider = -1, countriesWithName = 0;
    for (int c = 0; c < static_cast<int>(countries.size()); ++c) {
        const auto &providers = countries[c].providers;
        for (int p = 0; p < static_cast<int>(providers.size()); ++p) {
            if (providers[p].name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const bool preferred = countries[c].code.compare(preferredCountry, Qt::CaseInsensitive) == 0;
            if (preferred) {
                // A match in the preferred country is taken at once, even if other countries
                // scanned earlier also carry the name.
                return SelectMatch(c, p);
            }
            // Because of the break, each country reaches this line at most once and foundCountry
            // is only ever the first such country. Any later country therefore always counts; e.g.
            // "Vodafone" under "de" and "it" with no preferred country gives 2 and selects
            // nothing.
            if (foundCountry != c)
                ++countriesWithName;
            if (foundCountry < 0) {
                foundCountry = c;
                foundProvider = p;
            }
            break;
        }
    }
    // "Vodafone" alone does not say which country's Vodafone.
    return countriesWithName == 1 && SelectMatch(foundCountry, foundProvider);
}

const TProviderCountry *TProviderChooserLogic::CurrentCountry() const
{
    // Indexes without a range check; the Select methods keep country_ either -1 or inside the
    // countries vector.
    return country_ < 0 ? nullptr : &database_.countries[static_cast<std::size_t>(country_)];
}

const TProvider *TProviderChooserLogic::CurrentProvider() const
{
    const TProviderCountry *country = CurrentCountry();
    // provider_ is only non-negative while a valid country is selected, so the index is inside
    // that country's providers.
    return country && provider_ >= 0 ? &country->providers[static_cast<std::size_t>(provider_)] : nullptr;
}

std::optional<TProviderChoice> TProviderChooserLogic::Choice() const
{
    const TProvider *provider = CurrentProvider();
    // plan_ is -1 whenever the provider is cleared, so these two checks cover all three levels.
    if (!provider || plan_ < 0)
        return std::nullopt;
    return TProviderChoice{CurrentCountry()->name, provider->name, provider->plans[static_cast<std::size_t>(plan_)]};
}

}  // namespace tessaro
