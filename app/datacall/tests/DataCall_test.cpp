// The data call against a fake dial-up service, a recording view and fake
// controllers; the GUI thread is a queue the test drains.

#include "DataCall.h"

#include "IniFile.h"

#include "DebugOutput.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

// Collects jobs posted from any thread and runs them only when the test drains the queue, so the
// test thread plays the GUI thread. The mutex guards jobs_, and posted_ wakes RunUntil when a job
// arrives.
class GuiQueue {
public:
    TPostToGui Poster()
    {
        // The poster captures this, so the queue must outlive whoever holds the poster. call_ is
        // declared after gui_ and reset in TearDown, so the call goes first.
        return [this](std::function<void()> job) {
            std::lock_guard guard(mutex_);
            jobs_.push_back(std::move(job));
            posted_.notify_all();
        };
    }
    // Drain takes one job at a time and runs it with the lock released, so a job that posts
    // further work neither deadlocks nor is lost. It returns only once the queue is empty,
    // including jobs added while draining.
    void Drain()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard guard(mutex_);
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    // Runs posted work as the GUI loop would, until `done` holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
    {
        // The deadline is fixed once, so repeated waits share one total timeout instead of each
        // starting afresh.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            Drain();
            if (done())
                return true;
            std::unique_lock lock(mutex_);
            // A timed-out wait still reports the last value of done, so a condition that became
            // true without any job being posted counts as success.
            if (!posted_.wait_until(lock, deadline, [this] { return !jobs_.empty(); }))
                return done();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

// Records the parameters of each dial and each handle hung up, hands out handles from 7 upwards,
// and keeps the progress callback of the latest dial, so Report and Send can deliver progress as
// the service would.
class FakeDialupService : public DialupService {
public:
    DialupHandle Dial(const DialParameters& parameters, DialProgressCallback callback, DialupError& error) override
    {
        std::lock_guard guard(mutex_);
        dials.push_back(parameters);
        // A refused dial is still recorded in dials, but it returns handle 0 and stores no
        // callback.
        if (dialError != DialupError::None) {
            error = dialError;
            return 0;
        }
        error = DialupError::None;
        callback_ = std::move(callback);
        live_.push_back(nextHandle_);
        // The first accepted dial gets 7 and the next 8.
        // DisconnectReleasesTheControllerAndClearsTheDisplay expects handle 7 to be hung up.
        return nextHandle_++;
    }
    DialupError HangUp(DialupHandle handle) override
    {
        std::lock_guard guard(mutex_);
        hangUps.push_back(handle);
        return DialupError::None;
    }
    ConnectionStatus Status(DialupHandle handle) override
    {
        std::unique_lock lock(mutex_);
        // Status is where HoldHangUp takes effect: it blocks until the hold is released. A handle
        // that has already been passed to HangUp reads back with InvalidHandle, and any other
        // handle gets a default status.
        released_.wait(lock, [this] { return !holdHangUp_; });
        ConnectionStatus status;
        const bool hungUp = std::find(hangUps.begin(), hangUps.end(), handle) != hangUps.end();
        if (hungUp)
            status.error = DialupError::InvalidHandle;
        return status;
    }
    std::optional<ConnectionStatistics> Statistics(DialupHandle) override
    {
        std::lock_guard guard(mutex_);
        return statistics;
    }
    std::vector<ActiveConnection> ActiveConnections() override
    {
        std::lock_guard guard(mutex_);
        return active;
    }

    // Returns whatever the test set, which the failure boxes are expected to quote, for example
    // the path of pppd or of a peers file.
    std::string DialFailureSubject() const override { return failureSubject; }

    // Reports progress as the service's thread would.
    void Report(DialState state, DialupError error = DialupError::None, std::string modemAnswer = {})
    {
        DialProgress progress;
        progress.state = state;
        progress.error = error;
        progress.modemAnswer = std::move(modemAnswer);
        Send(progress);
    }
    // The same with every field of the report given (the handle is the call's).
    void Send(DialProgress progress)
    {
        DialProgressCallback callback;
        {
            std::lock_guard guard(mutex_);
            callback = callback_;
            // Send needs at least one accepted Dial before it: the report is stamped with the
            // newest handle and goes to that dial's callback.
            progress.handle = live_.back();
        }
        // The callback runs on a thread of its own, so the call sees progress from a thread other
        // than the test's. The join makes Send return only after the callback is done, so anything
        // it posted is already queued for Drain.
        std::thread([=] { callback(progress); }).join();
    }
    // While held, a hang-up does not finish.
    void HoldHangUp(bool hold)
    {
        std::lock_guard guard(mutex_);
        holdHangUp_ = hold;
        // Wakes any Status call blocked on the hold.
        released_.notify_all();
    }
    // Copies under the lock, because hang-ups may be recorded on another thread while the test
    // reads them.
    std::vector<DialupHandle> HangUps()
    {
        std::lock_guard guard(mutex_);
        return hangUps;
    }

    // The test sets these before the call acts and reads them back afterwards; dials grows in the
    // order the dials happen.
    std::vector<DialParameters> dials;
    std::vector<DialupHandle> hangUps;
    std::vector<ActiveConnection> active;
    std::optional<ConnectionStatistics> statistics;
    DialupError dialError = DialupError::None;
    std::string failureSubject;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool holdHangUp_ = false;
    DialProgressCallback callback_;
    std::vector<DialupHandle> live_;
    DialupHandle nextHandle_ = 7;
};

// Records what the window is told, one line per call.
class RecordingView : public TDataCallView, public TDataCallControllers {
public:
    // origin goes only into log; messages keeps the bare text, so tests can compare the message
    // line directly.
    void SetUserMessage(const std::string& text, const std::string&, int origin) override
    {
        log.push_back("message(" + std::to_string(origin) + "): " + text);
        messages.push_back(text);
    }
    void EnableConnectButton(bool enabled) override { log.push_back(enabled ? "connect on" : "connect off"); }
    void ShowCallUpButtons() override { log.push_back("call up buttons"); }
    void ShowCallDownButtons() override { log.push_back("call down buttons"); }
    void EnableRadioButtons() override { log.push_back("radios on"); }
    void SetTrafficLabel(TTrafficLabel label, const std::string& text) override
    {
        labels[label] = text;
    }
    void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
    void ShowBalloon(const std::string& text) override { log.push_back("balloon: " + text); }
    void StartRateTimer() override { rateTimer = true; }
    void StopRateTimer() override { rateTimer = false; }
    void StartConnectFlagTimer() override { log.push_back("connect flag timer"); }
    void StartRasDispMessageTimer() override { log.push_back("ras message timer"); }
    void StopRasDispMessageTimer() override {}

    // std::to_string promotes the uint8_t to an integer, so state 4 is recorded as "SetState(4)"
    // and not as a raw character.
    void SetState(std::uint8_t state) override { controller.push_back("SetState(" + std::to_string(state) + ")"); }
    void SetDataConnected() override { controller.push_back("SetDataConnected"); }
    void SetDataReleased() override { controller.push_back("SetDataReleased"); }

    // log keeps the order of button, timer and balloon calls. controller holds only the three
    // controller calls, so a test can clear it and check exactly what a step caused.
    std::vector<std::string> log, messages, boxes, controller;
    std::map<TTrafficLabel, std::string> labels;
    bool rateTimer = false;
};

// Chooses between the CDMA and WCDMA kinds, gives a device name and port for each, and fails the
// UMTS profile read umtsReadFailures times before it succeeds.
class FakeContext : public TDataCallContext {
public:
    bool CDMASelected() override { return cdma; }
    TCDMAProfile DefaultCDMAProfile() override { return cdmaProfile; }
    TDialModemPort ModemPort(bool forCDMA) override
    {
        return forCDMA ? TDialModemPort{"CDMA modem (ttyUSB1)", "ttyUSB1"} : TDialModemPort{"WCDMA modem (ttyUSB3)", "ttyUSB3"};
    }
    // Every read counts. For example, umtsReadFailures = 1 makes the first read give nullopt and
    // the second give umtsProfile, so umtsReads is 2.
    std::optional<TDialCredentials> UMTSProfileInUse() override
    {
        ++umtsReads;
        if (umtsReadFailures > 0) {
            --umtsReadFailures;
            return std::nullopt;
        }
        return umtsProfile;
    }

    bool cdma = false;
    // The tests match these exact strings, and PasswordsNeverReachTheDebugOutput searches the
    // debug output for the UMTS user name and password.
    TCDMAProfile cdmaProfile{"Default", "#777", "cdma-user", "cdma-secret"};
    TDialCredentials umtsProfile{"umts-user", "umts-secret", "web.example", 1};
    int umtsReadFailures = 0;
    int umtsReads = 0;
};

// Reads the whole file as text. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DataCallTest : public testing::Test {
protected:
    // The directory is unique per process and per test, so tests never share a phonebook.
    // remove_all first clears anything left by an earlier run under the same name.
    void SetUp() override
    {
        directory_ = std::filesystem::temp_directory_path() /
                     ("datacall-" + std::to_string(::getpid()) + "-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        phonebook_ = directory_ / "RASBOOK";
        // Seeds a comment line, a CDMA section with a key that Dial does not write (DialMode), and
        // an unrelated section, so DialWritesTheEntryOfTheSelectedKindAndKeepsTheRest can check
        // that they survive.
        std::ofstream(phonebook_) << "; kept\n[CDMA]\nPhoneNumber=old\nDialMode=1\n[Other]\nKey=Value\n";
        // view_ is passed both as the view and as the controllers, so all calls land in one
        // recorder.
        call_ = std::make_unique<TDataCall>(service_, phonebook_, view_, context_, view_, gui_.Poster(),
                                            TDataCallTiming{0ms, 0ms, 1ms, 1000ms});
    }
    void TearDown() override
    {
        // Releasing the hold first lets a hang-up that is blocked in Status finish. Otherwise
        // destroying call_ could wait on it forever.
        service_.HoldHangUp(false);
        call_.reset();
        std::filesystem::remove_all(directory_);
    }

    // Dials and brings the call up.
    void ConnectCall()
    {
        // Report hands progress over at once, but the call acts on it only when the queue is
        // drained. The rate timer being on is the sign that Connected was handled. A failed ASSERT
        // here leaves only ConnectCall, and the calling test carries on.
        call_->Connect();
        ASSERT_EQ(service_.dials.size(), 1u);
        service_.Report(DialState::OpenPort);
        service_.Report(DialState::Connected);
        gui_.Drain();
        ASSERT_TRUE(view_.rateTimer);
    }

    std::filesystem::path directory_, phonebook_;
    GuiQueue gui_;
    FakeDialupService service_;
    RecordingView view_;
    FakeContext context_;
    std::unique_ptr<TDataCall> call_;
};

TEST_F(DataCallTest, DialWritesTheEntryOfTheSelectedKindAndKeepsTheRest)
{
    // Dials CDMA and then WCDMA into the same phonebook. OnConnectFlagTimer in between clears
    // Dialing, because a Dial during dialing is ignored.
    for (bool cdma : {true, false}) {
        context_.cdma = cdma;
        call_->Dial();
        call_->OnConnectFlagTimer();  // dialing cleared, as after a call
    }
    std::error_code error;
    const std::optional<IniFile> book = IniFile::Load(phonebook_, error);
    ASSERT_TRUE(book);
    // The CDMA section is rewritten with the profile's number and the port and device from
    // ModemPort(true), DialMode=1 stays, the WCDMA section is created with "*99#", and the Other
    // section and the comment line are kept.
    EXPECT_EQ(book->ReadString("CDMA", "PhoneNumber", ""), "#777");
    EXPECT_EQ(book->ReadString("CDMA", "Port", ""), "ttyUSB1");
    EXPECT_EQ(book->ReadString("CDMA", "PreferredPort", ""), "ttyUSB1");
    EXPECT_EQ(book->ReadString("CDMA", "Device", ""), "CDMA modem (ttyUSB1)");
    EXPECT_EQ(book->ReadString("CDMA", "PreferredDevice", ""), "CDMA modem (ttyUSB1)");
    EXPECT_EQ(book->ReadString("WCDMA", "PhoneNumber", ""), "*99#");
    EXPECT_EQ(book->ReadString("WCDMA", "Port", ""), "ttyUSB3");
    EXPECT_EQ(book->ReadString("WCDMA", "Device", ""), "WCDMA modem (ttyUSB3)");
    EXPECT_EQ(book->ReadString("CDMA", "DialMode", ""), "1");
    EXPECT_EQ(book->ReadString("Other", "Key", ""), "Value");
    EXPECT_NE(ReadFile(phonebook_).find("; kept"), std::string::npos);

    // Each dial names the phonebook section of its kind, so entry.name is "CDMA" and then "WCDMA".
    ASSERT_EQ(service_.dials.size(), 2u);
    EXPECT_EQ(service_.dials[0].entry.name, "CDMA");
    EXPECT_EQ(service_.dials[0].entry.phoneNumber, "#777");
    EXPECT_EQ(service_.dials[0].entry.port, "ttyUSB1");
    EXPECT_EQ(service_.dials[1].entry.name, "WCDMA");
    EXPECT_EQ(service_.dials[1].entry.port, "ttyUSB3");
}

TEST_F(DataCallTest, CredentialsComeFromTheProfileOfTheKind)
{
    context_.cdma = true;
    call_->Dial();
    call_->OnConnectFlagTimer();
    context_.cdma = false;
    call_->Dial();
    ASSERT_EQ(service_.dials.size(), 2u);
    EXPECT_EQ(service_.dials[0].userName, "cdma-user");
    EXPECT_EQ(service_.dials[0].password, "cdma-secret");
    EXPECT_EQ(service_.dials[1].userName, "umts-user");
    EXPECT_EQ(service_.dials[1].password, "umts-secret");
    // The access point of the profile in use goes with the WCDMA dial only.
    EXPECT_EQ(service_.dials[0].apn, "");
    // pdpType 1 is the last field of umtsProfile, copied unchanged.
    EXPECT_EQ(service_.dials[1].apn, "web.example");
    EXPECT_EQ(service_.dials[1].pdpType, 1);
}

TEST_F(DataCallTest, UMTSProfileIsReadOnceMoreAndThenLeftEmpty)
{
    // With one failure, the retry succeeds: 2 reads and the user name is set. With two failures,
    // reads 3 and 4 both fail and no third attempt follows, so 4 reads in all and empty
    // credentials.
    context_.umtsReadFailures = 1;
    call_->Dial();
    EXPECT_EQ(context_.umtsReads, 2);
    EXPECT_EQ(service_.dials.back().userName, "umts-user");

    call_->OnConnectFlagTimer();
    context_.umtsReadFailures = 2;
    call_->Dial();
    EXPECT_EQ(context_.umtsReads, 4);
    EXPECT_EQ(service_.dials.back().userName, "");
    EXPECT_EQ(service_.dials.back().password, "");
}

TEST_F(DataCallTest, OverlongCredentialsAreCutTo256)
{
    context_.cdma = true;
    // 300 characters each; both are expected to arrive cut to 256.
    context_.cdmaProfile.UserName = std::string(300, 'u');
    context_.cdmaProfile.Password = std::string(300, 'p');
    call_->Dial();
    EXPECT_EQ(service_.dials.back().userName.size(), 256u);
    EXPECT_EQ(service_.dials.back().password.size(), 256u);
}

TEST_F(DataCallTest, DialFailuresAreShownAndEndTheDial)
{
    // A refused dial shows one box, leaves nothing pending or dialing, and keeps the box text as
    // EndReason.
    service_.dialError = DialupError::InvalidPhoneNumber;
    call_->Connect();
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0], "RasDial Failed with " + DialupErrorText(DialupError::InvalidPhoneNumber));
    EXPECT_FALSE(call_->Dialing());
    EXPECT_FALSE(call_->DialPending());
    // No outcome notification follows: the refusal itself ends the request.
    EXPECT_FALSE(call_->ConnectRequested());
    EXPECT_EQ(call_->EndReason(), view_.boxes[0]);

