/* SPDX-License-Identifier: MIT */
/* PTP parameter records shared by the board library and the serial module channel. */
#ifndef HORIX_PTP_RECORDS_H
#define HORIX_PTP_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One fixed record per group of module values. Every `int` is a 32-bit
 * signed integer; flags hold 0 or 1 (readers treat any non-zero value as
 * true); identities are the 8 clock-identity bytes in transmission order;
 * addresses are 4 bytes, first octet first; texts are NUL-terminated inside
 * their capacity. The layout is part of the library's binary interface.
 */

/** Module information (serial "version"). */
typedef struct {
    int ptpVersion;
    int softwareVersion;
    char hardwareVersion;
    unsigned char reserved[3];
    char softwareDate[12];
    char softwareTime[12]; /* the board library fills only the first 9 bytes */
} HORIX_PTR_ModuleInfoObj;

/** Ethernet interface (serial "ethernet_itf"). */
typedef struct {
    int dhcpEnabled;
    unsigned char ipAddress[4];
    unsigned char netMask[4];
    unsigned char gateway[4];
    unsigned char currentIp[4]; /* read-only; writers send 0.0.0.0 */
} HORIX_PTR_EthernetItfObj;

/** MAC address (serial "mac_addr"); password is only used when writing. */
typedef struct {
    unsigned char mac[6];
    unsigned char reserved[2];
    char password[16];
} HORIX_PTR_MacAddrObj;

/** Clock settings (serial "ptp_clock_settings"). */
typedef struct {
    int clockRunning;
    int externalClock;
} HORIX_PTR_ClockSettingsObj;

/** Unit information (serial "ptp_unit_settings"). mode: 0 slave only, non-zero not. */
typedef struct {
    unsigned char identity[8];
    int oneStepMode;
    int mode;
    int unicast;
    int domainNumber;
    int priority1;
    int priority2;
} HORIX_PTR_UnitSettingsObj;

/** Port state (serial "ptp_port_state"). */
typedef struct {
    int portNumber;
    int enable;
    int portState;
    int link;
} HORIX_PTR_PortStateObj;

/** Port settings (serial "ptp_port_settings"); log intervals are signed. */
typedef struct {
    int portNumber;
    int announceReceiptTimeout;
    int logAnnounceInterval;
    int logSyncInterval;
    int logDelayReqInterval;
    int logPdelayReqInterval;
    int delayMechanism;
} HORIX_PTR_PortSettingsObj;

/** Clock quality (serial "clock_quality"). */
typedef struct {
    int clockClass;
    int clockAccuracy;
    int offsetScaledLogVariance;
} HORIX_PTR_ClkQualityObj;

/** Time properties (serial "time_properties"). */
typedef struct {
    int currentUtcOffset;
    int currentUtcOffsetValid;
    int forwardLeap;
    int backwardLeap;
    int timeTraceable;
    int frequencyTraceable;
    int ptpTimescale;
    int timeSource;
} HORIX_PTR_TimePropObj;

/** Parent properties (serial "parent_properties"). */
typedef struct {
    unsigned char identity[8];
    int portNumber;
    int statsCalculated;
    int observedVariance;
    int observedPhaseChangeRate;
} HORIX_PTR_ParentPropObj;

/** Grandmaster properties (serial "gm_properties"). */
typedef struct {
    unsigned char identity[8];
    int clockClass;
    int clockAccuracy;
    int offsetScaledLogVariance;
    int priority1;
    int priority2;
} HORIX_PTR_GmPropObj;

/** Time-of-day output (serial "tod_settings"). */
typedef struct {
    int enable;
    int timescale; /* HORIX_TOD_TIMESCALE_* */
} HORIX_PTR_TodSettingsObj;

/** User description (serial "ptp_user_description"). */
typedef struct {
    char name[16];
    char location[16];
} HORIX_PTR_UserDescObj;

/** Clock properties (serial "clock_properties" only; no board function). */
typedef struct {
    uint16_t stepsRemoved;
    int64_t offsetFromMaster;
    int64_t meanPathDelay;
} HORIX_PTR_ClockPropObj;

/* Clock accuracy codes (IEEE 1588-2008 clockAccuracy). */
#define HORIX_ACCURACY_25NS 0x20
#define HORIX_ACCURACY_100NS 0x21
#define HORIX_ACCURACY_250NS 0x22
#define HORIX_ACCURACY_1US 0x23
#define HORIX_ACCURACY_2_5US 0x24
#define HORIX_ACCURACY_10US 0x25
#define HORIX_ACCURACY_25US 0x26
#define HORIX_ACCURACY_100US 0x27
#define HORIX_ACCURACY_250US 0x28
#define HORIX_ACCURACY_1MS 0x29
#define HORIX_ACCURACY_2_5MS 0x2A
#define HORIX_ACCURACY_10MS 0x2B
#define HORIX_ACCURACY_25MS 0x2C
#define HORIX_ACCURACY_100MS 0x2D
#define HORIX_ACCURACY_250MS 0x2E
#define HORIX_ACCURACY_1S 0x2F
#define HORIX_ACCURACY_10S 0x30
#define HORIX_ACCURACY_OVER_10S 0x31
#define HORIX_ACCURACY_UNKNOWN 0xFE

