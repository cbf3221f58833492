// SPDX-License-Identifier: MIT
// The exporter's own process as every Prometheus exporter shows it: CPU time, memory, open
// descriptors and start time, read from /proc.
#pragma once

#include <optional>
#include <string>

namespace lumetra::exporter {

struct ProcessStats {
    std::optional<double> cpuSeconds;           // user and system time
    std::optional<double> residentBytes;
    std::optional<double> virtualBytes;
    std::optional<double> openFds;
    std::optional<double> maxFds;                // the soft limit; absent when unlimited
    std::optional<double> startTimeSeconds;      // since the Unix epoch
};

// Reads `processDir` (stat, limits and fd/ of a process, "/proc/self") and `systemStat` (the
// boot time in "/proc/stat"). A value that cannot be read is absent; the others are still there.
ProcessStats ReadProcessStats(const std::string& processDir = "/proc/self", const std::string& systemStat = "/proc/stat");

}  // namespace lumetra::exporter
