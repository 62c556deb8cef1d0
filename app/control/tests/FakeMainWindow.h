#pragma once

// A recording stand-in for the main window. The thread that creates it plays
// the GUI thread: a Send from any other thread waits until the GUI thread
// serves it (in WaitUntil, WaitPumping or PumpFor), exactly as a blocking
// queued call to the real window does, so tests see the same hand-offs and the
// same deadlocks the program would.

#include "ControllerStates.h"
#include "MainWindowLink.h"
#include "UMTSRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::testing {

using namespace std::chrono_literals;

// A 1351 (UM_UMTS_RESULT) is recorded as its result's code (wParam) and value
// (lParam), with the request it answers and that request's kind: the result
// record itself lives only while the send lasts.
struct RecordedMessage {
    std::uint32_t message = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::string text;     // the text of 1333, copied while the send lasted
    bool posted = false;  // a post or non-waiting notification
    int stamp = 0;        // the fixture's stamp when it was recorded
    TRequestId request = kNoRequest;  // 1351
    std::uint8_t kind = okNone;       // 1351
};

struct RecordedBox {
    std::string text;
    TMessageBoxKind kind = TMessageBoxKind::Plain;
    bool waited = true;  // ShowMessageBox; false for PostMessageBox
};

struct RecordedUserMessage {
    std::string text;
    std::string secondary;
    int origin = 0;
    int stamp = 0;
};

class FakeMainWindow : public TMainWindowLink {
public:
    // What the controllers read.
    std::atomic<int> cdmaPort{-1};
    std::atomic<int> wcdmaPort{-1};
    std::atomic<bool> manualMode{false};
    std::atomic<bool> cdmaSelected{false};
    std::atomic<bool> ruimPresent{false};
    std::atomic<bool> messageWindowBusy{false};
    std::atomic<bool> waitingDialogShowing{false};
    std::atomic<std::uint8_t> cdmaState{csStopped};
    std::atomic<bool> cdmaCardCheckPending{false};
    // nullopt: there is no UMTS controller.
    std::atomic<int> umtsCardCheckPending{-1};  // -1 none, 0 false, 1 true
    std::function<std::optional<bool>()> umtsCardCheckPendingQuery;
    std::function<std::uint8_t()> cdmaStateQuery;
    std::function<bool()> cdmaCardCheckPendingQuery;

    // Runs on the GUI thread for every sent message after it is recorded.
    std::function<std::intptr_t(const RecordedMessage &)> onSend;
    // Runs on the GUI thread for every 1351, with its record, before onSend.
    std::function<void(const TUMTSResult &)> onResult;
    // Gives each record a stamp (e.g. the number of status reads so far).
    std::function<int()> stamp;

    // ---- TMainWindowLink ----------------------------------------------------

    std::intptr_t Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override
    {
        RecordedMessage record = makeRecord(message, wParam, lParam, false);
        const TUMTSResult *result =
            message == UM_UMTS_RESULT && wParam != 0 ? reinterpret_cast<const TUMTSResult *>(wParam) : nullptr;
        if (onGuiThread())
            return handle(record, result);
        auto call = std::make_shared<PendingSend>();
        call->record = std::move(record);
        call->result = result;  // the sender waits: valid until served
        std::unique_lock guard(mutex_);
        pending_.push_back(call);
        wake_.notify_all();
        served_.wait(guard, [&call] { return call->done; });
        return call->answer;
    }

    void Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override
    {
        RecordedMessage record = makeRecord(message, wParam, lParam, true);
        std::lock_guard guard(mutex_);
        messages_.push_back(std::move(record));
    }

    int CDMAPortNumber() override { return cdmaPort; }
    void SetCDMAPortNumber(int number) override
    {
        cdmaPort = number;
        std::lock_guard guard(mutex_);
        cdmaPortsSet_.push_back(number);
    }
    int WCDMAPortNumber() override { return wcdmaPort; }
    void SetWCDMAPortNumber(int number) override
    {
        wcdmaPort = number;
        std::lock_guard guard(mutex_);
        wcdmaPortsSet_.push_back(number);
    }

