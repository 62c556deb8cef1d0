/*
 * Calls the installer of each secondary window whose build flag is defined, in the fixed order
 * messages, phonebook, settings, wizard, usage. With no flag defined the function does nothing,
 * which is why its parameter is marked maybe_unused.
 */
#include "WindowsWiring.h"

#include "ConMain.h"

namespace tessaro {

#ifdef TESSARO_HAVE_SMS_WINDOW
void InstallSMSWindow(TfConMain &window);
#endif
#ifdef TESSARO_HAVE_PHONEBOOK_WINDOW
void InstallPhonebookWindow(TfConMain &window);
#endif
#ifdef TESSARO_HAVE_SETTINGS_WINDOW
void InstallSettingsWindow(TfConMain &window);
#endif
#ifdef TESSARO_HAVE_WIZARD_WINDOW
void InstallWizardWindow(TfConMain &window);
#endif
#ifdef TESSARO_HAVE_USAGE_WINDOW
void InstallUsageWindow(TfConMain &window);
#endif

void InstallSecondaryWindows([[maybe_unused]] TfConMain &window)
{
#ifdef TESSARO_HAVE_SMS_WINDOW
    InstallSMSWindow(window);
#endif
#ifdef TESSARO_HAVE_PHONEBOOK_WINDOW
    InstallPhonebookWindow(window);
#endif
#ifdef TESSARO_HAVE_SETTINGS_WINDOW
    InstallSettingsWindow(window);
#endif
#ifdef TESSARO_HAVE_WIZARD_WINDOW
    InstallWizardWindow(window);
#endif
#ifdef TESSARO_HAVE_USAGE_WINDOW
    InstallUsageWindow(window);
#endif
}

}  // namespace tessaro
