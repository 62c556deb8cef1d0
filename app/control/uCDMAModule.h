#pragma once

// TCDMAModule drives the CDMA2000 side of the modem: it owns the library
// handle on the CDMA diagnostic port and steps a small state machine on its
// worker thread every cycle (open the port, read the service options, check
// the R-UIM when there is one, then report status, signal and battery).
//
// Everything a step touches belongs to the worker and its lock; the state and
// the two sub-states are atomics because the main window and the UMTS
// controller read them (and the port-lost notification writes the state) from
// other threads. The PIN and PUK answers are written by the main window's
// dialogs while the worker waits in the prompt, hence their own lock.

#include "ControllerStates.h"
#include "ControllerTiming.h"
#include "uCardOps.h"
#include "uDiagpkt.h"
#include "uModemPort.h"
#include "uModemWorker.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tessaro {

class TMainWindowLink;

enum TCDMAInitSubState : std::uint8_t {
    cisServiceOptions = 0,
    cisRUIMCheck = 1,
    cisFirstReport = 2,
    cisRestart = 4,
};

struct TBatteryReport {
    std::uint8_t level = 0;       // 0..4, or 255 unknown
    std::uint8_t powerState = 0;  // kPowerExternal or kPowerBattery

    friend bool operator==(const TBatteryReport &, const TBatteryReport &) = default;
};

// The five-level scale of a battery reading. External power reports level 4:
// the level is not meaningful then, and a full level keeps the main window's
// battery history away from the empty-battery warning.
TBatteryReport EvaluateBattery(const TBatteryInfo &info);

class TCDMAModule {
public:
    explicit TCDMAModule(TMainWindowLink &mainWindow, TControllerTiming timing = {});
    ~TCDMAModule();
    TCDMAModule(const TCDMAModule &) = delete;
    TCDMAModule &operator=(const TCDMAModule &) = delete;

    void StartWorker();
    void StopWorker();

    bool IsRunning() const { return GetState() != csStopped; }
    std::uint8_t GetState() const { return state_; }
    void SetState(std::uint8_t value) { state_ = value; }
    void SetDataConnected() { dataSubState_ = dsConnected; }
    void SetDataReleased() { dataSubState_ = dsReleased; }
    // The data call's moves: into Data only from Idle, back to Idle only
    // from Data (see TUMTSModule). Any thread.
    bool EnterDataState();
    bool LeaveDataState();
    bool IsCardCheckPending() const { return state_ == csInit && initSubState_ == cisRUIMCheck; }

    // 207/17 on the CDMA port, result ignored (main window, PUK routine).
    void CardRefresh();

    // 210/0: on success the card state, PIN state and tries left from payload
    // bytes 1 to 3; on failure the outputs are left as they are.
    bool GetRUIMStatus(std::uint8_t &card, std::uint8_t &pin, std::uint8_t &tries);

    // Filled by the main window's PIN and PUK dialogs.
    void SetPINAnswer(const std::string &pin) { pinAnswers_.SetPIN(pin); }
    void SetPUKAnswer(const std::string &puk, const std::string &newPin) { pinAnswers_.SetPUK(puk, newPin); }
    std::string PINAnswer() const { return pinAnswers_.PIN(); }
    std::string PUKAnswer() const { return pinAnswers_.PUK(); }
    std::string NewPINAnswer() const { return pinAnswers_.NewPIN(); }
    void ClearPINAnswer() { pinAnswers_.SetPIN({}); }
    void ClearPUKAnswers() { pinAnswers_.SetPUK({}, {}); }
    // A prompt the main window answers later: the worker waits in
    // WaitForPromptAnswer (false: stopped meanwhile) until SettlePrompt,
    // which the answer, a decline or the port's loss calls.
    void AwaitPromptAnswer() { pinAnswers_.Await(); }
    // A port lost before the prompt was asked ends the wait too: its loss
    // settled nothing that was awaited yet.
    bool WaitForPromptAnswer()
    {
        return worker_.WaitUntil([this] { return pinAnswers_.Settled() || PortGone(); });
    }
    void SettlePrompt()
    {
        pinAnswers_.Settle();
        worker_.Wake();
    }

    // For the card check and PIN routines, which run on the worker inside the
    // lock.
    TMainWindowLink &MainWindow() { return mainWindow_; }
    TModemWorker &Worker() { return worker_; }
    // From the library's port-failure notice until the port is opened again.
    bool PortGone() const { return port_.Lost(); }
    const TControllerTiming &Timing() const { return timing_; }
    TDiagResponse Exchange(const TDiagRequest &request) { return port_.Exchange(request); }
    std::uint8_t InitSubState() const { return initSubState_; }
    void SetInitSubState(std::uint8_t value) { initSubState_ = value; }
    int cardFailureCounter = 0;
    int cardInsertCounter = 0;
    bool pinRemembered = false;
    std::string rememberedPIN;

    // Last records read (worker only).
    const TCDMAStatus &StatusRecord() const { return status_; }
    // The service byte as this side has it now: that of the last status
    // record while the controller serves on an open port, 0 (none) before
    // and from a lost port until the side is back. Any thread.
    std::uint8_t ServiceFlag() const;
    const TCDMAServiceOptions &ServiceOptions() const { return serviceOptions_; }

private:
    void WorkerCycle();
    void Step();
    void ProcessConnectState();
    void ProcessInitState();
    void ProcessIdleState();
    void ProcessDataState();
    void ClosePort();

    bool StatusStep();
    void BatteryStep();
    bool ServiceOptionsStep();
    void FirstReport();
    void SendUserMessage(std::string_view key, std::string_view english);
    void SendUserMessage(const std::string &text);

    static void PortNotification(std::int32_t event, std::int32_t userValue);
    void OnPortLost();
    void KeepPortLoss();

    TMainWindowLink &mainWindow_;
    const TControllerTiming timing_;
    std::atomic<std::uint8_t> state_{csStopped};
    std::atomic<bool> portLost_{false};  // set by the library's reader thread
    std::atomic<std::uint8_t> dataSubState_{dsPolling};
    std::atomic<std::uint8_t> initSubState_{cisServiceOptions};
    TModemPort port_;
    std::mutex lock_;  // held for one whole worker cycle
    TCDMAStatus status_{};
    std::atomic<std::uint8_t> serviceFlag_{0};  // copy of status_.serviceFlag for other threads
    TCDMAServiceOptions serviceOptions_{};

    TPINAnswers pinAnswers_;

    TModemWorker worker_;  // last: stopped before the rest goes
};

}  // namespace tessaro
