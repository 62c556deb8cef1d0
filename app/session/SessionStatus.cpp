// TModemSession: the message line, the radios' and the battery's state, new
// messages, the status poll and the first run.

#include "ModemSession.h"

#include "ConfigFile.h"
#include "DMUnit.h"
#include "DebugOutput.h"
#include "SessionInternal.h"
#include "uCDMAModule.h"
#include "uSMSMsgUtil.h"
#include "UMTSOperations.h"
#include "uUMTSModule.h"

namespace tessaro {

using session::Guarded;
using session::QLang;

// ---------------------------------------------------------------- message line

void TModemSession::SetUserMessage(const std::string &text, const std::string &secondary, int origin)
{
    if (destroying_)
        return;
    // The lock is held from taking the snapshot of currentText until the new text is stored. Two
    // callers on different threads therefore cannot both decide against the same old text.
    std::lock_guard guard(messageLock_);
    TUserMessageContext context;
    context.dialing = Dialing();
    context.umtsState = UMTSStateNow();
    context.cdmaState = CDMAStateNow();
    context.rasMessageHold = RasMessageHold();
    context.cdmaShowsEVDO = cdmaShowsEVDO_;
    context.currentText = messageText_;
    const TUserMessageDecision decision = DecideUserMessage(context, text, secondary, origin);
    if (!decision.debugLine.empty())
        DebugOutput(decision.debugLine);
    if (!decision.show)
        return;
    // The text is stored right away, even off the GUI thread. Only the drawing of the line waits
    // for the GUI thread.
    messageText_ = decision.text;
    if (OnGuiThread()) {
        SetMessageLineShown(messageText_);
    } else {
        // The queued call reads messageText_ again under the lock rather than capturing the text.
        // If several updates are queued, each shows the newest text, and SetMessageLineShown
        // ignores the repeats.
        RunOnGui([this] {
            if (destroying_)
                return;
            std::string latest;
            {
                std::lock_guard guard(messageLock_);
                latest = messageText_;
            }
            SetMessageLineShown(latest);
        });
    }
}

// Skips the dialling and radio filters of DecideUserMessage. It still updates messageText_, so the
// next SetUserMessage compares against this notice.
void TModemSession::ShowNotice(const QString &text)
{
    if (destroying_)
        return;
    {
        std::lock_guard guard(messageLock_);
        messageText_ = text.toStdString();
    }
    SetMessageLineShown(text.toStdString());
}

void TModemSession::SetMessageLineShown(const std::string &text)
{
    // CRLF is changed to LF before the comparison. The same text with either kind of line ending
    // emits no signal.
    const QString shown = QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown == messageLine_)
        return;
    messageLine_ = shown;
    emit messageLineChanged();
}

// ---------------------------------------------------------------- state kept and told

void TModemSession::SetActions(const TActions &actions)
{
    // The signal is emitted only on a real change. Callers can therefore call this on every poll.
    if (actions == actions_)
        return;
    actions_ = actions;
    emit actionsChanged();
}

void TModemSession::SetKindChoiceUnlessAutomatic(bool enabled)
{
    // While automatic mode is on, the radio choice is left as it is.
    if (automaticMode_)
        return;
    TActions actions = actions_;
    actions.kindChoice = enabled;
    SetActions(actions);
}

void TModemSession::SetModeButtonsEnabled(bool enabled)
{
    TActions actions = actions_;
    actions.settings = actions.phonebook = actions.messages = enabled;
    if (!automaticMode_)
        actions.kindChoice = enabled;
    SetActions(actions);
}

void TModemSession::SetPort(bool cdma, PortState state)
{
    PortState &port = cdma ? cdmaPort_ : umtsPort_;
    if (port == state)
        return;
    port = state;
    // A lost UMTS port during the first-run prompt is recorded in accessPointPortLost_. That flag
    // makes EndFirstRunSetup return without touching the automatic mode, and stops
    // AnswerAccessPoint from taking values.
    if (!cdma && state == PortLost && accessPointPromptOpen_) {
        accessPointPortLost_ = true;
        if (promptsAwaitAnswers_)
            EndFirstRunSetup();
    }
    cdma ? emit cdmaChanged() : emit umtsChanged();
}

