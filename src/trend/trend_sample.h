// SPDX-License-Identifier: MIT
// One reading of the trend: when it was taken and what the module reported.
#pragma once

#include <cstdint>

namespace lumetra::trend {

inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// A point of the trend. Times are UTC nanoseconds since 1970-01-01T00:00:00Z (no leap seconds).
struct Sample {
    std::int64_t timeNs = 0;
    double offsetNs = 0;          // offset from master
    double meanPathDelayNs = 0;   // mean path delay
    std::uint16_t stepsRemoved = 0;
    std::uint8_t portState = 0;   // the module's port state code (8 is Slave)

    friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace lumetra::trend
