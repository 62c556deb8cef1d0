#pragma once

// Binding of the modem interface library. The program does not link against
// libHELM.so: it loads it at run time by its bare file name (the program's
// RPATH, $ORIGIN-relative, finds it next to the executable) and resolves the
// exports into a table of function pointers. Every call into the library goes
// through that table.

#include <helm.h>

#include <stdexcept>
#include <string>

namespace tessaro {

inline constexpr const char *kHELMLibraryFile = "libHELM.so";

// Raised when the library cannot be loaded or lacks an entry the program calls.
class THELMBindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The export table: the module handle and 19 entries, resolved in this order.
// A name the library lacks leaves a null entry; the five entries the program
// calls (Open, Close, RegisterNotificationCallback, SetNotifyOn, NmeaCommand)
// must all be there or Bind refuses the library.
class THELMAPI {
public:
    THELMAPI() = default;
    ~THELMAPI();
    THELMAPI(const THELMAPI &) = delete;
    THELMAPI &operator=(const THELMAPI &) = delete;

    // Loads the library (again: the loader counts the loads) and refills the
    // whole table. Throws THELMBindError "Can not find <file>" when it cannot
    // be loaded. fileName is for tests; the program passes nothing.
    bool Bind(const std::string &fileName = kHELMLibraryFile);
    // Releases the library once; the table is emptied.
    void Unbind();
    bool IsBound() const { return module != nullptr; }

    void *module = nullptr;
    decltype(&::HELM_EnumComPorts) HELM_EnumComPorts = nullptr;
    decltype(&::HELM_EnumModemPorts) HELM_EnumModemPorts = nullptr;
    decltype(&::HELM_Open) HELM_Open = nullptr;
    decltype(&::HELM_Close) HELM_Close = nullptr;
    decltype(&::HELM_RegisterNotificationCallback) HELM_RegisterNotificationCallback = nullptr;
    decltype(&::HELM_SetNotifyOn) HELM_SetNotifyOn = nullptr;
    decltype(&::HELM_SetNotifyOff) HELM_SetNotifyOff = nullptr;
    decltype(&::HELM_GetPortName) HELM_GetPortName = nullptr;
    decltype(&::HELM_GetPortBaudRate) HELM_GetPortBaudRate = nullptr;
    decltype(&::HELM_SetDeviceMode) HELM_SetDeviceMode = nullptr;
    decltype(&::HELM_ATCommandByCode) HELM_ATCommandByCode = nullptr;
    decltype(&::HELM_ATCommandByString) HELM_ATCommandByString = nullptr;
    decltype(&::HELM_GetDataURC) HELM_GetDataURC = nullptr;
    decltype(&::HELM_GetDiagURC) HELM_GetDiagURC = nullptr;
    decltype(&::HELM_ReleaseDiagURC) HELM_ReleaseDiagURC = nullptr;
    decltype(&::HELM_DloadCommand) HELM_DloadCommand = nullptr;
    decltype(&::HELM_NmeaCommand) HELM_NmeaCommand = nullptr;
    decltype(&::HELM_GetNmeaURC) HELM_GetNmeaURC = nullptr;
    decltype(&::HELM_ReleaseNmeaURC) HELM_ReleaseNmeaURC = nullptr;

private:
    void resolveAll();
    void clearEntries();
};

// The program's one table (bound by the main window and again by the UMTS
// controller).
THELMAPI &HELMAPI();

}  // namespace tessaro
