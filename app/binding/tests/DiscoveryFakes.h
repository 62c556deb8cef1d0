#pragma once

// Stand-ins for the main window's side of port discovery: a timer ticked by
// hand and a receiver that records the modem names it is given.

#include "uDrvComm.h"

#include <functional>
#include <string>
#include <vector>

namespace bindingtest {

class ManualTimer : public tessaro::TDiscoveryTimer {
public:
    void start(std::chrono::milliseconds every, std::function<void()> onTick) override
    {
        interval = every;
        tick = std::move(onTick);
    }
    void setEnabled(bool value) override { enabled = value; }

    std::chrono::milliseconds interval{0};
    std::function<void()> tick;
    bool enabled = false;
};

class RecordingNames : public tessaro::TModemNamesReceiver {
public:
    void SetCDMAModem(const std::string &device, const std::string &port) override { cdma = device + "|" + port; }
    void SetWCDMAModem(const std::string &device, const std::string &port) override { wcdma = device + "|" + port; }
    void PortsNotPermitted(const std::vector<std::string> &ports) override { notPermittedReports.push_back(ports); }

    std::string cdma, wcdma;
    std::vector<std::vector<std::string>> notPermittedReports;
};

}  // namespace bindingtest
