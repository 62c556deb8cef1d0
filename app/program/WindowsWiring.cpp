/*
 * Calls the installer of each secondary window present in the build, in a fixed order and with the
 * same context. A TESSARO_HAVE_* macro decides both whether an installer is declared and whether
 * it is called.
 */
#include "WindowsWiring.h"

#include "WindowDirectory.h"

namespace tessaro {

#ifdef TESSARO_HAVE_SMS_WINDOW
void InstallSMSWindow(TWindowContext &context);
#endif
#ifdef TESSARO_HAVE_PHONEBOOK_WINDOW
void InstallPhonebookWindow(TWindowContext &context);
#endif
#ifdef TESSARO_HAVE_SETTINGS_WINDOW
void InstallSettingsWindow(TWindowContext &context);
#endif
#ifdef TESSARO_HAVE_WIZARD_WINDOW
void InstallWizardWindow(TWindowContext &context);
#endif
#ifdef TESSARO_HAVE_USAGE_WINDOW
void InstallUsageWindow(TWindowContext &context);
#endif

// [[maybe_unused]] covers a build that defines none of the macros and so never uses the parameter.
void InstallSecondaryWindows([[maybe_unused]] TWindowContext &context)
{
#ifdef TESSARO_HAVE_SMS_WINDOW
    InstallSMSWindow(context);
#endif
#ifdef TESSARO_HAVE_PHONEBOOK_WINDOW
    InstallPhonebookWindow(context);
#endif
#ifdef TESSARO_HAVE_SETTINGS_WINDOW
    InstallSettingsWindow(context);
#endif
#ifdef TESSARO_HAVE_WIZARD_WINDOW
    InstallWizardWindow(context);
#endif
#ifdef TESSARO_HAVE_USAGE_WINDOW
    InstallUsageWindow(context);
#endif
}

}  // namespace tessaro
