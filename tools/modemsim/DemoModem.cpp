#include "DemoModem.h"

#include <cstdlib>
#include <fstream>

namespace modemsim {

namespace {

std::string tableLine(const std::string &instanceId, int port, const std::string &friendlyName)
{
    return instanceId + "\tttyUSB" + std::to_string(port) + "\t" + friendlyName + "\n";
}

}  // namespace

DemoModem::DemoModem(DemoOptions options)
    : dialOutcome_(std::make_shared<std::atomic<DialOutcome>>(options.refuseDials ? DialOutcome::NoCarrier
                                                                                  : DialOutcome::Connect))
{
    cdma_.update([](VendorState &s) {
        s.systemMode = 4;  // EV-DO
        s.subMode = 4;
        s.inService = true;
        s.signal = 22;
        s.powerSource = 0;
        s.batteryReading = 3750;  // three of four steps
    });
    wcdma_.update([&options](VendorState &s) {
        s.systemMode = 9;  // HSDPA
        s.serviceStatus = 2;
        s.signal = 4;
        s.networkName = "Tessaro";
        s.card.pinEnabled = options.simAsksForPin;
        s.card.pinGiven = false;
        s.card.pin = kDemoPin;
    });

    emulator_ = std::make_unique<Emulator>(options.deviceDir);
    emulator_->addFramedPort(kCdmaDiagPort, cdma_.handler());
    emulator_->addFramedPort(kWcdmaDiagPort, wcdma_.handler());
    emulator_->addTextPort(kCdmaModemPort, modemLineHandler(dialOutcome_));
    emulator_->addTextPort(kWcdmaModemPort, modemLineHandler(dialOutcome_));
    writeDeviceTable();
}

DemoModem::~DemoModem() = default;

const std::string &DemoModem::deviceDir() const { return emulator_->deviceDir(); }

void DemoModem::writeDeviceTable()
{
    tablePath_ = deviceDir() + "/devices.tsv";
    std::ofstream table(tablePath_);
    table << "# demo modem: instance id, port, friendly name\n"
          << tableLine("USB\\VID_1234&PID_5C32&MI_02\\1-1.4&0&0002", kCdmaDiagPort, "")
          << tableLine("USB\\VID_1234&PID_5C32&MI_00\\1-1.4&0&0000", kCdmaModemPort,
                       "Tessaro CDMA Modem (ttyUSB4)")
          << tableLine("USB\\VID_1234&PID_5C31&MI_01\\1-1.5&0&0001", kWcdmaDiagPort, "")
          << tableLine("USB\\VID_1234&PID_5C31&MI_00\\1-1.5&0&0000", kWcdmaModemPort,
                       "Tessaro WCDMA Modem (ttyUSB6)");
}

std::vector<std::pair<std::string, std::string>> DemoModem::environment() const
{
    return {{"HELM_DEVICE_DIR", deviceDir()}, {"TESSARO_DEVICE_TABLE", tablePath_}};
}

void DemoModem::applyEnvironment() const
{
    for (const auto &[name, value] : environment())
        ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace modemsim
