#pragma once

// The controllers over the real libHELM.so, talking through ptys to the
// emulator's vendor modem: one CDMA and one WCDMA diagnostic port.
//
// The WCDMA port's handler counts the status requests (207/1) it answers and
// can play a script of service statuses, one per status request, so a test
// can say exactly which status read a message followed: every record of the
// fake main window is stamped with the count of status reads answered so far
// (a controller sends its reports after the read and before the next one).

#include "FakeMainWindow.h"
#include "uCDMAModule.h"
#include "uHELMAPI.h"
#include "uUMTSModule.h"

#include "Emulator.h"
#include "VendorModem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaro::testing {

inline constexpr int kCDMAPort = 3;
inline constexpr int kWCDMAPort = 5;

inline bool isRequest(const modemsim::Bytes &request, std::uint8_t code, std::uint16_t sub)
{
    return request.size() >= 3 && request[0] == code && (request[1] | (request[2] << 8)) == sub;
}

// A SIM phonebook entry with a one-byte-a-character name.
inline TPBEntry simEntry(std::uint32_t id, const std::string &number, const std::string &name)
{
    TPBEntry e{};
    e.id = id;
    e.numberLength = static_cast<std::uint8_t>(number.size());
    std::copy(number.begin(), number.end(), e.number);
    e.nameLength = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), e.name);
    e.numberType = 129;
    return e;
}

// The 1351 results of one kind of request (message, phonebook or settings)
// the main window received since this was made.
class ResultRecorder {
public:
    ResultRecorder(FakeMainWindow &window, std::uint8_t kind)
        : window_(window), kind_(kind), start_(window.Count(UM_UMTS_RESULT))
    {
    }

