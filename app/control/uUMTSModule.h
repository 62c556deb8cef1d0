#pragma once

// TUMTSModule drives the WCDMA/UMTS/GSM side of the modem: it owns the
// library handle on the WCDMA diagnostic port and steps a state machine on its
// worker thread every cycle (open the port, card check, start-up reads,
// service tracking, data-call polling), reports to the main window, and runs
// one operation a cycle from the request queue that PostRequest fills with
// typed requests (UMTSRequests.h). Every result goes to the main window as
// message 1351 with a record naming the request it answers.
//
// The whole step and the operation run inside the controller's lock on the
// worker. The queue has its own lock, so PostRequest never waits for a cycle.
// Values other threads read or write (state, sub-states, operation kinds, the
// fetch-abort flag, the phonebook-read flag) are atomics; the records windows
// share with the worker (own number, service centre, SIM phonebook, PIN
// answers, new-message event) sit behind the data lock, which is never held
// across a send. A request's data (a message part, a PIN) travels with it.

#include "ControllerStates.h"
#include "ControllerTiming.h"
#include "UMTSRequests.h"
#include "uCardOps.h"
#include "uDiagpkt.h"
#include "uModemPort.h"
#include "uModemWorker.h"
#include "uUMTSServiceRules.h"

#include <chrono>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tessaro {

class TMainWindowLink;

enum TUMTSInitSubState : std::uint8_t {
    uisCardCheck = 0,
    uisStartupReads = 2,
    uisNetworkNotice = 3,
    uisFirstEvaluation = 4,
    uisStoppedAfterCardFailure = 5,
    uisRestart = 6,
};

// One queued request; its data belongs to the operation that takes it.
struct TRequestRecord {
    TRequestId id = kNoRequest;
    TUMTSRequest request;
};

// A 358-byte message part as the modem delivers it.
using TSMSPartBytes = std::array<std::uint8_t, diagpkt::kSMSPartLength>;
// Called for every message fetched: (part, messages still to deliver
// including this one). Returns whether the part was stored: only a stored
// part is marked and deleted in the modem; any other stays there and is
// fetched again the next time the status announces new messages.
using TNewMessageEvent = std::function<bool(const TSMSPartBytes &part, int remaining)>;

class TUMTSModule {
public:
    // Binds the library when nobody has yet (the main window normally has).
    explicit TUMTSModule(TMainWindowLink &mainWindow, TControllerTiming timing = {});
    ~TUMTSModule();
    TUMTSModule(const TUMTSModule &) = delete;
    TUMTSModule &operator=(const TUMTSModule &) = delete;

    void StartWorker();
    void StopWorker();

    bool IsRunning() const { return GetState() != csStopped; }
    std::uint8_t GetState() const { return state_; }
    // Init also restarts the card check, the data sub-state and the
    // no-service count.
    void SetState(std::uint8_t value);
    void SetDataConnected() { dataSubState_ = dsConnected; }
    void SetDataReleased() { dataSubState_ = dsReleased; }
    // The data call's moves. Into Data only from a state with the port open
    // and the card checked (Idle, NoService, Limited); back to Idle only from
    // Data. A controller that lost its port meanwhile stays where its own
    // cycle put it, so that it opens the port again once it is back. False
    // when the state was left as it is. Any thread.
    bool EnterDataState();
    bool LeaveDataState();
    bool IsCardCheckPending() const { return state_ == csInit && initSubState_ == uisCardCheck; }
    bool IsBeforeService() const;

    // 207/17 with parameter 2 on the UMTS port, result ignored.
    void CardRefresh();

    // Queues a request and returns its id; never waits for the worker. Any
    // thread.
    TRequestId PostRequest(TUMTSRequest request);
    // Drops a request the worker has not taken yet: it never reaches the
    // modem and has no result. False when it was taken already (or unknown).
    bool WithdrawRequest(TRequestId id);

    // Sends 1351 to the main window: the result of the current operation
    // (worker only). The list and entries are read during the send only.
    void SendResult(std::intptr_t code, std::intptr_t value, const TPLMNList *networkList = nullptr,
                    const TArGet_list_type *simEntries = nullptr);

    void SetNewMessageEvent(TNewMessageEvent event);
    TNewMessageEvent NewMessageEvent() const;
    // Set by the main window when the program closes: a running fetch stops.
    void SetFetchAbort() { fetchAbort_ = 1; }
    bool FetchAborted() const { return fetchAbort_ == 1; }
    bool PhonebookRead() const { return phonebookRead_; }
    void SetPhonebookRead() { phonebookRead_ = true; }

    // Records shared with the windows.
    std::string OwnNumber() const;
    TSMSCenter ServiceCentre() const;
    void SetServiceCentre(const TSMSCenter &centre);
    TPBInfo PhonebookInfo() const;
    void SetPhonebookInfo(const TPBInfo &info);
    TArGet_list_type PhonebookEntries() const;
    void SetPhonebookEntries(TArGet_list_type entries);
    bool SendOk() const { return sendOk_ != 0; }
    void SetSendOk() { sendOk_ = 1; }
    void ClearSendOk() { sendOk_ = 0; }
    // The network name of the last status record that carried one; empty
    // before. Any thread.
    std::string RegisteredNetworkName() const;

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