void TModemSession::SetPin(bool cdma, TPinStatus status)
{
    TPinStatus &pin = cdma ? cdmaPin_ : umtsPin_;
    // Only the state and the tries are compared. A status that is otherwise equal emits nothing.
    if (pin.state == status.state && pin.tries == status.tries)
        return;
    pin = status;
    cdma ? emit cdmaChanged() : emit umtsChanged();
}

void TModemSession::RefreshRadios()
{
    // Returns whether anything shown for this radio changed, so the caller emits at most one
    // signal per radio.
    const auto update = [this](bool cdma, int state, int service, bool gone) {
        int &stateShown = cdma ? cdmaStateShown_ : umtsStateShown_;
        int &serviceShown = cdma ? cdmaServiceShown_ : umtsServiceShown_;
        TPinStatus &pin = cdma ? cdmaPin_ : umtsPin_;
        PortState &port = cdma ? cdmaPort_ : umtsPort_;
        bool changed = state != stateShown || service != serviceShown;
        stateShown = state;
        serviceShown = service;
        // These checks depend on the cs constants being ordered. Open is the csInit to csLimited
        // range with the port not gone, and serving is the narrower csIdle to csLimited range.
        const bool open = state >= csInit && state <= csLimited && !gone;
        const bool serving = state >= csIdle && state <= csLimited;
        if (open && port != PortPresent) {
            port = PortPresent;
            changed = true;
        }
        // The card passed its checks once the controller serves; a missing
        // card is told until the controller checks the card again.
        const int side = cdma ? kCDMASide : kUMTSSide;
        // The PIN is forced to ready only when no PIN or PUK prompt for this side is open, so a
        // pending entry is not overridden.
        if (serving && pin.state != PinReady && pin.state != CardMissing && !PromptOpen(PromptPin, side) &&
            !PromptOpen(PromptPuk, side)) {
            pin = {PinReady, pin.tries};
            changed = true;
        } else if (state == csInit && pin.state == CardMissing) {
            // The tries are reset to 0 together with the unknown state.
            pin = {PinUnknown, 0};
            changed = true;
        }
        return changed;
    };
    // Each radio's service and port are its controller's: a port the library
    // reported lost shows as lost, with no service, until it is open again.
    std::uint8_t umtsService = 0, cdmaService = 0;
    bool umtsGone = false, cdmaGone = false;
    std::string umtsOperator;
    {
        // Values are copied under controllersLock_, and the signals are emitted only after it is
        // released.
        std::lock_guard guard(controllersLock_);
        if (umts_) {
            umtsService = umts_->ServiceStatus();
            umtsGone = umts_->PortGone();
            umtsOperator = umts_->RegisteredNetworkName();
        }
        if (cdma_) {
            cdmaService = cdma_->ServiceFlag();
            cdmaGone = cdma_->PortGone();
        }
    }
    // The lost state is set before update runs. Because a gone port makes open false, update then
    // cannot raise the port back to present.
    if (umtsGone)
        SetPort(false, PortLost);
    if (cdmaGone)
        SetPort(true, PortLost);
    bool umtsChangedNow = update(false, UMTSStateNow(), umtsService, umtsGone);
    const QString operatorName = QString::fromStdString(umtsOperator);
    // A change of operator name is folded into the same umtsChanged signal as the state change.
    if (operatorName != umtsOperator_) {
        umtsOperator_ = operatorName;
        umtsChangedNow = true;
    }
    if (umtsChangedNow)
        emit umtsChanged();
    if (update(true, CDMAStateNow(), cdmaService, cdmaGone))
        emit cdmaChanged();
}

// ---------------------------------------------------------------- battery

int TModemSession::BatteryPicture() const
{
    // Returns the first picture that is shown, or -1 when none is, as while the battery is hidden
    // or a blink has turned the picture off.
    for (std::size_t i = 0; i < pictureShown_.size(); ++i)
        if (pictureShown_[i])
            return static_cast<int>(i);
    return -1;
}

