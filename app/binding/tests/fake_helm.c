/* A stand-in for libHELM.so that exports every name the program resolves
 * except the one named by OMIT (given at compile time). Nothing calls these. */
#define STUB(name) int name(void) { return 0; }

STUB(HELM_EnumComPorts)
STUB(HELM_EnumModemPorts)
#ifndef OMIT_HELM_Open
STUB(HELM_Open)
#endif
STUB(HELM_Close)
STUB(HELM_RegisterNotificationCallback)
#ifndef OMIT_HELM_SetNotifyOn
STUB(HELM_SetNotifyOn)
#endif
STUB(HELM_SetNotifyOff)
#ifndef OMIT_HELM_GetPortName
STUB(HELM_GetPortName)
#endif
STUB(HELM_GetPortBaudRate)
STUB(HELM_SetDeviceMode)
STUB(HELM_ATCommandByCode)
STUB(HELM_ATCommandByString)
STUB(HELM_GetDataURC)
STUB(HELM_GetDiagURC)
STUB(HELM_ReleaseDiagURC)
STUB(HELM_DloadCommand)
STUB(HELM_NmeaCommand)
STUB(HELM_GetNmeaURC)
STUB(HELM_ReleaseNmeaURC)
