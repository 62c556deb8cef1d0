#pragma once

// The rules of the access-point wizard: the values handed in and out, which
// fields the two choices leave editable, and what each button takes.

#include "FirstRunSetup.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

// Results of the wizard's modal run.
enum TPDPWizardResult : int {
    kPDPWizardOK = 1,
    kPDPWizardCancel = 2,
    kPDPWizardDetail = 11,
};

inline constexpr int kAPNMaxLength = 40;

// What the controls show when a button is pressed.
struct TPDPWizardControls {
    std::string apn;
    std::string login;
    std::string password;
    bool manualChecked = false;
    int pdpTypeIndex = 0;
};

class TPDPWizardLogic {
public:
    void HandIn(TPDPWizardValues values) { values_ = std::move(values); }
    const TPDPWizardValues &Values() const { return values_; }

    // The parameter fields can be edited only with the automatic choice.
    static bool FieldsEnabled(bool manualChecked) { return !manualChecked; }

    // btnOK: everything taken, trimmed; OKBtn (takePDPType false): the same
    // except the PDP type. Both end the run with kPDPWizardOK.
    int TakeOK(const TPDPWizardControls &controls, bool takePDPType = true);

private:
    TPDPWizardValues values_;
};

}  // namespace tessaro
