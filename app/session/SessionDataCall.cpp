// TModemSession: its side of the data call (what the call shows, the
// selected controller, what the call reads) and of the usage accounting, all
// on the GUI thread.

#include "ModemSession.h"

#include "AppPaths.h"
#include "ConfigFile.h"
#include "DMUnit.h"
#include "DataCall.h"
#include "GuiDispatcher.h"
#include "SessionInternal.h"
#include "UsageTracker.h"

#include <utility>

namespace tessaro {

using session::Guarded;

namespace {

// The PDP type of the profile in use (context number 1); IP when none.
std::int32_t ProfileInUsePDPType(TDM &store)
{
    // The count comes from GetUMTSProfileInfoList, and the list is read only after that call
    // succeeds. The loop is bounded by both the count and the list size, so a count larger than
    // the list never indexes past it. A failed read gives the same 0 as a list with no context 1.
    int count = 0;
    if (!store.GetUMTSProfileInfoList(count))
        return 0;
    const TUMTSProfileList list = store.UMTSProfileList();
    for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i)
        if (list[static_cast<std::size_t>(i)].contextNumber == 1)
            return list[static_cast<std::size_t>(i)].pdpType;
    return 0;
}

}  // namespace

// One object fills all three roles the TDataCall is built with: view, controllers and context.
// Each of its overrides forwards to the owning session s_, so it must not outlive that session.
class TModemSession::TDataCallSide : public TDataCallView, public TDataCallControllers, public TDataCallContext {
public:
    explicit TDataCallSide(TModemSession &session) : s_(session) {}

    // ---- TDataCallView
    void SetUserMessage(const std::string &text, const std::string &secondary, int origin) override
    {
        s_.SetUserMessage(text, secondary, origin);
    }
    void EnableConnectButton(bool enabled) override
    {
        // Each button method copies the current actions, changes only its own flags and hands the
        // whole set to SetActions, so other flags keep their values. For example,
        // ShowCallUpButtons sets disconnect and hangUpOffered but leaves connect as it was.
        TActions actions = s_.actions_;
        actions.connect = enabled;
        s_.SetActions(actions);
    }
    void ShowCallUpButtons() override
    {
        TActions actions = s_.actions_;
        actions.disconnect = true;
        actions.hangUpOffered = true;
        s_.SetActions(actions);
    }
    void ShowCallDownButtons() override
    {
        TActions actions = s_.actions_;
        actions.connect = true;
        actions.hangUpOffered = false;
        s_.SetActions(actions);
    }
    void EnableRadioButtons() override
    {
        TActions actions = s_.actions_;
        actions.kindChoice = true;
        s_.SetActions(actions);
    }
    void SetTrafficLabel(TTrafficLabel label, const std::string &text) override
    {
        // The label's enum value indexes trafficTexts_ directly. trafficChanged is emitted only
        // when the text really differs, so posting the same text repeatedly sends no signal.
        QString &shown = s_.trafficTexts_[static_cast<std::size_t>(label)];
        const QString value = QString::fromStdString(text);
        if (shown == value)
            return;
        shown = value;
        emit s_.trafficChanged();
    }
    void SetTrafficFigure(TTrafficLabel label, std::uint64_t value) override
    {
        // Figures are stored without any signal; only a text change notifies listeners.
        s_.figures_[static_cast<std::size_t>(label)] = static_cast<qint64>(value);
    }
    // Not waited for: the dial's end (and a Connect over the bus) does not
    // hang on a box nobody may be there to close.
    void ShowMessageBox(const std::string &text) override { s_.PostMessageBox(text, TMessageBoxKind::Plain); }
    void ShowBalloon(const std::string &text) override { s_.ShowBalloon(QString::fromStdString(text)); }
    void StartRateTimer() override { s_.Timer1.start(); }
    void StopRateTimer() override { s_.Timer1.stop(); }
    void StartConnectFlagTimer() override { s_.tmrConnectflag.start(); }
    void StartRasDispMessageTimer() override { s_.tmrRasDispMessage.start(); }
    void StopRasDispMessageTimer() override { s_.tmrRasDispMessage.stop(); }