    // A phonebook that cannot be written or read: no dial at all.
    service_.dialError = DialupError::None;
    // Swapping the phonebook file for a directory of the same name makes it unusable as a file.
    // The box then starts with the phonebook prefix, and dials stays at 1 from the earlier refused
    // dial.
    std::filesystem::remove(phonebook_);
    std::filesystem::create_directory(phonebook_);
    call_->Dial();
    ASSERT_EQ(view_.boxes.size(), 2u);
    // rfind with position 0 checks that the box text starts with the prefix.
    EXPECT_EQ(view_.boxes[1].rfind("RAS Get failed: ", 0), 0u) << view_.boxes[1];
    EXPECT_FALSE(call_->Dialing());
    EXPECT_EQ(service_.dials.size(), 1u);
}

TEST_F(DataCallTest, FailuresAboutAFileNameItAndTheGroupToJoin)
{
    // pppd that this account may not run: refused before it starts.
    service_.dialError = DialupError::NotPermitted;
    service_.failureSubject = "/nonexistent/sbin/pppd";
    call_->Connect();
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_NE(view_.boxes[0].find("/nonexistent/sbin/pppd"), std::string::npos) << view_.boxes[0];
    EXPECT_NE(view_.boxes[0].find("sudo adduser \"$USER\" dip"), std::string::npos) << view_.boxes[0];

    service_.dialError = DialupError::PeersFileMissing;
    service_.failureSubject = "/etc/ppp/peers/TessaroNet-WCDMA";
    call_->Dial();
    ASSERT_EQ(view_.boxes.size(), 2u);
    EXPECT_NE(view_.boxes[1].find("/etc/ppp/peers/TessaroNet-WCDMA"), std::string::npos) << view_.boxes[1];

    // pppd refused an edited peers file: the call ends with the file's name
    // on the message line.
    service_.dialError = DialupError::None;
    // The rejection is sent with the default state and only the error and file name set. The test
    // then waits for the hang-up to end and the connection to be gone.
    call_->Dial();
    service_.Report(DialState::OpenPort);
    DialProgress rejected;
    rejected.error = DialupError::OptionsRejected;
    rejected.subject = "/etc/ppp/peers/TessaroNet-WCDMA";
    service_.Send(rejected);
    ASSERT_TRUE(gui_.RunUntil([&] { return !call_->HangingUp() && !call_->HasConnection(); }));
    EXPECT_NE(view_.messages.back().find("/etc/ppp/peers/TessaroNet-WCDMA"), std::string::npos)
        << view_.messages.back();
    EXPECT_FALSE(call_->Dialing());
}

