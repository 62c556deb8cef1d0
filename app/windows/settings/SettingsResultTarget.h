#pragma once

// The settings window as the UMTS controller's receiver of results (message
// 1351). The controller keeps this object, not the window: a result sent
// while the window closes is carried to the GUI thread and dropped there once
// the window has detached.

#include "MainWindowLink.h"

#include <QPointer>

namespace tessaro {

class TSettingsHost;
class TfSettingsViewDlg;

class TSettingsResultTarget : public TMessageTarget {
public:
    TSettingsResultTarget(TSettingsHost &host, TfSettingsViewDlg *window);

    // GUI thread: no result reaches the window after this.
    void Detach();

    std::intptr_t Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
    void Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;

private:
    void Deliver(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);

    TSettingsHost &host_;
    QPointer<TfSettingsViewDlg> window_;  // read and reset on the GUI thread only
};

}  // namespace tessaro
