// SPDX-License-Identifier: MIT
// Clock, status and reference behaviour of an emulated timing board.
#include "board_state.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace horixsim {

// Keeps the state of one emulated board and the rules by which it changes. Board UTC is not stored
// but derived from host time plus clockOffsetMicros, and the offset of a time scale is added when
// it is read. The setters of references, sync, holdover and free-run stamp an event only when the
// value really changes. The member functions take no lock themselves, so the caller holds mu. Time
// spans use the monotonic clock read here, which steps of the wall clock do not move.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Reference names are 4 characters without a terminator; shorter ones are padded with zeros.
void CopyName(char dst[4], const char* src) {
    std::memset(dst, 0, 4);
    // strnlen stops at 4, so a longer name is cut and a name of exactly 4 characters fills the
    // field without a terminator.
    std::memcpy(dst, src, strnlen(src, 4));
}

RefEntry Entry(uint32_t enable, uint32_t priority, const char* time, const char* pps) {
    RefEntry e;
    e.enable = enable;
    e.priority = priority;
    CopyName(e.timeRef, time);
    CopyName(e.ppsRef, pps);
    return e;
}

}  // namespace

// Board 1 with 2 PTP instances gets the properties word 0x48580102. The three reference tables
// start out equal.
Board::Board(int idx, int instances, int phaseMs) : index(idx), update(phaseMs) {
    // Properties word: PTP instance count in bits 0-7, board number in bits 8-15, and the
    // board family 0x4858 ("HX") in the upper half.
    props = (0x4858u << 16) | ((static_cast<uint32_t>(idx) & 0xFF) << 8) | (static_cast<uint32_t>(instances) & 0xFF);
    for (int i = 0; i < instances; ++i) modules.emplace_back(idx, i, phaseMs);
    startSteadyMs = SteadyMs();
    year = ToCalendar(UtcMicros()).year;
    int64_t now = UtcMicros();
    for (auto& t : eventUtcMicros) t = now;
    RefTable factory{};
    factory[0] = Entry(1, 1, "GPS", "GPS");
    factory[1] = Entry(1, 2, "PTP", "PTP");
    factory[2] = Entry(1, 3, "IRIG", "IRIG");
    refTables[kRefFactory] = factory;
    refTables[kRefUser] = factory;
    refTables[kRefWorking] = factory;
    hostRefs.resize(2);
    // Turns the second host reference's name from HOST into HOS2.
    hostRefs[1].refId[3] = '2';
    char serial[64];
    std::snprintf(serial, sizeof serial, "HXPCI-2024-%06d-EMULATED-BOARD%02d", 100 + idx, idx % 100);
    // The text has 34 characters for small board numbers and 32 are kept, so the last two digits
    // are cut off. Boards still differ in the six-digit number: board 0 has 000100, board 1 has
    // 000101.
    serialNo.assign(serial, 32);
    static const char kLog[] = "E0001 PLL unlocked at start-up; E0002 GPS antenna open; cleared";
    // The terminator is not copied; the rest of the 120 bytes is already zero.
    std::memcpy(errorLog.data(), kLog, sizeof kLog - 1);
}

int64_t Board::UtcMicros() const { return HostUtcMicros() + clockOffsetMicros; }

int64_t Board::ScaleMicros(int64_t utcMicros, uint32_t scale) const {
    int64_t off = 0;
    // Scales 0 to 2 index scaleOffset. Any other value is treated as local time: 3600 s by
    // default, 7200 s while dstState is set.
    if (scale < 3) off = scaleOffset[scale];
    else off = static_cast<int64_t>(timeZoneOffset) + (dstState ? 3600 : 0);
    return utcMicros + off * 1000000;
}

void Board::SetScaleTime(int64_t scaleMicros) {
    // ScaleMicros(0, ...) yields the bare offset of the scale. In TAI that is 37,000,000
    // microseconds, which are taken off to get back to UTC.
    int64_t utcWanted = scaleMicros - (ScaleMicros(0, timeScale));
    clockOffsetMicros = utcWanted - HostUtcMicros();
}

// A null pointer leaves that reference as it is. Setting the name already in use moves no stamp.
void Board::SetRefs(const char* time, const char* pps) {
    if (time && std::strncmp(time, timeRef, 4) != 0) {
        CopyName(timeRef, time);
        Stamp(kEvTimeRef);
    }
    if (pps && std::strncmp(pps, ppsRef, 4) != 0) {
        CopyName(ppsRef, pps);
        Stamp(kEvPpsRef);
    }
}

void Board::SetSync(bool on) {
    if ((sync != 0) == on) return;
    sync = on;
    // tfom follows sync alone: 3 when it is gained, 9 when it is lost, which lies above the
    // default maxTfom of 7.
    tfom = on ? 3 : 9;
    Stamp(kEvSync);
}

void Board::SetHoldover(bool on) {
    if ((holdover != 0) == on) return;
    holdover = on;
    Stamp(kEvHoldover);
    // Leaving holdover moves kEvHoldover but not this stamp, which therefore keeps the time of the
    // last entry.
    if (on) Stamp(kEvHoldoverEntry);
}

void Board::SetFreeRun(bool on) {
    if ((freeRun != 0) == on) return;
    freeRun = on;
    Stamp(kEvFreeRun);
}

void Board::Reset(int64_t steadyMs) {
    for (auto& m : modules) m.ResetWithCause(HORIX_RESET_CAUSE_RESET_PIN, steadyMs);
    // The modules and the board restart from the same instant.
    startSteadyMs = steadyMs;
    update.Cancel();
    // The board comes back locked to its references, but every state went through a change.
    for (int e : {kEvTimeRef, kEvPpsRef, kEvSync}) Stamp(static_cast<Event>(e));
}

std::array<Board::RefStateRow, 16> Board::RefStates() const {
    static const char* kNames[16] = {"GPS", "PTP", "IRIG", "PPS", "FREQ", "HOST", "NTP", "DCF",
                                     "MSF", "WWVB", "GAL", "GLO", "BDS", "EXT1", "EXT2", "INT"};
    std::array<RefStateRow, 16> rows{};
    for (int i = 0; i < 16; ++i) {
        CopyName(rows[i].name, kNames[i]);
        bool current = std::strncmp(kNames[i], timeRef, 4) == 0 || std::strncmp(kNames[i], ppsRef, 4) == 0;
        // valid: 1 when the reference is present; quality: 0 best .. 15 unusable.
        rows[i].valid = (i < 3 || i == 15 || current) ? 1 : 0;
        // With GPS as both references, GPS has quality 1, PTP, IRIG and INT have 4, and PPS, which
        // is not valid, has 15.
        rows[i].quality = current ? 1 : (rows[i].valid ? 4 : 15);
    }
    return rows;
}

}  // namespace horixsim
