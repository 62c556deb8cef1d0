#pragma once

// A ready modem for the program's demo mode and its end-to-end tests: the
// emulator with a CDMA and a WCDMA diagnostic port (each with its dial-up
// modem port beside it), vendor models that show service on both radios with
// some signal and a charged battery, and the device-instance table that port
// discovery reads.
//
// Point the program at it by exporting the two variables of environment(),
// or with applyEnvironment(), before the program's port discovery starts.

#include "Emulator.h"
#include "ModemPort.h"
#include "VendorModem.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace modemsim {

struct DemoOptions {
    bool simAsksForPin = false;  // the SIM wants PIN 1234 before service
    bool refuseDials = false;    // the modem ports answer NO CARRIER to a dial
    std::string deviceDir;       // empty: a fresh temporary directory
    bool sampleMessages = false; // a few received messages wait in the modem
};

class DemoModem {
public:
    static constexpr int kCdmaModemPort = 4;
    static constexpr int kCdmaDiagPort = 5;
    static constexpr int kWcdmaModemPort = 6;
    static constexpr int kWcdmaDiagPort = 7;
    static constexpr const char *kDemoPin = "1234";

    explicit DemoModem(DemoOptions options = {});
    ~DemoModem();
    DemoModem(const DemoModem &) = delete;
    DemoModem &operator=(const DemoModem &) = delete;

    const std::string &deviceDir() const;
    const std::string &deviceTablePath() const { return tablePath_; }
    // HELM_DEVICE_DIR and TESSARO_DEVICE_TABLE with their values.
    std::vector<std::pair<std::string, std::string>> environment() const;
    void applyEnvironment() const;

    // How both modem ports answer a dial from now on (NoCarrier or Busy: the
    // demo modem refuses to connect).
    void setDialOutcome(DialOutcome outcome) { dialOutcome_->store(outcome); }

    Emulator &emulator() { return *emulator_; }
    VendorModem &cdma() { return cdma_; }
    VendorModem &wcdma() { return wcdma_; }

private:
    void writeDeviceTable();
    void fillSimPhonebook();
    // A few received messages waiting in the modem, so the inbox is not empty.
    void fillDemoInbox();

    VendorModem cdma_{Personality::CdmaDiag};
    VendorModem wcdma_{Personality::WcdmaDiag};
    std::shared_ptr<std::atomic<DialOutcome>> dialOutcome_;
    std::unique_ptr<Emulator> emulator_;  // after the models it calls into
    std::string tablePath_;
};

}  // namespace modemsim
