// SPDX-License-Identifier: MIT
// The board's clock and state as the viewer and the command line show them: one poll of the
// clock, time scale, references, sync, holdover, free-run and PTP mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "horix.h"
#include "module_connection.h"

namespace lumetra {

// The texts of one status poll; "ERR" where a read failed.
struct BoardStatusTexts {
    std::string year, dayOfYear, time, millisecond, microsecond;
    std::string timeScale;
    std::string timeRef, ppsRef;
    std::string sync, holdover, freeRun;
    std::string ptpMode;
};

// One status poll as values; what a read did not give is empty, and each failed read is in
// `failures`. Without the board's calls, the clock comes from the module's last time-of-day
// report (no sub-second parts), and the board's states, which that connection cannot read, are
// empty without a failure.
struct BoardStatusValues {
    std::optional<HORIX_TimeBcdObj> clock;  // BCD digits as the board keeps them
    bool subSecond = false;                  // the clock's millisecond and microsecond are real
    std::optional<uint32_t> timeScale;
    std::optional<std::string> timeRef, ppsRef;
    std::optional<uint32_t> sync, holdover, freeRun;
    std::optional<uint32_t> ptpMode;
    std::vector<Outcome> failures;
    // For each text a failed read leaves without a value, that read's failure in words.
    BoardStatusTexts why;
};
BoardStatusValues ReadBoardStatusValues(ModuleConnection& c);

// Read from the board where the connection has its calls, else from the module's last
// time-of-day report (without sub-second parts; the board's states show "ERR").
BoardStatusTexts ReadBoardStatus(ModuleConnection& c);
// The texts of a poll, as the viewer shows them.
BoardStatusTexts StatusTexts(const BoardStatusValues& v);
// The number written by BCD digits (0x2025 -> 2025); nothing when a nibble is not a digit.
std::optional<int> BcdValue(uint32_t bcd);

std::string TimeScaleText(uint32_t code);  // "UTC", "TAI", "GPS", "LOCAL", "Unknown"
std::string PtpModeText(uint32_t mode);    // "Slave Only", "Master Only", "Ord./Dyn. Clock", "---"

}  // namespace lumetra