void TModemSession::TellBattery() { emit batteryChanged(); }

void TModemSession::ShowBatteryState(std::uint8_t level, std::uint8_t powerState)
{
    if (OnGuiThread())
        ApplyBatteryState(level, powerState);
    else
        RunOnGui([this, level, powerState] {
            // The queued call checks destroying_, because the session may be torn down before the
            // call runs.
            if (!destroying_)
                Guarded("ShowBatteryState", [&] { ApplyBatteryState(level, powerState); });
        });
}

void TModemSession::ApplyBatteryState(std::uint8_t level, std::uint8_t powerState)
{
    // The level is pushed before the power check, so the history keeps filling on external power
    // too.
    const std::uint8_t mean = battery_.Push(level);
    // On external power the warning stops and UM_EXTERNAL_POWER is sent. The pictures are left as
    // they are and batteryChanged is not emitted.
    if (powerState == kPowerExternal) {
        StopBatteryWarning();
        Send(UM_EXTERNAL_POWER, 0, 0);
        return;
    }
    externalPowerShown_ = false;
    const bool unchanged = mean == batteryLevelShown_;
    const bool shownVisible = batteryLevelShown_ <= 4 && pictureShown_[batteryLevelShown_];
    // The pictures are redrawn when the battery was hidden, when the mean changed, or when neither
    // the blink timer runs nor the shown picture is visible. An unchanged mean during a blink is
    // left alone, so the blink keeps going.
    if (batteryHidden_ || !(unchanged && (BATWarningTimer.isActive() || shownVisible))) {
        batteryHidden_ = false;
        blinkVisible_ = true;
        HideBatteryPictures();
        // BatteryPictureForMean maps any mean outside 1 to 4 to picture 0, so this index stays
        // within the pictures.
        pictureShown_[static_cast<std::size_t>(BatteryPictureForMean(mean))] = true;
        batteryLevelShown_ = mean;
    }
    if (BatteryWarningWanted(mean))
        StartBatteryWarning();
    else
        StopBatteryWarning();
    TellBattery();
}

void TModemSession::HideBatteryPictures() { pictureShown_.fill(false); }

void TModemSession::HideBatteryUntilNextReport()
{
    batteryHidden_ = true;
    HideBatteryPictures();
    TellBattery();
}

void TModemSession::ResetBattery()
{
    StopBatteryWarning();
    batteryLevelShown_ = 0;
    battery_.Reset();
}

void TModemSession::StartBatteryWarning()
{
    // A warning already running is not restarted, so repeated low reports do not reset its timing.
    if (tmrWarringMessageView.isActive())
        return;
    externalPowerShown_ = false;
    tmrWarringMessageView.setInterval(40);
    tmrWarringMessageView.start();
}

void TModemSession::StopBatteryWarning()
{
    if (!tmrWarringMessageView.isActive())
        return;
    // Puts back the picture the blink left hidden, unless the battery is hidden on purpose or the
    // shown level is out of range.
    if (!blinkVisible_ && !batteryHidden_ && batteryLevelShown_ <= 4)
        pictureShown_[batteryLevelShown_] = true;  // the blink may have left it hidden
    blinkVisible_ = true;
    // After a stop the shown level is 0. A later report with any other mean then counts as a
    // change and redraws.
    batteryLevelShown_ = 0;
    externalPowerShown_ = false;
    tmrBatteryLowLevelSound.stop();
    tmrWarringMessageView.stop();
    BATWarningTimer.stop();
}

// The first tick comes 40 ms after the start. It starts the sound timer at 500 ms and the blink,
// then sets its own interval to 120000 ms. Each later tick, every two minutes, begins a new round
// of warnings.
void TModemSession::tmrWarringMessageViewTimer()
{
    tmrBatteryLowLevelSound.setInterval(500);
    // The count restarts each round, so every round gives up to kLowBatteryWarnings warnings
    // before the last one.
    batteryWarningCount_ = 0;
    tmrBatteryLowLevelSound.start();
    BATWarningTimer.start();
    tmrWarringMessageView.setInterval(120000);
    if (battery_.Mean() == kBatteryUnknown)
        ShowBalloon(QLang(LangKey::IDI_BATTERY_EMPTY), QLang(LangKey::IDI_BATTERY_WARNING));
}