/* Time source codes (IEEE 1588-2008 timeSource). */
#define HORIX_TIME_SOURCE_ATOMIC_CLOCK 0x10
#define HORIX_TIME_SOURCE_GPS 0x20
#define HORIX_TIME_SOURCE_TERRESTRIAL_RADIO 0x30
#define HORIX_TIME_SOURCE_PTP 0x40
#define HORIX_TIME_SOURCE_NTP 0x50
#define HORIX_TIME_SOURCE_HAND_SET 0x60
#define HORIX_TIME_SOURCE_OTHER 0x90
#define HORIX_TIME_SOURCE_INTERNAL_OSCILLATOR 0xA0

/* Port state codes. */
#define HORIX_PORT_STATE_INITIALIZING 0
#define HORIX_PORT_STATE_FAULTY 1
#define HORIX_PORT_STATE_DISABLED 2
#define HORIX_PORT_STATE_LISTENING 3
#define HORIX_PORT_STATE_PRE_MASTER 4
#define HORIX_PORT_STATE_MASTER 5
#define HORIX_PORT_STATE_PASSIVE 6
#define HORIX_PORT_STATE_UNCALIBRATED 7
#define HORIX_PORT_STATE_SLAVE 8
#define HORIX_PORT_STATE_COUNT 9

/* Delay mechanism codes. */
#define HORIX_DELAY_E2E 1
#define HORIX_DELAY_P2P 2
#define HORIX_DELAY_DISABLED 254

/* TOD timescale codes. */
#define HORIX_TOD_TIMESCALE_UTC 0
#define HORIX_TOD_TIMESCALE_TAI 1
#define HORIX_TOD_TIMESCALE_GPS 2
#define HORIX_TOD_TIMESCALE_LOCAL 3

/* Reset cause codes (the module status value); other values are unknown. */
#define HORIX_RESET_CAUSE_UNKNOWN (-1)
#define HORIX_RESET_CAUSE_PLL_LOSS_OF_LOCK 0
#define HORIX_RESET_CAUSE_PLL_LOSS_OF_CLOCK 1
#define HORIX_RESET_CAUSE_RESET_PIN 2
#define HORIX_RESET_CAUSE_POWER_ON 3
#define HORIX_RESET_CAUSE_WATCHDOG 4
#define HORIX_RESET_CAUSE_SOFTWARE 5

/* The layout is fixed: check sizes and offsets wherever the header is compiled. */
#ifdef __cplusplus
#define HORIX_RECORD_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define HORIX_RECORD_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define HORIX_RECORD_AT(type, field, off) \
    HORIX_RECORD_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")
#define HORIX_RECORD_SIZE(type, size) HORIX_RECORD_ASSERT(sizeof(type) == (size), #type " size")

