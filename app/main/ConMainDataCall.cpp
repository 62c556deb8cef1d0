// TfConMain: the window's side of the data call. The view, the selected
// controller and what the call reads from the window, all on the GUI thread.

#include "ConMain.h"

#include "ConMainInternal.h"
#include "DMUnit.h"
#include "DataCall.h"
#include "QtText.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace tessaro {

namespace {

// The PDP type of the profile in use (context number 1); IP when none.
std::int32_t ProfileInUsePDPType(TDM &store)
{
    // The store call fills count. The loop stops at the smaller of count and the list size, so a
    // count larger than the list never indexes past its end. The first profile with context number
    // 1 wins; a failed store call or no such profile gives 0.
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

// One object serves as the data call's view, its controllers and its context, each method
// forwarding to the window's widgets, timers or state. It keeps a reference to the window, so it
// must not outlive it; being nested, it reaches the window's private members.
class TfConMain::TDataCallSide : public TDataCallView, public TDataCallControllers, public TDataCallContext {
public:
    explicit TDataCallSide(TfConMain &window) : w_(window) {}

    // ---- TDataCallView
    void SetUserMessage(const std::string &text, const std::string &secondary, int origin) override
    {
        w_.SetUserMessage(text, secondary, origin);
    }
    void EnableConnectButton(bool enabled) override { w_.btnMainDataConnection->setEnabled(enabled); }
    // Enables and shows disconnect before hiding connect. repaint paints the button at once
    // instead of at the next pass of the event loop.
    void ShowCallUpButtons() override
    {
        w_.btnMainDataDisconnection->setEnabled(true);
        w_.btnMainDataDisconnection->show();
        w_.btnMainDataDisconnection->repaint();
        w_.btnMainDataConnection->hide();
    }
    void ShowCallDownButtons() override
    {
        w_.btnMainDataConnection->setEnabled(true);
        w_.btnMainDataConnection->show();
        w_.btnMainDataDisconnection->hide();
    }
    void EnableRadioButtons() override
    {
        w_.rbtWCDMA->setEnabled(true);
        w_.rbtCDMA->setEnabled(true);
    }
    // Values that Label does not map give null and are dropped.
    void SetTrafficLabel(TTrafficLabel label, const std::string &text) override
    {
        if (QLabel *shown = Label(label))
            conmain::ShowValue(shown, QStd(text));
    }
    void ShowMessageBox(const std::string &text) override { w_.ShowMessageBox(text, TMessageBoxKind::Plain); }
    void ShowBalloon(const std::string &text) override { w_.ShowBalloon(QStd(text)); }
    void StartRateTimer() override { w_.Timer1.start(); }
    void StopRateTimer() override { w_.Timer1.stop(); }
    void StartConnectFlagTimer() override { w_.tmrConnectflag.start(); }
    void StartRasDispMessageTimer() override { w_.tmrRasDispMessage.start(); }
    void StopRasDispMessageTimer() override { w_.tmrRasDispMessage.stop(); }

    // ---- TDataCallControllers
    void SetState(std::uint8_t state) override { w_.SetSelectedControllerState(state); }
    void SetDataConnected() override { w_.SetSelectedDataConnected(); }
    void SetDataReleased() override { w_.SetSelectedDataReleased(); }

    // ---- TDataCallContext
    bool CDMASelected() override { return w_.cdmaSelected_; }
    // DefaultProfileNumber counts from 1, so number 2 reads index 1. A number of 0, or one past
    // the list such as 3 with two profiles, falls back to the first profile, so the list must not
    // be empty.
    TCDMAProfile DefaultCDMAProfile() override
    {
        const auto &cdma = w_.config_.CDMA;
        const int index = cdma.DefaultProfileNumber - 1;
        if (index < 0 || index >= static_cast<int>(cdma.Profiles.size()))
            return cdma.Profiles.front();
        return cdma.Profiles[static_cast<std::size_t>(index)];
    }
    TDialModemPort ModemPort(bool cdma) override
    {
        const TModemNames names = w_.ModemNames(cdma);
        return {names.deviceName, names.portName};
    }
    // Opens the store first; no store, or a store that is not connected, gives no credentials.
    // Name, password and APN come from context number 1, the same profile whose PDP type is looked
    // up.
    std::optional<TDialCredentials> UMTSProfileInUse() override
    {
        w_.OpenStore();
        TDM *store = w_.dm_.get();
        if (!store || !store->IsConnected())
            return std::nullopt;
        TDialCredentials credentials;
        store->GetUMTSProfileFromCN(1, credentials.userName, credentials.password, credentials.apn);
        credentials.pdpType = ProfileInUsePDPType(*store);
        return credentials;
    }

    // The service outlives the call; the call goes first.
    std::unique_ptr<DialupService> dialup;
    // Declared after dialup, so the reverse order of member destruction ends the call first.
    std::unique_ptr<TDataCall> call;

private:
    QLabel *Label(TTrafficLabel label) const
    {
        switch (label) {
        case TTrafficLabel::Duration: return w_.lblDurationValue;
        case TTrafficLabel::TotalSent: return w_.lblSentTotal;
        case TTrafficLabel::TotalReceived: return w_.lblReceivedTotal;
        case TTrafficLabel::CurrentSent: return w_.lblSentRate;
        case TTrafficLabel::MaxSent: return w_.lblSentMax;
        case TTrafficLabel::CurrentReceived: return w_.lblReceivedRate;
        case TTrafficLabel::MaxReceived: return w_.lblReceivedMax;
        }
        return nullptr;
    }

    TfConMain &w_;
};

// Defined here, where TDataCallSide is complete, so the unique_ptr holding it can be declared
// where the type is only named.
void TfConMain::TDataCallSideDeleter::operator()(TDataCallSide *side) const { delete side; }

// Builds the side and takes the dialup service from the options' factory, or the pppd default when
// none is given. The call receives the service, the rasbook path, the side as view, controllers
// and context, and a post function that routes jobs through RunOnGui to the GUI thread. A second
// call replaces the earlier side and destroys it.
void TfConMain::CreateDataCall()
{
    dataCallSide_.reset(new TDataCallSide(*this));
    dataCallSide_->dialup = options_.dialupService ? options_.dialupService() : CreatePppdDialupService();
    TPostToGui post = [this](std::function<void()> job) { RunOnGui(std::move(job)); };
    dataCallSide_->call = std::make_unique<TDataCall>(*dataCallSide_->dialup, rasbookPath_, *dataCallSide_,
                                                      *dataCallSide_, *dataCallSide_, std::move(post));
    // Set after construction: each call event goes to every follower in callEvents, in list order,
    // and events raised before this line reach none.
    dataCallSide_->call->onCallEvent = [this](const TCallEvent &event) {
        for (const auto &follower : callEvents)
            follower(event);
    };
}

void TfConMain::ConnectDataCallTimers()
{
    using conmain::Guarded;
    // Timer1 keeps running for periodic rate updates. The other three stop themselves first, so
    // each fires once per start.
    connect(&Timer1, &QTimer::timeout, this,
            [this] { Guarded("TfConMain.Timer1Timer", [this] { DataCall().OnRateTimer(); }); });
    connect(&Timer4, &QTimer::timeout, this, [this] {
        Timer4.stop();
        Guarded("TfConMain.Timer4Timer", [this] { DataCall().OnTrafficTotalsTimer(); });
    });
    // Not wrapped in Guarded, unlike the two handlers above; the same holds for the one after.
    connect(&tmrConnectflag, &QTimer::timeout, this, [this] {
        tmrConnectflag.stop();
        DataCall().OnConnectFlagTimer();
    });
    connect(&tmrRasDispMessage, &QTimer::timeout, this, [this] {
        tmrRasDispMessage.stop();
        DataCall().OnRasDispMessageTimer();
    });
}

// Starts the hang-up, then waits through WaitPumping until the hang-up thread no longer reports
// running.
void TfConMain::CloseDataCall()
{
    DataCall().HangUpOnClose();
    WaitPumping([this] { return !DataCall().HangUpThreadRunning(); });
}

// Ends the call before the side, so a running hang-up thread is joined while the side and the
// dialup service are still alive. Calling this twice, or before creation, does nothing.
void TfConMain::DestroyDataCall()
{
    if (dataCallSide_)
        dataCallSide_->call.reset();  // joins a hang-up thread still running
    dataCallSide_.reset();
}

// Assumes CreateDataCall has run. Unlike Dialing and RasMessageHold, this method and the two below
// check nothing.
TDataCall &TfConMain::DataCall() { return *dataCallSide_->call; }

bool TfConMain::DataCallConnectRequested() const { return dataCallSide_->call->ConnectRequested(); }

bool TfConMain::DataCallHangingUp() const { return dataCallSide_->call->HangingUp(); }

// False before CreateDataCall and after DestroyDataCall.
bool TfConMain::Dialing() const { return dataCallSide_ && dataCallSide_->call && dataCallSide_->call->Dialing(); }

bool TfConMain::RasMessageHold() const
{
    return dataCallSide_ && dataCallSide_->call && dataCallSide_->call->RasMessageHold();
}

void TfConMain::ClearTrafficDisplay() { DataCall().ClearTrafficDisplay(); }

// ---------------------------------------------------------------- buttons and timers

void TfConMain::ConnectDataCall() { DataCall().Connect(); }

// Stops the switching timer first so it cannot fire while the disconnect runs.
void TfConMain::btnMainDataDisconnectionClick()
{
    tmrSwitchingProcessing.stop();
    DataCall().Disconnect();
}

void TfConMain::OnRasDisconnect()
{
    // Returns at once; the hang-up ends on the GUI thread later.
    DataCall().OnRasDisconnect();
}

void TfConMain::RasDisconnectThen(std::function<void()> whenDone) { DataCall().OnRasDisconnect(std::move(whenDone)); }

// Restarts itself while the dial outcome is pending, then hands over to the switching timer.
void TfConMain::tmrConnectionCompleteCheckTimer()
{
    tmrConnectionCompleteCheck.stop();
    // A dial that first hangs up an earlier run's link is still pending.
    if (DataCall().DialOutcomePending())
        tmrConnectionCompleteCheck.start();
    else
        tmrSwitchingProcessing.start();
}

// Waits for any hang-up to end by restarting itself, then dials and starts the completion check.
// The chain runs tmrRasConnection, then Dial, then tmrConnectionCompleteCheck, then
// tmrSwitchingProcessing.
void TfConMain::tmrRasConnectionTimer()
{
    tmrRasConnection.stop();
    if (DataCall().HangingUp()) {
        tmrRasConnection.start();
        return;
    }
    DataCall().Dial();
    tmrConnectionCompleteCheck.start();
}

}  // namespace tessaro
