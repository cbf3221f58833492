// SPDX-License-Identifier: MIT
// Clock, status and host-reference families against the emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "horix.h"
#include "board_handle.h"

namespace {

// Drives a board's clock, status and host-reference calls through the C interface and compares the
// answers with the host's clock or with what was just written. The fixture owns the emulator
// process, so a test starts with a new one and sees no settings left by another. BoardHandle lives
// inside the test body and therefore closes its board before the fixture takes the emulator down.
// HostSeconds, CalendarSeconds and FromBcd bring the different time formats to plain seconds,
// where they can be compared within a tolerance.
class BoardClock : public ::testing::Test {
protected:
    SimProcess sim{{}};
};

int64_t HostSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Seconds since 1970 of a calendar time whose day of the year counts from 1.
int64_t CalendarSeconds(uint32_t year, uint32_t yday, uint32_t h, uint32_t m, uint32_t s) {
    // The empty braces leave the month at 0, which is January, and the time of day at midnight.
    struct tm jan1 {};
    jan1.tm_year = static_cast<int>(year) - 1900;
    jan1.tm_mday = 1;
    // timegm reads the fields as UTC, so the time zone of the host doesn't shift the result. Day 1
    // adds nothing: for day 123 of 2010, 122 * 86400 is added to 1262304000, and 12:34:56 adds
    // 45296 more, giving 1272890096.
    return timegm(&jan1) + (int64_t(yday) - 1) * 86400 + h * 3600 + m * 60 + s;
}

// Takes the lowest four bits as the ones digit and works upwards: 0x123 gives 3 + 2 * 10 + 1 * 100
// = 123. Zero skips the loop and stays 0.
uint32_t FromBcd(uint32_t v) {
    uint32_t out = 0, scale = 1;
    for (; v; v >>= 4, scale *= 10) out += (v & 0xF) * scale;
    return out;
}

TEST_F(BoardClock, TimeFollowsTheHostInEveryScaleAndFormat) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    uint32_t zone = 0;
    ASSERT_EQ(0, HORIX_CS_getTimeZoneOff(h.b, &zone));
    // `offset` is how many seconds the scale runs ahead of UTC, negative for a zone behind it.
    struct Case {
        uint32_t scale;
        int64_t offset;
    };
    // The zone arrives as an unsigned word; the cast to int32_t restores its sign before it is
    // widened, otherwise a zone west of UTC would become an offset of over four billion seconds.
    for (const Case& c : {Case{HORIX_TIMESCALE_UTC, 0}, Case{HORIX_TIMESCALE_TAI, 37}, Case{HORIX_TIMESCALE_GPS, 18},
                          Case{HORIX_TIMESCALE_LOCAL, int32_t(zone)}}) {
        ASSERT_EQ(0, HORIX_CS_setTimeScale(h.b, &c.scale));
        uint32_t got = 99;
        ASSERT_EQ(0, HORIX_CS_getTimeScale(h.b, &got));
        EXPECT_EQ(c.scale, got);
        uint32_t secs = 0, sub = 0;
        HORIX_TimeObj t{};
        HORIX_TimeBcdObj bcd{};
        ASSERT_EQ(0, HORIX_CS_getTimeSec(h.b, &secs, &sub));
        ASSERT_EQ(0, HORIX_CS_getTime(h.b, &t));
        ASSERT_EQ(0, HORIX_CS_getTimeBcd(h.b, &bcd));
        // The host is read after the three board calls, so the time they took and the cut-off
        // fractions on both sides have to fit into the two seconds of tolerance.
        int64_t want = HostSeconds() + c.offset;
        EXPECT_NEAR(double(want), double(secs), 2.0) << "scale " << c.scale;
        EXPECT_LT(sub, 1000000u);
        EXPECT_NEAR(double(want), double(CalendarSeconds(t.year, t.dayOfYear, t.hour, t.minute, t.second)), 2.0);
        EXPECT_NEAR(double(want), double(CalendarSeconds(FromBcd(bcd.year), FromBcd(bcd.dayOfYear), FromBcd(bcd.hour),
                                                         FromBcd(bcd.minute), FromBcd(bcd.second))),
                    2.0);
        EXPECT_LT(FromBcd(bcd.millisecond), 1000u);
        EXPECT_LT(FromBcd(bcd.microsecond), 1000u);
    }
    // The record goes in with the scale to ask about and comes back with its offset. The board
    // runs on the local scale by now, so the answer can't depend on TAI being selected.
    HORIX_CS_TimeScaleOffObj off{HORIX_TIMESCALE_TAI, 0};
    ASSERT_EQ(0, HORIX_CS_getTimeScaleOff(h.b, &off));
    EXPECT_EQ(37u, off.offset);
}

