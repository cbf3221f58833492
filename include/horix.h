/* SPDX-License-Identifier: MIT */
/* Public C interface of libhorix, the Horix timing board access library. */
#ifndef HORIX_H
#define HORIX_H

#include <stddef.h>
#include <stdint.h>

#include "horix_ptp_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marks the exported functions; everything else in the library is hidden. */
#if defined(__GNUC__) || defined(__clang__)
#define HORIX_API __attribute__((visibility("default")))
#else
#define HORIX_API
#endif

/*
 * Conventions for every function below:
 *  - the first argument is the board handle from HORIX_open; a null handle
 *    gives HORIX_ERR_BOARD (1) before anything else is looked at;
 *  - every pointer argument must not be null: a null one gives
 *    HORIX_ERR_NULL_POINTER (17) and nothing is sent (HORIX_US_start and
 *    HORIX_US_startOC give HORIX_ERR_BOARD instead);
 *  - the result is 0 on success, else a status below; output storage is
 *    written only on success;
 *  - "get" functions send a get request, "set" functions and commands a set
 *    request, each one message of the named category and action;
 *  - 32-bit values travel big-endian to the board; byte blocks (identities,
 *    addresses, texts) travel as they are.
 *
 * Board endpoint (Linux): HORIX_open("\\\\.\\horixpciN") connects to the Unix
 * socket <dir>/horixpciN, where <dir> is $HORIX_DEVICE_DIR when set and not
 * empty, else /run/horix. A reply is awaited at most 10 s (release, board
 * properties, get, set; a wait has no bound); the environment variable
 * HORIX_REPLY_TIMEOUT_MS, read at each HORIX_open, shortens or lengthens that
 * bound for the boards opened afterwards (tests use it).
 *
 * Diagnostics: the library never writes to standard output. It writes
 * diagnostic lines (a failed open, a failed device control request) to
 * standard error only while the environment variable HORIX_DEBUG is set and
 * neither empty nor "0"; otherwise it writes nothing. The variable is read
 * each time such a line could be written. HORIX_hexDump and HORIX_descDump
 * write to standard error whenever they are called.
 */

/* ---- statuses ---------------------------------------------------------- */
#define HORIX_OK 0
#define HORIX_ERR_BOARD 1          /* null board handle, or opening the device failed */
#define HORIX_ERR_NO_MEMORY 2      /* no memory for the board object */
#define HORIX_ERR_CLOSE 3          /* closing the device failed */
#define HORIX_ERR_CLOSE_NULL 4     /* HORIX_close with a null handle */
#define HORIX_ERR_IOCTL 14         /* a device control request failed */
#define HORIX_ERR_NULL_POINTER 17  /* a required pointer argument is null */
#define HORIX_ERR_DIRECTION 18     /* invalid direction */
#define HORIX_ERR_REQUEST_MEMORY 19 /* no memory for the request block */
#define HORIX_ERR_SIZE 20          /* reply too long, or payload does not fit its descriptor */
#define HORIX_ERR_CLASS_BASE 10000 /* + error class: board error of a class other than 6 */
#define HORIX_ERR_CODE_BASE 20000  /* + error code: board error of class 6 */
#define HORIX_STATUS_ERROR_REPLY 30007 /* driver status: the reply is an error record */

/* ---- device control codes (device type 0x8081) -------------------------- */
#define HORIX_IOCTL_RELEASE 0x80812064u
#define HORIX_IOCTL_GET 0x80812070u
#define HORIX_IOCTL_SET 0x80812074u
#define HORIX_IOCTL_WAIT 0x80812078u
#define HORIX_IOCTL_BOARD_PROPS 0x8081207Cu

/* Directions of a device request. */
#define HORIX_DIR_GET 0
#define HORIX_DIR_SET 1
#define HORIX_DIR_WAIT 2

