// The exported C interface and the table of open instances.
//
// A handle is a slot index 0..19. The table hands out shared references, so
// a request running on one thread keeps its instance alive while another
// thread closes the handle; the request then ends with a time-out status.

#include "Instance.h"
#include "helm.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace helm {
namespace {

// A slot counts as taken from insert until remove, whether or not it holds an instance. lookup
// reports a taken slot with no instance as HELM_NO_INSTANCE rather than as a bad handle.
struct Slot {
    bool inUse = false;
    std::shared_ptr<HelmInstance> instance;
};

// All slot access goes through mutex_. The mutex is recursive because release calls lookup and
// remove, and closeAll calls remove, while each already holds it.
class InstanceTable {
public:
    ~InstanceTable() { closeAll(); }

    // Status of the handle check, and the instance when it passes.
    int lookup(std::int32_t handle, std::shared_ptr<HelmInstance> &out)
    {
        // The range check comes before the lock, so an out-of-range handle never indexes slots_.
        if (handle < 0 || handle >= HELM_MAX_INSTANCES)
            return HELM_INVALID_PARAMETER;
        std::lock_guard guard(mutex_);
        const Slot &slot = slots_[handle];
        if (!slot.inUse)
            return HELM_INVALID_PARAMETER;
        if (!slot.instance)
            return HELM_NO_INSTANCE;
        // out receives a shared copy, so the instance outlives a concurrent HELM_Close until the
        // caller drops that copy.
        out = slot.instance;
        return HELM_OK;
    }

    // The lowest free slot, or -1.
    int insert(std::shared_ptr<HelmInstance> instance)
    {
        std::lock_guard guard(mutex_);
        // The scan starts at slot 0, so a handle freed by a close is the next one handed out. When
        // every slot is taken, nothing is stored and the caller still owns the instance.
        for (int i = 0; i < HELM_MAX_INSTANCES; ++i) {
            if (!slots_[i].inUse) {
                slots_[i].inUse = true;
                slots_[i].instance = std::move(instance);
                return i;
            }
        }
        return -1;
    }

    // Checks the handle and frees its slot in one step, so two closes of the
    // same handle cannot both succeed.
    int release(std::int32_t handle, std::shared_ptr<HelmInstance> &out)
    {
        std::lock_guard guard(mutex_);
        // lookup and remove lock the same recursive mutex again. Holding it across both calls is
        // what makes the check and the free a single step.
        const int status = lookup(handle, out);
        if (status == HELM_OK)
            out = remove(handle);
        return status;
    }

    // There is no range check here. Callers pass only handles that lookup has accepted or loop
    // indices below HELM_MAX_INSTANCES. Clearing inUse and moving the pointer out leaves the slot
    // free for insert.
    std::shared_ptr<HelmInstance> remove(std::int32_t handle)
    {
        std::lock_guard guard(mutex_);
        Slot &slot = slots_[handle];
        slot.inUse = false;
        return std::move(slot.instance);
    }

    void closeAll()
    {
        for (int i = 0; i < HELM_MAX_INSTANCES; ++i) {
            std::shared_ptr<HelmInstance> instance;
            {
                // The lock is held only while the instance is taken out of its slot; continue also
                // leaves this scope and releases the guard. close runs after the scope ends, so
                // other table calls are not held up while an instance closes.
                std::lock_guard guard(mutex_);
                if (!slots_[i].inUse)
                    continue;
                instance = remove(i);
            }
            if (instance)
                instance->close();
        }
    }

private:
    std::recursive_mutex mutex_;
    Slot slots_[HELM_MAX_INSTANCES];
};

InstanceTable &table()
{
    static InstanceTable instances;  // closes whatever is left when the library unloads
    return instances;
}

// Checks the handle (2 or 10) and runs the call on its instance.
template <typename Call>
int withInstance(std::int32_t handle, Call call)
{
    // This local shared copy keeps the instance alive for the whole call, even if another thread
    // closes the handle meanwhile.
    std::shared_ptr<HelmInstance> instance;
    if (int status = table().lookup(handle, instance); status != HELM_OK)
        return status;
    return call(*instance);
}

// queue is a member-function pointer that picks which of the instance's queues to take from, so
// the four getters share this body. The pointer arguments are checked only after the handle, so a
// bad handle is reported ahead of null output pointers.
int getItem(std::int32_t handle, HelmItem **item, std::uint8_t **data, ItemQueue &(HelmInstance::*queue)())
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        if (!item || !data)
            return HELM_INVALID_PARAMETER;
        HelmItem *taken = (instance.*queue)().take();
        // When the queue is empty, *item becomes null, *data keeps whatever the caller had, and
        // the status is HELM_NOT_AVAILABLE. *data is likewise left untouched for an item without
        // data.
        if (taken && taken->data)
            *data = taken->data;
        *item = taken;
        return taken ? HELM_OK : HELM_NOT_AVAILABLE;
    });
}

