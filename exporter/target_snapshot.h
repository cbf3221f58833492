// SPDX-License-Identifier: MIT
// What one read cycle learned about a target (a board, or a module on a serial line), and the
// counters kept across cycles. Values a cycle could not read are absent.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "horix.h"

namespace lumetra::exporter {

// Bucket bounds of the read duration histogram, in seconds.
inline constexpr std::array<double, 12> kDurationBounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                       0.1,   0.25,   0.5,   1,    2.5,   10};

struct DurationHistogram {
    std::array<std::uint64_t, kDurationBounds.size()> buckets{};  // not cumulative
    std::uint64_t count = 0;
    double sum = 0;
    void Observe(double seconds);
};

struct PtpInstanceValues {
    int instance = 0;
    std::optional<HORIX_PTR_PortStateObj> portState;
    std::optional<HORIX_PTR_GmPropObj> grandmaster;
    std::optional<HORIX_PTR_ClkQualityObj> quality;
    std::optional<HORIX_PTR_UnitSettingsObj> unit;
    std::optional<HORIX_PTR_TimePropObj> timeProperties;
    std::optional<HORIX_PTR_ClockPropObj> clockProperties;  // serial line only
};

struct ImageVersion {
    std::string image;  // "firmware", "fpga"
    std::string version;
};

// Metric names of the watched status events, in the order of EventCounter's counts (the
// board's events in the order of kWatchedEvents: time and PPS reference, sync, holdover,
// holdover entry).
inline constexpr std::array<const char*, 5> kEventNames{
    "time_reference", "pps_reference", "sync", "holdover", "holdover_entry"};

struct TargetSnapshot {
    enum class Kind { Board, Serial };
    Kind kind = Kind::Board;
    std::string id;  // the board number, or the serial port

    // Kept across cycles.
    bool up = false;
    std::map<std::string, std::uint64_t> readErrors;  // call -> failures
    // call -> its last failure in words, with the status ("HORIX_SS_getSync failed, status 14:
    // a device control request failed", "GetPortState: no reply from the module")
    std::map<std::string, std::string> lastFailures;
    DurationHistogram duration;
    std::optional<std::array<std::uint64_t, kEventNames.size()>> events;
    // How the target is reached once it was opened: "lumetrad" or "direct".
    std::optional<std::string> via;

    // This cycle's values.
    std::optional<uint32_t> synchronized, holdover, freeRun, uptimeSeconds;
    std::optional<HORIX_SS_RefObj> reference;
    std::optional<double> timeOffsetSeconds;
    std::vector<ImageVersion> images;
    std::vector<PtpInstanceValues> instances;

    // Drops this cycle's values, keeps the counters.
    void ClearValues();
    // True when this cycle left any value (a cycle that lost the target leaves none).
    bool HasValues() const;
};

}  // namespace lumetra::exporter
