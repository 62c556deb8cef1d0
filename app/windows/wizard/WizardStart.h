#pragma once

// What the first run's wizard starts with.

#include "FirstRunSetup.h"
#include "ProviderChooserLogic.h"

#include <optional>
#include <string>

namespace tessaro {

// What the wizard starts with: the default access point name, the login of
// the default CDMA profile and the main window's mode; and, for the user to
// take or leave, the plan of the registered network's provider when the
// provider list knows it. Nothing of the suggestion is in the values.
struct TWizardStart {
    TPDPWizardValues values;
    std::optional<TProviderChoice> suggestion;
};
TWizardStart WizardStartValues(const TConfigInfo_Type &config, bool manualMode, const std::string &defaultAPN,
                               const TProviderDatabase &providers, const TNetworkHint &network,
                               const QString &preferredCountry);

}  // namespace tessaro
