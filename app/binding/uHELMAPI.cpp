#include "uHELMAPI.h"

#include "DebugOutput.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace tessaro {

namespace {

std::string programDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// The bare name finds the library through the program's RPATH ($ORIGIN in
// the build tree, the private library directory when installed). Where the
// loader does not see that RPATH (a sanitizer runtime that wraps dlopen
// becomes the caller and brings its own search path), the library is looked
// for in the places the RPATH names.
void *loadLibrary(const std::string &fileName)
{
    if (void *loaded = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL))
        return loaded;
    const char *error = dlerror();
    const std::string reason = error ? error : fileName;
    if (fileName.find('/') == std::string::npos) {
        const std::string directory = programDirectory();
        if (!directory.empty()) {
            for (const std::string &place : {directory, directory + "/" + TESSARO_PRIVATE_LIBRARY_DIR})
                if (void *loaded = dlopen((place + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL))
                    return loaded;
        }
    }
    WarningOutput("Connection Manager : THELMAPI.Bind " + reason);
    return nullptr;
}

// A second Bind finds the same addresses while workers may be calling through
// the table; an entry is written only when it really changes.
template <class Entry>
void resolve(void *module, const char *name, Entry &entry)
{
    const Entry found = reinterpret_cast<Entry>(dlsym(module, name));
    if (entry != found)
        entry = found;
}

}  // namespace

THELMAPI::~THELMAPI() { Unbind(); }

bool THELMAPI::Bind(const std::string &fileName)
{
    void *loaded = loadLibrary(fileName);
    if (!loaded)
        throw THELMBindError("Can not find " + fileName);
    // The new load holds the library; the earlier one is given back.
    if (module)
        dlclose(module);
    module = loaded;
    resolveAll();

    const std::pair<const char *, bool> called[] = {
        {"HELM_Open", HELM_Open != nullptr},
        {"HELM_Close", HELM_Close != nullptr},
        {"HELM_RegisterNotificationCallback", HELM_RegisterNotificationCallback != nullptr},
        {"HELM_SetNotifyOn", HELM_SetNotifyOn != nullptr},
        {"HELM_NmeaCommand", HELM_NmeaCommand != nullptr},
    };
    for (const auto &[name, present] : called) {
        if (!present) {
            Unbind();
            throw THELMBindError(fileName + " lacks the entry " + name);
        }
    }
    return true;
}

void THELMAPI::Unbind()
{
    if (module)
        dlclose(module);
    module = nullptr;
    clearEntries();
}

void THELMAPI::resolveAll()
{
    resolve(module, "HELM_EnumComPorts", HELM_EnumComPorts);
    resolve(module, "HELM_EnumModemPorts", HELM_EnumModemPorts);
    resolve(module, "HELM_Open", HELM_Open);
    resolve(module, "HELM_Close", HELM_Close);
    resolve(module, "HELM_RegisterNotificationCallback", HELM_RegisterNotificationCallback);
    resolve(module, "HELM_SetNotifyOn", HELM_SetNotifyOn);
    resolve(module, "HELM_SetNotifyOff", HELM_SetNotifyOff);
    resolve(module, "HELM_GetPortName", HELM_GetPortName);
    resolve(module, "HELM_GetPortBaudRate", HELM_GetPortBaudRate);
    resolve(module, "HELM_SetDeviceMode", HELM_SetDeviceMode);
    resolve(module, "HELM_ATCommandByCode", HELM_ATCommandByCode);
    resolve(module, "HELM_ATCommandByString", HELM_ATCommandByString);
    resolve(module, "HELM_GetDataURC", HELM_GetDataURC);
    resolve(module, "HELM_GetDiagURC", HELM_GetDiagURC);
    resolve(module, "HELM_ReleaseDiagURC", HELM_ReleaseDiagURC);
    resolve(module, "HELM_DloadCommand", HELM_DloadCommand);
    resolve(module, "HELM_NmeaCommand", HELM_NmeaCommand);
    resolve(module, "HELM_GetNmeaURC", HELM_GetNmeaURC);
    resolve(module, "HELM_ReleaseNmeaURC", HELM_ReleaseNmeaURC);
}

void THELMAPI::clearEntries()
{
    HELM_EnumComPorts = nullptr;
    HELM_EnumModemPorts = nullptr;
    HELM_Open = nullptr;
    HELM_Close = nullptr;
    HELM_RegisterNotificationCallback = nullptr;
    HELM_SetNotifyOn = nullptr;
    HELM_SetNotifyOff = nullptr;
    HELM_GetPortName = nullptr;
    HELM_GetPortBaudRate = nullptr;
    HELM_SetDeviceMode = nullptr;
    HELM_ATCommandByCode = nullptr;
    HELM_ATCommandByString = nullptr;
    HELM_GetDataURC = nullptr;
    HELM_GetDiagURC = nullptr;
    HELM_ReleaseDiagURC = nullptr;
    HELM_DloadCommand = nullptr;
    HELM_NmeaCommand = nullptr;
    HELM_GetNmeaURC = nullptr;
    HELM_ReleaseNmeaURC = nullptr;
}

THELMAPI &HELMAPI()
{
    static THELMAPI table;
    return table;
}

}  // namespace tessaro
