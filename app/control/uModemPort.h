#pragma once

// One controller's library handle on its diagnostic port. Every vendor request
// of a controller goes through Exchange; the handle is opened and closed only
// by the controller's worker, while Exchange may also come from the GUI thread
// (CardRefresh). Exchange holds the handle for the length of the request, so a
// close never frees a handle (and the library never hands its number to the
// other controller) while a request on it is still running. The library is
// never closed under that lock: closing joins the reader thread, which may be
// waiting for the GUI thread in the port-lost notification.
//
// Once the library has reported the port lost (MarkLost, from its reader
// thread), requests on the handle fail at once instead of each waiting out its
// time-out on a port that is gone; the next Open starts afresh.

#include "uDiagpkt.h"

#include <helm.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tessaro {

class TModemPort {
public:
    TModemPort() = default;
    ~TModemPort();
    TModemPort(const TModemPort &) = delete;
    TModemPort &operator=(const TModemPort &) = delete;

    // Opens ttyUSB<portNumber> at 115200 baud, registers `callback` with user
    // value 0 and enables the port-error notification. False (and no handle)
    // when the library cannot open the port.
    bool Open(int portNumber, HelmNotifyCallback callback);
    // Closes the handle if there is one; the handle becomes -1.
    void Close();

    bool IsOpen() const;
    std::int32_t Handle() const;

    // Any thread; never waits for a request under way.
    void MarkLost() { lost_ = true; }
    bool Lost() const { return lost_; }

    // Sends one request with the library's framed command channel and applies
    // the request's check. Without a handle, or on a port reported lost, the
    // library status is HELM_NO_INSTANCE and the check fails.
    TDiagResponse Exchange(const TDiagRequest &request);

private:
    mutable std::mutex lock_;
    std::int32_t handle_ = -1;
    std::atomic<bool> lost_{false};
};

// "ttyUSB<n>", the port name the library opens for port number n.
std::string PortNameOf(int portNumber);

}  // namespace tessaro