void TModemSession::tmrBatteryLowLevelSoundTimer()
{
    // The timer is stopped on every tick and only Warn restarts it. After Nothing or LastWarning
    // the sound waits for the next round from tmrWarringMessageView.
    tmrBatteryLowLevelSound.stop();
    switch (LowBatteryTick(battery_.Mean(), batteryWarningCount_)) {
    case TLowBatteryAction::Nothing:
        break;
    case TLowBatteryAction::Warn:
        tmrBatteryLowLevelSound.setInterval(static_cast<int>(options_.timing.lowBatteryRepeat.count()));
        emit soundWanted();
        ShowBalloon(QLang(LangKey::IDI_CONNECT_ADAPTOR), QLang(LangKey::IDI_BATTERY_WARNING));
        tmrBatteryLowLevelSound.start();
        break;
    case TLowBatteryAction::LastWarning:
        ShowBalloon(QLang(LangKey::IDI_BATTERY_EMPTY), QLang(LangKey::IDI_BATTERY_WARNING));
        emit soundWanted();
        // Both radios are checked, so a data call on either one is hung up unless it is already
        // hanging up.
        if (CDMAStateNow() == csData && !DataCallHangingUp())
            OnRasDisconnect();
        if (UMTSStateNow() == csData && !DataCallHangingUp())
            OnRasDisconnect();
        break;
    }
}

void TModemSession::BATWarningTimerTimer()
{
    // Blinks the picture of the level shown while the warning runs.
    if (batteryLevelShown_ > 4 || batteryHidden_)
        return;
    blinkVisible_ = !blinkVisible_;
    pictureShown_[batteryLevelShown_] = blinkVisible_;
    TellBattery();
}

// ---------------------------------------------------------------- messages and alerts

bool TModemSession::OnNewMessage(const std::vector<std::uint8_t> &bytes, int remaining)
{
    // Runs on the UMTS worker; the store serialises its own use.
    if (remaining == 0 || destroying_ || !dm_ || !dm_->IsConnected())
        return false;
    const std::optional<TSMSPart> part = ReadSMSPart(bytes);
    if (!part)
        return false;
    try {
        const std::uint16_t total = part->partTotal;
        // InsertInboxMessage returning false means the part is already held. No second alert is
        // raised for it.
        if (!dm_->InsertInboxMessage(*part, 0))
            return true;  // already held from an earlier fetch: announced then
        // A partTotal of 0 or 1 is a single message. A part of a longer message alerts only once
        // all of its parts are in the store.
        if (total != 0 && total != 1 &&
            !dm_->IsCompleteMultiPartMessage(part->reference, std::string(CallbackOf(*part))))
            return true;
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : OnNewMessage ") + e.what());
        return false;
    }
    // The alert is posted to the GUI thread, because this call runs on the worker.
    RunOnGui([this] {
        if (!destroying_)
            AlertNewMessage();
    });
    return true;
}

void TModemSession::AlertNewMessage()
{
    if (smsWarning_) {
        ShowBalloon(QLang(LangKey::IDI_SMS_RECV_MSG));
        SetNewMessageAlert(true);
    }
    if (smsSound_) {
        // Restarting the timer delays the sound. Messages that arrive in a burst give one sound,
        // when the timer finally fires.
        tmrSMSSound.stop();
        tmrSMSSound.start();
    }
    emit newMessageArrived();
}

void TModemSession::SetNewMessageAlert(bool alert)
{
    if (alert == newMessageAlert_)
        return;
    newMessageAlert_ = alert;
    emit newMessageAlertChanged();
}

void TModemSession::ClearNewMessageAlert() { SetNewMessageAlert(false); }

