#pragma once

// The main window as the UMTS controller of the message window's tests sees
// it: nothing to show, never busy unless the message window says so, and the
// controller's results handed to the operations on the GUI thread while the
// worker waits, as the main window does.

#include "GuiDispatcher.h"
#include "MainWindowLink.h"
#include "UMTSOperations.h"

#include <QTest>

#include <functional>

namespace tessaro::test {

inline constexpr int kWCDMAPort = 5;

class QuietLink : public TMainWindowLink {
public:
    std::function<bool()> busy;
    TUMTSOperations *operations = nullptr;
    TGuiDispatcher dispatcher;  // create the link on the GUI thread

    std::intptr_t Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t) override
    {
        if (message == UM_UMTS_RESULT && wParam != 0 && operations)
            dispatcher.Send([&] { operations->Deliver(*reinterpret_cast<const TUMTSResult *>(wParam)); });
        return 0;
    }
    void Post(std::uint32_t, std::intptr_t, std::intptr_t) override {}
    int CDMAPortNumber() override { return -1; }
    void SetCDMAPortNumber(int) override {}
    int WCDMAPortNumber() override { return kWCDMAPort; }
    void SetWCDMAPortNumber(int) override {}
    void SetUserMessage(const std::string &, const std::string &, int) override {}
    std::string LanguageText(std::string_view, std::string_view english) override { return std::string(english); }
    bool ManualMode() override { return false; }
    bool CDMASelected() override { return false; }
    bool RUIMPresent() override { return false; }
    void SetRUIMPresent() override {}
    void ShowBatteryState(std::uint8_t, std::uint8_t) override {}
    void EnableTimer2() override {}
    std::uint8_t CDMAState() override { return 0; }
    bool CDMACardCheckPending() override { return false; }
    std::optional<bool> UMTSCardCheckPending() override { return false; }
    bool MessageWindowBusy() override { return busy && busy(); }
    bool WaitingDialogShowing() override { return false; }
    void ShowMessageBox(const std::string &, TMessageBoxKind) override {}
    void PostMessageBox(const std::string &, TMessageBoxKind) override {}
    void WaitPumping(const std::function<bool()> &done) override
    {
        while (!done())
            QTest::qWait(2);
    }
};

}  // namespace tessaro::test
