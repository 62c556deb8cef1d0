/*
 * Dials the phonebook entry for the selected network kind, follows the dial-up service's progress
 * on the GUI thread, hangs the link up on a short-lived thread and shows its traffic. Connect and
 * Dial first hang up any link an earlier run left under a matching entry name; then ContinueDial
 * writes and reads back the entry, gathers the credentials and starts the service's dial. Progress
 * reports come back through the guarded poster to OnProgress, which leads to OnConnected or, on an
 * error or Disconnected, to RasDisconnect. The hang-up thread posts FinishHangUp, which runs the
 * queued continuations and then tells onEnded once no dial, link or hang-up is left. The flags
 * dialPending_, dialAfterHangUp_, hangingUp_, callUp_ and attempt_ decide both which answer
 * Connect gives and when an attempt counts as over.
 */
#include "DataCall.h"

#include "DebugOutput.h"
#include "DialTexts.h"
#include "LanguageTexts.h"
#include "ThreadName.h"

#include <algorithm>

namespace tessaro {

namespace {

// Only the first 11 entries of the service's list are looked at; connections after them are never
// matched.
constexpr std::size_t kMaxActiveConnectionsExamined = 11;
constexpr const char* kWCDMANumber = "*99#";

std::string EntryName(bool cdma)
{
    // Used both as the phonebook entry's name and as the name matched against the service's active
    // connections.
    return cdma ? "CDMA" : "WCDMA";
}

// Overwrites a secret before its memory is given back.
void Wipe(std::string& secret)
{
    // clear() alone would only shorten the string and leave the characters in its buffer, so they
    // are overwritten first.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Asks the link to end and waits until the service no longer knows it.
void HangUpAndWait(DialupService& service, DialupHandle handle, const TDataCallTiming& timing)
{
    service.HangUp(handle);
    auto lastRequest = std::chrono::steady_clock::now();
    // Returns only once the service no longer knows the handle; with the default timing it polls
    // every 3 ms and repeats the HangUp about every 1000 ms, so roughly 333 polls per request.
    while (service.Status(handle).error != DialupError::InvalidHandle) {
        std::this_thread::sleep_for(timing.hangUpPoll);
        if (std::chrono::steady_clock::now() - lastRequest >= timing.hangUpRepeat) {
            service.HangUp(handle);
            lastRequest = std::chrono::steady_clock::now();
        }
    }
}

}  // namespace

TDataCall::TDataCall(DialupService& service, std::filesystem::path phonebook, TDataCallView& view,
                     TDataCallContext& context, TDataCallControllers& controllers, TPostToGui postToGui,
                     TDataCallTiming timing)
    : service_(service),
      phonebook_(std::move(phonebook)),
      view_(view),
      context_(context),
      controllers_(controllers),
      postToGui_(std::move(postToGui)),
      timing_(timing)
{
}

TDataCall::~TDataCall()
{
    // Reset before the join: jobs the hang-up thread posts while it is being joined then find the
    // weak pointer expired and do nothing.
    alive_.reset();
    if (hangUpThread_.joinable())
        hangUpThread_.join();
}

TPostToGui TDataCall::GuardedPoster() const
{
    // The post function is captured by value and the object only weakly, so the returned poster
    // can be kept by other threads while each job still checks, on the GUI thread, that this
    // TDataCall exists.
    return [post = postToGui_, alive = std::weak_ptr<int>(alive_)](std::function<void()> job) {
        post([alive, job = std::move(job)] {
            if (alive.lock())
                job();
        });
    };
}

// ---- Dial -----------------------------------------------------------------

TConnectOutcome TDataCall::Connect()
{
    // One attempt at a time: a second Connect joins the dial under way (also
    // one that first hangs up a link an earlier run left), and a call that is
    // up stays as it is.
    if (dialAfterHangUp_ || dialPending_) {
        // While a leftover link is being hung up or a dial waits for its outcome, the request is
        // only marked again; the outcome of that dial clears it.
        connectRequested_ = true;
        return TConnectOutcome::Joined;
    }
    if (callUp_ && !hangingUp_)
        return TConnectOutcome::AlreadyUp;
    if (hangingUp_)
        return TConnectOutcome::Busy;
    // dialing_ can remain true after Connected until the connect-flag timer fires 500 ms later, so
    // a Connect in that gap joins rather than starting a second dial.
    if (dialing_)
        return TConnectOutcome::Joined;
    connectRequested_ = true;
    Dial();
    // A dial refused synchronously ends the attempt through RefuseDial and TellEndedWhenIdle,
    // clearing attempt_; a dial in flight or a leftover hang-up leaves it set.
    return attempt_ ? TConnectOutcome::Started : TConnectOutcome::Refused;
}

void TDataCall::Dial()
{
    if (dialing_)
        return;
    // Each dial starts from zero totals, no progress step and no end reason.
    totals_.Reset();
    dialStep_ = 0;
    endReason_.clear();
    attempt_ = true;
    dialing_ = true;
    view_.EnableConnectButton(false);
    const bool cdma = context_.CDMASelected();
    callCdma_ = cdma;
    const DialupHandle leftover = FindLeftoverConnection(EntryName(cdma));
    // A leftover link is hung up first, with ContinueDial queued to run once that hang-up has
    // finished.
    if (leftover != 0) {
        rasConnection_ = leftover;
        dialAfterHangUp_ = true;
        // Announcing the leftover as up, with its counters, lets the hang-up's TellDown report its
        // Down with the same figures.
        if (const auto sample = service_.Statistics(leftover)) {
            // Its traffic since the earlier run last counted it.
            Tell(TCallEvent::Kind::Up, leftover, *sample, true);
            callUp_ = true;
            lastSample_ = *sample;
        }
        DebugOutput("RasConnection : GetRasConnection - OnRasDisconnect");
        // The hang-up thread lets the modem settle before the dial goes on.
        RasDisconnect([this, cdma] { ContinueDial(cdma); }, timing_.settleBeforeDial);
        return;
    }
    ContinueDial(cdma);
}

DialupHandle TDataCall::FindLeftoverConnection(const std::string& entryName)
{
    const std::vector<ActiveConnection> active = service_.ActiveConnections();
    DialupHandle found = 0;
    const std::size_t examined = std::min(active.size(), kMaxActiveConnectionsExamined);
    // "CDMA" is found for both entries, "WCDMA" only for "WCDMA"; the last wins.
    for (std::size_t i = 0; i < examined; ++i) {
        // An empty name is skipped because find("") would match any entry name at position 0.
        if (!active[i].entryName.empty() && entryName.find(active[i].entryName) != std::string::npos)
            found = active[i].handle;
    }
    return found;
}

void TDataCall::ContinueDial(bool cdma)
{
    // Clears the leftover state first, so that a refusal below finds the attempt idle and ends it.
    dialAfterHangUp_ = false;
    rasConnection_ = 0;
    std::string failure;
    std::optional<DialupEntry> entry = PrepareEntry(cdma, EntryName(cdma), failure);
    if (!entry) {
        RefuseDial(failure);
        return;
    }
    DialParameters parameters;
    parameters.entry = std::move(*entry);
    TDialCredentials credentials = Credentials(cdma);
    parameters.userName = credentials.userName;
    parameters.password = credentials.password;
    // The local copy is wiped once it is in the parameters; the parameters' own copy is wiped
    // right after Dial returns.
    Wipe(credentials.password);
    // Only the WCDMA dial carries an APN and PDP type.
    if (!cdma) {
        parameters.apn = credentials.apn;
        parameters.pdpType = credentials.pdpType;
    }

    DialupError error = DialupError::None;
    // A zero handle means the dial never started, and `error` holds the reason.
    const DialupHandle handle = service_.Dial(parameters, ProgressCallback(), error);
    Wipe(parameters.password);
    if (handle == 0) {
        const std::string failure = DialFailureText(error, service_.DialFailureSubject());
        view_.ShowMessageBox(failure);
        RefuseDial(failure);
        return;
    }
    // Progress reports are posted to the GUI thread and so run after this function returns, when
    // rasConnection_ already holds the handle OnProgress compares them with.
    rasConnection_ = handle;
    dialPending_ = true;
}

// No outcome notification follows a dial that never started, so the request
// ends here: otherwise Connect would wait for an answer that never comes.
void TDataCall::RefuseDial(const std::string& reason)
{
    dialing_ = false;
    connectRequested_ = false;
    view_.EnableConnectButton(true);
    // The text is cut to kMaxDialText before it becomes the end reason.
    endReason_ = CutText(reason, kMaxDialText);
    // Holding the message line and restarting the display timer keeps the refusal visible until
    // OnRasDispMessageTimer releases the hold.
    rasMessageHold_ = true;
    view_.StopRasDispMessageTimer();
    view_.SetUserMessage(endReason_, {}, kOriginDataCallText);
    view_.StartRasDispMessageTimer();
    TellEndedWhenIdle();
}

void TDataCall::TellEndedWhenIdle()
{
    // Idle means no pending dial, no leftover hang-up, no hang-up under way, no call told up and
    // no handle held.
    const bool idle = !dialPending_ && !dialAfterHangUp_ && !hangingUp_ && !callUp_ && rasConnection_ == 0;
    // At close no end is told, and an attempt already told is not told twice.
    if (!attempt_ || !idle || closing_)
        return;
    attempt_ = false;
    connectRequested_ = false;  // nothing is left of what was asked for
    if (onEnded)
        onEnded(endReason_);
}

std::optional<DialupEntry> TDataCall::PrepareEntry(bool cdma, const std::string& entryName, std::string& failure)
{
    const TDialModemPort modem = context_.ModemPort(cdma);
    DialupEntry entry;
    entry.name = entryName;
    entry.phoneNumber = cdma ? context_.DefaultCDMAProfile().DialNumber : kWCDMANumber;
    entry.device = modem.deviceName;
    entry.port = modem.portName;
    std::error_code writeError;
    // The entry is written first and then read back, and the read-back entry is what gets dialled;
    // either failure fills `failure`, shows a message box and yields nullopt.
    if (!WriteDialupEntry(phonebook_, entry, writeError)) {
        failure = PhonebookFailureText(
            ExtraText("TN_DIAL_PHONEBOOK_UNWRITABLE", "The dial-up phonebook file cannot be written:") + " " +
            writeError.message() + ".");
        view_.ShowMessageBox(failure);
        return std::nullopt;
    }
    DialupError readError = DialupError::None;
    std::optional<DialupEntry> stored = ReadDialupEntry(phonebook_, entryName, readError);
    if (!stored) {
        failure = PhonebookFailureText(DialErrorText(readError));
        view_.ShowMessageBox(failure);
    }
    return stored;
}

TDialCredentials TDataCall::Credentials(bool cdma)
{
    TDialCredentials credentials;
    if (cdma) {
        TCDMAProfile profile = context_.DefaultCDMAProfile();
        credentials.userName = profile.UserName;
        credentials.password = profile.Password;
        // The profile's own copy of the password is wiped once it has been moved into the
        // credentials.
        Wipe(profile.Password);
    } else {
        credentials = UMTSCredentials();
    }
    // The user name is cut with CutText; the password is truncated to at most kMaxDialText bytes.
    credentials.userName = CutText(credentials.userName, kMaxDialText);
    if (credentials.password.size() > kMaxDialText)
        credentials.password.resize(kMaxDialText);
    return credentials;
}

TDialCredentials TDataCall::UMTSCredentials()
{
    // Two reads separated by profileRetry (100 ms by default), slept on the calling thread; if
    // both fail the dial goes on with empty credentials.
    if (std::optional<TDialCredentials> read = context_.UMTSProfileInUse())
        return *read;
    DebugOutput("RasConnection : UMTS setting fail!");
    std::this_thread::sleep_for(timing_.profileRetry);
    if (std::optional<TDialCredentials> read = context_.UMTSProfileInUse())
        return *read;
    DebugOutput("RasConnection : UMTS setting retry fail!");
    return {};
}

// ---- Progress -------------------------------------------------------------

DialProgressCallback TDataCall::ProgressCallback()
{
    // Runs on the service's thread: only hands the report over.
    return [this, post = GuardedPoster()](const DialProgress& progress) {
        // Each report is posted in order; an exception from OnProgress is logged here so it never
        // escapes into the post queue.
        post([this, progress] {
            try {
                OnProgress(progress);
            } catch (const std::exception& e) {
                DebugOutput(std::string("RasConnection : RasDialFunc Error ") + e.what());
            } catch (...) {
                DebugOutput("RasConnection : RasDialFunc Error");
            }
        });
    };
}

void TDataCall::OnProgress(const DialProgress& progress)
{
    // Reports of a call that is being released (or was replaced) were already
    // under way when the hang-up began; they describe nothing current.
    if (progress.handle != rasConnection_ || hangingUp_) {
        DebugOutput("RasConnection : report of a released call ignored");
        return;
    }
    // A setup report leaves the message hold, the progress step and the buttons untouched.
    if (progress.setupReport) {
        // The call is up; only the system's part of it (route, name servers)
        // may have failed, and the user is told what.
        const std::string text = LinkSetupText(progress.setup, progress.subject);
        if (!text.empty()) {
            view_.SetUserMessage(text, {}, kOriginDataCallText);
            view_.ShowBalloon(text);
        }
        return;
    }
    // The message line is held while the dial reports progress; OnConnected releases the hold.
    rasMessageHold_ = true;
    view_.StopRasDispMessageTimer();

    if (progress.error != DialupError::None) {
        // After Connected, an error is the link going away by itself.
        if (callUp_)
            dropped_ = true;
        const std::string text =
            CutText(DialErrorText(progress.error, progress.modemAnswer, progress.subject), kMaxDialText);
        view_.EnableConnectButton(true);
        dialing_ = false;
        endReason_ = text;
        // The error text is shown once the disconnect has finished, so that
        // it stays on the message line.
        OnRasDisconnect([this, text] {
            view_.SetUserMessage(text, {}, kOriginDataCallText);
            connectRequested_ = false;
        });
        return;
    }

    // The numeric value of the DialState, kept for DialStep().
    dialStep_ = static_cast<std::uint32_t>(progress.state);
    const std::string text = DialStateText(dialStep_);
    // OnConnected sets its own text first; the state text set next is the one that stays on the
    // line.
    if (progress.state == DialState::Connected)
        OnConnected();
    view_.SetUserMessage(text, {}, kOriginDataCallText);
    if (progress.state == DialState::Disconnected)
        OnDisconnected();
}

void TDataCall::OnConnected()
{
    controllers_.SetState(kControllerData);
    controllers_.SetDataConnected();
    view_.SetUserMessage(LangText(LangKey::IDI_RAS_MSG_CONNECTED), {}, kOriginDataCallText);
    callUp_ = true;
    dropped_ = false;
    // The Up event reports zero counters; the RateDisplay call that follows takes the first real
    // sample and reports it as a Sample.
    lastSample_ = {};
    Tell(TCallEvent::Kind::Up, rasConnection_, lastSample_);
    RateDisplay(true);
    try {
        view_.StartRateTimer();
        view_.ShowCallUpButtons();
    } catch (...) {
        DebugOutput("Connection Manager : ConMain Line 1304 Ras Callback Error!!! ");
    }
    view_.ShowBalloon(LangText(LangKey::IDI_RAS_MSG_CONNECTED));
    // This timer clears dialing_ 500 ms later.
    view_.StartConnectFlagTimer();
    rasMessageHold_ = false;
    dialPending_ = false;
    connectRequested_ = false;
}

void TDataCall::OnDisconnected()
{
    // Marking the drop makes TellDown report the Down with userAsked false.
    dropped_ = true;
    TellDown();
    view_.ShowCallDownButtons();
    view_.EnableRadioButtons();
    dialing_ = false;
    connectRequested_ = false;
    // The link is gone: its end is released as any other, so that the
    // controller leaves Data and the attempt ends, with the text kept.
    endReason_ = DialStateText(static_cast<std::uint32_t>(DialState::Disconnected));
    // The text is captured by value because endReason_ may change before the hang-up finishes.
    OnRasDisconnect([this, text = endReason_] { view_.SetUserMessage(text, {}, kOriginDataCallText); });
}

// ---- Hang-up --------------------------------------------------------------

void TDataCall::Disconnect()
{
    // A Disconnect during a running hang-up adds nothing; otherwise the Down it causes reports
    // userAsked true unless the link had already dropped.
    if (!hangingUp_)
        OnRasDisconnect();
}

void TDataCall::OnRasDisconnect(std::function<void()> whenDone)
{
    RasDisconnect(std::move(whenDone), std::chrono::milliseconds(0));
}

void TDataCall::RasDisconnect(std::function<void()> whenDone, std::chrono::milliseconds settle)
{
    // The continuation is queued even when a hang-up is already running, so it runs when that one
    // finishes.
    if (whenDone)
        afterDisconnect_.push_back(std::move(whenDone));
    if (hangingUp_)
        return;  // the running hang-up finishes for this call too
    hangingUp_ = true;
    // Without a link there is nothing to hang up: everything, including `whenDone`, finishes
    // before this returns.
    if (rasConnection_ == 0) {
        controllers_.SetState(kControllerIdle);
        FinishRasDisconnect();
        return;
    }
    try {
        view_.StopRateTimer();
        view_.SetUserMessage(LangText(LangKey::IDI_RAS_MSG_HANGUP), {}, kOriginDataCallText);
    } catch (...) {
        DebugOutput("Connection Manager : ConMain Line 2224 OnRasDisconnect Error!!! ");
    }
    controllers_.SetDataReleased();
    try {
        StartHangUpThread(rasConnection_, settle);
    } catch (...) {
        DebugOutput("Connection Manager : ConMain Line 2237 OnRasDisconnect HangUp Error!!! ");
        // If the thread cannot be started, the hang-up is finished on the GUI thread at once so
        // the flags and continuations do not stay pending.
        FinishHangUp();
    }
}

void TDataCall::HangUpOnClose()
{
    closing_ = true;
    // Continuations are dropped because FinishHangUp will not run them while closing_.
    afterDisconnect_.clear();
    TellDown();
    // A hang-up thread already running is left to end the link by itself.
    if (rasConnection_ == 0 || HangUpThreadRunning())
        return;
    try {
        StartHangUpThread(rasConnection_, std::chrono::milliseconds(0));
    } catch (...) {
        DebugOutput("Connection Manager : ConMain Line 2237 OnRasDisconnect HangUp Error!!! ");
    }
}

void TDataCall::StartHangUpThread(DialupHandle handle, std::chrono::milliseconds settle)
{
    // A thread object still joinable cannot be assigned over without std::terminate, so the
    // previous, finished thread is joined first.
    if (hangUpThread_.joinable())
        hangUpThread_.join();
    hangUpThreadRunning_->store(true);
    try {
        hangUpThread_ = std::thread([this, handle, settle, running = hangUpThreadRunning_, post = GuardedPoster()] {
            SetThreadName("hang-up");
            try {
                HangUpAndWait(service_, handle, timing_);
            } catch (...) {
                DebugOutput("Connection Manager : ConMain Line 2297 HangUpThreadProc Error!!! ");
            }
            // The settle wait follows the link's end, so a dial continued afterwards starts only
            // after it.
            std::this_thread::sleep_for(settle);
            // The flag drops before the finish is posted, so code waiting at close sees the thread
            // done without needing the GUI job.
            running->store(false);
            post([this] { FinishHangUp(); });
        });
    } catch (...) {
        // The flag is reset so HangUpThreadRunning() does not report a thread that never started,
        // and the error goes on to the caller.
        hangUpThreadRunning_->store(false);
        throw;
    }
}

void TDataCall::FinishHangUp()
{
    // The thread posted this job as its last step, so the join waits only for the thread to
    // return.
    if (hangUpThread_.joinable() && hangUpThread_.get_id() != std::this_thread::get_id())
        hangUpThread_.join();
    // TellDown reads rasConnection_, so it must run before the handle is cleared.
    TellDown();
    rasConnection_ = 0;  // the link is gone: its handle means nothing any more
    // At close the window and controllers are left alone.
    if (closing_)
        return;
    controllers_.SetState(kControllerIdle);
    ClearTrafficDisplay();
    view_.ShowCallDownButtons();
    FinishRasDisconnect();
}

void TDataCall::FinishRasDisconnect()
{
    view_.StartRasDispMessageTimer();
    // Flags are cleared before the continuations run, so that a continuation such as ContinueDial
    // sees no hang-up under way.
    dialPending_ = false;
    hangingUp_ = false;
    view_.SetUserMessage(LangText(LangKey::IDI_DEFAULT_USER_PROFILE_NAME), {}, kOriginDataCallText);
    std::vector<std::function<void()>> continuations;
    // Swapping out the list means continuations queued while these run wait for the next hang-up.
    continuations.swap(afterDisconnect_);
    for (auto& continuation : continuations)
        continuation();
    // If a continuation started a new dial, dialPending_ keeps the attempt from counting as ended.
    TellEndedWhenIdle();
}

// ---- Traffic --------------------------------------------------------------

// The link's own figures, whatever the radios do: the controller's traffic
// refresh comes only while it is in Data, and a controller that lost its port
// has left Data while the link may still carry traffic.
void TDataCall::OnRateTimer()
{
    if (rasConnection_ == 0)
        return;
    const std::optional<ConnectionStatistics> sample = service_.Statistics(rasConnection_);
    if (!sample)
        return;
    RateDisplay(*sample, false);
    TotalsDisplay(*sample);
}

void TDataCall::RateDisplay(bool resetMaxima)
{
    // The maxima are reset even when there is no link to sample.
    if (resetMaxima)
        rates_.ResetMaxima();
    if (rasConnection_ == 0)
        return;
    if (const std::optional<ConnectionStatistics> sample = service_.Statistics(rasConnection_))
        RateDisplay(*sample, resetMaxima);
}

void TDataCall::RateDisplay(const ConnectionStatistics& sample, bool resetMaxima)
{
    // Sample events go out only between a call's Up and its Down.
    if (callUp_) {
        lastSample_ = sample;
        Tell(TCallEvent::Kind::Sample, rasConnection_, sample);
    }
    const TRateSampler::Update update = rates_.Sample(sample, resetMaxima);
    auto show = [this](TTrafficLabel label, const std::optional<std::string>& text, double rate) {
        // A label whose text is empty in the update keeps its previous figure and text.
        if (!text)
            return;
        // Adding 0.5 before the cast rounds a non-negative rate to the nearest integer: 1234.5
        // gives 1235, 1234.4 gives 1234.
        view_.SetTrafficFigure(label, static_cast<std::uint64_t>(rate + 0.5));
        view_.SetTrafficLabel(label, *text);
    };
    show(TTrafficLabel::CurrentSent, update.sent.current, update.sent.currentRate);
    show(TTrafficLabel::MaxSent, update.sent.maximum, update.sent.maximumRate);
    show(TTrafficLabel::CurrentReceived, update.received.current, update.received.currentRate);
    show(TTrafficLabel::MaxReceived, update.received.maximum, update.received.maximumRate);
}

void TDataCall::Tell(TCallEvent::Kind kind, DialupHandle handle, const ConnectionStatistics& sample, bool flag)
{
    if (!onCallEvent)
        return;
    TCallEvent event;
    event.kind = kind;
    event.handle = handle;
    event.durationMs = sample.durationMs;
    event.bytesSent = sample.bytesSent;
    event.bytesReceived = sample.bytesReceived;
    // The one flag means "user asked" only for Down and "leftover" only for Up; for Sample both
    // stay false.
    event.userAsked = kind == TCallEvent::Kind::Down && flag;
    event.leftover = kind == TCallEvent::Kind::Up && flag;
    // The kind of the most recent Dial, not the one currently selected in the window.
    event.cdma = callCdma_;
    onCallEvent(event);
}

// Once per call, with the last counters read while it was up.
void TDataCall::TellDown()
{
    if (!callUp_)
        return;
    callUp_ = false;
    // The counters are those of the last sample taken while the call was up, not a fresh read of a
    // link that may be gone.
    Tell(TCallEvent::Kind::Down, rasConnection_, lastSample_, !dropped_);
    dropped_ = false;
}

void TDataCall::OnTrafficTotalsTimer()
{
    if (rasConnection_ == 0)
        return;
    if (const std::optional<ConnectionStatistics> sample = service_.Statistics(rasConnection_))
        TotalsDisplay(*sample);
}

void TDataCall::TotalsDisplay(const ConnectionStatistics& sample)
{
    // Duration comes straight from the sample; the totals come from totals_, which Dial resets.
    view_.SetTrafficFigure(TTrafficLabel::Duration, sample.durationMs);
    view_.SetTrafficLabel(TTrafficLabel::Duration, FormatDuration(sample.durationMs));
    const TTrafficTotals::Totals totals = totals_.Update(sample);
    view_.SetTrafficFigure(TTrafficLabel::TotalSent, totals.sent);
    view_.SetTrafficLabel(TTrafficLabel::TotalSent, FormatTrafficAmount(totals.sent));
    view_.SetTrafficFigure(TTrafficLabel::TotalReceived, totals.received);
    view_.SetTrafficLabel(TTrafficLabel::TotalReceived, FormatTrafficAmount(totals.received));
}

void TDataCall::ClearTrafficDisplay()
{
    view_.StopRateTimer();
    for (TTrafficLabel label : {TTrafficLabel::Duration, TTrafficLabel::TotalSent, TTrafficLabel::TotalReceived,
                                TTrafficLabel::CurrentSent, TTrafficLabel::MaxSent, TTrafficLabel::CurrentReceived,
                                TTrafficLabel::MaxReceived}) {
        view_.SetTrafficFigure(label, 0);
        view_.SetTrafficLabel(label, "-");
    }
}

void TDataCall::OnConnectFlagTimer()
{
    // Ends the 500 ms window after Connected in which Connect answers Joined.
    dialing_ = false;
}

void TDataCall::OnRasDispMessageTimer()
{
    // Lets the message line be replaced again once the 10 s display timer has run out.
    rasMessageHold_ = false;
}

}  // namespace tessaro
