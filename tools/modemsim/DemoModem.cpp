#include "DemoModem.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>

namespace modemsim {

namespace {

std::string tableLine(const std::string &instanceId, int port, const std::string &friendlyName)
{
    return instanceId + "\tttyUSB" + std::to_string(port) + "\t" + friendlyName + "\n";
}

// What the settings window finds in the demo: a network search that takes a
// few polls and lists three Polish networks (one forbidden to this SIM) and
// one roaming network, and selections the modem confirms at once.
void addSettingsDemoContent(VendorModem &wcdma)
{
    wcdma.update([](VendorState &s) {
        s.searchPollsToFinish = 3;
        s.selectionConfirmPolls = 1;
        s.plmns = {
            {2, {2, 6, 0}, {0, 6, 15}, 2},  // current network, 3G
            {1, {2, 6, 0}, {0, 1, 15}, 2},
            {1, {2, 6, 0}, {0, 2, 15}, 0},
            {3, {2, 6, 0}, {0, 3, 15}, 2},  // forbidden
            {1, {2, 6, 2}, {0, 2, 15}, 2},
        };
    });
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
    addSettingsDemoContent(wcdma_);

    fillSimPhonebook();

    emulator_ = std::make_unique<Emulator>(options.deviceDir);
    emulator_->addFramedPort(kCdmaDiagPort, cdma_.handler());
    emulator_->addFramedPort(kWcdmaDiagPort, wcdma_.handler());
    emulator_->addTextPort(kCdmaModemPort, modemLineHandler(dialOutcome_));
    emulator_->addTextPort(kWcdmaModemPort, modemLineHandler(dialOutcome_));
    writeDeviceTable();
    if (options.sampleMessages)
        fillDemoInbox();
}

DemoModem::~DemoModem() = default;

namespace {

// A name as the card returns it: UCS-2, high byte first.
Bytes ucs2Name(std::u16string_view name)
{
    Bytes bytes;
    for (char16_t c : name) {
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    return bytes;
}

Bytes narrowName(std::string_view name) { return Bytes(name.begin(), name.end()); }

}  // namespace

// A few contacts on the SIM, so a new user sees a filled phonebook; record 3
// is free, the next entry added to the SIM takes it.
void DemoModem::fillSimPhonebook()
{
    wcdma_.update([](VendorState &s) {
        s.phonebookNameLength = 30;
        s.phonebook = {
            {1, "+48601234567", narrowName("Anna Kowalska"), 145},
            {2, "+48502345678", ucs2Name(u"Józef Wójcik"), 145},
            {4, "+302101234567", ucs2Name(u"Ελένη Παππά"), 145},
            {5, "+48221234567", narrowName("Biuro"), 145},
            {6, "+48693456789", narrowName("Tomasz Nowak"), 145},
        };
    });
}

const std::string &DemoModem::deviceDir() const { return emulator_->deviceDir(); }

namespace {

// Seconds since 1980-01-06 00:00:00 of local wall-clock time, `minutesAgo`
// before now.
std::uint32_t localStamp(int minutesAgo)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long long wall = static_cast<long long>(now) + local.tm_gmtoff;
    return static_cast<std::uint32_t>(wall - 315964800LL - minutesAgo * 60LL);
}

// Plain ASCII letters, digits and the usual punctuation have the same value
// in the default alphabet.
Bytes septets(const std::string &text) { return Bytes(text.begin(), text.end()); }

// UCS-2, high byte first, from UTF-8 without characters beyond U+FFFF.
Bytes ucs2(const std::string &utf8)
{
    Bytes out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        int extra = 0;
        if (c >= 0xE0) { code = c & 0x0F; extra = 2; }
        else if (c >= 0xC0) { code = c & 0x1F; extra = 1; }
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        out.push_back(static_cast<std::uint8_t>(code >> 8));
        out.push_back(static_cast<std::uint8_t>(code));
    }
    return out;
}

}  // namespace

void DemoModem::fillDemoInbox()
{
    const std::string longText =
        "Your Tessaro Net demo is ready. This message came in two parts, as a long text does: the modem "
        "hands over each part and the program joins them again. Try Reply to answer it, or New to write "
        "to anyone.";
    std::vector<IncomingPart> parts;
    parts.push_back(
        {"+48601234567", 9, septets("Welcome to Tessaro Net! Messages you get show up here."), localStamp(95)});
    IncomingPart first{"+48500700800", 9, septets(longText.substr(0, 153)), localStamp(30), 4021, 2, 1};
    IncomingPart second{"+48500700800", 9, septets(longText.substr(153)), localStamp(30), 4021, 2, 2};
    parts.push_back(first);
    parts.push_back(second);
    parts.push_back({"+48602111222", 4,
                     ucs2("Cześć! Spotkanie przenosimy na środę, godz. 15:00. Zabierz źródła, proszę. Łukasz"),
                     localStamp(5)});
    for (const IncomingPart &part : parts)
        wcdma_.injectMessage(makeIncomingPart(part));
}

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
