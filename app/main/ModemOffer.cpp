/*
 * During the demo it offers UseModem once a real modem is plugged in; otherwise it offers TryDemo
 * only when the demo is available and no modem was found.
 */
#include "ModemOffer.h"

namespace tessaro {

TModemOffer ModemOfferFor(const TModemOfferFacts &facts)
{
    if (facts.demoRunning)
        return facts.modemPlugged ? TModemOffer::UseModem : TModemOffer::None;
    return facts.demoAvailable && facts.modemMissing ? TModemOffer::TryDemo : TModemOffer::None;
}

}  // namespace tessaro