void TModemSession::tmrSMSSoundTimer()
{
    tmrSMSSound.stop();
    // No sound is played when the controller is gone or its fetch was aborted.
    if (umts_ && !umts_->FetchAborted())
        emit soundWanted();
}

void TModemSession::ShowBalloon(const QString &text, const QString &title)
{
    // An empty title falls back to the MainHint text.
    emit balloon(text, title.isEmpty() ? QLang(LangKey::MainHint) : title);
}

// ---------------------------------------------------------------- status poll

void TModemSession::Timer3Timer()
{
    // The timer is stopped while the poll runs and started again at the end, so each poll begins a
    // full interval after the previous one ended.
    Timer3.stop();
    RefreshRadios();
    TPollInputs in;
    in.umtsState = UMTSStateNow();
    in.cdmaState = CDMAStateNow();
    in.callActive = callState_ != CallIdle;
    in.dialing = Dialing();
    in.connectRequested = DataCallConnectRequested();
    in.automaticChecked = automaticMode_;
    in.simDataRequested = simDataRequested_;
    in.callUp = callState_ == CallUp;
    in.manualMode = manualMode_;
    in.connectEnabled = actions_.connect;
    const TPollOutcome out = StatusPollOutcome(in);

    if (out.requestSimPhonebook)
        RequestSimPhonebook();
    TActions actions = actions_;
    // Applies only the outcome fields that hold a value, and leaves every other action as it is.
    const auto apply = [](bool &action, std::optional<bool> value) {
        if (value)
            action = *value;
    };
    apply(actions.settings, out.settings);
    apply(actions.phonebook, out.phonebook);
    apply(actions.messages, out.sms);
    apply(actions.kindChoice, out.radios);
    apply(actions.automaticChoice, out.automaticBox);
    apply(actions.connect, out.connectEnabled);
    apply(actions.disconnect, out.disconnectEnabled);
    // Showing the connect button withdraws the hang-up offer.
    if (out.showConnectButton)
        actions.hangUpOffered = false;
    apply(actions.automaticBadge, out.automaticPicture);
    SetActions(actions);
    emit statusPolled();
    Timer3.start();
}

void TModemSession::RequestSimPhonebook()
{
    if (!umts_)
        return;
    // Unread messages are announced before the phonebook read starts. A store error is only logged
    // and does not stop the read.
    if (smsWarning_ && dm_ && dm_->IsConnected()) {
        try {
            if (dm_->GetUnreadSMSCount() > 0) {
                ShowBalloon(QLang(LangKey::IDI_SMS_RECV_MSG));
                SetNewMessageAlert(true);
            }
        } catch (const std::exception &e) {
            DebugOutput(std::string("Connection Manager : GetUnreadSMSCount ") + e.what());
        }
    }
    operations_->ReadSimPhonebook();
    tmrPBinit.start();
    // Setting this flag makes StatusPollOutcome stop asking for the SIM phonebook on later polls.
    simDataRequested_ = true;
}

void TModemSession::tmrPBinitTimer()
{
    tmrPBinit.stop();
    if (!umts_ || umts_->FetchAborted())
        return;
    // Until the controller reports the phonebook read, the read is requested again and the timer
    // is started again.
    if (!umts_->PhonebookRead()) {
        DebugOutput("CM_PB_STATE is not executed set schedule again");
        operations_->ReadSimPhonebook();
        tmrPBinit.start();
    } else {
        DebugOutput("CM_PB_STATE has executed already terminate timer");
    }
}

// ---------------------------------------------------------------- first run

void TModemSession::Timer2Timer()
{
    // Once Initialization is set, this is not a first run. Only the saved mode is applied.
    if (config_.Initialization) {
        Timer2.stop();
        SetAutomaticMode(!config_.ManualMode);
        return;
    }
    const std::uint8_t u = UMTSStateNow();
    // The timer keeps ticking while the UMTS controller is connecting or initialising.
    if (u == csConnect || u == csInit)
        return;
    Timer2.stop();
    if (config_.Initialization)
        return;
    // First run: the access point is asked for (the connection wizard); without
    // an answer the program goes on with the defaults.
    BeginFirstRunSetup();
}

