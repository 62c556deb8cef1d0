/*
 * Wraps one library handle on a diagnostic port. Open gets the handle and sets up its
 * notification, Close takes it out under the lock and releases it outside the lock, and Exchange
 * runs a framed request with the handle read under that same lock. Once the port is marked lost,
 * Exchange sends nothing and reports HELM_NO_INSTANCE.
 */
#include "uModemPort.h"

#include "uHELMAPI.h"

namespace tessaro {

namespace {

constexpr std::int32_t kBaudRate = 115200;

}  // namespace

std::string PortNameOf(int portNumber) { return "ttyUSB" + std::to_string(portNumber); }

TModemPort::~TModemPort() { Close(); }

bool TModemPort::Open(int portNumber, HelmNotifyCallback callback)
{
    THELMAPI &api = HELMAPI();
    // Cleared before the open: the new handle's own loss may be reported
    // while the open is still under way.
    lost_ = false;
    std::int32_t handle = -1;
    if (api.HELM_Open(&handle, PortNameOf(portNumber).c_str(), kBaudRate) != HELM_OK || handle < 0)
        return false;
    api.HELM_RegisterNotificationCallback(handle, callback, 0);
    api.HELM_SetNotifyOn(handle, HELM_NOTIFY_PORT_ERROR);
    // The handle is stored only after the callback and notification are set up, so Exchange never
    // sees a handle whose loss could go unreported.
    std::lock_guard guard(lock_);
    handle_ = handle;
    return true;
}

void TModemPort::Close()
{
    std::int32_t handle;
    {
        std::lock_guard guard(lock_);
        handle = handle_;
        handle_ = -1;
    }
    if (handle >= 0)
        HELMAPI().HELM_Close(handle);
}

bool TModemPort::IsOpen() const { return Handle() >= 0; }

std::int32_t TModemPort::Handle() const
{
    std::lock_guard guard(lock_);
    return handle_;
}

TDiagResponse TModemPort::Exchange(const TDiagRequest &request)
{
    std::lock_guard guard(lock_);
    // A port marked lost is treated like having no handle: the lambda then returns
    // HELM_NO_INSTANCE without calling the library.
    const std::int32_t handle = lost_ ? -1 : handle_;
    return diagpkt::exchange(request, [handle](const std::uint8_t *bytes, std::int32_t length,
                                               std::uint8_t *response, std::int32_t size, std::uint32_t timeoutMs) {
        if (handle < 0)
            return static_cast<std::int32_t>(HELM_NO_INSTANCE);
        return HELMAPI().HELM_NmeaCommand(handle, bytes, length, response, size, timeoutMs);
    });
}

}  // namespace tessaro
