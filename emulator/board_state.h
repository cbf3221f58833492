// SPDX-License-Identifier: MIT
// State of one emulated timing board: its clock, status, reference tables, logs, host
// references, stored images and its PTP modules.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board_time.h"
#include "faults.h"
#include "image_update.h"
#include "module_state.h"

namespace horixsim {

// One reference table entry: 4 characters per reference name, no terminator.
struct RefEntry {
    uint32_t enable = 0;
    uint32_t priority = 0;
    char timeRef[4] = {};
    char ppsRef[4] = {};
    bool Free() const { return enable == 0 && timeRef[0] == '\0' && ppsRef[0] == '\0'; }
};
using RefTable = std::array<RefEntry, 15>;

// Table selectors: 0 factory default, 1 user default, 2 the working table.
inline constexpr uint32_t kRefFactory = 0, kRefUser = 1, kRefWorking = 2;

// Status events with a time stamp; index 2 is the free-run state.
enum Event { kEvTimeRef = 0, kEvPpsRef = 1, kEvFreeRun = 2, kEvSync = 3, kEvHoldover = 4, kEvHoldoverEntry = 5 };
inline constexpr int kEventCount = 6;

struct HostRef {
    uint32_t validity[2] = {0, 0};
    uint32_t timeScale = kScaleUtc;
    std::vector<uint8_t> local = std::vector<uint8_t>(44, 0);  // host form of the local record
    int64_t lastTimeUtcMicros = 0;
    char refId[4] = {'H', 'O', 'S', 'T'};
};

class Board {
public:
    Board(int index, int instances, int phaseMs);

    // Everything below is guarded by mu; the waiters of the second boundary use changed.
    std::mutex mu;
    std::condition_variable changed;

    int index;
    uint32_t props;
    std::vector<ModuleState> modules;

    // Clock.
    int64_t clockOffsetMicros = 0;  // board UTC minus host UTC, moved by time sets
    uint32_t timeScale = kScaleUtc;
    int32_t scaleOffset[3] = {0, 37, 18};  // UTC, TAI and GPS minus UTC, in seconds
    int32_t timeZoneOffset = 3600;         // LOCAL minus UTC outside daylight saving, seconds
    uint32_t dstState = 0;                 // 1 while daylight saving adds an hour
    std::vector<uint8_t> dstRule = std::vector<uint8_t>(40, 0);
    std::vector<uint8_t> leapSecond = std::vector<uint8_t>(28, 0);
    std::vector<uint8_t> timeDiscont = std::vector<uint8_t>(52, 0);
    uint32_t year = 0;
    uint32_t subsecAdjust = 0;

    // Status.
    char timeRef[4] = {'G', 'P', 'S', 0};
    char ppsRef[4] = {'G', 'P', 'S', 0};
    uint32_t sync = 1, holdover = 0, freeRun = 0;
    uint32_t tfom = 3, maxTfom = 7, holdoverTimeout = 3600;
    int64_t startSteadyMs = 0;
    std::array<int64_t, kEventCount> eventUtcMicros{};

    RefTable refTables[3];
    std::vector<HostRef> hostRefs;
    std::array<uint8_t, 120> errorLog{};
    std::array<uint32_t, 16> alarms{};
    std::string versionText = "HX1.42";
    std::string serialNo;
    ImageUpdate update;
    // This board's own fault switches: atomics, read without the lock.
    Faults faults;

    // Board UTC now, in microseconds since 1970.
    int64_t UtcMicros() const;
    // Scale time now or at utcMicros: UTC plus the scale's offset.
    int64_t ScaleMicros(int64_t utcMicros, uint32_t scale) const;
    int64_t ScaleMicrosNow() const { return ScaleMicros(UtcMicros(), timeScale); }
    // Sets the board clock so that it reads scaleMicros in the current time scale now.
    void SetScaleTime(int64_t scaleMicros);
    void Stamp(Event e) { eventUtcMicros[e] = UtcMicros(); }

    // State changes that move their event stamps (only when the value really changes).
    void SetRefs(const char* time, const char* pps);
    void SetSync(bool on);
    void SetHoldover(bool on);
    void SetFreeRun(bool on);
    // Board reset: modules restart with the reset pin as their cause, status stamps move.
    void Reset(int64_t steadyMs);

    // The reference state table: 16 known references, each with validity and quality.
    struct RefStateRow {
        char name[4];
        uint32_t valid;
        uint32_t quality;
    };
    std::array<RefStateRow, 16> RefStates() const;
};

// Milliseconds of the monotonic clock, for module walks and uptime.
int64_t SteadyMs();

}  // namespace horixsim
