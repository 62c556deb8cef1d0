/*
 * HELM - the modem interface library.
 *
 * A flat C interface over the modem's serial ports. A caller opens a port by
 * name and gets a small integer handle (0..19); behind it the library runs a
 * reader thread and a dispatcher thread and carries AT commands, unsolicited
 * AT lines and the framed diagnostic, download and NMEA channels.
 *
 * Every export returns one of the HELM_* status codes below. Items handed out
 * by the Get exports belong to the caller until given back to a Release export.
 */
#ifndef HELM_H
#define HELM_H

#include <stdint.h>

#if defined(HELM_BUILDING_LIBRARY)
#define HELM_API __attribute__((visibility("default")))
#else
#define HELM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. Code 7 is not used.
 * HELM_ACCESS_DENIED: HELM_Open found the port, but the operating system
 * does not let this user open it (EACCES or EPERM: on Linux the user is not in
 * the group that owns the device node, usually "dialout"). Every other failure
 * to open a port stays HELM_SYSTEM_ERROR. */
enum {
    HELM_OK = 0,
    HELM_ERROR_RESPONSE = 1,
    HELM_INVALID_PARAMETER = 2,
    HELM_SYSTEM_ERROR = 3,
    HELM_NOT_AVAILABLE = 4,
    HELM_TIMEOUT = 5,
    HELM_BUFFER_TOO_SMALL = 6,
    HELM_UNEXPECTED_RESPONSE = 8,
    HELM_EMPTY_RESPONSE = 9,
    HELM_NO_INSTANCE = 10,
    HELM_DIAG_BAD_COMMAND = 11,
    HELM_DIAG_BAD_PARAMETER = 12,
    HELM_DIAG_BAD_LENGTH = 13,
    HELM_DIAG_BAD_MODE = 14,
    HELM_DIAG_BAD_SPC_MODE = 15,
    HELM_ACCESS_DENIED = 16
};

/* Device modes. Every new instance starts in HELM_MODE_NMEA, which
 * HELM_SetDeviceMode cannot select. */
enum {
    HELM_MODE_AT = 0,
    HELM_MODE_DIAG = 1,
    HELM_MODE_DLOAD = 2,
    HELM_MODE_NMEA = 3
};

/* Notification ids, the first argument of the notification callback. */
enum {
    HELM_NOTIFY_BEFORE_WRITE = 0,
    HELM_NOTIFY_AFTER_WRITE = 1,
    HELM_NOTIFY_BEFORE_DISPATCH = 2,
    HELM_NOTIFY_AFTER_DISPATCH = 3,
    HELM_NOTIFY_PORT_ERROR = 4,
    HELM_NOTIFY_DATA_LOG = 5,
    HELM_NOTIFY_DATA_URC = 6,
    HELM_NOTIFY_DIAG_URC = 7,
    HELM_NOTIFY_NMEA_URC = 8
};

#define HELM_MAX_INSTANCES 20
#define HELM_PORT_NAME_SIZE 16
/* Time-out value that waits without limit. */
#define HELM_INFINITE 0xFFFFFFFFu

/* One received line, frame, log copy or unsolicited line. */
typedef struct HelmItem {
    uint32_t length;       /* bytes in data */
    uint8_t first;         /* copy of data[0] */
    uint8_t *data;         /* exactly length bytes, owned by the library */
} HelmItem;

/* Called synchronously on the thread that raised the event. */
typedef void (*HelmNotifyCallback)(int32_t event_id, int32_t user_value);

/* Called once per port found; return non-zero to continue, zero to stop.
 * The texts are valid only during the call. */
typedef int32_t (*HelmEnumCallback)(const char *port_name, const char *friendly_name,
                                    int32_t user_value);

/* Instances (library frame). */
HELM_API int32_t HELM_Open(int32_t *handle, const char *port_name, int32_t baud_rate);
HELM_API int32_t HELM_Close(int32_t handle);
HELM_API int32_t HELM_RegisterNotificationCallback(int32_t handle, HelmNotifyCallback callback,
                                                   int32_t user_value);