TEST_F(DataCallTest, RouteOrNameServersNotTakenAreToldWhileTheCallStaysUp)
{
    // A setup report while Connected must give one message naming the interface that kept the
    // default route, the peers file and the unused name servers joined by ", ", and the same text
    // as a balloon. It must not hang up or call the controller; clearing controller first makes
    // any such call visible.
    service_.statistics = ConnectionStatistics{0, 0, 0};
    ConnectCall();
    DialProgress report;
    report.state = DialState::Connected;
    report.setupReport = true;
    report.subject = "/etc/ppp/peers/TessaroNet-WCDMA";
    report.setup.defaultRouteTaken = false;
    report.setup.defaultRouteInterface = "wlan0";
    report.setup.unusedNameServers = {"10.11.12.13", "10.11.12.14"};
    view_.controller.clear();
    service_.Send(report);
    gui_.Drain();
    const std::string& told = view_.messages.back();
    for (const char* part : {"wlan0", "/etc/ppp/peers/TessaroNet-WCDMA", "10.11.12.13, 10.11.12.14"})
        EXPECT_NE(told.find(part), std::string::npos) << part << " in: " << told;
    EXPECT_EQ(view_.log.back(), "balloon: " + told);
    EXPECT_TRUE(view_.rateTimer) << "the call stays up";
    EXPECT_TRUE(view_.controller.empty()) << "no second Connected";
    EXPECT_TRUE(service_.HangUps().empty());

    // All taken: nothing more to say.
    const std::size_t messages = view_.messages.size();
    // A default LinkSetup counts as everything taken, so the message count must not change.
    report.setup = LinkSetup{};
    service_.Send(report);
    gui_.Drain();
    EXPECT_EQ(view_.messages.size(), messages);
}

