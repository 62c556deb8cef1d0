// TModemSession: the network kind and its automatic choice, Connect and
// Disconnect, and the switch offer during a call.

#include "ModemSession.h"

#include "DataCall.h"
#include "UsageTracker.h"
#include "uCDMAModule.h"
#include "uNetworkOps.h"
#include "UMTSOperations.h"
#include "uUMTSModule.h"

namespace tessaro {

void TModemSession::SelectKind(bool cdma)
{
    if (cdma == cdmaSelected_)
        return;
    cdmaSelected_ = cdma;
    emit kindChanged();
}

void TModemSession::ChooseKind(bool cdma)
{
    SelectKind(cdma);
    // A person who picks a network kind ends any waiting redial.
    StopRedial();
}

void TModemSession::SetAutomaticMode(bool automatic)
{
    if (automatic == automaticMode_)
        return;
    automaticMode_ = automatic;
    manualMode_ = !automatic;
    config_.ManualMode = !automatic;
    TActions actions = actions_;
    actions.kindChoice = !automatic;
    SetActions(actions);
    emit kindChanged();
    if (!automatic)
        return;
    if (umts_) {
        const std::uint8_t u = umts_->GetState();
        if (u != csConnect && u != csInit)
            operations_->SetModePreference(ModePreferenceOf(ctPrefer3G, config_.UMTS.ConnectionType));
    }
    config_.UMTS.ConnectionType = 0;
}

TNetworkSituation TModemSession::NetworkSituation() const
{
    TNetworkSituation s;
    s.umtsMode = modes_.UMTSMode();
    s.umtsBars = umtsBars_;
    s.cdmaMode = modes_.CDMAMode();
    s.cdmaSubMode = modes_.CDMASubMode();
    s.cdmaBars = cdmaBars_;
    std::lock_guard guard(controllersLock_);
    if (umts_)
        s.umtsServiceStatus = umts_->ServiceStatus();
    if (cdma_)
        s.cdmaServiceByte = cdma_->ServiceFlag();
    return s;
}

bool TModemSession::ChooseNetworkKind()
{
    switch (ChooseNetworkAtConnect(NetworkSituation())) {
    case TNetworkChoice::NoService: return false;
    case TNetworkChoice::WCDMA: SelectKind(false); break;
    case TNetworkChoice::CDMA: SelectKind(true); break;
    case TNetworkChoice::Keep: break;
    }
    return true;
}

TModemSession::ConnectOutcome TModemSession::Connect()
{
    // A person who dials ends any waiting redial.
    StopRedial();
    // A dial under way, a call that is up or one being hung up: the data call
    // says which, and the kind stays the one of that call.
    if (callState_ != CallIdle || DataCallConnectRequested())
        return ConnectDataCall();
    const bool automatic = automaticMode_;
    if (automatic && !ChooseNetworkKind())
        return ConnectOutcome::NoService;
    TActions actions = actions_;
    actions.settings = false;
    SetActions(actions);
    SetKindChoiceUnlessAutomatic(false);
    const ConnectOutcome outcome = ConnectDataCall();
    if (automatic && outcome == ConnectOutcome::Started)
        tmrConnectionCompleteCheck.start();
    return outcome;
}

void TModemSession::Disconnect()
{
    tmrSwitchingProcessing.stop();
    DataCall().Disconnect();
    RefreshCallState();
    StopRedial();
}

void TModemSession::RedialDataCall(bool cdma)
{
    SelectKind(cdma);
    TActions actions = actions_;
    actions.settings = false;
    SetActions(actions);
    SetKindChoiceUnlessAutomatic(false);
    ConnectDataCall();
}

void TModemSession::StopRedial()
{
    if (usage_)
        usage_->StopRedial();
}

// The data call moves the selected controller into Data when the call comes
// up and back to Idle once it has ended. Only a controller in Data goes back
// to Idle: one that lost its port meanwhile has closed it and waits in
// Connect for the port to come back, and must stay there to open it again.
void TModemSession::SetSelectedControllerState(std::uint8_t state)
{
    std::lock_guard guard(controllersLock_);
    const auto move = [state](auto &controller) {
        if (state == csData)
            controller.EnterDataState();
        else if (state == csIdle)
            controller.LeaveDataState();
        else
            controller.SetState(state);
    };
    if (cdmaSelected_) {
        if (cdma_)
            move(*cdma_);
    } else if (umts_) {
        move(*umts_);
    }
}

void TModemSession::SetSelectedDataConnected()
{
    std::lock_guard guard(controllersLock_);
    if (cdmaSelected_) {
        if (cdma_)
            cdma_->SetDataConnected();
    } else if (umts_) {
        umts_->SetDataConnected();
    }
}

void TModemSession::SetSelectedDataReleased()
{
    std::lock_guard guard(controllersLock_);
    if (cdmaSelected_) {
        if (cdma_)
            cdma_->SetDataReleased();
    } else if (umts_) {
        umts_->SetDataReleased();
    }
}

void TModemSession::tmrSwitchingProcessingTimer()
{
    tmrSwitchingProcessing.stop();
    if (switchOfferOpen_) {
        tmrSwitchingProcessing.start();
        return;
    }
    switch (CheckNetworkSwitch(NetworkSituation(), UMTSStateNow(), CDMAStateNow())) {
    case TSwitchCheck::OfferCDMA: OfferSwitch(1); break;
    case TSwitchCheck::OfferUMTS: OfferSwitch(0); break;
    case TSwitchCheck::Rearm: tmrSwitchingProcessing.start(); break;
    case TSwitchCheck::Stop: break;
    }
}

void TModemSession::OfferSwitch(int direction)
{
    switchOfferOpen_ = true;
    switchAnswer_.reset();
    switchDirection_ = direction;
    TPrompt prompt{PromptSwitch};
    prompt.direction = direction;
    OpenPrompt(prompt);
    if (promptsAwaitAnswers_)
        return;  // the answer ends it
    emit switchOffered(direction);
    EndSwitchOffer();
}

// Once answered, or the signal returned.
void TModemSession::EndSwitchOffer()
{
    switchOfferOpen_ = false;
    ClosePrompt(PromptSwitch);
    if (switchAnswer_.value_or(false)) {
        // The kind changes once the call is down, so that the controller of
        // the call, not the new one, goes back to Idle.
        RasDisconnectThen([this, cdma = switchDirection_ == 1] {
            SelectKind(cdma);
            tmrRasConnection.start();
        });
    }
    // "Stay", or no answer: no further offer during this call.
}

void TModemSession::AnswerSwitch(bool switchKind)
{
    if (!switchOfferOpen_ || switchAnswer_)
        return;
    switchAnswer_ = switchKind;
    if (promptsAwaitAnswers_)
        EndSwitchOffer();
    else
        ClosePrompt(PromptSwitch);  // a dialog still open (the answer came from elsewhere) closes
}

}  // namespace tessaro
