#include "WizardWindow.h"

#include "ConMain.h"
#include "ConfigFile.h"
#include "DMUnit.h"
#include "DebugOutput.h"
#include "FirstRunSetup.h"
#include "QtText.h"
#include "UMTSOperations.h"
#include "uPDPWizardDlg.h"
#include "uProviderChooserDlg.h"

#include <QEventLoop>
#include <QRadioButton>
#include <QTimer>

namespace tessaro {

namespace {

TProviderDatabase LoadDatabase(TfConMain &window)
{
    TProviderDatabase database = LoadProviderDatabase(ProviderDatabasePath(), LanguageCode(window.Config().Language));
    if (!database.error.isEmpty())
        DebugOutput("Connection Manager : provider list: " + database.error.toStdString());
    return database;
}

int RunModal(TfConMain &window, QDialog &dialog)
{
    return window.runModal ? window.runModal(dialog) : dialog.exec();
}

void WaitServingEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The wizard starts with "internet"; the registered network's provider, when
// the provider list knows it, is offered for the user to take.
void HandInStartValues(TfConMain &window, TfPDPWizardDlg &wizard)
{
    const TNetworkHint hint = RegisteredNetworkHint(window);
    const bool known = hint.code || !hint.networkName.isEmpty();
    const TWizardStart start =
        WizardStartValues(window.Config(), window.ManualMode(), LangText(LangKey::IDI_DEFAULT_APN_NAME),
                          known ? LoadDatabase(window) : TProviderDatabase{}, hint,
                          PreferredCountryCode(window.Config().Language));
    wizard.HandIn(start.values);
    if (start.suggestion)
        wizard.SetSuggestion(*start.suggestion);
}

void TakeOver(TfConMain &window, const TfPDPWizardDlg &wizard)
{
    TConfigInfo_Type &config = window.Config();
    const TWizardProviderExtras extras = wizard.ProviderExtras();
    TakeOverWizardValues(config, wizard.Values(), extras);
    window.SetManualMode(config.ManualMode);
    if (!SaveConfiguration(ConfigFilePath(), config))
        window.ShowMessageBox(ExtraText("TN_WIZARD_SAVE_FAILED", "The settings cannot be saved in Config.ini.") + " " +
                                  ConfigFilePath().string(),
                              TMessageBoxKind::Stop);
    window.rbtWCDMA->setEnabled(config.ManualMode);
    window.rbtCDMA->setEnabled(config.ManualMode);

    TUMTSOperations &umts = window.UMTSOperations();
    if (umts.Attached()) {
        umts.ClearSendOk();
        WaitServingEvents(100);
        umts.WritePDPContext(WizardPDPContext(config));  // nothing when the controller went meanwhile
    }

    TDM *store = window.Store();
    if (!store || !store->IsConnected())
        return;
    const TProfileStoreResult stored = StoreWizardProfile(*store, WizardUMTSProfile(config, extras));
    if (const std::string message = ProfileStoreMessage(stored); !message.empty())
        window.ShowMessageBox(message, TMessageBoxKind::Plain);
}

}  // namespace

TNetworkHint RegisteredNetworkHint(TfConMain &window)
{
    TNetworkHint hint;
    hint.networkName = QString::fromStdString(window.UMTSOperations().RegisteredNetworkName());
    return hint;
}

std::optional<TProviderChoice> ChooseProvider(TfConMain &window, QWidget *parent,
                                              std::optional<TNetworkCode> registeredCode)
{
    TNetworkHint hint = RegisteredNetworkHint(window);
    if (registeredCode)
        hint.code = registeredCode;
    TProviderChooserDlg chooser(LoadDatabase(window), hint, PreferredCountryCode(window.Config().Language),
                                parent ? parent : &window);
    if (RunModal(window, chooser) != QDialog::Accepted)
        return std::nullopt;
    return chooser.Choice();
}

void RunFirstRunSetup(TfConMain &window)
{
    TfPDPWizardDlg wizard(&window);
    wizard.chooseProvider = [&window, &wizard] { return ChooseProvider(window, &wizard); };
    HandInStartValues(window, wizard);
    const int result = RunModal(window, wizard);
    // The modem went away while the wizard was open.
    if (window.MessageLineText() == QLangText(LangKey::IDI_MAIN_MSG_DISCONNECTED))
        return;
    if (result == kPDPWizardOK)
        TakeOver(window, wizard);
}

void InstallWizardWindow(TfConMain &window)
{
    window.firstRunSetup = [&window] { RunFirstRunSetup(window); };
}

}  // namespace tessaro
