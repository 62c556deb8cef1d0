#pragma once

// The data call of the main window: dialling the "CDMA" or "WCDMA" entry of
// the dial-up phonebook with the profile's credentials, the progress texts,
// the hang-up, and the traffic figures. Plain C++: the window reaches it
// through the three small interfaces below and drives its timers.
//
// Threads. Every member of TDataCall runs on the GUI thread, except the
// queries marked "any thread". The dial-up service reports progress on a
// thread of its own; TDataCall hands each report to the GUI thread through
// the window's post function, in order. The hang-up runs on a short-lived
// thread of its own; its end, too, comes back through the post function, so
// the GUI thread never waits for it.
//
// Lifetime. The service, the view, the context, the controllers and the post
// function must outlive the TDataCall (its destructor waits for a running
// hang-up thread, which may still post). Work posted for a TDataCall that
// has since been destroyed does nothing.

#include "ConfigInfo.h"
#include "CallEvents.h"
#include "DialupService.h"
#include "TrafficDisplay.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaro {

// Origin of the data call's texts on the message line.
inline constexpr int kOriginDataCallText = 2;

// Controller states the data call sets.
inline constexpr std::uint8_t kControllerIdle = 3;
inline constexpr std::uint8_t kControllerData = 4;

enum class TTrafficLabel {
    Duration,      // m_ctlStaticDuration
    TotalSent,     // m_ctlStaticTotalTxAmount
    TotalReceived, // m_ctlStaticTotalRxAmount
    CurrentSent,   // m_ctlStaticCurrentTxSpeed
    MaxSent,       // m_ctlStaticMaxTxSpeed
    CurrentReceived,  // m_ctlStaticCurrentRxSpeed
    MaxReceived,   // m_ctlStaticMaxRxSpeed
};

// What the data call shows and which timers it starts. Called on the GUI
// thread only.
class TDataCallView {
public:
    virtual ~TDataCallView() = default;

    virtual void SetUserMessage(const std::string& text, const std::string& secondary, int origin) = 0;
    // Enable or disable btnMainDataConnection (visibility unchanged).
    virtual void EnableConnectButton(bool enabled) = 0;
    // Call up: btnMainDataDisconnection enabled, shown and repainted;
    // btnMainDataConnection hidden.
    virtual void ShowCallUpButtons() = 0;
    // Call down: btnMainDataConnection enabled and shown;
    // btnMainDataDisconnection hidden.
    virtual void ShowCallDownButtons() = 0;
    // Both network-kind radio buttons enabled.
    virtual void EnableRadioButtons() = 0;
    virtual void SetTrafficLabel(TTrafficLabel label, const std::string& text) = 0;
    // The number behind a label's text: milliseconds, bytes, or bits per
    // second; 0 once the display is cleared.
    virtual void SetTrafficFigure(TTrafficLabel /*label*/, std::uint64_t /*value*/) {}
    // A message box with the caption "Connection Manager".
    virtual void ShowMessageBox(const std::string& text) = 0;
    // The tray's information balloon titled with the window's hint text.
    virtual void ShowBalloon(const std::string& text) = 0;

    // Timer1 (1000 ms, repeating): calls TDataCall::OnRateTimer.
    virtual void StartRateTimer() = 0;
    virtual void StopRateTimer() = 0;
    // tmrConnectflag (500 ms, one-shot): calls TDataCall::OnConnectFlagTimer.
    virtual void StartConnectFlagTimer() = 0;
    // tmrRasDispMessage (10 s, one-shot): calls TDataCall::OnRasDispMessageTimer.
    virtual void StartRasDispMessageTimer() = 0;
    virtual void StopRasDispMessageTimer() = 0;
};

// The selected controller: the CDMA controller while the CDMA kind is
// selected, else the UMTS controller. A missing controller ignores the call.
class TDataCallControllers {
public:
    virtual ~TDataCallControllers() = default;
    virtual void SetState(std::uint8_t state) = 0;
    virtual void SetDataConnected() = 0;
    virtual void SetDataReleased() = 0;
};

