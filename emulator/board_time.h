// SPDX-License-Identifier: MIT
// The board clock: host time in the board's time scale, and its three record formats.
#pragma once

#include <cstdint>

namespace horixsim {

enum TimeScale : uint32_t { kScaleUtc = 0, kScaleTai = 1, kScaleGps = 2, kScaleLocal = 3 };

// A calendar time as the board's time records carry it. The day of the year counts from 1
// (1 January is day 1) and the sub-second part is in microseconds.
struct BoardTime {
    uint32_t year, dayOfYear, hour, minute, second, micros;
};

// Microseconds since 1970-01-01 00:00:00 UTC, from the host's real-time clock.
int64_t HostUtcMicros();

// Converts a count of scale seconds (since 1970 in that scale) plus microseconds to a calendar time.
BoardTime ToCalendar(int64_t scaleMicros);
// The inverse; false when a field is out of range (day 0, hour 24 and the like).
bool FromCalendar(const BoardTime& t, int64_t* scaleMicros);

// Packed BCD of v, four bits per decimal digit (2010 gives 0x2010).
uint32_t ToBcd(uint32_t v);
// The inverse; false when a nibble is not a decimal digit.
bool FromBcd(uint32_t bcd, uint32_t* v);

}  // namespace horixsim