/* ---- message categories ------------------------------------------------- */
#define HORIX_CAT_CS 35
#define HORIX_CAT_RS 36
#define HORIX_CAT_SS 37
#define HORIX_CAT_US 38
#define HORIX_CAT_FS 40
#define HORIX_CAT_HR 45
#define HORIX_CAT_PTR 59
#define HORIX_CAT_LS 64

/* ---- code sets ---------------------------------------------------------- */
/* Time formats (HORIX_TimeFormat) of the clock and time-stamp variants. */
#define HORIX_TIME_FORMAT_TIME 0
#define HORIX_TIME_FORMAT_BCD 1
#define HORIX_TIME_FORMAT_SEC 2
/* Board time scales. */
#define HORIX_TIMESCALE_UTC 0
#define HORIX_TIMESCALE_TAI 1
#define HORIX_TIMESCALE_GPS 2
#define HORIX_TIMESCALE_LOCAL 3
/* Event indices of the status time stamps. */
#define HORIX_EVENT_TIME_REF 0
#define HORIX_EVENT_PPS_REF 1
#define HORIX_EVENT_SYNC 3
#define HORIX_EVENT_HOLDOVER 4
#define HORIX_EVENT_HOLDOVER_ENTRY 5
/* PTP module reset kinds. */
#define HORIX_RESET_COLD 0
#define HORIX_RESET_HOT 1
#define HORIX_RESET_FACTORY 2
/* PTP clock modes. */
#define HORIX_MODE_SLAVE_ONLY 0
#define HORIX_MODE_MASTER_ONLY 1
#define HORIX_MODE_ORDINARY 2
/* Image kinds. */
#define HORIX_IMAGE_FIRMWARE 0
#define HORIX_IMAGE_FPGA 1
/* Image update states. */
#define HORIX_US_STATE_IDLE 0
#define HORIX_US_STATE_DOWNLOAD 1
#define HORIX_US_STATE_CRC_RAM 2
#define HORIX_US_STATE_ERASE 3
#define HORIX_US_STATE_PROGRAM 4
#define HORIX_US_STATE_CRC_FLASH 5
#define HORIX_US_STATE_FAILED 6
/* Sizes of fixed areas. */
#define HORIX_RS_TABLE_ENTRIES 15
#define HORIX_RS_STATE_ENTRIES 16
#define HORIX_US_BLOCK_SIZE 1024
#define HORIX_LS_ERROR_LOG_SIZE 120
#define HORIX_LS_VERSION_SIZE 7
#define HORIX_LS_SERIAL_NO_SIZE 33
#define HORIX_REF_NAME_SIZE 5

/* ---- records ------------------------------------------------------------ */

/** One open board. Callers treat the pointer as an opaque handle; the two
 *  property halves come from the board-properties word read at open. */
typedef struct HORIX_BoardObj {
    int hDevice;        /* the endpoint connection, -1 once it is closed */
    uint16_t propsHigh; /* bytes 2-3 of the properties word */
    uint16_t propsLow;  /* bytes 0-1 of the properties word */
} HORIX_BoardObj;

/** Board time, binary fields. */
typedef struct {
    uint32_t year;
    uint32_t dayOfYear;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t subSecond;
} HORIX_TimeObj;

/** Board time, each field as BCD digits. */
typedef struct {
    uint32_t year;        /* 4 digits */
    uint32_t dayOfYear;   /* 3 digits */
    uint32_t hour;        /* 2 digits */
    uint32_t minute;      /* 2 digits */
    uint32_t second;      /* 2 digits */
    uint32_t millisecond; /* 3 digits */
    uint32_t microsecond; /* 3 digits */
} HORIX_TimeBcdObj;

/** Time scale and its offset (HORIX_CS_getTimeScaleOff reads timeScale, fills offset). */
typedef struct {
    uint32_t timeScale;
    uint32_t offset;
} HORIX_CS_TimeScaleOffObj;

/** A time discontinuity: two times and a value. */
typedef struct {
    HORIX_TimeObj time1;
    HORIX_TimeObj time2;
    uint32_t value;
} HORIX_CS_TimeDiscontObj;