struct TDialModemPort {
    std::string deviceName;  // e.g. "ttyUSB2 (TessaroNet modem)"
    std::string portName;    // e.g. "ttyUSB2"
};

struct TDialCredentials {
    std::string userName;
    std::string password;
    // The UMTS profile's access point and PDP type (0 IP, 1 PPP); not used
    // for CDMA.
    std::string apn;
    std::int32_t pdpType = 0;
};

// What the data call reads from the window, on the GUI thread.
class TDataCallContext {
public:
    virtual ~TDataCallContext() = default;
    virtual bool CDMASelected() = 0;
    // The default profile of the configuration's CDMA section.
    virtual TCDMAProfile DefaultCDMAProfile() = 0;
    // The modem port port discovery found for the kind; empty while unknown.
    virtual TDialModemPort ModemPort(bool cdma) = 0;
    // User name, password, APN and PDP type of the UMTS profile in use
    // (context number 1; empty texts when there is none); nullopt when the
    // store cannot be read.
    virtual std::optional<TDialCredentials> UMTSProfileInUse() = 0;
};

// Runs `job` on the GUI thread later, in the order of the calls. Callable
// from any thread.
using TPostToGui = std::function<void(std::function<void()> job)>;

// Waits of the dial and the hang-up; tests shorten them.
struct TDataCallTiming {
    // After hanging up a connection an earlier run left, before dialling.
    std::chrono::milliseconds settleBeforeDial{500};
    // Between the two reads of the UMTS profile.
    std::chrono::milliseconds profileRetry{100};
    // Between status queries while the link ends.
    std::chrono::milliseconds hangUpPoll{3};
    // A link still up this long after the request is asked again (the
    // service then ends it by force).
    std::chrono::milliseconds hangUpRepeat{1000};
};

// What a Connect came to.
enum class TConnectOutcome {
    Started,    // a dial started
    Joined,     // a dial was under way already: the request joins it
    AlreadyUp,  // the call is up already
    Busy,       // the call is being hung up
    Refused,    // the dial could not start; EndReason() says why
};

class TDataCall {
public:
    TDataCall(DialupService& service, std::filesystem::path phonebook, TDataCallView& view,
              TDataCallContext& context, TDataCallControllers& controllers, TPostToGui postToGui,
              TDataCallTiming timing = {});
    ~TDataCall();
    TDataCall(const TDataCall&) = delete;
    TDataCall& operator=(const TDataCall&) = delete;

    // The Connect button's part after the network-kind choice: a connection
    // is requested and the dial starts, unless one is under way or up.
    TConnectOutcome Connect();
    // Dials the entry of the selected kind; does nothing while `dialing`.
    void Dial();
    // The Disconnect button's part: hangs up unless a hang-up is running.
    void Disconnect();
    // Hangs up the data call (or, without one, only sets the selected
    // controller Idle). With a call the hang-up runs on its own thread and
    // this returns at once; `whenDone` runs on the GUI thread once the
    // disconnect has finished. Called while a hang-up runs, no second one
    // starts and `whenDone` runs when the running one finishes.
    void OnRasDisconnect(std::function<void()> whenDone = {});
    // At close: hangs up a held call on its own thread without touching the
    // window; wait (dispatching) until HangUpThreadRunning() is false.
    void HangUpOnClose();

    // Timer handlers.
    void OnRateTimer();            // Timer1: the rates, and the duration and totals with them
    void OnTrafficTotalsTimer();   // Timer4, 300 ms after UM_TRAFFIC_REFRESH
    void OnConnectFlagTimer();     // tmrConnectflag
    void OnRasDispMessageTimer();  // tmrRasDispMessage

    // Stops Timer1 and shows "-" in the duration and the six traffic labels.
    void ClearTrafficDisplay();

