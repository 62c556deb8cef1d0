#include "uUMTSModule.h"

#include "ControllerTexts.h"
#include "DebugOutput.h"
#include "MainWindowLink.h"
#include "uCardOps.h"
#include "uHELMAPI.h"
#include "uMessageOps.h"
#include "uNetworkOps.h"

#include <algorithm>
#include <thread>

namespace tessaro {

namespace {

// The controller the library's notification callback reaches (user value 0).
std::atomic<TUMTSModule *> currentUMTSModule{nullptr};

// Request ids stay unique over every controller of the run, so a window that
// outlives a controller never takes another's result for its own.
std::atomic<TRequestId> nextRequestId{1};

namespace text = controllertext;

}  // namespace

TUMTSModule::TUMTSModule(TMainWindowLink &mainWindow, TControllerTiming timing)
    : mainWindow_(mainWindow), timing_(timing), worker_(mainWindow)
{
    // Binding again would rewrite the export table under a running worker of
    // the CDMA side; once bound, it stays as it is.
    if (!HELMAPI().IsBound())
        HELMAPI().Bind();
    currentUMTSModule = this;
}

TUMTSModule::~TUMTSModule()
{
    StopWorker();
    TUMTSModule *self = this;
    currentUMTSModule.compare_exchange_strong(self, nullptr);
}

void TUMTSModule::StartWorker()
{
    sendOk_ = 0;
    {
        std::lock_guard guard(dataLock_);
        serviceCentre_ = {};
    }
    state_ = csConnect;
    worker_.Start([this] { WorkerCycle(); }, "umts-worker");
}

void TUMTSModule::StopWorker() { worker_.Stop(); }

void TUMTSModule::SetState(std::uint8_t value)
{
    state_ = value;
    if (value == csInit) {
        initSubState_ = uisCardCheck;
        dataSubState_ = dsPolling;
        noServiceCounter_ = 0;
    }
}

bool TUMTSModule::EnterDataState()
{
    std::uint8_t state = state_;
    while (state == csIdle || state == csNoService || state == csLimited) {
        if (state_.compare_exchange_weak(state, csData))
            return true;
    }
    return state == csData;
}

bool TUMTSModule::LeaveDataState()
{
    std::uint8_t state = csData;
    return state_.compare_exchange_strong(state, csIdle);
}

std::uint8_t TUMTSModule::ServiceStatus() const
{
    const std::uint8_t state = state_;
    const bool serving = state == csIdle || state == csData || state == csNoService || state == csLimited;
    return serving && !PortGone() ? serviceStatus_.load() : 0;
}

bool TUMTSModule::IsBeforeService() const
{
    const std::uint8_t state = state_;
    return !(state == csIdle || state == csData || state == csNoService || state == csLimited);
}

// ---- worker cycle -------------------------------------------------------------

void TUMTSModule::WorkerCycle()
{
    fetchAbort_ = 0;
    state_ = csConnect;
    cardInsertCounter = 0;
    pinRemembered = false;
    WipeSecret(rememberedPIN);
    phonebookRead_ = false;
    while (state_ != csStopped) {
        const bool stop = worker_.WaitForStop(timing_.cycle);
        std::lock_guard guard(lock_);
        if (stop)
            state_ = csExit;
        try {
            Step();
            if (PortGone()) {
                EndOperationsOfLostPort();
            } else {
                TakeQueuedRequest();
                RunCurrentOperation();
            }
        } catch (const std::exception &e) {
            WarningOutput(std::string("WCDMA : worker step ") + e.what());
        } catch (...) {
            DebugOutput("WCDMA : worker step");
        }
        KeepPortLoss();
    }
}

void TUMTSModule::KeepPortLoss()
{
    // A port loss reported by the library's reader thread during this cycle
    // wins over whatever state the cycle went on to set.
    if (portLost_.exchange(false) && state_ != csExit && state_ != csStopped)
        state_ = csClose;
}

void TUMTSModule::Step()
{
    if (state_ != csData)
        simMissingReported_ = false;
    switch (state_) {
    case csConnect: ProcessConnectionState(); break;
    case csInit: ProcessInitState(); break;
    case csIdle: ProcessIdleState(); break;
    case csData: ProcessDataState(); break;
    case csNoService: ProcessNoServiceState(); break;
    case csLimited: ProcessLimitedState(); break;
    case csClose:
        portLost_ = false;  // this close is the answer to it
        ClosePort();
        state_ = csConnect;
        break;
    case csExit:
        ClosePort();
        state_ = csStopped;
        break;
    default:
        break;
    }
}

// ---- request queue ------------------------------------------------------------

TRequestId TUMTSModule::PostRequest(TUMTSRequest request)
{
    const TRequestId id = nextRequestId.fetch_add(1);
    if (savedKind_ == okNone)
        savedKind_ = currentKind_.load();
    std::lock_guard guard(queueLock_);
    queue_.push_back({id, std::move(request)});
    return id;
}

bool TUMTSModule::WithdrawRequest(TRequestId id)
{
    TRequestRecord dropped;  // freed (a PIN wiped) outside the lock
    {
        std::lock_guard guard(queueLock_);
        const auto found = std::find_if(queue_.begin(), queue_.end(),
                                        [id](const TRequestRecord &record) { return record.id == id; });
        if (found == queue_.end())
            return false;
        dropped = std::move(*found);
        queue_.erase(found);
    }
    DebugOutput("WCDMA : request " + std::to_string(KindOf(dropped.request)) + "/" +
                std::to_string(CodeOf(dropped.request)) + " given up before it ran");
    return true;
}

bool TUMTSModule::TakeQueuedRequest()
{
    TRequestRecord record;
    {
        std::lock_guard guard(queueLock_);
        if (queue_.empty())
            return false;
        record = std::move(queue_.front());
        queue_.pop_front();
    }
    // A new request replaces whatever operation was current, even one that
    // runs over several cycles.
    currentKind_ = KindOf(record.request);
    currentCode_ = CodeOf(record.request);
    operation_ = std::move(record.request);
    currentRequest_ = record.id;
    currentRequestKind_ = currentKind_;
    return true;
}

// The port is gone: the operation under way and every queued one end now
// rather than one a cycle, each failing at once (nothing reaches the wire)
// with the answer its caller waits for. An operation spanning cycles ends
// here too; the windows ask again once the modem is back.
void TUMTSModule::EndOperationsOfLostPort()
{
    do {
        RunCurrentOperation();
        EndOperation();
    } while (TakeQueuedRequest());
}

void TUMTSModule::RunCurrentOperation()
{
    const std::uint8_t kind = currentKind_;
    if (kind != okMessage && kind != okPhonebook && kind != okSettings)
        return;
    if (currentCode_ == 0) {
        currentKind_ = savedKind_.load();
        return;
    }
    switch (kind) {
    case okMessage: RunMessageOperation(*this); break;
    case okPhonebook: RunPhonebookOperation(*this); break;
    default:
        if (IsPINOperation(currentCode_))
            RunPINOperation(*this);
        else
            RunNetworkOperation(*this);
        break;
    }
}

void TUMTSModule::EndOperation()
{
    currentCode_ = 0;
    operation_ = std::monostate{};
}

// ---- states -------------------------------------------------------------------

void TUMTSModule::ProcessConnectionState()
{
    // A card found missing leaves the port open; it is closed by the
    // port-lost notification when the modem is reset, not reopened here.
    if (port_.IsOpen())
        return;
    const int portNumber = mainWindow_.WCDMAPortNumber();
    portLost_ = false;
    if (portNumber < 0 || !port_.Open(portNumber, &TUMTSModule::PortNotification))
        return;
    if (timing_.afterPortOpened)
        timing_.afterPortOpened();
    mainWindow_.SetWCDMAPortNumber(portNumber);
    // A port that died since it was opened must stay published as lost, so
    // that discovery looks for it again; the cycle then closes it.
    if (portLost_)
        mainWindow_.SetWCDMAPortNumber(-1);
    // A fresh port (start-up, modem reset or replug): the SIM side starts
    // again as at start-up, also after a card check that gave up.
    cardInsertCounter = 0;
    cardFailureCounter = 0;
    SetState(csInit);
    mainWindow_.EnableTimer2();
    SendUserMessage(text::kWait.key, text::kWait.english);
}

void TUMTSModule::ProcessInitState()
{
    switch (initSubState_) {
    case uisCardCheck: InitCardCheck(); break;
    case uisStartupReads: StartupReads(); break;
    case uisNetworkNotice:
        SendUserMessage(text::kNetworkInit.key, text::kNetworkInit.english);
        initSubState_ = uisFirstEvaluation;
        break;
    case uisFirstEvaluation: ApplyServiceEvaluation(TServiceColumn::FirstEvaluation); break;
    case uisRestart: state_ = csClose; break;
    default: break;
    }
}

void TUMTSModule::InitCardCheck()
{
    // The two card checks never run at the same time.
    if (mainWindow_.CDMACardCheckPending())
        return;
    SendUserMessage(text::kCardCheck.key, text::kCardCheck.english);
    if (CMInitSubUSIMStatus(*this)) {
        cardFailureCounter = 0;
        cardInsertCounter = 0;
        return;
    }
    if (cardInsertCounter > 5) {
        cardInsertCounter = 0;
        SendUserMessage(text::kCardCheckFail.key, text::kCardCheckFail.english);
        // No further checks or prompts. The port stays open so that a modem
        // reset or replug (the port lost) starts the SIM side afresh.
        initSubState_ = uisStoppedAfterCardFailure;
    }
    ++cardInsertCounter;
}

void TUMTSModule::StartupReads()
{
    port_.Exchange(diagpkt::umts::StartupRequest24());
    port_.Exchange(diagpkt::umts::StartupRequest31());

    const TDiagResponse own = port_.Exchange(diagpkt::umts::GetOwnNumber());
    {
        std::lock_guard guard(dataLock_);
        ownNumber_ = own.passed ? diagpkt::ownNumberText(diagpkt::payloadAs<TOwnNumber>(own.view())) : "";
    }

    if (!WaitForSMSReady())
        return;  // asked to stop, or the port went away: the next cycle handles it

    port_.Exchange(diagpkt::umts::StartupRequest5());
    const TDiagResponse centre = port_.Exchange(diagpkt::umts::GetSMSSCA());
    if (centre.passed) {
        std::lock_guard guard(dataLock_);
        serviceCentre_ = diagpkt::payloadAs<TSMSCenter>(centre.view());
    }
    const TDiagResponse contexts = port_.Exchange(diagpkt::umts::GetPDPContexts());
    if (contexts.passed) {
        const Bytes block = diagpkt::payloadBytes(contexts.view(), 0, pdpContexts.size());
        std::copy(block.begin(), block.end(), pdpContexts.begin());
    }
    initSubState_ = StatusStep() ? uisNetworkNotice : uisRestart;
}

// The modem answers GetSMSReady only once its message store is up; ask once a
// second until it is. Gives up (false) when the worker is asked to stop or
// the port is lost meanwhile.
bool TUMTSModule::WaitForSMSReady()
{
    for (;;) {
        const TDiagResponse ready = port_.Exchange(diagpkt::umts::GetSMSReady());
        if (ready.passed && diagpkt::payloadByte(ready.view(), 0) != 0)
            return true;
        if (!worker_.SleepUnlessStopped(timing_.smsReadyRetry) || state_ != csInit)
            return false;
    }
}

void TUMTSModule::ProcessIdleState()
{
    if (!StatusStep())
        return;
    if (!CardStillPresent()) {
        CardGone();
        return;
    }
    ApplyServiceEvaluation(TServiceColumn::Idle);
}

void TUMTSModule::ProcessDataState()
{
    if (!CardStillPresent() && !simMissingReported_) {
        // The call keeps the state; the main window hangs up on 1339. The
        // hang-up takes a while, and one report per call is enough.
        simMissingReported_ = true;
        SendUserMessage(text::kCardCheckFail.key, text::kCardCheckFail.english);
        mainWindow_.Send(UM_SIM_MISSING, 0, 0);
    }
    if (dataSubState_ == dsConnected) {
        if (StatusStep()) {
            mainWindow_.Send(UM_UMTS_SIGNAL, status_.signal, 0);
            mainWindow_.Post(UM_UMTS_SYSTEM_MODE, status_.systemMode, 0);
        }
        mainWindow_.Send(UM_TRAFFIC_REFRESH, 0, 0);
        return;
    }
    if (StatusStep())
        mainWindow_.Send(UM_UMTS_SIGNAL, status_.signal, 0);
}

void TUMTSModule::ProcessNoServiceState()
{
    if (!StatusStep())
        return;
    if (!CardStillPresent()) {
        CardGone();
        return;
    }
    ApplyServiceEvaluation(TServiceColumn::NoService);
}

void TUMTSModule::ProcessLimitedState()
{
    if (!StatusStep())
        return;
    if (!CardStillPresent()) {
        CardGone();
        return;
    }
    ApplyServiceEvaluation(TServiceColumn::Limited);
}

void TUMTSModule::ClosePort() { port_.Close(); }

// ---- steps --------------------------------------------------------------------

bool TUMTSModule::StatusStep()
{
    const TDiagResponse response = port_.Exchange(diagpkt::umts::GetModemStatus());
    if (response.passed) {
        status_ = diagpkt::payloadAs<TUMTSStatus>(response.view());
        serviceStatus_ = status_.serviceStatus;
    }
    std::this_thread::sleep_for(timing_.umtsStatusSleep);
    if (status_.newMessageCount > 0 && state_ != csInit && !mainWindow_.MessageWindowBusy())
        FetchNewMessages(*this);
    return response.passed;
}

bool TUMTSModule::CardStillPresent()
{
    return PollCard(cardFailureCounter, cardPollSkipCounter_, [this]() -> std::optional<std::uint8_t> {
        const TDiagResponse response = port_.Exchange(diagpkt::umts::GetCardStatus());
        if (!response.passed || diagpkt::statusWord(response.view()) != 0)
            return std::nullopt;
        return diagpkt::payloadByte(response.view(), 0);
    });
}

void TUMTSModule::CardGone()
{
    SendUserMessage(text::kCardCheckFail.key, text::kCardCheckFail.english);
    mainWindow_.Send(UM_SIM_MISSING, 0, 0);
    state_ = csConnect;
}

void TUMTSModule::ApplyServiceEvaluation(TServiceColumn column)
{
    TServiceFacts facts;
    facts.serviceStatus = status_.serviceStatus;
    facts.noServiceCounter = noServiceCounter_;
    facts.cdmaInData = mainWindow_.CDMAState() == csData;
    facts.manualMode = mainWindow_.ManualMode();
    facts.cdmaSelected = mainWindow_.CDMASelected();
    const TServiceOutcome outcome = EvaluateService(column, facts);
    noServiceCounter_ = outcome.noServiceCounter;
    for (const TServiceAction &action : outcome.actions)
        Carry(action);
    if (outcome.nextState)
        state_ = *outcome.nextState;
}

void TUMTSModule::Carry(const TServiceAction &action)
{
    using Kind = TServiceAction::Kind;
    switch (action.kind) {
    case Kind::StatusText: SendUserMessage(action.text.key, action.text.english); break;
    case Kind::PlainNoServiceText: SendUserMessage(text::kUMTSNoServicePlain); break;
    case Kind::NetworkText: NetworkText(); break;
    case Kind::Signal: mainWindow_.Send(UM_UMTS_SIGNAL, status_.signal, 0); break;
    case Kind::UnknownSignal: mainWindow_.Send(UM_UMTS_SIGNAL, 99, 0); break;
    case Kind::SystemMode:
        if (action.notify)
            mainWindow_.Post(UM_UMTS_SYSTEM_MODE, status_.systemMode, 0);
        else
            mainWindow_.Send(UM_UMTS_SYSTEM_MODE, status_.systemMode, 0);
        break;
    case Kind::SystemModeValue: mainWindow_.Send(UM_UMTS_SYSTEM_MODE, action.value, 0); break;
    case Kind::SelectModeRadio: mainWindow_.Send(UM_SELECT_MODE_RADIO, action.value, 0); break;
    case Kind::DisableConnectButton: mainWindow_.Send(UM_CONNECT_BUTTON, action.value, 0); break;
    }
}

std::string TUMTSModule::RegisteredNetworkName() const
{
    std::lock_guard guard(dataLock_);
    return registeredNetworkName_;
}

// The operator's name goes straight to the message line with the default
// operator text as its second text; without a name the default text goes
// through the message.
void TUMTSModule::NetworkText()
{
    const std::string defaultOperator =
        mainWindow_.LanguageText(text::kDefaultOperator.key, text::kDefaultOperator.english);
    if (const std::optional<std::string> name = diagpkt::networkName(status_)) {
        {
            std::lock_guard guard(dataLock_);
            registeredNetworkName_ = *name;
        }
        mainWindow_.SetUserMessage(*name, defaultOperator, static_cast<int>(kOriginUMTS));
    } else {
        SendUserMessage(defaultOperator);
    }
    mainWindow_.Send(UM_UMTS_OPERATOR, 0, 0);
}

void TUMTSModule::SendUserMessage(std::string_view key, std::string_view english)
{
    SendUserMessage(mainWindow_.LanguageText(key, english));
}

void TUMTSModule::SendUserMessage(std::string_view textView)
{
    const std::string text(textView);
    mainWindow_.Send(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(text.c_str()), kOriginUMTS);
}

// ---- outside the worker -------------------------------------------------------

void TUMTSModule::CardRefresh() { port_.Exchange(diagpkt::umts::CardRefresh()); }

void TUMTSModule::SendResult(std::intptr_t code, std::intptr_t value, const TPLMNList *networkList,
                             const TArGet_list_type *simEntries)
{
    const TUMTSResult result{currentRequest_, currentRequestKind_, code, value, networkList, simEntries};
    mainWindow_.Send(UM_UMTS_RESULT, reinterpret_cast<std::intptr_t>(&result), 0);
}

void TUMTSModule::SetNewMessageEvent(TNewMessageEvent event)
{
    std::lock_guard guard(dataLock_);
    newMessageEvent_ = std::move(event);
}

TNewMessageEvent TUMTSModule::NewMessageEvent() const
{
    std::lock_guard guard(dataLock_);
    return newMessageEvent_;
}

std::string TUMTSModule::OwnNumber() const
{
    std::lock_guard guard(dataLock_);
    return ownNumber_;
}

TSMSCenter TUMTSModule::ServiceCentre() const
{
    std::lock_guard guard(dataLock_);
    return serviceCentre_;
}

void TUMTSModule::SetServiceCentre(const TSMSCenter &centre)
{
    std::lock_guard guard(dataLock_);
    serviceCentre_ = centre;
}

TPBInfo TUMTSModule::PhonebookInfo() const
{
    std::lock_guard guard(dataLock_);
    return phonebookInfo_;
}

void TUMTSModule::SetPhonebookInfo(const TPBInfo &info)
{
    std::lock_guard guard(dataLock_);
    phonebookInfo_ = info;
}

TArGet_list_type TUMTSModule::PhonebookEntries() const
{
    std::lock_guard guard(dataLock_);
    return phonebookEntries_;
}

void TUMTSModule::SetPhonebookEntries(TArGet_list_type entries)
{
    std::lock_guard guard(dataLock_);
    phonebookEntries_ = std::move(entries);
}

void TUMTSModule::PortNotification(std::int32_t event, std::int32_t /*userValue*/)
{
    if (event != HELM_NOTIFY_PORT_ERROR)
        return;
    if (TUMTSModule *module = currentUMTSModule.load())
        module->OnPortLost();
}

void TUMTSModule::OnPortLost()
{
    try {
        port_.MarkLost();
        portLost_ = true;
        SettlePrompt();  // a worker waiting for an answer recovers instead
        SetState(csClose);
        mainWindow_.SetWCDMAPortNumber(-1);
        mainWindow_.Send(UM_UMTS_PORT_LOST, 0, 0);
    } catch (...) {
        DebugOutput("WCDMA : port notification");
    }
}

}  // namespace tessaro
