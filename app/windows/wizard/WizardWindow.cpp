/*
 * Connects the access-point wizard and the provider chooser to the modem session and the window
 * directory. RunFirstRunSetup builds the wizard, hands in start values from the session's
 * configuration and registered network, lets the wizard open the chooser, and answers or declines
 * the session's access-point prompt by the dialog's result. InstallWizardWindow registers that
 * setup under the first-run window kind and gives other windows the chooser as an access-point
 * choice without CDMA plans.
 */
#include "WizardWindow.h"

#include "DebugOutput.h"
#include "FirstRunSetup.h"
#include "ModalRunner.h"
#include "ModemSession.h"
#include "QtText.h"
#include "WizardStart.h"
#include "UMTSOperations.h"
#include "WindowDirectory.h"
#include "uPDPWizardDlg.h"
#include "uProviderChooserDlg.h"

namespace tessaro {

namespace {

TProviderDatabase LoadDatabase(TModemSession &session)
{
    // A load failure is only logged; the database is returned all the same, carrying its error.
    TProviderDatabase database =
        LoadProviderDatabase(ProviderDatabasePath(), LanguageCode(session.Config().Language));
    if (!database.error.isEmpty())
        DebugOutput("Connection Manager : provider list: " + database.error.toStdString());
    return database;
}

// The wizard starts with "internet"; the registered network's provider, when
// the provider list knows it, is offered for the user to take.
void HandInStartValues(TModemSession &session, TfPDPWizardDlg &wizard)
{
    const TNetworkHint hint = RegisteredNetworkHint(session);
    // The provider list is read from disk only when the modem named a network; otherwise an empty
    // database is passed, since nothing could be preselected anyway.
    const bool known = hint.code || !hint.networkName.isEmpty();
    const TWizardStart start =
        WizardStartValues(session.Config(), session.ManualMode(), LangText(LangKey::IDI_DEFAULT_APN_NAME),
                          known ? LoadDatabase(session) : TProviderDatabase{}, hint,
                          PreferredCountryCode(session.Config().Language));
    wizard.HandIn(start.values);
    if (start.suggestion)
        wizard.SetSuggestion(*start.suggestion);
}

}  // namespace

TNetworkHint RegisteredNetworkHint(TModemSession &session)
{
    // Only the name is filled here; ChooseProvider adds the code when its caller knows it.
    TNetworkHint hint;
    hint.networkName = QString::fromStdString(session.Operations().RegisteredNetworkName());
    return hint;
}

std::optional<TProviderChoice> ChooseProvider(TWindowContext &context, QWidget *parent,
                                              std::optional<TNetworkCode> registeredCode)
{
    TNetworkHint hint = RegisteredNetworkHint(context.session);
    if (registeredCode)
        hint.code = registeredCode;
    TProviderChooserDlg chooser(LoadDatabase(context.session), hint,
                                PreferredCountryCode(context.session.Config().Language),
                                parent ? parent : context.parent);
    if (context.modal.Run(chooser) != QDialog::Accepted)
        return std::nullopt;
    return chooser.Choice();
}

void RunFirstRunSetup(TWindowContext &context)
{
    TfPDPWizardDlg wizard(context.parent);
    // Captures the wizard by reference, so it is only valid while the modal run below lasts.
    wizard.chooseProvider = [&context, &wizard] { return ChooseProvider(context, &wizard); };
    HandInStartValues(context.session, wizard);
    // An answer given elsewhere (over the bus) closes the wizard.
    QObject::connect(&context.session, &TModemSession::promptChanged, &wizard, [&context, &wizard] {
        // The visibility check ignores signals while the wizard is not shown; the reject is
        // queued, so it runs from the event loop after this handler returns.
        if (wizard.isVisible() && !context.session.PromptOpen(TModemSession::PromptFirstRun))
            QMetaObject::invokeMethod(&wizard, &QDialog::reject, Qt::QueuedConnection);
    });
    if (context.modal.Run(wizard) == kPDPWizardOK)
        context.session.AnswerAccessPoint(wizard.Values(), wizard.ProviderExtras());
    else
        context.session.DeclineAccessPoint();
}

void InstallWizardWindow(TWindowContext &context)
{
    // The context is copied into each callback, so the registered callbacks keep working after the
    // caller's context object is gone; mutable lets them pass it on as a non-const reference.
    context.windows.Register(TWindowKind::FirstRunWizard, [context](const QString &) mutable {
        RunFirstRunSetup(context);
    });
    context.windows.chooseAccessPoint = [context](QWidget *parent) mutable -> std::optional<TAccessPointChoice> {
        const std::optional<TProviderChoice> choice = ChooseProvider(context, parent);
        // A cancel and a CDMA plan both give no access point to the calling window.
        if (!choice || choice->plan.cdma)
            return std::nullopt;
        return TAccessPointChoice{choice->plan.apn.toStdString(), choice->plan.userName.toStdString(),
                                  choice->plan.password.toStdString()};
    };
}

}  // namespace tessaro