TEST_F(BoardClock, TimeSetsMoveTheBoardClockInEachFormat) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    const HORIX_TimeObj t{2010, 123, 12, 34, 56, 0};
    ASSERT_EQ(0, HORIX_CS_setTime(h.b, &t));
    uint32_t secs = 0, sub = 0;
    ASSERT_EQ(0, HORIX_CS_getTimeSec(h.b, &secs, &sub));
    EXPECT_NEAR(double(CalendarSeconds(2010, 123, 12, 34, 56)), double(secs), 2.0);

    // The digits are written as hex: 0x10 means ten seconds, not sixteen.
    const HORIX_TimeBcdObj bcd{0x2020, 0x001, 0x00, 0x00, 0x10, 0x500, 0};
    ASSERT_EQ(0, HORIX_CS_setTimeBcd(h.b, &bcd));
    // Read back in the other format, which shows that the BCD set moved the same clock.
    HORIX_TimeObj back{};
    ASSERT_EQ(0, HORIX_CS_getTime(h.b, &back));
    EXPECT_EQ(2020u, back.year);
    EXPECT_EQ(1u, back.dayOfYear);
    // The clock runs on between set and get, so the second may have advanced a little; year and
    // day are far enough from midnight to be compared exactly.
    EXPECT_NEAR(10.0, double(back.second), 2.0);

    // Goes from 2020 back to 2010, so a set must be able to turn the clock backwards too.
    ASSERT_EQ(0, HORIX_CS_setTimeSec(h.b, 1285763045, 0));
    ASSERT_EQ(0, HORIX_CS_getTimeSec(h.b, &secs, &sub));
    EXPECT_NEAR(1285763045.0, double(secs), 2.0);

    // Day 400 exists in no year; the set has to be refused instead of rolling over into the next
    // one.
    const HORIX_TimeObj bad{2010, 400, 0, 0, 0, 0};
    EXPECT_EQ(20004, HORIX_CS_setTime(h.b, &bad));
}

TEST_F(BoardClock, StoredClockSettingsReadBack) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    // Second 60 is the leap second itself, at the end of day 366 of the leap year 2016; it must
    // not be folded into the next day.
    HORIX_CS_LeapSecObj leap{1, {2016, 366, 23, 59, 60, 0}}, leapBack{};
    ASSERT_EQ(0, HORIX_CS_setLeapSec(h.b, &leap));
    ASSERT_EQ(0, HORIX_CS_getLeapSec(h.b, &leapBack));
    EXPECT_EQ(0, std::memcmp(&leap, &leapBack, sizeof leap));
    HORIX_CS_TimeDiscontObj dis{{2020, 1, 0, 0, 0, 0}, {2020, 1, 0, 0, 1, 0}, 5}, disBack{};
    ASSERT_EQ(0, HORIX_CS_setTimeDiscont(h.b, &dis));
    ASSERT_EQ(0, HORIX_CS_getTimeDiscont(h.b, &disBack));
    EXPECT_EQ(0, std::memcmp(&dis, &disBack, sizeof dis));
    HORIX_CS_DstRuleObj rule{1, {{3, 5, 0, 2}}, {{10, 5, 0, 3}}, 3600}, ruleBack{};
    ASSERT_EQ(0, HORIX_CS_setDstRule(h.b, &rule));
    ASSERT_EQ(0, HORIX_CS_getDstRule(h.b, &ruleBack));
    EXPECT_EQ(0, std::memcmp(&rule, &ruleBack, sizeof rule));

    struct Word {
        int (*get)(HORIX_BoardObj*, uint32_t*);
        int (*set)(HORIX_BoardObj*, const uint32_t*);
        uint32_t value;
    };
    // The -18000 wraps to 4294949296 in the unsigned word and has to come back bit for bit, or the
    // zone would lose its sign.
    for (const Word& w : {Word{HORIX_CS_getYear, HORIX_CS_setYear, 2031}, Word{HORIX_CS_getDstState, HORIX_CS_setDstState, 1},
                          Word{HORIX_CS_getTimeZoneOff, HORIX_CS_setTimeZoneOff, uint32_t(-18000)}}) {
        uint32_t got = 0;
        ASSERT_EQ(0, w.set(h.b, &w.value));
        ASSERT_EQ(0, w.get(h.b, &got));
        EXPECT_EQ(w.value, got);
    }
    const uint32_t adj = 250;
    EXPECT_EQ(0, HORIX_CS_subsecAdj(h.b, &adj));
}