    // ---- TDataCallControllers
    void SetState(std::uint8_t state) override { s_.SetSelectedControllerState(state); }
    void SetDataConnected() override { s_.SetSelectedDataConnected(); }
    void SetDataReleased() override { s_.SetSelectedDataReleased(); }

    // ---- TDataCallContext
    bool CDMASelected() override { return s_.cdmaSelected_; }
    TCDMAProfile DefaultCDMAProfile() override
    {
        const auto &cdma = s_.config_.CDMA;
        // DefaultProfileNumber counts from 1. A number of 0, or one past the end, falls back to
        // the first profile; for example, 3 with two profiles gives front(). This relies on
        // Profiles holding at least one entry.
        const int index = cdma.DefaultProfileNumber - 1;
        if (index < 0 || index >= static_cast<int>(cdma.Profiles.size()))
            return cdma.Profiles.front();
        return cdma.Profiles[static_cast<std::size_t>(index)];
    }
    TDialModemPort ModemPort(bool cdma) override
    {
        const TModemNames names = s_.ModemNames(cdma);
        return {names.deviceName, names.portName};
    }
    std::optional<TDialCredentials> UMTSProfileInUse() override
    {
        // The store is opened on demand. Credentials come only from a store that exists and is
        // connected. Both the user, password and APN and the PDP type are taken from context
        // number 1.
        s_.OpenStore();
        TDM *store = s_.dm_.get();
        if (!store || !store->IsConnected())
            return std::nullopt;
        TDialCredentials credentials;
        store->GetUMTSProfileFromCN(1, credentials.userName, credentials.password, credentials.apn);
        credentials.pdpType = ProfileInUsePDPType(*store);
        return credentials;
    }

    // The service outlives the call; the call goes first.
    std::unique_ptr<DialupService> dialup;
    // The call is constructed with references to *dialup and to this object, so it must be
    // destroyed before either of them.
    std::unique_ptr<TDataCall> call;

private:
    TModemSession &s_;
};

// The deleter is defined here, where TDataCallSide is a complete type, so the owning unique_ptr
// can be declared where the type is only forward-declared.
void TModemSession::TDataCallSideDeleter::operator()(TDataCallSide *side) const { delete side; }

// What the usage accounting asks of the data call.
class TModemSession::TUsageSide : public TUsageCallControl {
public:
    explicit TUsageSide(TModemSession &session) : s_(session) {}

    // The call itself says whether it is up, whatever the radios do.
    bool CallHeld() const override { return s_.Call() == TModemSession::CallUp; }
    void EndCall() override
    {
        // The switching timer is stopped first, so no switch check fires while the call is being
        // hung up.
        s_.tmrSwitchingProcessing.stop();
        s_.DataCall().Disconnect();
        s_.RefreshCallState();
    }
    TRedialReadiness RedialReadiness() const override
    {
        TRedialReadiness readiness;
        // userBusy_ is an optional callback; an empty one counts as not busy. Redial is ready only
        // when the call is idle, Connect is enabled and no connect request is already pending.
        readiness.userBusy = s_.userBusy_ && s_.userBusy_();
        readiness.pinPromptOpen = s_.PINPromptOpen();
        readiness.networkOperation = s_.waitingShowing_;
        readiness.readyToDial = s_.Call() == TModemSession::CallIdle && s_.actions_.connect &&
                                !s_.DataCallConnectRequested();
        return readiness;
    }
    void Redial(bool cdma) override { s_.RedialDataCall(cdma); }

private:
    TModemSession &s_;
};

void TModemSession::TUsageSideDeleter::operator()(TUsageSide *side) const { delete side; }

