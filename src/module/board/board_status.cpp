// SPDX-License-Identifier: MIT
// One poll of the board's clock and state, and its texts.
#include "board_status.h"

#include <initializer_list>

#include "board_texts.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

using board_texts::kErr;

// Polls the board's clock and state and turns the values into display texts. ReadBoardStatusValues
// collects optional values from the board's calls or, without them, from the module's time-of-day
// report; StatusTexts then makes the texts without touching the connection, so one poll can serve
// both as numbers and as words. An empty optional is the link between the two: it becomes the
// error text.
constexpr CodeText kPtpModes[] = {
    {HORIX_MODE_SLAVE_ONLY, "Slave Only"},
    {HORIX_MODE_MASTER_ONLY, "Master Only"},
    {HORIX_MODE_ORDINARY, "Ord./Dyn. Clock"},
};

}  // namespace

std::string TimeScaleText(uint32_t code) {
    // The bound is tested while the code is still unsigned, so 0xFFFFFFFF gives "Unknown" and is
    // not looked up as -1.
    return code <= HORIX_TIMESCALE_LOCAL ? CodeToText(kTodTimescaleSet, static_cast<int>(code)) : "Unknown";
}

std::string PtpModeText(uint32_t mode) {
    for (const CodeText& row : kPtpModes)
        if (static_cast<uint32_t>(row.code) == mode) return row.text;
    return "---";
}

std::optional<int> BcdValue(uint32_t bcd) {
    int value = 0, scale = 1;
    // Takes the lowest nibble first: 0x2025 adds 5, 20, 0 and 2000. A nibble above 9, as in 0x1A,
    // ends it with no value. Eight digits give at most 99999999, which fits an int.
    for (int digit = 0; digit < 8; ++digit, bcd >>= 4) {
        const uint32_t d = bcd & 0xFu;
        if (d > 9) return std::nullopt;
        value += static_cast<int>(d) * scale;
        if (digit < 7) scale *= 10;
    }
    return value;
}

BoardStatusValues ReadBoardStatusValues(ModuleConnection& c) {
    BoardStatusValues s;
    const std::optional<BoardAccess> board = c.Board();
    if (!board) {
        // The module's time-of-day report: always there, without sub-second parts.
        const TimeOfDay tod = c.LastTimeOfDay().value_or(TimeOfDay{});
        // Millisecond and microsecond stay zero and print as 000; subSecond, left false, tells
        // them from real ones. When there is no report, a default TimeOfDay still fills the clock,
        // so its texts are not "ERR".
        HORIX_TimeBcdObj clock{};
        clock.year = static_cast<uint32_t>(tod.year);
        clock.dayOfYear = static_cast<uint32_t>(tod.dayOfYear);
        clock.hour = static_cast<uint32_t>(tod.hour);
        clock.minute = static_cast<uint32_t>(tod.minute);
        clock.second = static_cast<uint32_t>(tod.second);
        s.clock = clock;
        s.timeScale = static_cast<uint32_t>(tod.timescale);
        s.timeRef = tod.lock;
        s.ppsRef = tod.extra;
        return s;
    }
    HORIX_BoardObj* const b = board->board;
    using T = BoardStatusTexts;
    // Keeps a failed call, and says why beside each text it would have filled.
    const auto note = [&s](const char* call, int rc, std::initializer_list<std::string T::*> texts) {
        // The board call is made while the arguments are evaluated, so rc is already its result
        // here. A failure does not stop the poll: the later reads still run.
        if (rc == HORIX_OK) return true;
        s.failures.push_back(Outcome::Failed(Transport::Board, call, rc));
        for (std::string T::*text : texts) s.why.*text = FailureText(s.failures.back());
        return false;
    };
    HORIX_TimeBcdObj bcd{};
    if (note("HORIX_CS_getTimeBcd", HORIX_CS_getTimeBcd(b, &bcd),
             {&T::year, &T::dayOfYear, &T::time, &T::millisecond, &T::microsecond})) {
        s.clock = bcd;
        s.subSecond = true;
    }
    uint32_t scale = 0;
    if (note("HORIX_CS_getTimeScale", HORIX_CS_getTimeScale(b, &scale), {&T::timeScale})) s.timeScale = scale;
    HORIX_SS_RefObj ref{};
    if (note("HORIX_SS_getRef", HORIX_SS_getRef(b, &ref), {&T::timeRef, &T::ppsRef})) {
        s.timeRef = FieldString(ref.timeRef, sizeof ref.timeRef);
        s.ppsRef = FieldString(ref.ppsRef, sizeof ref.ppsRef);
    }
    // One variable serves four reads; it is copied only after its own call succeeded, so a failed
    // read does not pass on the value of the one before.
    uint32_t v = 0;
    if (note("HORIX_SS_getSync", HORIX_SS_getSync(b, &v), {&T::sync})) s.sync = v;
    if (note("HORIX_SS_getHoldover", HORIX_SS_getHoldover(b, &v), {&T::holdover})) s.holdover = v;
    if (note("HORIX_SS_getFreeRun", HORIX_SS_getFreeRun(b, &v), {&T::freeRun})) s.freeRun = v;
    if (note("HORIX_PTR_getMode", HORIX_PTR_getMode(b, board->instance, &v), {&T::ptpMode})) s.ptpMode = v;
    return s;
}

BoardStatusTexts StatusTexts(const BoardStatusValues& v) {
    BoardStatusTexts s;
    if (v.clock) {
        // BCD fields written in hexadecimal show their decimal digits.
        const HORIX_TimeBcdObj& t = *v.clock;
        s.year = HexDigits(t.year, 4);
        // The width keeps leading zeros: day 45, held as 0x45, shows as "045".
        s.dayOfYear = HexDigits(t.dayOfYear, 3);
        s.time = HexDigits(t.hour, 2) + ":" + HexDigits(t.minute, 2) + ":" + HexDigits(t.second, 2);
        s.millisecond = HexDigits(t.millisecond, 3);
        s.microsecond = HexDigits(t.microsecond, 3);
    } else {
        s.year = s.dayOfYear = s.time = s.millisecond = s.microsecond = kErr;
    }
    s.timeScale = v.timeScale ? TimeScaleText(*v.timeScale) : kErr;
    s.timeRef = v.timeRef.value_or(kErr);
    s.ppsRef = v.ppsRef.value_or(kErr);
    const auto flag = [](const std::optional<uint32_t>& f) {
        return f ? std::string(FlagText(static_cast<int>(*f))) : std::string(kErr);
    };
    s.sync = flag(v.sync);
    s.holdover = flag(v.holdover);
    s.freeRun = flag(v.freeRun);
    s.ptpMode = v.ptpMode ? PtpModeText(*v.ptpMode) : kErr;
    return s;
}

BoardStatusTexts ReadBoardStatus(ModuleConnection& c) { return StatusTexts(ReadBoardStatusValues(c)); }

}  // namespace lumetra