    void SetUserMessage(const std::string &text, const std::string &secondary, int origin) override
    {
        std::lock_guard guard(mutex_);
        userMessages_.push_back({text, secondary, origin, stamp ? stamp() : 0});
    }

    std::string LanguageText(std::string_view, std::string_view english) override { return std::string(english); }

    bool ManualMode() override { return manualMode; }
    bool CDMASelected() override { return cdmaSelected; }
    bool RUIMPresent() override { return ruimPresent; }
    void SetRUIMPresent() override { ruimPresent = true; }

    void ShowBatteryState(std::uint8_t level, std::uint8_t powerState) override
    {
        std::lock_guard guard(mutex_);
        battery_.emplace_back(level, powerState);
    }

    void EnableTimer2() override { ++timer2Enabled; }

    std::uint8_t CDMAState() override { return cdmaStateQuery ? cdmaStateQuery() : cdmaState.load(); }
    bool CDMACardCheckPending() override
    {
        return cdmaCardCheckPendingQuery ? cdmaCardCheckPendingQuery() : cdmaCardCheckPending.load();
    }
    std::optional<bool> UMTSCardCheckPending() override
    {
        if (umtsCardCheckPendingQuery)
            return umtsCardCheckPendingQuery();
        const int value = umtsCardCheckPending;
        return value < 0 ? std::nullopt : std::optional<bool>(value == 1);
    }

    bool MessageWindowBusy() override { return messageWindowBusy; }
    bool WaitingDialogShowing() override { return waitingDialogShowing; }

    // Recorded as if the user closed the box at once; with `holdBoxes` set,
    // a worker's box stays open (the worker waits) until ReleaseBoxes, as
    // with nobody at the screen.
    void ShowMessageBox(const std::string &text, TMessageBoxKind kind) override
    {
        std::unique_lock guard(mutex_);
        messageBoxes_.push_back({text, kind, true});
        if (!onGuiThread())
            boxClosed_.wait(guard, [this] { return !holdBoxes; });
    }

    void PostMessageBox(const std::string &text, TMessageBoxKind kind) override
    {
        std::lock_guard guard(mutex_);
        messageBoxes_.push_back({text, kind, false});
    }

    void HoldBoxes()
    {
        std::lock_guard guard(mutex_);
        holdBoxes = true;
    }
    void ReleaseBoxes()
    {
        std::lock_guard guard(mutex_);
        holdBoxes = false;
        boxClosed_.notify_all();
    }