void TModemSession::CreateDataCall()
{
    dataCallSide_.reset(new TDataCallSide(*this));
    // A dialup factory given in options_ takes precedence over the pppd service.
    dataCallSide_->dialup = options_.dialupService ? options_.dialupService() : CreatePppdDialupService();
    // Whatever the call does from the other threads comes back here; its
    // state is read again once it has run.
    TPostToGui post = [this](std::function<void()> job) {
        // Each posted job is followed by a RefreshCallState, unless the session is being
        // destroyed.
        RunOnGui([this, job = std::move(job)] {
            job();
            if (!destroying_)
                RefreshCallState();
        });
    };
    dataCallSide_->call = std::make_unique<TDataCall>(*dataCallSide_->dialup, rasbookPath_, *dataCallSide_,
                                                      *dataCallSide_, *dataCallSide_, std::move(post));
    // Call events reach the usage tracker first, when it exists, and are then re-emitted as
    // callEvent.
    dataCallSide_->call->onCallEvent = [this](const TCallEvent &event) {
        if (usage_)
            usage_->OnCallEvent(event);
        emit callEvent(event);
    };
    // An end reported during destruction is dropped, so no signal reaches a session being torn
    // down.
    dataCallSide_->call->onEnded = [this](const std::string &reason) {
        if (destroying_)
            return;
        RefreshCallState();
        emit callEnded(QString::fromStdString(reason));
    };
}

void TModemSession::CreateUsage()
{
    // Without Usage.db the program goes on without the usage accounting.
    usageSide_.reset(new TUsageSide(*this));
    try {
        // If the tracker's constructor throws, usage_ stays null and balloon is never set. Callers
        // such as StopRedial check usage_ before using it.
        usage_ = std::make_unique<TUsageTracker>(*usageSide_, DataDirectory() / "Usage.db", ConfigFilePath());
        usage_->balloon = [this](const QString &text) { ShowBalloon(text); };
    } catch (const std::exception &e) {
        DebugOutput(std::string("Usage : ") + e.what());
    }
}

void TModemSession::ConnectDataCallTimers()
{
    // Timer1 keeps repeating until StopRateTimer. Timer4, tmrConnectflag and tmrRasDispMessage
    // stop themselves before their work, which makes each one fire once per start.
    connect(&Timer1, &QTimer::timeout, this,
            [this] { Guarded("TfConMain.Timer1Timer", [this] { DataCall().OnRateTimer(); }); });
    connect(&Timer4, &QTimer::timeout, this, [this] {
        Timer4.stop();
        Guarded("TfConMain.Timer4Timer", [this] { DataCall().OnTrafficTotalsTimer(); });
    });
    connect(&tmrConnectflag, &QTimer::timeout, this, [this] {
        tmrConnectflag.stop();
        DataCall().OnConnectFlagTimer();
        // Handling the connect flag can change the call's state, so that state is read again
        // afterwards.
        RefreshCallState();
    });
    connect(&tmrRasDispMessage, &QTimer::timeout, this, [this] {
        tmrRasDispMessage.stop();
        DataCall().OnRasDispMessageTimer();
    });
}

void TModemSession::CloseDataCall()
{
    // The hang-up runs on its own thread. WaitPumping returns once that thread has stopped.
    DataCall().HangUpOnClose();
    WaitPumping([this] { return !DataCall().HangUpThreadRunning(); });
}

void TModemSession::DestroyDataCall()
{
    // The call is destroyed before the side that owns it, because the call holds references to
    // that side and to its dialup service.
    if (dataCallSide_)
        dataCallSide_->call.reset();  // joins a hang-up thread still running
    dataCallSide_.reset();
}

// DataCall dereferences without a check, so it is valid only between CreateDataCall and
// DestroyDataCall. The query methods below check for null and can be called at any time.
TDataCall &TModemSession::DataCall() { return *dataCallSide_->call; }

bool TModemSession::DataCallConnectRequested() const
{
    return dataCallSide_ && dataCallSide_->call && dataCallSide_->call->ConnectRequested();
}

