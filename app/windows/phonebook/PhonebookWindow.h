#pragma once

namespace tessaro {

struct TWindowContext;

// Installs the phonebook window (created on its first opening): the
// Phonebook button and the message window open it with a number to find,
// the loss of the UMTS port closes it, the SIM results reach it.
void InstallPhonebookWindow(TWindowContext &context);

}  // namespace tessaro
