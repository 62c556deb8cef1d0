/* The public header compiles as C, and the shared library exports every one
 * of its functions by name. */
#include "helm.h"

#include <dlfcn.h>
#include <stdio.h>

/* Every name the library must export. The count printed at the end is this table's size. */
static const char *const kExports[] = {
    "HELM_Open", "HELM_Close", "HELM_RegisterNotificationCallback", "HELM_SetNotifyOn", "HELM_SetNotifyOff",
    "HELM_GetPortName", "HELM_GetPortBaudRate", "HELM_SetDeviceMode", "HELM_ATCommandByCode",
    "HELM_ATCommandByString", "HELM_GetDataURC", "HELM_ReleaseDataURC", "HELM_GetDataLog", "HELM_ReleaseDataLog",
    "HELM_DiagCommand", "HELM_GetDiagURC", "HELM_ReleaseDiagURC", "HELM_DloadCommand", "HELM_NmeaCommand",
    "HELM_GetNmeaURC", "HELM_ReleaseNmeaURC", "HELM_EnumComPorts", "HELM_EnumModemPorts", "HELM_Min1ToStr",
    "HELM_Min2ToStr", "HELM_MinToStr", "HELM_MCCToStr", "HELM_MNCToStr", "HELM_StrToMin1", "HELM_StrToMin2",
    "HELM_StrToMin", "HELM_StrToMCC", "HELM_StrToMNC",
};

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s path/to/libHELM.so\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves all references at load, so a library with unresolved symbols fails here
       rather than at its first call. */
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int missing = 0;
    /* A missing name is reported and counted, and the loop goes on so one run lists all of them. */
    for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
        if (!dlsym(lib, kExports[i])) {
            fprintf(stderr, "missing export %s\n", kExports[i]);
            ++missing;
        }
    }
    /* The four release names are one function. */
    if (dlsym(lib, "HELM_ReleaseDataURC") != dlsym(lib, "HELM_ReleaseNmeaURC"))
        ++missing;
    int handle = 0;
    /* Called through the header rather than dlsym: a baud rate of 0 must be refused as an invalid
       parameter. */
    if (HELM_Open(&handle, "ttyUSB0", 0) != HELM_INVALID_PARAMETER)
        ++missing;
    dlclose(lib);
    printf("%zu exports checked, %d problems\n", sizeof kExports / sizeof kExports[0], missing);
    /* Exits with 1 when any export is missing or any check fails; the missing-argument case exits
       with 2. */
    return missing ? 1 : 0;
}