    void WaitPumping(const std::function<bool()> &done) override
    {
        ReleaseBoxes();  // the program closes: whoever is at the screen closes the boxes
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (!done()) {
            if (onGuiThread())
                serveOne(5ms);
            else
                std::this_thread::sleep_for(2ms);
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "FakeMainWindow: a wait for a worker never ended (deadlock)\n");
                std::abort();
            }
        }
    }

    // ---- test side (GUI thread) ------------------------------------------------

    // Serves sends until `condition` holds; false after `timeout`.
    bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            serveOne(5ms);
        }
        return true;
    }

    void PumpFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
            serveOne(2ms);
    }

    // Messages of sends waiting for the GUI thread, not yet served.
    std::vector<std::uint32_t> PendingSends()
    {
        std::lock_guard guard(mutex_);
        std::vector<std::uint32_t> out;
        for (const auto &call : pending_)
            out.push_back(call->record.message);
        return out;
    }

    std::vector<RecordedMessage> Messages()
    {
        std::lock_guard guard(mutex_);
        return messages_;
    }
    std::vector<RecordedMessage> MessagesOf(std::uint32_t message)
    {
        std::vector<RecordedMessage> out;
        for (RecordedMessage &m : Messages())
            if (m.message == message)
                out.push_back(std::move(m));
        return out;
    }
    std::size_t Count(std::uint32_t message) { return MessagesOf(message).size(); }
    bool Has(std::uint32_t message, std::intptr_t wParam)
    {
        const auto all = MessagesOf(message);
        return std::any_of(all.begin(), all.end(), [&](const RecordedMessage &m) { return m.wParam == wParam; });
    }
    std::vector<std::string> Texts(std::intptr_t origin)
    {
        std::vector<std::string> out;
        for (const RecordedMessage &m : MessagesOf(UM_SET_USER_MESSAGE))
            if (m.lParam == origin)
                out.push_back(m.text);
        return out;
    }
    bool HasText(std::intptr_t origin, const std::string &text)
    {
        const auto texts = Texts(origin);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::vector<RecordedBox> MessageBoxes()
    {
        std::lock_guard guard(mutex_);
        return messageBoxes_;
    }
    std::vector<std::string> MessageBoxTexts()
    {
        std::vector<std::string> out;
        for (const RecordedBox &box : MessageBoxes())
            out.push_back(box.text);
        return out;
    }
    std::vector<RecordedUserMessage> UserMessages()
    {
        std::lock_guard guard(mutex_);
        return userMessages_;
    }
    std::vector<std::pair<std::uint8_t, std::uint8_t>> BatteryReports()
    {
        std::lock_guard guard(mutex_);
        return battery_;
    }
    std::vector<int> WCDMAPortsSet()
    {
        std::lock_guard guard(mutex_);
        return wcdmaPortsSet_;
    }
    std::vector<int> CDMAPortsSet()
    {
        std::lock_guard guard(mutex_);
        return cdmaPortsSet_;
    }
    void ClearRecords()
    {
        std::lock_guard guard(mutex_);
        messages_.clear();
        userMessages_.clear();
        battery_.clear();
        messageBoxes_.clear();
    }

    std::atomic<int> timer2Enabled{0};

private:
    static constexpr auto kHangLimit = 20s;

    struct PendingSend {
        RecordedMessage record;
        const TUMTSResult *result = nullptr;
        bool done = false;
        std::intptr_t answer = 0;
    };

    bool onGuiThread() const { return std::this_thread::get_id() == gui_; }

    RecordedMessage makeRecord(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam, bool posted)
    {
        RecordedMessage record{message, wParam, lParam, {}, posted, stamp ? stamp() : 0};
        if (message == UM_SET_USER_MESSAGE && wParam != 0)
            record.text = reinterpret_cast<const char *>(wParam);
        if (message == UM_UMTS_RESULT && wParam != 0) {
            const auto &result = *reinterpret_cast<const TUMTSResult *>(wParam);
            record.wParam = result.code;
            record.lParam = result.value;
            record.request = result.request;
            record.kind = result.kind;
        }
        return record;
    }

    std::intptr_t handle(const RecordedMessage &record, const TUMTSResult *result)
    {
        {
            std::lock_guard guard(mutex_);
            messages_.push_back(record);
        }
        if (result && onResult)
            onResult(*result);
        return onSend ? onSend(record) : 0;
    }

    void serveOne(std::chrono::milliseconds wait)
    {
        std::shared_ptr<PendingSend> call;
        {
            std::unique_lock guard(mutex_);
            if (!wake_.wait_for(guard, wait, [this] { return !pending_.empty(); }))
                return;
            call = pending_.front();
            pending_.pop_front();
        }
        const std::intptr_t answer = handle(call->record, call->result);
        std::lock_guard guard(mutex_);
        call->answer = answer;
        call->done = true;
        served_.notify_all();
    }

    const std::thread::id gui_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable served_;
    std::condition_variable boxClosed_;
    bool holdBoxes = false;
    std::deque<std::shared_ptr<PendingSend>> pending_;
    std::vector<RecordedMessage> messages_;
    std::vector<RecordedUserMessage> userMessages_;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> battery_;
    std::vector<RecordedBox> messageBoxes_;
    std::vector<int> cdmaPortsSet_;
    std::vector<int> wcdmaPortsSet_;
};

}  // namespace tessaro::testing