TEST_F(DataCallTest, DialDoesNothingWhileDialling)
{
    call_->Dial();
    call_->Dial();
    EXPECT_EQ(service_.dials.size(), 1u);
}

TEST_F(DataCallTest, LeftoverCDMAConnectionIsHungUpBeforeEitherDial)
{
    for (bool cdma : {false, true}) {
        SCOPED_TRACE(cdma ? "CDMA" : "WCDMA");
        // Handle 40 is the CDMA connection, and it alone is expected to be hung up before either
        // dial. Swapping the list order checks that it is matched by name, not by position.
        service_.active = {{41, "WCDMA"}, {40, "CDMA"}};
        if (cdma)
            service_.active = {{40, "CDMA"}, {41, "WCDMA"}};  // WCDMA is no match for CDMA
        context_.cdma = cdma;
        const std::size_t dialsBefore = service_.dials.size();
        call_->Dial();
        // The dial is expected to happen only after the hang-up, through the GUI queue, hence
        // RunUntil.
        EXPECT_EQ(service_.dials.size(), dialsBefore);  // not before the hang-up has ended
        ASSERT_TRUE(gui_.RunUntil([&] { return service_.dials.size() == dialsBefore + 1; }));
        EXPECT_EQ(service_.HangUps().back(), 40u);
        EXPECT_EQ(service_.dials.back().entry.name, cdma ? "CDMA" : "WCDMA");
        EXPECT_TRUE(call_->DialPending());
        // Clearing active and dialing leaves the next round to start fresh.
        service_.active.clear();
        call_->OnConnectFlagTimer();
    }
}

