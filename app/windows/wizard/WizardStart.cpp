/*
 * Builds the wizard's start values from the configuration and, when the modem reported a network
 * code or name, lets the provider chooser logic preselect that network's provider as an offer.
 */
#include "WizardStart.h"

#include <utility>

namespace tessaro {

TWizardStart WizardStartValues(const TConfigInfo_Type &config, bool manualMode, const std::string &defaultAPN,
                               const TProviderDatabase &providers, const TNetworkHint &network,
                               const QString &preferredCountry)
{
    TWizardStart start;
    start.values = FirstRunStartValues(config, manualMode, defaultAPN);
    if (network.code || !network.networkName.isEmpty()) {
        TProviderChooserLogic match(providers);
        if (match.Preselect(network, preferredCountry)) {
            std::optional<TProviderChoice> choice = match.Choice();
            // A CDMA plan has no access point, so it is never offered.
            if (choice && !choice->plan.cdma)
                start.suggestion = std::move(choice);
        }
    }
    return start;
}

}  // namespace tessaro
