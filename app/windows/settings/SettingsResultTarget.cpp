/*
 * Passes UMTS results to the settings window on the GUI thread. Send and Post both queue Deliver
 * through the host's SendToGui and return at once. Deliver drops the message unless it is
 * UM_UMTS_RESULT and the window is still attached.
 */
#include "SettingsResultTarget.h"

#include "SettingsHost.h"
#include "uSettingsViewDlg.h"

namespace tessaro {

TSettingsResultTarget::TSettingsResultTarget(TSettingsHost &host, TfSettingsViewDlg *window)
    : host_(host), window_(window)
{
}

void TSettingsResultTarget::Detach() { window_ = nullptr; }

void TSettingsResultTarget::Deliver(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    if (message == UM_UMTS_RESULT && window_)
        window_->OnSetMessage(wParam, lParam);
}

std::intptr_t TSettingsResultTarget::Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    // The queued call uses this, so the target must still exist when the GUI thread runs it. Send
    // returns 0 without waiting for Deliver.
    host_.SendToGui([this, message, wParam, lParam] { Deliver(message, wParam, lParam); });
    return 0;
}

void TSettingsResultTarget::Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    Send(message, wParam, lParam);
}

}  // namespace tessaro