/** A leap second: a value and its time. */
typedef struct {
    uint32_t value;
    HORIX_TimeObj time;
} HORIX_CS_LeapSecObj;

/** One daylight-saving rule: four words whose meaning the board fixes. */
typedef struct {
    uint32_t word[4];
} HORIX_DstRuleObj;

/** Daylight-saving rule set of the clock. */
typedef struct {
    uint32_t value1;
    HORIX_DstRuleObj start;
    HORIX_DstRuleObj end;
    uint32_t value2;
} HORIX_CS_DstRuleObj;

/** Local settings of a host reference. */
typedef struct {
    uint32_t value1;
    HORIX_DstRuleObj start;
    HORIX_DstRuleObj end;
    uint32_t value2;
    uint32_t value3;
} HORIX_HR_LocalObj;

/** Current references: two texts of 4 characters and a terminating zero. */
typedef struct {
    char timeRef[5];
    char ppsRef[5];
} HORIX_SS_RefObj;

/** One reference selection table entry. */
typedef struct {
    uint32_t enable; /* 1 = enabled */
    uint32_t priority;
    char timeRef[5]; /* 4 characters and a zero; only the 4 characters travel */
    char ppsRef[5];
} HORIX_RS_EntryObj;

/** One reference state table entry. */
typedef struct {
    char ref[5];
    uint32_t state1;
    uint32_t state2;
} HORIX_RS_StateObj;

/** Image header: the first 12 bytes of an image file as three words. */
typedef struct {
    uint32_t word1;
    uint32_t imageKind; /* HORIX_IMAGE_* */
    uint32_t word3;
} HORIX_US_HeaderObj;

/** One block of image data. */
typedef struct {
    uint32_t imageKind;
    unsigned char data[HORIX_US_BLOCK_SIZE];
} HORIX_US_DataObj;

/** Image trailer: the last 8 bytes of an image file. */
typedef struct {
    uint32_t imageKind;
    unsigned char raw[4]; /* copied unchanged */
    uint32_t value;       /* the last 4 bytes as a big-endian word */
} HORIX_US_EndObj;

/** Image update progress. */
typedef struct {
    uint32_t imageKind;
    uint32_t state;    /* HORIX_US_STATE_* */
    uint32_t progress; /* percent */
} HORIX_US_StateObj;

/** First record of HORIX_US_startOC. */
typedef struct {
    uint32_t word[2];
} HORIX_US_OcCtrlObj;

/** Second record of HORIX_US_startOC. */
typedef struct {
    uint32_t word[3];
} HORIX_US_OcParamObj;

/* ---- board handle and transport ----------------------------------------- */

/** Opens the board named `name` (e.g. "\\\\.\\horixpci0") and stores its handle
 *  in *board (set to null first, null on every failure). Neither may be null.
 *  Returns 0, 1 (open failed), 2 (no memory) or 14 (properties query failed). */
HORIX_API int HORIX_open(HORIX_BoardObj** board, const char* name);
/** Sends the release request, closes the device and frees the board.
 *  Returns 0, 4 (null handle), 14 (release failed; the handle stays valid, so close it
 *  again) or 3 (closing failed; a second close frees it). A handle whose connection already
 *  broke has nothing to release: it is freed and 0 returned. */
HORIX_API int HORIX_close(HORIX_BoardObj* board);
/** One get request: `in` (may be null when inLen is 0) is sent, up to outMax
 *  reply bytes land in `out` (may be null when outMax is 0), the reply length in
 *  *outLen (not null). Returns the driver's status (the reply is copied
 *  whatever it is), or 1, 14, 17, 19. */
HORIX_API int HORIX_get(HORIX_BoardObj* board, uint32_t dest, uint32_t msgId, const void* in, uint32_t inLen,
              void* out, uint32_t outMax, uint32_t* outLen);
/** One set request; arguments and results as HORIX_get. */
HORIX_API int HORIX_set(HORIX_BoardObj* board, uint32_t dest, uint32_t msgId, const void* in, uint32_t inLen,
              void* out, uint32_t outMax, uint32_t* outLen);
