/*
 * Builds the emulated modem on USB serial gadgets. It first sets both vendor models to show
 * service, then attaches their diagnostic handlers to the gadget ttys through a fresh emulator,
 * and opens a modem port on each modem tty that faces the given network side.
 */
#include "GadgetModem.h"

namespace modemsim {

GadgetModem::GadgetModem(GadgetLayout layout, NetworkSide network)
{
    cdma_.update([](VendorState &s) {
        s.systemMode = 4;  // EV-DO
        s.subMode = 4;
        s.inService = true;
        s.signal = 22;
        s.powerSource = 0;
        s.batteryReading = 3750;
    });
    wcdma_.update([](VendorState &s) {
        s.systemMode = 9;  // HSDPA
        s.serviceStatus = 2;
        s.signal = 4;
        s.networkName = "Tessaro";
    });
    emulator_ = std::make_unique<Emulator>();
    emulator_->attachFramedPort(kCdmaDiag, layout.cdmaDiag, cdma_.handler());
    emulator_->attachFramedPort(kWcdmaDiag, layout.wcdmaDiag, wcdma_.handler());
    cdmaModemPort_ = std::make_unique<ModemPort>(ExistingTty{layout.cdmaModem}, network);
    wcdmaModemPort_ = std::make_unique<ModemPort>(ExistingTty{layout.wcdmaModem}, network);
}

GadgetModem::~GadgetModem() = default;

}  // namespace modemsim