bool TModemSession::DataCallHangingUp() const
{
    return dataCallSide_ && dataCallSide_->call && dataCallSide_->call->HangingUp();
}

bool TModemSession::Dialing() const { return dataCallSide_ && dataCallSide_->call && dataCallSide_->call->Dialing(); }

bool TModemSession::RasMessageHold() const
{
    return dataCallSide_ && dataCallSide_->call && dataCallSide_->call->RasMessageHold();
}

void TModemSession::RefreshCallState()
{
    CallState state = CallIdle;
    int step = 0;
    // The states are ranked: hanging up beats up, and up beats dialing or a pending outcome. A
    // dial step is kept only while dialing; in every other state it is 0.
    if (dataCallSide_ && dataCallSide_->call) {
        const TDataCall &call = *dataCallSide_->call;
        if (call.HangingUp()) {
            state = CallHangingUp;
        } else if (call.CallUp()) {
            state = CallUp;
        } else if (call.Dialing() || call.DialOutcomePending()) {
            state = CallDialing;
            step = static_cast<int>(call.DialStep());
        }
    }
    // The signal fires only on a real change. For example, going from dialing step 2 to dialing
    // step 3 emits callChanged, while a repeated refresh at step 3 does not.
    if (state == callState_ && step == callStep_)
        return;
    callState_ = state;
    callStep_ = step;
    emit callChanged();
    // An offer to switch that waits for its answer goes with the call.
    if (state != CallUp && promptsAwaitAnswers_ && switchOfferOpen_) {
        switchOfferOpen_ = false;
        ClosePrompt(PromptSwitch);
    }
}

// ---------------------------------------------------------------- the call's steps

TModemSession::ConnectOutcome TModemSession::ConnectDataCall()
{
    const TConnectOutcome outcome = DataCall().Connect();
    RefreshCallState();
    switch (outcome) {
    case TConnectOutcome::Started: return ConnectOutcome::Started;
    case TConnectOutcome::Joined: return ConnectOutcome::Joined;
    case TConnectOutcome::AlreadyUp: return ConnectOutcome::AlreadyUp;
    case TConnectOutcome::Busy: return ConnectOutcome::Busy;
    case TConnectOutcome::Refused: return ConnectOutcome::Refused;
    }
    // Reached only for a value outside the listed cases, which is then treated as Refused.
    return ConnectOutcome::Refused;
}

QString TModemSession::CallEndReason() const
{
    if (!dataCallSide_ || !dataCallSide_->call)
        return {};
    return QString::fromStdString(dataCallSide_->call->EndReason());
}

void TModemSession::OnRasDisconnect()
{
    // Returns at once; the hang-up ends on the GUI thread later.
    DataCall().OnRasDisconnect();
    RefreshCallState();
}

void TModemSession::RasDisconnectThen(std::function<void()> whenDone)
{
    // whenDone is handed to the data call's disconnect instead of being run here. The state is
    // refreshed right away.
    DataCall().OnRasDisconnect(std::move(whenDone));
    RefreshCallState();
}

void TModemSession::tmrConnectionCompleteCheckTimer()
{
    // This timer polls itself while the dial outcome is pending. Only after that does it start the
    // switch-offer checks.
    tmrConnectionCompleteCheck.stop();
    // A dial that first hangs up an earlier run's link is still pending.
    if (DataCall().DialOutcomePending())
        tmrConnectionCompleteCheck.start();
    else
        tmrSwitchingProcessing.start();
}

void TModemSession::tmrRasConnectionTimer()
{
    tmrRasConnection.stop();
    // This timer retries until any hang-up has ended, so a new dial never overlaps an old link.
    // After dialing, it starts the completion check.
    if (DataCall().HangingUp()) {
        tmrRasConnection.start();
        return;
    }
    DataCall().Dial();
    RefreshCallState();
    tmrConnectionCompleteCheck.start();
}

}  // namespace tessaro