TEST_F(DataCallTest, ProgressStatesReachTheMessageLineInOrder)
{
    call_->Connect();
    // All five reports are delivered before any drain, so the test also checks that the queue
    // keeps their order.
    for (DialState state : {DialState::OpenPort, DialState::PortOpened, DialState::ConnectDevice,
                            DialState::Authenticate, DialState::Projected})
        service_.Report(state);
    EXPECT_TRUE(view_.messages.empty());  // nothing runs outside the GUI thread
    gui_.Drain();
    EXPECT_EQ(view_.messages,
              (std::vector<std::string>{"The comm port is about to be opened.",
                                        "The comm port has been opened successfully.",
                                        "A device is about to be connected.",
                                        "The authentication process is starting.",
                                        "Projection result information is available."}));
    // The hold flag is expected to be set once these progress texts have been shown.
    EXPECT_TRUE(call_->RasMessageHold());
}

TEST_F(DataCallTest, ConnectedPutsTheControllerInItsDataState)
{
    service_.statistics = ConnectionStatistics{0, 0, 0};
    ConnectCall();
    // Connected is expected to call SetState(4) and then SetDataConnected, and nothing else on the
    // controller.
    EXPECT_EQ(view_.controller, (std::vector<std::string>{"SetState(4)", "SetDataConnected"}));
    EXPECT_EQ(view_.messages.back(), "Connected.");
    EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), "call up buttons"), view_.log.end());
    EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), "balloon: Connected."), view_.log.end());
    EXPECT_FALSE(call_->ConnectRequested());
    EXPECT_FALSE(call_->DialPending());
    EXPECT_FALSE(call_->RasMessageHold());
    // Dialing stays true after Connected until the connect-flag timer fires.
    EXPECT_TRUE(call_->Dialing());
    call_->OnConnectFlagTimer();
    EXPECT_FALSE(call_->Dialing());

    // 3723000 ms is 1 h 2 min 3 s, shown as "01:02:03". 1048575 sent bytes are one byte short of 1
    // MB and show as "1024.0 Kb". 1023 received bytes stay in bytes.
    service_.statistics = ConnectionStatistics{3723000, 1048575, 1023};
    call_->OnTrafficTotalsTimer();
    EXPECT_EQ(view_.labels[TTrafficLabel::Duration], "01:02:03");
    EXPECT_EQ(view_.labels[TTrafficLabel::TotalSent], "1024.0 Kb");
    EXPECT_EQ(view_.labels[TTrafficLabel::TotalReceived], "1023 B");
}

