#pragma once

// The emulated modem on the device side of USB serial gadgets: a composite
// device 5C32 (MI_00 modem port, MI_01 unused, MI_02 CDMA diagnostic port)
// and a composite device 5C31 (MI_00 modem port, MI_01 WCDMA diagnostic
// port), whose functions the kernel shows as ttyGS0 to ttyGS4 in that order.
// The host side sees them through its USB serial driver as real ttyUSB
// ports, so the program finds them the way it finds a plugged-in modem:
// nothing is published here (no device table, no device directory).
//
// The vendor models show service on both radios, as the demo modem does; the
// modem ports answer the dialer and carry PPP to a network-side pppd.

#include "Emulator.h"
#include "ModemPort.h"
#include "VendorModem.h"

#include <memory>
#include <string>

namespace modemsim {

struct GadgetLayout {
    std::string cdmaModem = "/dev/ttyGS0";   // 5C32 MI_00
    std::string cdmaDiag = "/dev/ttyGS2";    // 5C32 MI_02
    std::string wcdmaModem = "/dev/ttyGS3";  // 5C31 MI_00
    std::string wcdmaDiag = "/dev/ttyGS4";   // 5C31 MI_01
};

class GadgetModem {
public:
    explicit GadgetModem(GadgetLayout layout = {}, NetworkSide network = {});
    ~GadgetModem();
    GadgetModem(const GadgetModem &) = delete;
    GadgetModem &operator=(const GadgetModem &) = delete;

    VendorModem &cdma() { return cdma_; }
    VendorModem &wcdma() { return wcdma_; }
    ModemPort &cdmaModemPort() { return *cdmaModemPort_; }
    ModemPort &wcdmaModemPort() { return *wcdmaModemPort_; }
    Emulator &emulator() { return *emulator_; }

    // The emulator's numbers of the diagnostic ports (keys only: the ports
    // are the gadget ttys).
    static constexpr int kCdmaDiag = 2;
    static constexpr int kWcdmaDiag = 4;

private:
    VendorModem cdma_{Personality::CdmaDiag};
    VendorModem wcdma_{Personality::WcdmaDiag};
    std::unique_ptr<Emulator> emulator_;  // after the models it calls into
    std::unique_ptr<ModemPort> cdmaModemPort_;
    std::unique_ptr<ModemPort> wcdmaModemPort_;
};

}  // namespace modemsim