TEST_F(BoardClock, StatusFlagsAndTimestampsFollowControlCommands) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    HORIX_SS_RefObj ref{};
    ASSERT_EQ(0, HORIX_SS_getRef(h.b, &ref));
    EXPECT_STREQ("GPS", ref.timeRef);
    EXPECT_STREQ("GPS", ref.ppsRef);
    HORIX_TimeObj before[6], after[6];
    // Taken before the control commands, as the baseline for the comparison further down.
    for (uint32_t e = 0; e < 6; ++e) ASSERT_EQ(0, HORIX_SS_getTimestamp(h.b, e, &before[e]));

    EXPECT_EQ("OK", sim.CtlLine("ref PTP IRIG"));
    EXPECT_EQ("OK", sim.CtlLine("holdover on"));
    EXPECT_EQ("OK", sim.CtlLine("sync off"));
    ASSERT_EQ(0, HORIX_SS_getRef(h.b, &ref));
    EXPECT_STREQ("PTP", ref.timeRef);
    EXPECT_STREQ("IRIG", ref.ppsRef);
    // The flags start at 9, a value that is neither on nor off, so a call that reports success
    // without writing its result is noticed.
    uint32_t sync = 9, holdover = 9, freeRun = 9, tfom = 0, uptime = 0;
    ASSERT_EQ(0, HORIX_SS_getSync(h.b, &sync));
    ASSERT_EQ(0, HORIX_SS_getHoldover(h.b, &holdover));
    ASSERT_EQ(0, HORIX_SS_getFreeRun(h.b, &freeRun));
    ASSERT_EQ(0, HORIX_SS_getTfom(h.b, &tfom));
    ASSERT_EQ(0, HORIX_SS_getUptime(h.b, &uptime));
    EXPECT_EQ(0u, sync);
    EXPECT_EQ(1u, holdover);
    EXPECT_EQ(0u, freeRun);
    EXPECT_LT(uptime, 60u);
    for (uint32_t e = 0; e < 6; ++e) ASSERT_EQ(0, HORIX_SS_getTimestamp(h.b, e, &after[e]));
    // Event 2 is the one that the three control commands leave alone; the other five must carry a
    // new time.
    const bool moved[6] = {true, true, false, true, true, true};
    for (int e = 0; e < 6; ++e)
        EXPECT_EQ(moved[e], std::memcmp(&before[e], &after[e], sizeof(HORIX_TimeObj)) != 0) << "event " << e;
    HORIX_TimeObj t{};
    // Events run from 0 to 5, so 6 is the first index past the end.
    EXPECT_EQ(10005, HORIX_SS_getTimestamp(h.b, 6, &t));

    uint32_t v = 0;
    ASSERT_EQ(0, HORIX_SS_setMaxTfom(h.b, 5));
    ASSERT_EQ(0, HORIX_SS_getMaxTfom(h.b, &v));
    EXPECT_EQ(5u, v);
    ASSERT_EQ(0, HORIX_SS_setHoldoverTO(h.b, 120));
    // `v` still holds the 5 from the get above, so 120 can come from this call alone.
    ASSERT_EQ(0, HORIX_SS_getHoldoverTO(h.b, &v));
    EXPECT_EQ(120u, v);
}

TEST_F(BoardClock, WaitEndsAtTheNextSecondBoundary) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    ASSERT_EQ(0, HORIX_waitFor(h.b, 0, 0));
    uint32_t secs = 0, sub = 0;
    ASSERT_EQ(0, HORIX_CS_getTimeSec(h.b, &secs, &sub));
    // Right after a second boundary the fraction must be small. The bound of 500000 microseconds
    // leaves half a second for the call that reads it.
    EXPECT_LT(sub, 500000u);
    EXPECT_EQ(14, HORIX_waitFor(h.b, 99, 0));  // not a wait this board knows
}

TEST_F(BoardClock, HostReferencesKeepTheirSettings) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    uint32_t n = 0;
    ASSERT_EQ(0, HORIX_HR_getNumInst(h.b, &n));
    ASSERT_EQ(2u, n);
    // The two values differ, so a swap on the way in or out would show in the get.
    ASSERT_EQ(0, HORIX_HR_setValidity(h.b, 1, 1, 7));
    uint32_t v1 = 0, v2 = 0;
    ASSERT_EQ(0, HORIX_HR_getValidity(h.b, 1, &v1, &v2));
    EXPECT_EQ(1u, v1);
    EXPECT_EQ(7u, v2);
    const uint32_t gps = HORIX_TIMESCALE_GPS;
    ASSERT_EQ(0, HORIX_HR_setTimeScale(h.b, 1, &gps));
    uint32_t scale = 0;
    ASSERT_EQ(0, HORIX_HR_getTimeScale(h.b, 1, &scale));
    EXPECT_EQ(gps, scale);
    HORIX_HR_LocalObj local{1, {{3, 5, 0, 2}}, {{10, 5, 0, 3}}, 3600, 60}, localBack{};
    ASSERT_EQ(0, HORIX_HR_setLocal(h.b, 0, &local));
    ASSERT_EQ(0, HORIX_HR_getLocal(h.b, 0, &localBack));
    EXPECT_EQ(0, std::memcmp(&local, &localBack, sizeof local));
    // Four characters and the terminating zero that the string comparison needs.
    char id[5] = {};
    ASSERT_EQ(0, HORIX_HR_getRefId(h.b, 0, id));
    EXPECT_STREQ("HOST", id);
    const HORIX_TimeObj t{2024, 10, 1, 2, 3, 0};
    EXPECT_EQ(0, HORIX_HR_setTime(h.b, 0, &t));
    // With two instances, 0 and 1, index 2 is the first one refused.
    EXPECT_EQ(10004, HORIX_HR_getRefId(h.b, 2, id));
}

}  // namespace