    std::vector<RecordedMessage> Results()
    {
        std::vector<RecordedMessage> out;
        const std::vector<RecordedMessage> all = window_.MessagesOf(UM_UMTS_RESULT);
        for (std::size_t i = start_; i < all.size(); ++i)
            if (all[i].kind == kind_)
                out.push_back(all[i]);
        return out;
    }
    std::size_t Count() { return Results().size(); }
    // (code, value) of each result, in order.
    std::vector<std::pair<std::intptr_t, std::intptr_t>> Pairs()
    {
        std::vector<std::pair<std::intptr_t, std::intptr_t>> out;
        for (const RecordedMessage &m : Results())
            out.emplace_back(m.wParam, m.lParam);
        return out;
    }

private:
    FakeMainWindow &window_;
    std::uint8_t kind_;
    std::size_t start_;
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        ::setenv("HELM_DEVICE_DIR", emulator.deviceDir().c_str(), 1);
        if (!HELMAPI().IsBound())
            HELMAPI().Bind();
        emulator.addFramedPort(kCDMAPort, cdmaModem.handler());
        emulator.addFramedPort(kWCDMAPort, [this](const modemsim::Bytes &request) { return answerWCDMA(request); });
        window.stamp = [this] { return statusReads.load(); };
    }

    ~ControllerTest() override
    {
        // A test's handler may hold references to the test body's locals,
        // which are gone by now; sends served while the workers stop must
        // not reach it.
        window.onSend = nullptr;
        window.onResult = nullptr;
        // Workers first: they use the window and the ports.
        umts.reset();
        cdma.reset();
    }

    void makeCDMA()
    {
        cdma = std::make_unique<TCDMAModule>(window, fast);
        window.cdmaStateQuery = [this] { return cdma ? cdma->GetState() : std::uint8_t{0}; };
        window.cdmaCardCheckPendingQuery = [this] { return cdma && cdma->IsCardCheckPending(); };
        window.cdmaPort = kCDMAPort;
    }

    void makeUMTS()
    {
        umts = std::make_unique<TUMTSModule>(window, fast);
        window.umtsCardCheckPendingQuery = [this] { return std::optional<bool>(umts->IsCardCheckPending()); };
        window.wcdmaPort = kWCDMAPort;
    }

    // The results of one kind of request from now on.
    std::shared_ptr<ResultRecorder> resultsOf(std::uint8_t kind)
    {
        return std::make_shared<ResultRecorder>(window, kind);
    }

    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return window.WaitUntil(condition, timeout);
    }
    bool waitForUMTSState(std::uint8_t state) { return waitFor([&] { return umts->GetState() == state; }); }
    bool waitForCDMAState(std::uint8_t state) { return waitFor([&] { return cdma->GetState() == state; }); }

    // The service statuses of the next status requests, in order; the last
    // one stays when the script has run out.
    void scriptServiceStatuses(std::vector<std::uint8_t> statuses)
    {
        std::lock_guard guard(scriptLock);
        script.assign(statuses.begin(), statuses.end());
        scriptStart = statusReads.load();
    }
    // Status reads since the script was set.
    int readsSinceScript() const { return statusReads - scriptStart; }
    std::vector<int> cardPollStamps()
    {
        std::lock_guard guard(scriptLock);
        return cardPolls;
    }
    // The 32-bit parameter at offset 3 of every request of that kind (the
    // store index of the message requests).
    std::vector<std::uint32_t> indexesOf(int port, std::uint8_t code, std::uint16_t sub)
    {
        std::vector<std::uint32_t> out;
        for (const auto &r : emulator.requests(port))
            if (isRequest(r, code, sub) && r.size() >= 7)
                out.push_back(r[3] | (r[4] << 8) | (r[5] << 16) | (std::uint32_t(r[6]) << 24));
        return out;
    }
    std::size_t requestsOf(int port, std::uint8_t code, std::uint16_t sub)
    {
        std::size_t n = 0;
        for (const auto &request : emulator.requests(port))
            n += isRequest(request, code, sub) ? 1 : 0;
        return n;
    }

    // Every wait of the controllers, made short.
    static TControllerTiming fastTiming()
    {
        TControllerTiming timing;
        timing.cycle = 10ms;
        timing.umtsStatusSleep = 10ms;
        timing.smsReadyRetry = 20ms;
        timing.promptAnswerWait = 20ms;
        timing.pinRequiredPause = 5ms;
        timing.noCardPause = 20ms;
        timing.pinBlockedPause = 20ms;
        timing.afterUnblockPause = 20ms;
        timing.fetchReadPacing = 2ms;
        timing.fetchFailurePause = 5ms;
        timing.phonebookRetry = 20ms;
        timing.refusedPartsRetry = 20ms;
        timing.searchPollStep = 5ms;
        timing.selectionPollGap = 20ms;
        return timing;
    }

    TControllerTiming fast = fastTiming();
    // The modems and the script outlive the emulator that calls them.
    modemsim::VendorModem cdmaModem{modemsim::Personality::CdmaDiag};
    modemsim::VendorModem umtsModem{modemsim::Personality::WcdmaDiag};
    std::atomic<int> statusReads{0};
    std::atomic<int> scriptStart{0};
    std::mutex scriptLock;
    std::deque<std::uint8_t> script;
    std::vector<int> cardPolls;
    modemsim::Emulator emulator;
    FakeMainWindow window;
    std::unique_ptr<TCDMAModule> cdma;
    std::unique_ptr<TUMTSModule> umts;

private:
    std::vector<modemsim::Answer> answerWCDMA(const modemsim::Bytes &request)
    {
        if (isRequest(request, 207, 1)) {
            std::lock_guard guard(scriptLock);
            if (!script.empty()) {
                const std::uint8_t status = script.front();
                script.pop_front();
                umtsModem.update([status](modemsim::VendorState &s) { s.serviceStatus = status; });
            }
            ++statusReads;
        }
        if (isRequest(request, 210, 14)) {
            std::lock_guard guard(scriptLock);
            cardPolls.push_back(statusReads);
        }
        return umtsModem.handle(request);
    }
};

}  // namespace tessaro::testing