/** Sends one wait request and returns when the board completes it (no time
 *  bound). Returns 0, 1 or 14. */
HORIX_API int HORIX_waitFor(HORIX_BoardObj* board, uint32_t waitId, uint32_t waitArg);

/* ---- PTP module family (category 59); `inst` is the PTP instance --------- */

/** Action 1: reads the module information (softwareTime: first 9 bytes only). */
HORIX_API int HORIX_PTR_getModuleInfo(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_ModuleInfoObj* info);
/** Action 2: reads the Ethernet interface. */
HORIX_API int HORIX_PTR_getEthernetItf(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_EthernetItfObj* itf);
/** Action 2: writes the Ethernet interface. */
HORIX_API int HORIX_PTR_setEthernetItf(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_EthernetItfObj* itf);
/** Action 3: reads the clock settings. */
HORIX_API int HORIX_PTR_getClockSettings(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_ClockSettingsObj* cs);
/** Action 3: writes the clock settings. */
HORIX_API int HORIX_PTR_setClockSettings(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_ClockSettingsObj* cs);
/** Action 4: reads the unit settings; `mode` is left as it was. */
HORIX_API int HORIX_PTR_getUnitSettings(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_UnitSettingsObj* us);
/** Action 4: writes the unit settings; `mode` is not sent. */
HORIX_API int HORIX_PTR_setUnitSettings(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_UnitSettingsObj* us);
/** Action 5: reads the port state. */
HORIX_API int HORIX_PTR_getPortState(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_PortStateObj* ps);
/** Action 5: writes the port state. */
HORIX_API int HORIX_PTR_setPortState(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_PortStateObj* ps);
/** Action 6: reads the port settings. */
HORIX_API int HORIX_PTR_getPortSettings(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_PortSettingsObj* ps);
/** Action 6: writes the port settings. */
HORIX_API int HORIX_PTR_setPortSettings(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_PortSettingsObj* ps);
/** Action 7: reads the clock quality. */
HORIX_API int HORIX_PTR_getClkQuality(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_ClkQualityObj* cq);
/** Action 8: reads the time properties. */
HORIX_API int HORIX_PTR_getTimeProperties(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_TimePropObj* tp);
/** Action 9: reads the parent properties. */
HORIX_API int HORIX_PTR_getParentProperties(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_ParentPropObj* pp);
/** Action 10: reads the grandmaster properties. */
HORIX_API int HORIX_PTR_getGrandmasterProperties(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_GmPropObj* gm);
/** Action 11: reads the time-of-day output settings. */
HORIX_API int HORIX_PTR_getTODSettings(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_TodSettingsObj* tod);
/** Action 11: writes the time-of-day output settings. */
HORIX_API int HORIX_PTR_setTODSettings(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_TodSettingsObj* tod);
/** Action 12: reads the PPS enable flag. */
HORIX_API int HORIX_PTR_getPPSEnabled(HORIX_BoardObj* board, uint32_t inst, uint32_t* enabled);
/** Action 12: writes the PPS enable flag. */
HORIX_API int HORIX_PTR_setPPSEnabled(HORIX_BoardObj* board, uint32_t inst, uint32_t enabled);
/** Action 13: reads the PPS rising-edge flag. */
HORIX_API int HORIX_PTR_getPPSRisingEdge(HORIX_BoardObj* board, uint32_t inst, uint32_t* rising);
/** Action 13: writes the PPS rising-edge flag. */
HORIX_API int HORIX_PTR_setPPSRisingEdge(HORIX_BoardObj* board, uint32_t inst, uint32_t rising);
/** Action 14: saves the module settings to ROM. */
HORIX_API int HORIX_PTR_saveSettingsToROM(HORIX_BoardObj* board, uint32_t inst);
/** Action 15: resets the module; kind is HORIX_RESET_COLD, _HOT or _FACTORY. */
HORIX_API int HORIX_PTR_resetModule(HORIX_BoardObj* board, uint32_t inst, uint32_t kind);
/** Action 16: reads the number of PTP modules (sends no payload). */
HORIX_API int HORIX_PTR_getNumInst(HORIX_BoardObj* board, uint32_t* count);
/** Action 17: re-initialises the module. */
HORIX_API int HORIX_PTR_reinitModule(HORIX_BoardObj* board, uint32_t inst);
/** Action 18: reads the two validity values. */
HORIX_API int HORIX_PTR_getValidity(HORIX_BoardObj* board, uint32_t inst, uint32_t* validity1, uint32_t* validity2);
/** Action 19: reads the clock mode (HORIX_MODE_*). */
HORIX_API int HORIX_PTR_getMode(HORIX_BoardObj* board, uint32_t inst, uint32_t* mode);
/** Action 19: writes the clock mode. */
HORIX_API int HORIX_PTR_setMode(HORIX_BoardObj* board, uint32_t inst, uint32_t mode);
/** Action 20: reads `mac` and `reserved` (8 bytes); `password` is untouched. */
HORIX_API int HORIX_PTR_getMacAddr(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_MacAddrObj* mac);
/** Action 20: writes `mac`, `reserved` and `password`. */
HORIX_API int HORIX_PTR_setMacAddr(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_MacAddrObj* mac);
/** Action 21: reads the master-active flag. */
HORIX_API int HORIX_PTR_getMasterActive(HORIX_BoardObj* board, uint32_t inst, uint32_t* active);
/** Action 22: reads the module status (reset cause). */
HORIX_API int HORIX_PTR_getModuleStatus(HORIX_BoardObj* board, uint32_t inst, uint32_t* status);
/** Action 23: reads the user description. */
HORIX_API int HORIX_PTR_getUserDesc(HORIX_BoardObj* board, uint32_t inst, HORIX_PTR_UserDescObj* desc);
/** Action 23: writes the user description. */
HORIX_API int HORIX_PTR_setUserDesc(HORIX_BoardObj* board, uint32_t inst, const HORIX_PTR_UserDescObj* desc);