// The one place where a port that does not open becomes a status code: a
// user who may not open the device is told apart from every other failure.
int openFailureStatus(int error)
{
    return error == EACCES || error == EPERM ? HELM_ACCESS_DENIED : HELM_SYSTEM_ERROR;
}

}  // namespace
}  // namespace helm

using helm::HelmInstance;
using helm::withInstance;
using helm::table;

extern "C" {

HELM_API int32_t HELM_Open(int32_t *handle, const char *port_name, int32_t baud_rate)
{
    // A zero baud rate is refused before anything is allocated. *handle is not written on this
    // path, nor on the allocation failure below.
    if (!handle || !port_name || baud_rate == 0)
        return HELM_INVALID_PARAMETER;
    std::shared_ptr<HelmInstance> instance;
    try {
        instance = std::make_shared<HelmInstance>();
    } catch (const std::bad_alloc &) {
        // Setting errno to ENOMEM gives the caller a reason to read alongside HELM_SYSTEM_ERROR.
        errno = ENOMEM;
        return HELM_SYSTEM_ERROR;
    }
    // The port is opened before a slot is taken, so a failed open never occupies a handle.
    if (!instance->open(port_name, baud_rate)) {
        *handle = -1;
        return helm::openFailureStatus(instance->openError());
    }
    const int slot = table().insert(instance);
    // The table is full: the opened port is closed again, since no handle could reach it.
    if (slot < 0) {
        instance->close();
        *handle = -1;
        return HELM_NOT_AVAILABLE;
    }
    *handle = slot;
    return HELM_OK;
}

HELM_API int32_t HELM_Close(int32_t handle)
{
    std::shared_ptr<HelmInstance> instance;
    // release checks the handle and frees its slot under one lock, so of two concurrent closes of
    // the same handle only one gets past here and closes the instance.
    if (int status = table().release(handle, instance); status != HELM_OK)
        return status;
    // Other threads may still hold shared copies taken by withInstance. close acts on the object
    // they use, and the object itself is destroyed only when the last copy goes.
    instance->close();
    return HELM_OK;
}

HELM_API int32_t HELM_RegisterNotificationCallback(int32_t handle, HelmNotifyCallback callback, int32_t user_value)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        if (!callback)
            return HELM_INVALID_PARAMETER;
        instance.registerCallback(callback, user_value);
        return HELM_OK;
    });
}

static int32_t setNotify(int32_t handle, int32_t id, bool on)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        // Notification ids run from 0 to kNotificationCount - 1.
        if (id < 0 || id >= helm::kNotificationCount)
            return HELM_INVALID_PARAMETER;
        instance.setNotify(id, on);
        return HELM_OK;
    });
}

HELM_API int32_t HELM_SetNotifyOn(int32_t handle, int32_t notify_id) { return setNotify(handle, notify_id, true); }
HELM_API int32_t HELM_SetNotifyOff(int32_t handle, int32_t notify_id) { return setNotify(handle, notify_id, false); }

HELM_API int32_t HELM_GetPortName(int32_t handle, char *name_buffer)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        if (!name_buffer)
            return HELM_INVALID_PARAMETER;
        // The name field holds 15 characters and a NUL; longer names are cut.
        const std::string &name = instance.portName();
        // At most HELM_PORT_NAME_SIZE - 1 characters are copied and the NUL is always written, so
        // the buffer must hold HELM_PORT_NAME_SIZE bytes.
        const std::size_t n = std::min<std::size_t>(name.size(), HELM_PORT_NAME_SIZE - 1);
        std::memcpy(name_buffer, name.data(), n);
        name_buffer[n] = '\0';
        return HELM_OK;
    });
}