HORIX_RECORD_ASSERT(sizeof(int) == 4, "int must be 32 bits");
HORIX_RECORD_SIZE(HORIX_PTR_ModuleInfoObj, 36);
HORIX_RECORD_AT(HORIX_PTR_ModuleInfoObj, softwareVersion, 4);
HORIX_RECORD_AT(HORIX_PTR_ModuleInfoObj, hardwareVersion, 8);
HORIX_RECORD_AT(HORIX_PTR_ModuleInfoObj, reserved, 9);
HORIX_RECORD_AT(HORIX_PTR_ModuleInfoObj, softwareDate, 12);
HORIX_RECORD_AT(HORIX_PTR_ModuleInfoObj, softwareTime, 24);
HORIX_RECORD_SIZE(HORIX_PTR_EthernetItfObj, 20);
HORIX_RECORD_AT(HORIX_PTR_EthernetItfObj, ipAddress, 4);
HORIX_RECORD_AT(HORIX_PTR_EthernetItfObj, netMask, 8);
HORIX_RECORD_AT(HORIX_PTR_EthernetItfObj, gateway, 12);
HORIX_RECORD_AT(HORIX_PTR_EthernetItfObj, currentIp, 16);
HORIX_RECORD_SIZE(HORIX_PTR_MacAddrObj, 24);
HORIX_RECORD_AT(HORIX_PTR_MacAddrObj, reserved, 6);
HORIX_RECORD_AT(HORIX_PTR_MacAddrObj, password, 8);
HORIX_RECORD_SIZE(HORIX_PTR_ClockSettingsObj, 8);
HORIX_RECORD_AT(HORIX_PTR_ClockSettingsObj, externalClock, 4);
HORIX_RECORD_SIZE(HORIX_PTR_UnitSettingsObj, 32);
HORIX_RECORD_AT(HORIX_PTR_UnitSettingsObj, oneStepMode, 8);
HORIX_RECORD_AT(HORIX_PTR_UnitSettingsObj, mode, 12);
HORIX_RECORD_AT(HORIX_PTR_UnitSettingsObj, unicast, 16);
HORIX_RECORD_AT(HORIX_PTR_UnitSettingsObj, domainNumber, 20);
HORIX_RECORD_AT(HORIX_PTR_UnitSettingsObj, priority1, 24);
HORIX_RECORD_AT(HORIX_PTR_UnitSettingsObj, priority2, 28);
HORIX_RECORD_SIZE(HORIX_PTR_PortStateObj, 16);
HORIX_RECORD_AT(HORIX_PTR_PortStateObj, enable, 4);
HORIX_RECORD_AT(HORIX_PTR_PortStateObj, portState, 8);
HORIX_RECORD_AT(HORIX_PTR_PortStateObj, link, 12);
HORIX_RECORD_SIZE(HORIX_PTR_PortSettingsObj, 28);
HORIX_RECORD_AT(HORIX_PTR_PortSettingsObj, announceReceiptTimeout, 4);
HORIX_RECORD_AT(HORIX_PTR_PortSettingsObj, logAnnounceInterval, 8);
HORIX_RECORD_AT(HORIX_PTR_PortSettingsObj, logSyncInterval, 12);
HORIX_RECORD_AT(HORIX_PTR_PortSettingsObj, logDelayReqInterval, 16);
HORIX_RECORD_AT(HORIX_PTR_PortSettingsObj, logPdelayReqInterval, 20);
HORIX_RECORD_AT(HORIX_PTR_PortSettingsObj, delayMechanism, 24);
HORIX_RECORD_SIZE(HORIX_PTR_ClkQualityObj, 12);
HORIX_RECORD_AT(HORIX_PTR_ClkQualityObj, clockAccuracy, 4);
HORIX_RECORD_AT(HORIX_PTR_ClkQualityObj, offsetScaledLogVariance, 8);
HORIX_RECORD_SIZE(HORIX_PTR_TimePropObj, 32);
HORIX_RECORD_AT(HORIX_PTR_TimePropObj, currentUtcOffsetValid, 4);
HORIX_RECORD_AT(HORIX_PTR_TimePropObj, forwardLeap, 8);
HORIX_RECORD_AT(HORIX_PTR_TimePropObj, backwardLeap, 12);
HORIX_RECORD_AT(HORIX_PTR_TimePropObj, timeTraceable, 16);
HORIX_RECORD_AT(HORIX_PTR_TimePropObj, frequencyTraceable, 20);
HORIX_RECORD_AT(HORIX_PTR_TimePropObj, ptpTimescale, 24);
HORIX_RECORD_AT(HORIX_PTR_TimePropObj, timeSource, 28);
HORIX_RECORD_SIZE(HORIX_PTR_ParentPropObj, 24);
HORIX_RECORD_AT(HORIX_PTR_ParentPropObj, portNumber, 8);
HORIX_RECORD_AT(HORIX_PTR_ParentPropObj, statsCalculated, 12);
HORIX_RECORD_AT(HORIX_PTR_ParentPropObj, observedVariance, 16);
HORIX_RECORD_AT(HORIX_PTR_ParentPropObj, observedPhaseChangeRate, 20);
HORIX_RECORD_SIZE(HORIX_PTR_GmPropObj, 28);
HORIX_RECORD_AT(HORIX_PTR_GmPropObj, clockClass, 8);
HORIX_RECORD_AT(HORIX_PTR_GmPropObj, clockAccuracy, 12);
HORIX_RECORD_AT(HORIX_PTR_GmPropObj, offsetScaledLogVariance, 16);
HORIX_RECORD_AT(HORIX_PTR_GmPropObj, priority1, 20);
HORIX_RECORD_AT(HORIX_PTR_GmPropObj, priority2, 24);
HORIX_RECORD_SIZE(HORIX_PTR_TodSettingsObj, 8);
HORIX_RECORD_AT(HORIX_PTR_TodSettingsObj, timescale, 4);
HORIX_RECORD_SIZE(HORIX_PTR_UserDescObj, 32);
HORIX_RECORD_AT(HORIX_PTR_UserDescObj, location, 16);
HORIX_RECORD_SIZE(HORIX_PTR_ClockPropObj, 24);
HORIX_RECORD_AT(HORIX_PTR_ClockPropObj, offsetFromMaster, 8);
HORIX_RECORD_AT(HORIX_PTR_ClockPropObj, meanPathDelay, 16);

#ifdef __cplusplus
}
#endif

#endif /* HORIX_PTP_RECORDS_H */