/* ---- clock family (category 35) ----------------------------------------- */

/** Action 1: reads the time scale (HORIX_TIMESCALE_*). */
HORIX_API int HORIX_CS_getTimeScale(HORIX_BoardObj* board, uint32_t* timeScale);
/** Action 1: writes the time scale. */
HORIX_API int HORIX_CS_setTimeScale(HORIX_BoardObj* board, const uint32_t* timeScale);
/** Action 2: sends off->timeScale, stores the board's offset in off->offset. */
HORIX_API int HORIX_CS_getTimeScaleOff(HORIX_BoardObj* board, HORIX_CS_TimeScaleOffObj* off);
/** Action 2: writes a time scale and its offset. */
HORIX_API int HORIX_CS_setTimeScaleOff(HORIX_BoardObj* board, const HORIX_CS_TimeScaleOffObj* off);
/** Action 3: sends a sub-second adjustment. */
HORIX_API int HORIX_CS_subsecAdj(HORIX_BoardObj* board, const uint32_t* adjustment);
/** Action 5, format 0: reads the board time. */
HORIX_API int HORIX_CS_getTime(HORIX_BoardObj* board, HORIX_TimeObj* time);
/** Action 5, format 1: reads the board time in BCD. */
HORIX_API int HORIX_CS_getTimeBcd(HORIX_BoardObj* board, HORIX_TimeBcdObj* time);
/** Action 5, format 2: reads the board time as seconds and sub-second part. */
HORIX_API int HORIX_CS_getTimeSec(HORIX_BoardObj* board, uint32_t* seconds, uint32_t* subSecond);
/** Action 5, format 0: sets the board time (36-byte request). */
HORIX_API int HORIX_CS_setTime(HORIX_BoardObj* board, const HORIX_TimeObj* time);
/** Action 5, format 1: sets the board time from BCD fields. */
HORIX_API int HORIX_CS_setTimeBcd(HORIX_BoardObj* board, const HORIX_TimeBcdObj* time);
/** Action 5, format 2: sets the board time from seconds and sub-second part. */
HORIX_API int HORIX_CS_setTimeSec(HORIX_BoardObj* board, uint32_t seconds, uint32_t subSecond);
/** Action 6: reads the time discontinuity. */
HORIX_API int HORIX_CS_getTimeDiscont(HORIX_BoardObj* board, HORIX_CS_TimeDiscontObj* discont);
/** Action 6: writes the time discontinuity. */
HORIX_API int HORIX_CS_setTimeDiscont(HORIX_BoardObj* board, const HORIX_CS_TimeDiscontObj* discont);
/** Action 7: reads the leap second. */
HORIX_API int HORIX_CS_getLeapSec(HORIX_BoardObj* board, HORIX_CS_LeapSecObj* leap);
/** Action 7: writes the leap second. */
HORIX_API int HORIX_CS_setLeapSec(HORIX_BoardObj* board, const HORIX_CS_LeapSecObj* leap);
/** Action 8: reads the time zone offset. */
HORIX_API int HORIX_CS_getTimeZoneOff(HORIX_BoardObj* board, uint32_t* offset);
/** Action 8: writes the time zone offset. */
HORIX_API int HORIX_CS_setTimeZoneOff(HORIX_BoardObj* board, const uint32_t* offset);
/** Action 10: reads the daylight-saving rules. */
HORIX_API int HORIX_CS_getDstRule(HORIX_BoardObj* board, HORIX_CS_DstRuleObj* rule);
/** Action 10: writes the daylight-saving rules. */
HORIX_API int HORIX_CS_setDstRule(HORIX_BoardObj* board, const HORIX_CS_DstRuleObj* rule);
/** Action 11: reads the year. */
HORIX_API int HORIX_CS_getYear(HORIX_BoardObj* board, uint32_t* year);
/** Action 11: writes the year. */
HORIX_API int HORIX_CS_setYear(HORIX_BoardObj* board, const uint32_t* year);
/** Action 12: reads the daylight-saving state. */
HORIX_API int HORIX_CS_getDstState(HORIX_BoardObj* board, uint32_t* state);
/** Action 12: writes the daylight-saving state. */
HORIX_API int HORIX_CS_setDstState(HORIX_BoardObj* board, const uint32_t* state);

