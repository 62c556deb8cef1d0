#pragma once

// The access-point wizard and the provider chooser over the modem session:
// the first run's setup (the session's prompt for the access point), and the
// chooser for the other windows.

#include "ProviderChooserLogic.h"

#include <optional>

class QWidget;

namespace tessaro {

class TModemSession;
struct TWindowContext;

// Registers the first-run wizard and the provider chooser with the window
// directory.
void InstallWizardWindow(TWindowContext &context);

// The first run's setup: the wizard and, on OK, its values answer the
// session's prompt for the access point.
void RunFirstRunSetup(TWindowContext &context);

// What the modem told about its network (through the UMTS controller).
TNetworkHint RegisteredNetworkHint(TModemSession &session);

// Runs the provider chooser over `parent` (modal) with the registered network
// preselected; nullopt when cancelled. A caller that knows the network's MCC
// and MNC (the current entry of a network search) passes them; they win over
// the network's name.
std::optional<TProviderChoice> ChooseProvider(TWindowContext &context, QWidget *parent,
                                              std::optional<TNetworkCode> registeredCode = {});

}  // namespace tessaro
