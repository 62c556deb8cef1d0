#pragma once

#include "PhonebookLogic.h"

#include <functional>

namespace tessaro {

class TUMTSModule;
class TfConMain;

// The SIM side over the UMTS controller that `controller` names at each call
// (none: an empty SIM that takes nothing).
class TUMTSSimPhonebook : public TSimPhonebook {
public:
    explicit TUMTSSimPhonebook(std::function<TUMTSModule *()> controller) : m_controller(std::move(controller)) {}
    TPBInfo Info() const override;
    TArGet_list_type Entries() const override;
    void RequestWrite(const TPBEntry &entry) override;
    void RequestDelete(std::uint32_t record) override;

private:
    std::function<TUMTSModule *()> m_controller;
};

// Creates the phonebook window on its first opening and plugs it into the
// main window: the Phonebook button and the hand-over from the SMS window
// open it, the UMTS port's loss closes it, the SIM results reach it.
void InstallPhonebookWindow(TfConMain &window);

}  // namespace tessaro