TEST_F(DataCallTest, DisconnectReleasesTheControllerAndClearsTheDisplay)
{
    service_.statistics = ConnectionStatistics{0, 0, 0};
    ConnectCall();
    view_.controller.clear();
    // Disconnect shows the releasing text and stops the rate timer at once. The hang-up itself
    // finishes later through the queue.
    call_->Disconnect();
    EXPECT_EQ(view_.messages.back(), "Releasing connection...");
    EXPECT_FALSE(view_.rateTimer);
    ASSERT_TRUE(gui_.RunUntil([&] { return !call_->HangingUp(); }));
    EXPECT_EQ(service_.HangUps(), std::vector<DialupHandle>{7});
    // Release order is SetDataReleased, then SetState(3). Every traffic label is reset to "-".
    EXPECT_EQ(view_.controller, (std::vector<std::string>{"SetDataReleased", "SetState(3)"}));
    EXPECT_EQ(view_.labels[TTrafficLabel::Duration], "-");
    EXPECT_EQ(view_.labels[TTrafficLabel::MaxReceived], "-");
    EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), "call down buttons"), view_.log.end());
    EXPECT_EQ(view_.messages.back(), "ZEL");
    EXPECT_FALSE(call_->HasConnection());
}

TEST_F(DataCallTest, DisconnectWhileTheHangUpRunsDoesNothing)
{
    ConnectCall();
    // The hold keeps the first hang-up running, so the repeated Disconnect calls arrive while it
    // is in flight. They must add no message, no second hang-up and no second release.
    service_.HoldHangUp(true);
    call_->Disconnect();
    ASSERT_TRUE(call_->HangingUp());
    const std::size_t messages = view_.messages.size();
    call_->Disconnect();
    call_->Disconnect();
    EXPECT_EQ(view_.messages.size(), messages);
    service_.HoldHangUp(false);
    ASSERT_TRUE(gui_.RunUntil([&] { return !call_->HangingUp(); }));
    EXPECT_EQ(service_.HangUps().size(), 1u);
    EXPECT_EQ(std::count(view_.controller.begin(), view_.controller.end(), "SetDataReleased"), 1);
    // Once the hang-up ends, its thread is expected to have finished too.
    EXPECT_FALSE(call_->HangUpThreadRunning());
}

