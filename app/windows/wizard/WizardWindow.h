#pragma once

// The access-point wizard and the provider chooser, plugged into the main
// window: the first run's setup, and the chooser for other windows.

#include "ProviderChooserLogic.h"

#include <optional>

class QWidget;

namespace tessaro {

class TfConMain;

// Sets the main window's first-run hook.
void InstallWizardWindow(TfConMain &window);

// The first run's setup: the wizard and, on OK, the configuration, the
// modem's packet-data context and the UMTS profile in use.
void RunFirstRunSetup(TfConMain &window);

// What the modem told about its network (through the UMTS controller).
TNetworkHint RegisteredNetworkHint(TfConMain &window);

// Runs the provider chooser over `parent` (modal, through the main window's
// runModal) with the registered network preselected; nullopt when cancelled.
// A caller that knows the network's MCC and MNC (the current entry of a
// network search) passes them; they win over the network's name.
std::optional<TProviderChoice> ChooseProvider(TfConMain &window, QWidget *parent,
                                              std::optional<TNetworkCode> registeredCode = {});

}  // namespace tessaro