/* Switching HELM_NOTIFY_PORT_ERROR on after the port was lost (between
 * HELM_Open and this call) raises that notification once, on the calling
 * thread, when a callback is registered. */
HELM_API int32_t HELM_SetNotifyOn(int32_t handle, int32_t notify_id);
HELM_API int32_t HELM_SetNotifyOff(int32_t handle, int32_t notify_id);
HELM_API int32_t HELM_GetPortName(int32_t handle, char *name_buffer);
HELM_API int32_t HELM_GetPortBaudRate(int32_t handle, int32_t *baud_rate);
HELM_API int32_t HELM_SetDeviceMode(int32_t handle, int32_t mode);

/* AT channel (device mode 0). */
HELM_API int32_t HELM_ATCommandByCode(int32_t handle, int32_t command_code, const char *parameter,
                                      char *response, int32_t response_size, int32_t log_flag,
                                      uint32_t timeout_ms);
HELM_API int32_t HELM_ATCommandByString(int32_t handle, const char *command, char *response,
                                        int32_t response_size, int32_t log_flag,
                                        uint32_t timeout_ms);

/* Item queues. The four Release exports are one function. */
HELM_API int32_t HELM_GetDataURC(int32_t handle, HelmItem **item, uint8_t **data);
HELM_API int32_t HELM_ReleaseDataURC(int32_t handle, HelmItem *item);
HELM_API int32_t HELM_GetDataLog(int32_t handle, HelmItem **item, uint8_t **data);
HELM_API int32_t HELM_ReleaseDataLog(int32_t handle, HelmItem *item);

/* Framed channels. */
HELM_API int32_t HELM_DiagCommand(int32_t handle, const uint8_t *request, int32_t request_length,
                                  uint8_t *response, int32_t response_size, uint32_t timeout_ms);
HELM_API int32_t HELM_GetDiagURC(int32_t handle, HelmItem **item, uint8_t **data);
HELM_API int32_t HELM_ReleaseDiagURC(int32_t handle, HelmItem *item);
HELM_API int32_t HELM_DloadCommand(int32_t handle, const uint8_t *request, int32_t request_length,
                                   uint8_t *response, int32_t response_size, uint32_t timeout_ms);
HELM_API int32_t HELM_NmeaCommand(int32_t handle, const uint8_t *request, int32_t request_length,
                                  uint8_t *response, int32_t response_size, uint32_t timeout_ms);
HELM_API int32_t HELM_GetNmeaURC(int32_t handle, HelmItem **item, uint8_t **data);
HELM_API int32_t HELM_ReleaseNmeaURC(int32_t handle, HelmItem *item);

/* Port enumeration. */
HELM_API int32_t HELM_EnumComPorts(HelmEnumCallback callback, int32_t user_value);
HELM_API int32_t HELM_EnumModemPorts(HelmEnumCallback callback, int32_t user_value);

/* Mobile identity conversions. */
HELM_API int32_t HELM_Min1ToStr(uint32_t min1, char *text);
HELM_API int32_t HELM_Min2ToStr(uint32_t min2, char *text);
HELM_API int32_t HELM_MinToStr(uint32_t min1, uint32_t min2, char *text);
HELM_API int32_t HELM_MCCToStr(uint32_t mcc, char *text);
HELM_API int32_t HELM_MNCToStr(uint32_t mnc, char *text);
HELM_API int32_t HELM_StrToMin1(const char *text, uint32_t *min1);
HELM_API int32_t HELM_StrToMin2(const char *text, uint16_t *min2);
HELM_API int32_t HELM_StrToMin(const char *text, uint32_t *min1, uint16_t *min2);
HELM_API int32_t HELM_StrToMCC(const char *text, uint16_t *mcc);
HELM_API int32_t HELM_StrToMNC(const char *text, uint16_t *mnc);

#ifdef __cplusplus
}
#endif

#endif /* HELM_H */