/* ---- status family (category 37) ---------------------------------------- */

/** Action 0: reads the current time and PPS references (zero-terminated). */
HORIX_API int HORIX_SS_getRef(HORIX_BoardObj* board, HORIX_SS_RefObj* ref);
/** Action 1: reads the maximum figure of merit. */
HORIX_API int HORIX_SS_getMaxTfom(HORIX_BoardObj* board, uint32_t* maxTfom);
/** Action 1: writes the maximum figure of merit. */
HORIX_API int HORIX_SS_setMaxTfom(HORIX_BoardObj* board, uint32_t maxTfom);
/** Action 2: reads the figure of merit. */
HORIX_API int HORIX_SS_getTfom(HORIX_BoardObj* board, uint32_t* tfom);
/** Action 3: reads the synchronisation flag. */
HORIX_API int HORIX_SS_getSync(HORIX_BoardObj* board, uint32_t* sync);
/** Action 4: reads the holdover flag. */
HORIX_API int HORIX_SS_getHoldover(HORIX_BoardObj* board, uint32_t* holdover);
/** Action 5: reads the holdover time-out. */
HORIX_API int HORIX_SS_getHoldoverTO(HORIX_BoardObj* board, uint32_t* timeout);
/** Action 5: writes the holdover time-out. */
HORIX_API int HORIX_SS_setHoldoverTO(HORIX_BoardObj* board, uint32_t timeout);
/** Action 6, format 0: reads the last time of event `event` (HORIX_EVENT_*). */
HORIX_API int HORIX_SS_getTimestamp(HORIX_BoardObj* board, uint32_t event, HORIX_TimeObj* time);
/** Action 6, format 1: the same in BCD. */
HORIX_API int HORIX_SS_getTimestampBcd(HORIX_BoardObj* board, uint32_t event, HORIX_TimeBcdObj* time);
/** Action 6, format 2: the same as seconds and sub-second part. */
HORIX_API int HORIX_SS_getTimestampSec(HORIX_BoardObj* board, uint32_t event, uint32_t* seconds, uint32_t* subSecond);
/** Action 7: reads the uptime. */
HORIX_API int HORIX_SS_getUptime(HORIX_BoardObj* board, uint32_t* uptime);
/** Action 8: resets the board. */
HORIX_API int HORIX_SS_reset(HORIX_BoardObj* board, const uint32_t* argument);
/** Action 9: reads the free-run flag. */
HORIX_API int HORIX_SS_getFreeRun(HORIX_BoardObj* board, uint32_t* freeRun);