TEST_F(DataCallTest, LinkLostReleasesTheControllerAndLeavesTheReasonShown)
{
    ConnectCall();
    view_.controller.clear();
    // A link lost on the service side must end in the same release as Disconnect. The wait also
    // requires the hang-up error text to be the last message, so the reason stays shown.
    service_.Report(DialState::Disconnected, DialupError::ModemHungUp);
    ASSERT_TRUE(gui_.RunUntil([&] { return !call_->HangingUp() && !call_->ConnectRequested() &&
                                           view_.messages.back() == DialupErrorText(DialupError::ModemHungUp); }));
    EXPECT_EQ(view_.controller, (std::vector<std::string>{"SetDataReleased", "SetState(3)"}));
    EXPECT_FALSE(call_->Dialing());
    EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), "connect on"), view_.log.end());
}

TEST_F(DataCallTest, FailedDialNamesTheModemAnswer)
{
    call_->Connect();
    service_.Report(DialState::OpenPort);
    // The modem's answer travels in the report and must appear in the final message through
    // DialupErrorText.
    service_.Report(DialState::ConnectDevice, DialupError::ChatFailed, "NO CARRIER");
    ASSERT_TRUE(gui_.RunUntil([&] { return !call_->ConnectRequested(); }));
    EXPECT_EQ(view_.messages.back(), DialupErrorText(DialupError::ChatFailed, "NO CARRIER"));
    EXPECT_EQ(view_.controller, (std::vector<std::string>{"SetDataReleased", "SetState(3)"}));
}

TEST_F(DataCallTest, ReportsQueuedBeforeTheHangUpAreIgnored)
{
    call_->Connect();
    // Report has already queued the Connected handling, but it has not run yet when
    // OnRasDisconnect starts the hang-up.
    service_.Report(DialState::Connected);  // queued, not yet handled
    call_->OnRasDisconnect();
    ASSERT_TRUE(gui_.RunUntil([&] { return !call_->HangingUp(); }));
    // Drains whatever is left, which includes the stale Connected. It must not bring the call up:
    // no SetState(4) and no rate timer.
    gui_.Drain();
    EXPECT_EQ(std::count(view_.controller.begin(), view_.controller.end(), "SetState(4)"), 0);
    EXPECT_FALSE(view_.rateTimer);
}

TEST_F(DataCallTest, WithoutACallOnlyTheControllerGoesIdle)
{
    bool done = false;
    // With no call, the completion runs before OnRasDisconnect returns, only SetState(3) reaches
    // the controller, and no hang-up is made.
    call_->OnRasDisconnect([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(view_.controller, std::vector<std::string>{"SetState(3)"});
    EXPECT_TRUE(service_.HangUps().empty());
    EXPECT_FALSE(call_->HangingUp());
}

TEST_F(DataCallTest, PasswordsNeverReachTheDebugOutput)
{
    // Stderr is captured across the whole call. The one failed UMTS read must leave its retry
    // line, but neither the UMTS user name nor the password may appear.
    SetDebugOutputEnabled(true);  // the developers' debug lines must be clean too
    testing::internal::CaptureStderr();
    context_.umtsReadFailures = 1;
    ConnectCall();
    service_.Report(DialState::Disconnected, DialupError::AuthenticationFailed);
    gui_.RunUntil([&] { return !call_->HangingUp() && !call_->ConnectRequested(); });
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("RasConnection : UMTS setting fail!"), std::string::npos);
    EXPECT_EQ(output.find("umts-secret"), std::string::npos);
    EXPECT_EQ(output.find("umts-user"), std::string::npos);
}

}  // namespace
