#pragma once

// The rules of the "Choose provider" step: country, then provider, then
// plan, and what the chosen plan fills in. The network the modem is
// registered on, when known, picks the provider and its first plan.

#include "ProviderDatabase.h"

#include <QString>

#include <optional>

namespace tessaro {

// What the modem told about the network it is registered on. Either part
// may be missing; a network name made of 5 or 6 digits is taken as MCC and
// MNC (modems report that when they know no name).
struct TNetworkHint {
    std::optional<TNetworkCode> code;
    QString networkName;
};

// MCC and MNC from a name such as "26003" (MNC of two digits) or "310410";
// nullopt for anything else.
std::optional<TNetworkCode> NetworkCodeFromName(const QString &name);

struct TProviderChoice {
    QString countryName;
    QString providerName;
    TProviderPlan plan;
};

class TProviderChooserLogic {
public:
    explicit TProviderChooserLogic(TProviderDatabase database);

    const TProviderDatabase &Database() const { return database_; }

    // -1 while nothing is selected.
    int Country() const { return country_; }
    int Provider() const { return provider_; }
    int Plan() const { return plan_; }

    // Selecting a country selects its first provider and that provider's
    // first plan, and so on down; an index out of range clears the level.
    void SelectCountry(int index);
    void SelectProvider(int index);
    void SelectPlan(int index);
    // By ISO code, e.g. the user's locale; false when the code is unknown.
    bool SelectCountryCode(const QString &code);

    // Selects the provider of the registered network and its first plan.
    // Providers that run the network win over resellers on it; a name that
    // several countries' providers carry is looked up in `preferredCountry`
    // only. False (selection unchanged) when nothing matches.
    bool Preselect(const TNetworkHint &hint, const QString &preferredCountry = {});

    const TProviderCountry *CurrentCountry() const;
    const TProvider *CurrentProvider() const;
    std::optional<TProviderChoice> Choice() const;

private:
    bool SelectMatch(int country, int provider);

    TProviderDatabase database_;
    int country_ = -1;
    int provider_ = -1;
    int plan_ = -1;
};

}  // namespace tessaro