HELM_API int32_t HELM_GetPortBaudRate(int32_t handle, int32_t *baud_rate)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        if (!baud_rate)
            return HELM_INVALID_PARAMETER;
        *baud_rate = instance.baudRate();
        return HELM_OK;
    });
}

HELM_API int32_t HELM_SetDeviceMode(int32_t handle, int32_t mode)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        // This check relies on the mode constants being consecutive from HELM_MODE_AT to
        // HELM_MODE_DLOAD; any value between them is passed on.
        if (mode < HELM_MODE_AT || mode > HELM_MODE_DLOAD)
            return HELM_INVALID_PARAMETER;
        return instance.setDeviceMode(mode);
    });
}

HELM_API int32_t HELM_ATCommandByCode(int32_t handle, int32_t command_code, const char *parameter, char *response,
                                      int32_t response_size, int32_t log_flag, uint32_t timeout_ms)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        // log_flag is reduced to a boolean: any nonzero value is passed as true.
        return instance.atCommandByCode(command_code, parameter, response, response_size, log_flag != 0, timeout_ms);
    });
}

HELM_API int32_t HELM_ATCommandByString(int32_t handle, const char *command, char *response, int32_t response_size,
                                        int32_t log_flag, uint32_t timeout_ms)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        return instance.atCommandByString(command, response, response_size, log_flag != 0, timeout_ms);
    });
}

HELM_API int32_t HELM_GetDataURC(int32_t handle, HelmItem **item, uint8_t **data)
{
    // The four getters differ only in the queue accessor they hand to getItem.
    return helm::getItem(handle, item, data, &HelmInstance::dataUrcQueue);
}

HELM_API int32_t HELM_GetDataLog(int32_t handle, HelmItem **item, uint8_t **data)
{
    return helm::getItem(handle, item, data, &HelmInstance::dataLogQueue);
}

HELM_API int32_t HELM_GetDiagURC(int32_t handle, HelmItem **item, uint8_t **data)
{
    return helm::getItem(handle, item, data, &HelmInstance::diagUrcQueue);
}

HELM_API int32_t HELM_GetNmeaURC(int32_t handle, HelmItem **item, uint8_t **data)
{
    return helm::getItem(handle, item, data, &HelmInstance::nmeaUrcQueue);
}

// One release function for every queue's items, exported under four names.
HELM_API int32_t HELM_ReleaseDataURC(int32_t handle, HelmItem *item)
{
    // Any valid handle will do: items are freed the same way whatever queue
    // they came from.
    return withInstance(handle, [&](HelmInstance &) -> int {
        // The instance itself is not used. The handle check only gates the free, and the item is
        // freed whichever instance or queue it came from.
        helm::freeItem(item);
        return HELM_OK;
    });
}

// The GCC/Clang alias attribute makes these three names refer to the body of HELM_ReleaseDataURC
// itself, with no wrapper function.
HELM_API int32_t HELM_ReleaseDataLog(int32_t, HelmItem *) __attribute__((alias("HELM_ReleaseDataURC")));
HELM_API int32_t HELM_ReleaseDiagURC(int32_t, HelmItem *) __attribute__((alias("HELM_ReleaseDataURC")));
HELM_API int32_t HELM_ReleaseNmeaURC(int32_t, HelmItem *) __attribute__((alias("HELM_ReleaseDataURC")));

HELM_API int32_t HELM_DiagCommand(int32_t handle, const uint8_t *request, int32_t request_length, uint8_t *response,
                                  int32_t response_size, uint32_t timeout_ms)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        // Argument checks and the mapping of responses to statuses happen in the instance methods;
        // this layer only checks the handle.
        return instance.diagCommand(request, request_length, response, response_size, timeout_ms);
    });
}

HELM_API int32_t HELM_DloadCommand(int32_t handle, const uint8_t *request, int32_t request_length, uint8_t *response,
                                   int32_t response_size, uint32_t timeout_ms)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        return instance.dloadCommand(request, request_length, response, response_size, timeout_ms);
    });
}

HELM_API int32_t HELM_NmeaCommand(int32_t handle, const uint8_t *request, int32_t request_length, uint8_t *response,
                                  int32_t response_size, uint32_t timeout_ms)
{
    return withInstance(handle, [&](HelmInstance &instance) -> int {
        return instance.nmeaCommand(request, request_length, response, response_size, timeout_ms);
    });
}

}  // extern "C"
