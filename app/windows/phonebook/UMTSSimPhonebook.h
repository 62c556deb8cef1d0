#pragma once

#include "PhonebookLogic.h"

#include <functional>

namespace tessaro {

class TUMTSModule;

// The SIM side over the UMTS controller that `controller` names at each call
// (none: an empty SIM that takes nothing).
class TUMTSSimPhonebook : public TSimPhonebook {
public:
    explicit TUMTSSimPhonebook(std::function<TUMTSModule *()> controller) : m_controller(std::move(controller)) {}
    bool Ready() const override;
    TPBInfo Info() const override;
    TArGet_list_type Entries() const override;
    void RequestWrite(const TPBEntry &entry) override;
    void RequestDelete(std::uint32_t record) override;

private:
    std::function<TUMTSModule *()> m_controller;
};

}  // namespace tessaro