/* ---- host-reference family (category 45); `inst` is the host reference --- */

/** Action 0: reads the two validity values. */
HORIX_API int HORIX_HR_getValidity(HORIX_BoardObj* board, uint32_t inst, uint32_t* validity1, uint32_t* validity2);
/** Action 0: writes the two validity values. */
HORIX_API int HORIX_HR_setValidity(HORIX_BoardObj* board, uint32_t inst, uint32_t validity1, uint32_t validity2);
/** Action 1: sends a host time. */
HORIX_API int HORIX_HR_setTime(HORIX_BoardObj* board, uint32_t inst, const HORIX_TimeObj* time);
/** Action 2: reads the local settings. */
HORIX_API int HORIX_HR_getLocal(HORIX_BoardObj* board, uint32_t inst, HORIX_HR_LocalObj* local);
/** Action 2: writes the local settings. */
HORIX_API int HORIX_HR_setLocal(HORIX_BoardObj* board, uint32_t inst, const HORIX_HR_LocalObj* local);
/** Action 3: reads the time scale. */
HORIX_API int HORIX_HR_getTimeScale(HORIX_BoardObj* board, uint32_t inst, uint32_t* timeScale);
/** Action 3: writes the time scale. */
HORIX_API int HORIX_HR_setTimeScale(HORIX_BoardObj* board, uint32_t inst, const uint32_t* timeScale);
/** Action 4: reads the reference id into refId[5] (4 characters and a zero). */
HORIX_API int HORIX_HR_getRefId(HORIX_BoardObj* board, uint32_t inst, char* refId);
/** Action 5: reads the number of host-reference instances (sends no payload). */
HORIX_API int HORIX_HR_getNumInst(HORIX_BoardObj* board, uint32_t* count);

/* ---- reference selection family (category 36) --------------------------- */

/** Action 0: restores the factory table (no payload). */
HORIX_API int HORIX_RS_setFactDef(HORIX_BoardObj* board);
/** Action 1: restores the user table (no payload). */
HORIX_API int HORIX_RS_setUserDef(HORIX_BoardObj* board);
/** Action 2: saves the user table (no payload). */
HORIX_API int HORIX_RS_saveUserDef(HORIX_BoardObj* board);
/** Action 3: reads the best reference. */
HORIX_API int HORIX_RS_getBestRef(HORIX_BoardObj* board, HORIX_RS_EntryObj* entry);
/** Action 4: reads table *selector into table[15]. */
HORIX_API int HORIX_RS_getTable(HORIX_BoardObj* board, const uint32_t* selector, HORIX_RS_EntryObj* table);
/** Action 5: reads entry `index`. */
HORIX_API int HORIX_RS_getEntry(HORIX_BoardObj* board, uint32_t index, HORIX_RS_EntryObj* entry);
/** Action 6: adds an entry (the first 4 bytes of each text are sent). */
HORIX_API int HORIX_RS_addEntry(HORIX_BoardObj* board, const HORIX_RS_EntryObj* entry);
/** Action 7: deletes entry `index`. */
HORIX_API int HORIX_RS_deleteEntry(HORIX_BoardObj* board, uint32_t index);
/** Action 8: reads the priority of entry `index`. */
HORIX_API int HORIX_RS_getPriority(HORIX_BoardObj* board, uint32_t index, uint32_t* priority);
/** Action 8: writes the priority of entry `index`. */
HORIX_API int HORIX_RS_setPriority(HORIX_BoardObj* board, uint32_t index, uint32_t priority);
/** Action 9: reads the enable flag of entry `index`. */
HORIX_API int HORIX_RS_getEnable(HORIX_BoardObj* board, uint32_t index, uint32_t* enable);
/** Action 9: writes the enable flag of entry `index`. */
HORIX_API int HORIX_RS_setEnable(HORIX_BoardObj* board, uint32_t index, uint32_t enable);
/** Action 10: reads the reference state table into table[16]. */
HORIX_API int HORIX_RS_getStateTable(HORIX_BoardObj* board, HORIX_RS_StateObj* table);