    // Any thread.
    bool Dialing() const { return dialing_; }
    bool RasMessageHold() const { return rasMessageHold_; }
    bool HangUpThreadRunning() const { return hangUpThreadRunning_->load(); }
    // GUI thread.
    bool ConnectRequested() const { return connectRequested_; }
    bool DialPending() const { return dialPending_; }
    // The dial's outcome is still to come: the dial is pending, or a link an
    // earlier run left is being hung up before the dial goes on.
    bool DialOutcomePending() const { return dialPending_ || dialAfterHangUp_; }
    bool HangingUp() const { return hangingUp_; }
    bool HasConnection() const { return rasConnection_ != 0; }
    // The call came up (Connected) and its end has not been told yet.
    bool CallUp() const { return callUp_; }
    // The dial's last progress state (a DialState), 0 before the first.
    std::uint32_t DialStep() const { return dialStep_; }
    // Why the last dial or call ended by itself: the dial refused before it
    // started, the modem's or the network's answer, the link lost. Empty
    // while a dial or a call is under way, and after a hang-up that was
    // asked for.
    const std::string& EndReason() const { return endReason_; }

    // The call's traffic for other parts of the program (GUI thread).
    std::function<void(const TCallEvent&)> onCallEvent;
    // Each dial, once it has come to its end (refused, failed, or the call it
    // brought up ended), when nothing of it is left: no link, no hang-up
    // under way. With EndReason() (GUI thread).
    std::function<void(const std::string& reason)> onEnded;

private:
    void ContinueDial(bool cdma);
    // A dial that could not start: the reason on the message line (held
    // there for a while), Connect offered again, the attempt ended.
    void RefuseDial(const std::string& reason);
    // Tells the end of the attempt once nothing of it is left.
    void TellEndedWhenIdle();
    std::optional<DialupEntry> PrepareEntry(bool cdma, const std::string& entryName, std::string& failure);
    TDialCredentials Credentials(bool cdma);
    TDialCredentials UMTSCredentials();
    DialupHandle FindLeftoverConnection(const std::string& entryName);
    DialProgressCallback ProgressCallback();
    void OnProgress(const DialProgress& progress);
    void OnConnected();
    void OnDisconnected();
    void StartHangUpThread(DialupHandle handle, std::chrono::milliseconds settle);
    void FinishHangUp();
    void FinishRasDisconnect();
    void RateDisplay(bool resetMaxima);
    void RateDisplay(const ConnectionStatistics& sample, bool resetMaxima);
    void TotalsDisplay(const ConnectionStatistics& sample);
    void Tell(TCallEvent::Kind kind, DialupHandle handle, const ConnectionStatistics& sample, bool flag = false);
    void TellDown();
    void RasDisconnect(std::function<void()> whenDone, std::chrono::milliseconds settle);
    // The window's post function, for work that must not run once this
    // object is gone. Made on the GUI thread, used from any.
    TPostToGui GuardedPoster() const;

    DialupService& service_;
    std::filesystem::path phonebook_;
    TDataCallView& view_;
    TDataCallContext& context_;
    TDataCallControllers& controllers_;
    TPostToGui postToGui_;
    TDataCallTiming timing_;

    DialupHandle rasConnection_ = 0;
    std::atomic<bool> dialing_{false};
    std::atomic<bool> rasMessageHold_{false};
    bool connectRequested_ = false;
    bool dialPending_ = false;
    bool dialAfterHangUp_ = false;
    bool hangingUp_ = false;
    bool closing_ = false;
    std::vector<std::function<void()>> afterDisconnect_;

    bool attempt_ = false;       // a dial began and its end is not told yet
    std::string endReason_;
    bool callUp_ = false;        // Up told, Down not yet
    std::uint32_t dialStep_ = 0;
    bool callCdma_ = false;      // the kind of the last dial
    bool dropped_ = false;       // the link went away by itself
    ConnectionStatistics lastSample_;
    TTrafficTotals totals_;
    TRateSampler rates_;

    std::thread hangUpThread_;
    std::shared_ptr<std::atomic<bool>> hangUpThreadRunning_ = std::make_shared<std::atomic<bool>>(false);
    // Work posted to the GUI thread checks this is still alive.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tessaro