    // For the operations, which run on the worker inside the lock.
    TMainWindowLink &MainWindow() { return mainWindow_; }
    TModemWorker &Worker() { return worker_; }
    // From the library's port-failure notice until the port is opened again:
    // every request fails at once, the fetch ends, and no box is shown.
    bool PortGone() const { return port_.Lost(); }

    // The new-message fetch after the store refused parts (worker only): the
    // parts stay in the modem, and the fetch waits until the modem's count
    // of stored parts changes or the retry time has passed.
    struct TRefusedParts {
        bool waiting = false;
        bool told = false;  // the message line said so during this episode
        std::uint32_t storedCount = 0;
        std::chrono::steady_clock::time_point since;
    };
    TRefusedParts &RefusedParts() { return refusedParts_; }
    const TControllerTiming &Timing() const { return timing_; }
    TDiagResponse Exchange(const TDiagRequest &request) { return port_.Exchange(request); }
    std::uint8_t InitSubState() const { return initSubState_; }
    void SetInitSubState(std::uint8_t value) { initSubState_ = value; }
    const TUMTSStatus &StatusRecord() const { return status_; }
    // The service status as this side has it now: that of the last status
    // record while the controller serves on an open port, 0 (none) before
    // and from a lost port until the side is back. Any thread.
    std::uint8_t ServiceStatus() const;
    std::uint16_t CurrentCode() const { return currentCode_; }
    void SetCurrentCode(std::uint16_t code) { currentCode_ = code; }
    // The current operation's request record; null once it has ended or when
    // it is of another type.
    template <class Request>
    Request *OperationAs()
    {
        return std::get_if<Request>(&operation_);
    }
    // The operation has finished: code 0 and its data freed (a PIN wiped).
    // Its results still name its request.
    void EndOperation();
    int cardFailureCounter = 0;
    int cardInsertCounter = 0;
    int phonebookAttemptCounter = 0;
    bool pinRemembered = false;
    std::string rememberedPIN;
    std::array<std::uint8_t, diagpkt::kPDPContextsLength> pdpContexts{};

    int NoServiceCounter() const { return noServiceCounter_; }

private:
    void WorkerCycle();
    void Step();
    bool TakeQueuedRequest();  // false when the queue is empty
    void RunCurrentOperation();
    void EndOperationsOfLostPort();

    void ProcessConnectionState();
    void ProcessInitState();
    void ProcessIdleState();
    void ProcessDataState();
    void ProcessNoServiceState();
    void ProcessLimitedState();
    void ClosePort();

    void InitCardCheck();
    void StartupReads();
    bool WaitForSMSReady();
    bool StatusStep();
    bool CardStillPresent();
    void CardGone();
    void ApplyServiceEvaluation(TServiceColumn column);
    void Carry(const TServiceAction &action);
    void NetworkText();
    void SendUserMessage(std::string_view key, std::string_view english);
    void SendUserMessage(std::string_view text);

    static void PortNotification(std::int32_t event, std::int32_t userValue);
    void OnPortLost();
    void KeepPortLoss();

    TMainWindowLink &mainWindow_;
    const TControllerTiming timing_;
    std::atomic<std::uint8_t> state_{csStopped};
    std::atomic<bool> portLost_{false};  // set by the library's reader thread
    std::atomic<std::uint8_t> dataSubState_{dsPolling};
    std::atomic<std::uint8_t> initSubState_{uisCardCheck};
    std::atomic<std::uint8_t> currentKind_{okNone};
    std::atomic<std::uint8_t> savedKind_{okNone};
    std::uint16_t currentCode_ = 0;
    TUMTSRequest operation_;
    TRequestId currentRequest_ = kNoRequest;       // worker only
    std::uint8_t currentRequestKind_ = okNone;     // worker only
    TModemPort port_;
    std::atomic<int> noServiceCounter_{0};
    bool simMissingReported_ = false;
    TRefusedParts refusedParts_;  // worker only: SIM loss reported during this call
    std::mutex lock_;  // held for one whole worker cycle
    int cardPollSkipCounter_ = 0;
    std::atomic<bool> phonebookRead_{false};
    std::atomic<std::uint8_t> fetchAbort_{0};
    std::atomic<std::uint8_t> sendOk_{0};
    TUMTSStatus status_{};
    std::atomic<std::uint8_t> serviceStatus_{0};  // copy of status_.serviceStatus for other threads

    std::mutex queueLock_;
    std::deque<TRequestRecord> queue_;

    mutable std::mutex dataLock_;
    std::string ownNumber_;
    std::string registeredNetworkName_;
    TSMSCenter serviceCentre_{};
    TPBInfo phonebookInfo_{};
    TArGet_list_type phonebookEntries_;
    TPINAnswers pinAnswers_;
    TNewMessageEvent newMessageEvent_;

    TModemWorker worker_;  // last: stopped before the rest goes
};

}  // namespace tessaro
