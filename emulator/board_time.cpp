// SPDX-License-Identifier: MIT
// Calendar and BCD conversions of the board clock.
#include "board_time.h"

#include <chrono>
#include <ctime>

namespace horixsim {

// Converts the board clock between microseconds since 1970, calendar fields and packed BCD. The
// calendar functions know nothing of scales: they treat the count they get as if it were UTC, so
// the caller adds or removes the scale's offset. Leap seconds are not counted, which makes a day
// always 86400 seconds.
int64_t HostUtcMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

BoardTime ToCalendar(int64_t scaleMicros) {
    int64_t secs = scaleMicros / 1000000;
    int64_t micros = scaleMicros % 1000000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes second -1
    // with 999999 microseconds, the last microsecond of 1969.
    if (micros < 0) {
        micros += 1000000;
        secs -= 1;
    }
    time_t t = static_cast<time_t>(secs);
    struct tm tm {};
    if (gmtime_r(&t, &tm) == nullptr) return BoardTime{1970, 1, 0, 0, 0, 0};
    return BoardTime{static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_yday + 1),
                     static_cast<uint32_t>(tm.tm_hour), static_cast<uint32_t>(tm.tm_min),
                     static_cast<uint32_t>(tm.tm_sec), static_cast<uint32_t>(micros)};
}

bool FromCalendar(const BoardTime& t, int64_t* scaleMicros) {
    // Second 60 is let through and counts as second 0 of the next minute. On failure *scaleMicros
    // is left alone.
    if (t.year < 1970 || t.year > 2105 || t.dayOfYear < 1 || t.dayOfYear > 366 || t.hour > 23 ||
        t.minute > 59 || t.second > 60 || t.micros > 999999)
        return false;
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (t.dayOfYear == 366 && !leap) return false;
    struct tm jan1 {};
    jan1.tm_year = static_cast<int>(t.year) - 1900;
    jan1.tm_mday = 1;
    // timegm reads the fields as UTC, so the host's time zone has no influence.
    int64_t base = static_cast<int64_t>(timegm(&jan1));
    // Day 2 of 1970 at 01:00:00 gives 0 + 86400 + 3600 = 90000 seconds.
    int64_t secs = base + (static_cast<int64_t>(t.dayOfYear) - 1) * 86400 + t.hour * 3600 +
                   t.minute * 60 + t.second;
    *scaleMicros = secs * 1000000 + t.micros;
    return true;
}

uint32_t ToBcd(uint32_t v) {
    uint32_t out = 0;
    // Eight digits fit; higher ones are dropped, so 123456789 becomes 0x23456789.
    for (int shift = 0; v != 0 && shift < 32; shift += 4) {
        out |= (v % 10) << shift;
        v /= 10;
    }
    return out;
}

bool FromBcd(uint32_t bcd, uint32_t* v) {
    uint32_t out = 0, scale = 1;
    for (int shift = 0; shift < 32; shift += 4) {
        uint32_t digit = (bcd >> shift) & 0xF;
        // 0x59 gives 9 + 5 * 10 = 59, while 0x1A is refused and *v stays unchanged.
        if (digit > 9) return false;
        out += digit * scale;
        scale *= 10;
    }
    *v = out;
    return true;
}

}  // namespace horixsim
