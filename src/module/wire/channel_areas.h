// SPDX-License-Identifier: MIT
// The values the serial channel stored from the module's replies, one area per group.
#pragma once

#include "horix_ptp_records.h"

namespace lumetra {

// The last time-of-day report, each value packed BCD (2010 is 0x2010); day 1 is 1 January, as on the board.
// millisecond and microsecond are never reported and stay 0.
struct TodReport {
    int year = 0;
    int dayOfYear = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int microsecond = 0;
};

// Time-of-day timescale of a report (not the TOD output setting).
inline constexpr int kTodReportUtc = 0;
inline constexpr int kTodReportTai = 1;
inline constexpr int kTodReportGps = 2;
inline constexpr int kTodReportOther = 15;

// The PPS output settings, as the serial line carries them (one line for both).
struct PpsSettings {
    int enable = 0;
    int risingEdge = 0;
};

// What the reply parser stored last, one area per group. Requests never clear it.
struct ChannelAreas {
    HORIX_PTR_EthernetItfObj ethernet{};
    unsigned char mac[8]{};  // six address bytes, two reserved bytes that stay zero
    TodReport tod{};
    int todTimescale = 0;
    HORIX_PTR_ClockSettingsObj clockSettings{};
    HORIX_PTR_ModuleInfoObj moduleInfo{};
    HORIX_PTR_TodSettingsObj todSettings{};
    HORIX_PTR_GmPropObj gm{};
    HORIX_PTR_ParentPropObj parent{};
    HORIX_PTR_ClkQualityObj clockQuality{};
    HORIX_PTR_UnitSettingsObj unitSettings{};
    HORIX_PTR_PortStateObj portState{};
    HORIX_PTR_TimePropObj timeProperties{};
    HORIX_PTR_PortSettingsObj portSettings{};
    char todStatus[5]{};  // "OK!" or "No" after a report
    char todExtra[7]{};   // "-" after a report
    int moduleStatus = -1;
    HORIX_PTR_UserDescObj userDesc{{'U', 'n', 'k', 'n', 'o', 'w', 'n'}, {'U', 'n', 'k', 'n', 'o', 'w', 'n'}};
    HORIX_PTR_ClockPropObj clockProperties{};
    PpsSettings pps{};
};

}  // namespace lumetra