void TModemSession::BeginFirstRunSetup()
{
    // The flags are reset before the prompt opens, because a port loss can set
    // accessPointPortLost_ while the prompt waits.
    accessPointPromptOpen_ = true;
    accessPointPortLost_ = false;
    accessPointAnswered_ = false;
    OpenPrompt({PromptFirstRun});
    if (promptsAwaitAnswers_)
        return;  // the answer ends it
    // With no answer awaited, the request is emitted and the setup ends right away using the
    // current manualMode_.
    emit accessPointRequested();
    EndFirstRunSetup();
}

// Once answered, declined, or the modem went away meanwhile.
void TModemSession::EndFirstRunSetup()
{
    // Returns early when the prompt is already closed, so the several paths that end the setup can
    // each call this.
    if (!accessPointPromptOpen_)
        return;
    accessPointPromptOpen_ = false;
    ClosePrompt(PromptFirstRun);
    // When the port was lost while the prompt was open, the setup ends without setting the mode.
    if (accessPointPortLost_)
        return;
    if (manualMode_) {
        emit settingsWanted();
        SetAutomaticMode(false);
    } else {
        SetAutomaticMode(true);
    }
}

std::string TModemSession::DefaultAccessPointName() { return LangText(LangKey::IDI_DEFAULT_APN_NAME); }

bool TModemSession::AnswerFirstRun(const std::string &apn)
{
    // An empty name keeps the default access point name. A name that is not valid is rejected
    // without changing any state.
    if (!apn.empty() && !IsAccessPointName(apn))
        return false;
    TPDPWizardValues values = FirstRunStartValues(config_, manualMode_, DefaultAccessPointName());
    if (!apn.empty())
        values.apn = apn;
    AnswerAccessPoint(values, {});
    return true;
}

void TModemSession::AnswerAccessPoint(const TPDPWizardValues &values, const TWizardProviderExtras &extras)
{
    // Only the first answer counts. An answer after the port was lost is ignored.
    if (!accessPointPromptOpen_ || accessPointPortLost_ || accessPointAnswered_)
        return;
    accessPointAnswered_ = true;
    // A dialog still open (the answer came from elsewhere) closes.
    ClosePrompt(PromptFirstRun);
    TakeOverWizardValues(config_, values, extras);
    manualMode_ = config_.ManualMode;
    // A failed save is reported, but the values already taken still go to the modem and the
    // profile store.
    if (!SaveConfiguration(ConfigFilePath(), config_))
        ShowMessageBox(ExtraText("TN_WIZARD_SAVE_FAILED", "The settings cannot be saved in Config.ini.") + " " +
                           ConfigFilePath().string(),
                       TMessageBoxKind::Stop);
    TActions actions = actions_;
    actions.kindChoice = config_.ManualMode;
    SetActions(actions);

    // The modem's packet-data context 1, after the modem has had a moment.
    if (operations_->Attached()) {
        operations_->ClearSendOk();
        WaitMs(100);
        operations_->WritePDPContext(WizardPDPContext(config_));  // nothing when the controller went meanwhile
    }

    if (dm_ && dm_->IsConnected()) {
        const TProfileStoreResult stored = StoreWizardProfile(*dm_, WizardUMTSProfile(config_, extras));
        if (const std::string message = ProfileStoreMessage(stored); !message.empty())
            ShowMessageBox(message, TMessageBoxKind::Plain);
    }
    if (promptsAwaitAnswers_)
        EndFirstRunSetup();
}

// Without the wizard's values the program goes on with the defaults.
void TModemSession::DeclineAccessPoint()
{
    // Unlike an answer, a decline is still taken after the port was lost, so the prompt can close.
    if (!accessPointPromptOpen_ || accessPointAnswered_)
        return;
    accessPointAnswered_ = true;
    ClosePrompt(PromptFirstRun);
    if (promptsAwaitAnswers_)
        EndFirstRunSetup();
}

}  // namespace tessaro
