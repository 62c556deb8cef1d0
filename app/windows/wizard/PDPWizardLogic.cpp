#include "PDPWizardLogic.h"

namespace tessaro {

std::string TrimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

int TPDPWizardLogic::TakeOK(const TPDPWizardControls &controls, bool takePDPType)
{
    values_.apn = TrimBlanks(controls.apn);
    values_.login = TrimBlanks(controls.login);
    values_.password = TrimBlanks(controls.password);
    if (takePDPType)
        values_.pdpType = controls.pdpTypeIndex;
    values_.manual = controls.manualChecked;
    return kPDPWizardOK;
}

}  // namespace tessaro
