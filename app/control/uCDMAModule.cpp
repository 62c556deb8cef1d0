/*
 * Runs the CDMA side of the modem as a state machine stepped once per worker cycle under lock_.
 * csConnect opens the diagnostic port. csInit reads the service options and, when an R-UIM is
 * present, runs CMInitSubRUIM until the card is ready. csIdle and csData then poll status and
 * battery and report them to the main window, while csClose and csExit close the port and lead
 * back to csConnect or on to csStopped. A port failure arrives on the library's thread through the
 * static PortNotification, which finds the live controller through currentCDMAModule. OnPortLost
 * forces csClose, and KeepPortLoss applies that again after the step so the step cannot overwrite
 * it.
 */
#include "uCDMAModule.h"

#include "ControllerTexts.h"
#include "DebugOutput.h"
#include "MainWindowLink.h"
#include "uCardOps.h"

namespace tessaro {

namespace {

// The controller the library's notification callback reaches (user value 0).
std::atomic<TCDMAModule *> currentCDMAModule{nullptr};

namespace text = controllertext;

}  // namespace

TBatteryReport EvaluateBattery(const TBatteryInfo &info)
{
    constexpr std::uint16_t kReadingUnknown = 0xFFFF;
    constexpr std::uint8_t kFullLevel = 4;
    // Power sources 1 to 3 count as external, so the reading is not looked at.
    if (info.powerSource >= 1 && info.powerSource <= 3)
        return {kFullLevel, kPowerExternal};
    // An unknown reading is reported as kBatteryLevelUnknown on battery power instead of being
    // compared with the thresholds.
    if (info.reading == kReadingUnknown)
        return {kBatteryLevelUnknown, kPowerBattery};
    // Below T1: 0, below T2: 1, ..., from T4 on: 4.
    std::uint8_t level = 0;
    // The level < 4 guard keeps the index within the four thresholds. For example, thresholds
    // {100, 200, 300, 400} with a reading of 250 pass T1 and T2 and stop at T3, giving level 2.
    while (level < kFullLevel && info.reading >= info.thresholds[level])
        ++level;
    return {level, kPowerBattery};
}

TCDMAModule::TCDMAModule(TMainWindowLink &mainWindow, TControllerTiming timing)
    : mainWindow_(mainWindow), timing_(timing), worker_(mainWindow)
{
    // The controller publishes itself for PortNotification. A later controller replaces an earlier
    // one.
    currentCDMAModule = this;
}

TCDMAModule::~TCDMAModule()
{
    // The worker is stopped first, so no cycle is still running while the pointer is cleared and
    // the members go.
    StopWorker();
    TCDMAModule *self = this;
    // The pointer is cleared only if it still names this controller, so destroying an older
    // controller does not unhook a newer one.
    currentCDMAModule.compare_exchange_strong(self, nullptr);
}

void TCDMAModule::StartWorker()
{
    // Counters carry over from an earlier run.
    state_ = csConnect;
    // The state is set before the thread starts, so IsRunning is true at once. WorkerCycle sets
    // csConnect again when it begins.
    worker_.Start([this] { WorkerCycle(); }, "cdma-worker");
}

void TCDMAModule::StopWorker() { worker_.Stop(); }

bool TCDMAModule::EnterDataState()
{
    std::uint8_t state = csIdle;
    // The move from Idle to Data is atomic. A state that is already csData also counts as success,
    // so a repeated call returns true. Any other state, such as csInit, is left unchanged and
    // returns false.
    return state_.compare_exchange_strong(state, csData) || state == csData;
}

bool TCDMAModule::LeaveDataState()
{
    std::uint8_t state = csData;
    // This succeeds only from csData. From any other state nothing changes and the call returns
    // false.
    return state_.compare_exchange_strong(state, csIdle);
}

std::uint8_t TCDMAModule::ServiceFlag() const
{
    // The state is read once, so both comparisons see the same value.
    const std::uint8_t state = state_;
    return (state == csIdle || state == csData) && !PortGone() ? serviceFlag_.load() : 0;
}

void TCDMAModule::WorkerCycle()
{
    state_ = csConnect;
    while (state_ != csStopped) {
        // The worker sleeps one cycle or until it is asked to stop. A stop turns this cycle into
        // csExit, whose step closes the port and sets csStopped, which ends the loop.
        const bool stop = worker_.WaitForStop(timing_.cycle);
        // The lock is released during the wait and held for the step and the port-loss check.
        std::lock_guard guard(lock_);
        if (stop)
            state_ = csExit;
        // An exception from a step is logged and the loop goes on. The state stays as the step
        // left it.
        try {
            Step();
        } catch (const std::exception &e) {
            WarningOutput(std::string("CDMA : worker step ") + e.what());
        } catch (...) {
            DebugOutput("CDMA : worker step");
        }
        KeepPortLoss();
    }
}

void TCDMAModule::KeepPortLoss()
{
    // A port loss reported by the library's reader thread during this cycle
    // wins over whatever state the cycle went on to set.
    if (portLost_.exchange(false) && state_ != csExit && state_ != csStopped)
        state_ = csClose;
}

void TCDMAModule::Step()
{
    switch (state_) {
    case csConnect: ProcessConnectState(); break;
    case csInit: ProcessInitState(); break;
    case csIdle: ProcessIdleState(); break;
    case csData: ProcessDataState(); break;
    case csClose:
        portLost_ = false;  // this close is the answer to it
        ClosePort();
        // The next cycle reopens the port from csConnect.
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

void TCDMAModule::ProcessConnectState()
{
    // A card found missing leaves the port open; it is closed by the
    // port-lost notification when the modem is reset, not reopened here.
    if (port_.IsOpen())
        return;
    // A negative number means no port is known yet. The cycle simply tries again next time.
    const int portNumber = mainWindow_.CDMAPortNumber();
    // The flag is cleared before Open, so only a loss during or after this open is seen below.
    portLost_ = false;
    if (portNumber < 0 || !port_.Open(portNumber, &TCDMAModule::PortNotification))
        return;
    if (timing_.afterPortOpened)
        timing_.afterPortOpened();
    mainWindow_.SetCDMAPortNumber(portNumber);
    // A port that died since it was opened must stay published as lost, so
    // that discovery looks for it again; the cycle then closes it.
    if (portLost_)
        mainWindow_.SetCDMAPortNumber(-1);
    initSubState_ = cisServiceOptions;
    state_ = csInit;
    // The wait text is shown only while no R-UIM check attempt has been counted, not on retries
    // after a restart.
    if (cardInsertCounter == 0)
        SendUserMessage(text::kWait.key, text::kWait.english);
}

void TCDMAModule::ProcessInitState()
{
    switch (initSubState_) {
    case cisServiceOptions: {
        // A failed options read or status read sends init to cisRestart, which closes the port on
        // the next cycle and reconnects.
        if (!ServiceOptionsStep()) {
            initSubState_ = cisRestart;
            break;
        }
        const bool ruimPresent = mainWindow_.RUIMPresent();
        if (ruimPresent) {
            // The two card checks never run at the same time.
            const std::optional<bool> umtsChecking = mainWindow_.UMTSCardCheckPending();
            // An unknown answer (an empty optional) or a pending UMTS check leaves the sub-state
            // at cisServiceOptions. The options are then read again next cycle before the check is
            // tried.
            if (umtsChecking && !*umtsChecking)
                initSubState_ = cisRUIMCheck;
        } else {
            initSubState_ = cisFirstReport;
        }
        if (cardFailureCounter == 0 && cardInsertCounter == 0 && ruimPresent)
            SendUserMessage(text::kCardCheck.key, text::kCardCheck.english);
        break;
    }
    case cisRUIMCheck:
        // A true result means no attempt is counted this cycle.
        if (CMInitSubRUIM(*this))
            break;
        // The counter is checked before it is incremented. The seventh failure sees 6 > 5, shows
        // the failure text and restarts, and the increment below then leaves the counter at 1.
        if (cardInsertCounter > 5) {
            cardInsertCounter = 0;
            SendUserMessage(text::kCardCheckFail.key, text::kCardCheckFail.english);
            initSubState_ = cisRestart;
        }
        ++cardInsertCounter;
        break;
    case cisFirstReport:
        FirstReport();
        state_ = csIdle;
        break;
    case cisRestart:
        state_ = csClose;
        break;
    default:
        break;
    }
}

void TCDMAModule::FirstReport()
{
    mainWindow_.Send(UM_CDMA_SIGNAL, status_.signal, 0);
    mainWindow_.Send(UM_CDMA_SYSTEM_MODE, status_.systemMode, status_.subMode);
}

void TCDMAModule::ProcessIdleState()
{
    // When the status read fails, nothing is reported this cycle, although BatteryStep has still
    // run.
    if (!StatusStep())
        return;
    if (status_.serviceFlag != 0)
        SendUserMessage(text::kDefaultOperator.key, text::kDefaultOperator.english);
    else
        SendUserMessage(text::kCDMANoService.key, text::kCDMANoService.english);
    mainWindow_.Send(UM_CDMA_SIGNAL, status_.signal, 0);
    mainWindow_.Send(UM_CDMA_SYSTEM_MODE, status_.systemMode, status_.subMode);
}

void TCDMAModule::ProcessDataState()
{
    // A connected call refreshes the traffic every cycle, even when the status read failed. The
    // mode is posted, so the cycle does not wait for the window.
    if (dataSubState_ == dsConnected) {
        if (StatusStep()) {
            mainWindow_.Send(UM_CDMA_SIGNAL, status_.signal, 0);
            mainWindow_.Post(UM_CDMA_SYSTEM_MODE, status_.systemMode, status_.subMode);
        }
        mainWindow_.Send(UM_TRAFFIC_REFRESH, 0, 0);
        return;
    }
    // Before the call connects or after it is released, only the signal is reported.
    if (StatusStep())
        mainWindow_.Send(UM_CDMA_SIGNAL, status_.signal, 0);
}

void TCDMAModule::ClosePort() { port_.Close(); }

bool TCDMAModule::StatusStep()
{
    const TDiagResponse response = port_.Exchange(diagpkt::cdma::GetModemStatus());
    // status_ changes only on a read that passed. serviceFlag_ mirrors it for ServiceFlag on other
    // threads.
    if (response.passed) {
        status_ = diagpkt::payloadAs<TCDMAStatus>(response.view());
        serviceFlag_ = status_.serviceFlag;
    }
    // The battery is read whether or not the status read passed.
    BatteryStep();
    return response.passed;
}

void TCDMAModule::BatteryStep()
{
    const TDiagResponse response = port_.Exchange(diagpkt::cdma::GetBatteryInfo());
    if (!response.passed)
        return;
    const TBatteryReport report = EvaluateBattery(diagpkt::payloadAs<TBatteryInfo>(response.view()));
    mainWindow_.ShowBatteryState(report.level, report.powerState);
}

bool TCDMAModule::ServiceOptionsStep()
{
    const TDiagResponse response = port_.Exchange(diagpkt::cdma::GetModemSubService());
    if (!response.passed)
        return false;
    serviceOptions_ = diagpkt::payloadAs<TCDMAServiceOptions>(response.view());
    // This request only ever sets the flag; it is cleared elsewhere.
    if (serviceOptions_.flags & kServiceOptionRUIM)
        mainWindow_.SetRUIMPresent();
    // The options step counts as passed only when the status read that follows it also passed.
    return StatusStep();
}

void TCDMAModule::SendUserMessage(std::string_view key, std::string_view english)
{
    SendUserMessage(mainWindow_.LanguageText(key, english));
}

void TCDMAModule::SendUserMessage(const std::string &text)
{
    // The window receives only the address of text, so the string must outlive the Send.
    mainWindow_.Send(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(text.c_str()), kOriginCDMA);
}

void TCDMAModule::CardRefresh() { port_.Exchange(diagpkt::cdma::CardRefresh()); }

bool TCDMAModule::GetRUIMStatus(std::uint8_t &card, std::uint8_t &pin, std::uint8_t &tries)
{
    // When the read fails, the outputs are left untouched.
    const TDiagResponse response = port_.Exchange(diagpkt::cdma::GetRUIMStatus());
    if (!response.passed)
        return false;
    const auto status = diagpkt::payloadAs<TRUIMStatus>(response.view());
    card = status.cardState;
    pin = status.pinState;
    tries = status.triesLeft;
    return true;
}

void TCDMAModule::PortNotification(std::int32_t event, std::int32_t /*userValue*/)
{
    // Only the port-error event is acted on.
    if (event != HELM_NOTIFY_PORT_ERROR)
        return;
    // With no live controller the notice is dropped.
    if (TCDMAModule *module = currentCDMAModule.load())
        module->OnPortLost();
}

void TCDMAModule::OnPortLost()
{
    // This runs on the library's reader thread without lock_. Exceptions are swallowed so that
    // none reach the library.
    try {
        // The port is marked lost first, so PortGone is already true when SettlePrompt wakes a
        // waiting worker and its wait sees the loss.
        port_.MarkLost();
        // The flag lets KeepPortLoss force csClose again after a step that ran at the same time.
        portLost_ = true;
        SettlePrompt();  // a worker waiting for an answer recovers instead
        SetState(csClose);
        // A value of -1 publishes the port as lost, so discovery looks for it again.
        mainWindow_.SetCDMAPortNumber(-1);
        mainWindow_.Send(UM_CDMA_PORT_LOST, 0, 0);
    } catch (...) {
        DebugOutput("CDMA : port notification");
    }
}

}  // namespace tessaro
