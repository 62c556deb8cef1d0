/*
 * Copies what the wizard's controls show into the stored values when an OK button is taken,
 * trimming the three text fields and, with takePDPType false, keeping the handed-in PDP type.
 */
#include "PDPWizardLogic.h"

namespace tessaro {

int TPDPWizardLogic::TakeOK(const TPDPWizardControls &controls, bool takePDPType)
{
    values_.apn = TrimBlanks(controls.apn);
    values_.login = TrimBlanks(controls.login);
    values_.password = TrimBlanks(controls.password);
    // With takePDPType false, values_.pdpType keeps whatever HandIn last stored, while every other
    // field is still overwritten.
    if (takePDPType)
        values_.pdpType = controls.pdpTypeIndex;
    values_.manual = controls.manualChecked;
    return kPDPWizardOK;
}

}  // namespace tessaro