/* ---- image update family (category 38) ---------------------------------- */

/** Action 0: starts an update with the image header (null header gives 1). */
HORIX_API int HORIX_US_start(HORIX_BoardObj* board, const HORIX_US_HeaderObj* header);
/** Action 1: sends one 1024-byte block of image data. */
HORIX_API int HORIX_US_data(HORIX_BoardObj* board, const HORIX_US_DataObj* block);
/** Action 2: ends the update with the image trailer. */
HORIX_API int HORIX_US_end(HORIX_BoardObj* board, const HORIX_US_EndObj* end);
/** Action 3: cancels an update. */
HORIX_API int HORIX_US_cancel(HORIX_BoardObj* board, uint32_t value);
/** Action 4: reads the update state and progress. */
HORIX_API int HORIX_US_getState(HORIX_BoardObj* board, HORIX_US_StateObj* state);
/** Action 5: starts an update of another kind (null records give 1). */
HORIX_API int HORIX_US_startOC(HORIX_BoardObj* board, const HORIX_US_OcCtrlObj* ctrl, const HORIX_US_OcParamObj* param);

/* ---- stored image family (category 40); *kind is HORIX_IMAGE_* ----------- */

/** Action 0: reads the stored CRC of the image. */
HORIX_API int HORIX_FS_getCrc(HORIX_BoardObj* board, const uint32_t* kind, uint32_t* crc);
/** Action 1: has the board compute the CRC of the image. */
HORIX_API int HORIX_FS_calcCrc(HORIX_BoardObj* board, const uint32_t* kind, uint32_t* crc);
/** Action 2: reads the image header. */
HORIX_API int HORIX_FS_getHeader(HORIX_BoardObj* board, const uint32_t* kind, HORIX_US_HeaderObj* header);
/** Action 3: reads the image version into version[4] (no terminator). */
HORIX_API int HORIX_FS_getVersion(HORIX_BoardObj* board, const uint32_t* kind, char* version);

/* ---- log family (category 64) -------------------------------------------- */

/** Action 0: reads the error log into log[120], unchanged. */
HORIX_API int HORIX_LS_getErrorLog(HORIX_BoardObj* board, unsigned char* log);
/** Action 1: reads the state of alarm *alarm. */
HORIX_API int HORIX_LS_getAlarm(HORIX_BoardObj* board, const uint32_t* alarm, uint32_t* state);
/** Action 1: writes the state of alarm *alarm. */
HORIX_API int HORIX_LS_setAlarm(HORIX_BoardObj* board, const uint32_t* alarm, const uint32_t* state);
/** Action 2: reads the board version into version[7] (6 characters and a zero). */
HORIX_API int HORIX_LS_getVersion(HORIX_BoardObj* board, char* version);
/** Action 3: reads the serial number into serialNo[33] (32 characters and a zero). */
HORIX_API int HORIX_LS_getSerialNo(HORIX_BoardObj* board, char* serialNo);

#ifdef __cplusplus
}
#endif

#endif /* HORIX_H */
