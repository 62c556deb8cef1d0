#pragma once

namespace tessaro {

class TfConMain;

// Creates the phonebook window on its first opening and plugs it into the
// main window: the Phonebook button and the hand-over from the SMS window
// open it, the UMTS port's loss closes it, the SIM results reach it.
void InstallPhonebookWindow(TfConMain &window);

}  // namespace tessaro
