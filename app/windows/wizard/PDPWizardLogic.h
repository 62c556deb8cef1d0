#pragma once

// The rules of the access-point wizard: the values handed in and out, which
// fields the two choices leave editable, and what each button takes.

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

// PDP type positions in the list.
inline constexpr std::int32_t kPDPTypeIP = 0;
inline constexpr std::int32_t kPDPTypePPP = 1;

inline constexpr int kAPNMaxLength = 40;

struct TPDPWizardValues {
    std::string apn;
    std::string login;     // of the default CDMA profile
    std::string password;  // of the default CDMA profile; never logged
    bool manual = false;
    std::int32_t pdpType = kPDPTypeIP;
};

// What the controls show when a button is pressed.
struct TPDPWizardControls {
    std::string apn;
    std::string login;
    std::string password;
    bool manualChecked = false;
    int pdpTypeIndex = 0;
};

// Leading and trailing blanks (and control characters) removed.
std::string TrimBlanks(std::string_view text);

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
