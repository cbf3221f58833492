// SPDX-License-Identifier: MIT
// Writing and strict reading of trend recordings.
#include "trend_csv.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "safe_file.h"

namespace lumetra::trend {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-date algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so the -399 turns it into a floor for negative years: y = -1
    // gives -400 / 400 = -1, and yoe stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0. May is mp 2,
    // giving 308 / 5 = 61, the days of March and April.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: it splits off 400-year eras of 146097 days, then finds the year, the
// March-based month and the day in turn.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the era's last day, doe = 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would round up to year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted in the year that began the March before, so they get the 1
    // back.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds toward minus infinity, where plain division rounds toward zero. FormatUtc needs this
// before 1970: -1 ns belongs to second -1, not to second 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table unchecked; ParseUtc tests the month first in the same
// condition.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` decimal digits at `pos`.
bool Digits(std::string_view s, std::size_t pos, std::size_t count, unsigned& value) {
    if (pos + count > s.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        // Signs and spaces fail here too. On failure `value` may hold the digits read so far, so
        // callers use it only after true.
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

// A field as it may appear in a message: quoted, at most 40 bytes, unprintables escaped.
std::string Quoted(std::string_view field) {
    std::string out = "\"";
    const std::size_t shown = std::min<std::size_t>(field.size(), 40);
    for (std::size_t i = 0; i < shown; ++i) {
        // Without the cast a byte above 0x7f could be negative and print as a sign-extended int;
        // with it, byte 0xE2 becomes \xe2.
        const auto c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    if (shown < field.size()) out += "...";
    return out + "\"";
}

// from_chars ignores the locale and skips no spaces. It stops at the first character that doesn't
// fit, so "1x" is caught by comparing `end` with the end of the field.
bool ParseNumber(std::string_view field, double& value, std::string& why) {
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || ec == std::errc::invalid_argument || end != field.data() + field.size()) {
        why = "not a number: " + Quoted(field);
    } else if (ec == std::errc::result_out_of_range) {
        // from_chars accepts "inf" and "nan" as valid doubles, so finiteness needs the test of its
        // own that follows this one.
        why = "out of range: " + Quoted(field);
    } else if (!std::isfinite(value)) {
        why = "not a finite number: " + Quoted(field);
    } else {
        return true;
    }
    return false;
}

bool ParseUnsigned(std::string_view field, unsigned long limit, unsigned long& value, std::string& why) {
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || ec == std::errc::invalid_argument || end != field.data() + field.size()) {
        why = "not a whole number: " + Quoted(field);
        return false;
    }
    // On overflow from_chars leaves `value` unchanged, so the comparison with `limit` alone would
    // miss it.
    if (ec == std::errc::result_out_of_range || value > limit) {
        why = "above " + std::to_string(limit) + ": " + Quoted(field);
        return false;
    }
    return true;
}

// to_chars without a precision writes the shortest text that reads back as the same double, so
// ParseNumber recovers the exact value. The longest double takes 24 characters, which fits the
// buffer.
void AppendNumber(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::string FormatUtc(std::int64_t timeNs) {
    const std::int64_t secs = FloorDiv(timeNs, kNsPerSecond);
    std::int64_t rest = timeNs % kNsPerSecond;  // secs * 10^9 itself can overflow
    // Makes the remainder agree with the floored seconds: -1 ns has secs = -1 and rest =
    // 999999999, printed as 1969-12-31T23:59:59.999999999Z.
    if (rest < 0) rest += kNsPerSecond;
    const auto frac = static_cast<std::uint32_t>(rest);
    const std::int64_t days = FloorDiv(secs, kSecondsPerDay);
    const std::int64_t sod = secs - days * kSecondsPerDay;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char buf[48];
    int len = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                            static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60));
    // Tries the shortest form first: 250000000 gives .250, 1500000 gives .001500 and 1500 gives
    // .000001500. A whole second gets no fraction.
    if (frac % 1'000'000 == 0 && frac != 0) {
        len += std::snprintf(buf + len, sizeof buf - len, ".%03u", frac / 1'000'000);
    } else if (frac % 1'000 == 0 && frac != 0) {
        len += std::snprintf(buf + len, sizeof buf - len, ".%06u", frac / 1'000);
    } else if (frac != 0) {
        len += std::snprintf(buf + len, sizeof buf - len, ".%09u", frac);
    }
    return std::string(buf, static_cast<std::size_t>(len)) + "Z";
}

bool ParseUtc(std::string_view s, std::int64_t& timeNs, std::string& why) {
    unsigned year, month, day, hour, minute, second;
    // The && chain checks the length before each separator is indexed, so short input fails
    // without reading past its end.
    const bool layout = Digits(s, 0, 4, year) && s.size() > 4 && s[4] == '-' && Digits(s, 5, 2, month) &&
                        s.size() > 7 && s[7] == '-' && Digits(s, 8, 2, day) && s.size() > 10 && s[10] == 'T' &&
                        Digits(s, 11, 2, hour) && s.size() > 13 && s[13] == ':' && Digits(s, 14, 2, minute) &&
                        s.size() > 16 && s[16] == ':' && Digits(s, 17, 2, second);
    std::size_t pos = 19;
    std::int64_t frac = 0;
    bool fractionOk = true;
    if (layout && pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // A tenth digit leaves `digits` at 10 and fails the check below, before it can be
            // added to `frac`.
            if (++digits > 9) break;
            frac = frac * 10 + (s[pos] - '0');
            ++pos;
        }
        fractionOk = digits >= 1 && digits <= 9;
        // Scales to nanoseconds: ".5" has one digit, so 5 is multiplied by 10 eight times to
        // 500000000.
        for (std::size_t k = digits; k < 9; ++k) frac *= 10;
    }
    // The Z must be the last character; anything after it is refused. The fields are read only
    // past this point, since a failed layout can leave them unset.
    if (!layout || !fractionOk || pos + 1 != s.size() || s[pos] != 'Z') {
        why = "not a UTC time like 2024-05-01T12:00:00.5Z: " + Quoted(s);
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        why = "no such date or time: " + Quoted(s);
        return false;
    }
    const std::int64_t secs = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    std::int64_t ns;
    // Before 1970 with a fraction, go from the next second down, or the earliest times would
    // overflow on the way.
    const bool fraction = secs < 0 && frac > 0;
    // The earliest int64 time has secs = -9223372037 and frac = 145224192. Multiplying that second
    // directly would overflow, but -9223372036 * 10^9 fits, and adding 145224192 - 10^9 lands
    // exactly on the minimum.
    if (__builtin_mul_overflow(secs + fraction, kNsPerSecond, &ns) ||
        __builtin_add_overflow(ns, fraction ? frac - kNsPerSecond : frac, &ns)) {
        why = "outside 1677-09-21 to 2262-04-11: " + Quoted(s);
        return false;
    }
    timeNs = ns;
    return true;
}

void AppendCsvHeader(std::string& out) {
    out += kCsvHeader;
    out += '\n';
}

// The field order must match kCsvHeader and the indices ParseCsv reads.
void AppendCsvRow(std::string& out, const Sample& s) {
    out += FormatUtc(s.timeNs);
    out += ',';
    AppendNumber(out, s.offsetNs);
    out += ',';
    AppendNumber(out, s.meanPathDelayNs);
    out += ',';
    out += std::to_string(s.stepsRemoved);
    out += ',';
    out += std::to_string(s.portState);
    out += '\n';
}

std::string ToCsv(const SeriesCopy& series) {
    std::string out;
    out.reserve((series.size() + 1) * 64);
    AppendCsvHeader(out);
    for (std::size_t i = 0; i < series.size(); ++i) AppendCsvRow(out, series.at(i));
    return out;
}

std::string CsvReadResult::ErrorText() const {
    return errorLine == 0 ? error : "line " + std::to_string(errorLine) + ": " + error;
}

CsvReadResult ParseCsv(std::string_view text) {
    CsvReadResult r;
    // Drops the rows already parsed, so a failed read never hands back a partial series.
    auto fail = [&r](std::size_t line, std::string why) {
        r.ok = false;
        r.errorLine = line;
        r.error = std::move(why);
        r.samples = {};
        return r;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.empty()) return fail(1, "empty file, expected the header " + std::string(kCsvHeader));

    std::size_t lineNo = 0;
    std::size_t pos = 0;
    static constexpr const char* kNames[] = {"time_utc", "offset_ns", "mean_path_delay_ns", "steps_removed",
                                             "port_state"};
    while (pos < text.size()) {
        ++lineNo;
        const std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // A last line without LF is accepted: `pos` moves to the end of the text and the loop
        // stops.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (lineNo == 1) {
            if (line != kCsvHeader) return fail(1, "expected the header " + std::string(kCsvHeader) + ", found " + Quoted(line));
            continue;
        }
        if (line.empty()) {
            // Blank lines may close the file, nowhere else.
            if (text.find_first_not_of("\r\n", pos) == std::string_view::npos) break;
            return fail(lineNo, "empty line");
        }

        std::string_view fields[5];
        std::size_t count = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            // Fields past the fifth are counted but not stored, so the message can give the true
            // number without overrunning the array.
            if (count < 5) fields[count] = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            ++count;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (count != 5) return fail(lineNo, "expected 5 fields, found " + std::to_string(count));

        Sample s;
        std::string why;
        unsigned long steps = 0, state = 0;
        int bad = -1;
        // The chain stops at the first field that fails, so `bad` and `why` describe the same,
        // leftmost fault.
        if (!ParseUtc(fields[0], s.timeNs, why)) bad = 0;
        else if (!ParseNumber(fields[1], s.offsetNs, why)) bad = 1;
        else if (!ParseNumber(fields[2], s.meanPathDelayNs, why)) bad = 2;
        else if (!ParseUnsigned(fields[3], 65535, steps, why)) bad = 3;
        else if (!ParseUnsigned(fields[4], 255, state, why)) bad = 4;
        if (bad >= 0) return fail(lineNo, std::string(kNames[bad]) + ": " + why);
        // Equal times are refused as well as earlier ones, because the samples must strictly
        // increase.
        if (r.samples.size() > 0 && s.timeNs <= r.samples.timeNs.back()) {
            return fail(lineNo, "time_utc: not later than the line before: " + Quoted(fields[0]));
        }
        // The limits passed to ParseUnsigned, 65535 and 255, make both narrowing casts lossless.
        s.stepsRemoved = static_cast<std::uint16_t>(steps);
        s.portState = static_cast<std::uint8_t>(state);
        r.samples.push_back(s);
    }
    // A recording with only its header gets here too: it is ok, with no samples.
    r.ok = true;
    return r;
}

CsvReadResult ReadCsvFile(const std::string& path) {
    CsvReadResult r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.error = "cannot open " + path + ": " + std::strerror(errno);
        return r;
    }
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the test applies to the very file that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.error = path + " is not a regular file";
        return r;
    }
    std::string text;
    // The size is only a hint for the allocation; the loop reads until read returns 0, even if the
    // file grows or shrinks meanwhile.
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // The message is built before close, which may change errno.
            r.error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return r;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ParseCsv(text);
}

bool WriteCsvFile(const std::string& path, const SeriesCopy& series, std::string& error) {
    // Whole or not at all, beside the target and renamed over it; never through a link, a FIFO
    // or a device.
    const FileWrite w = ReplaceFile(path, ToCsv(series));
    if (!w.Ok()) error = w.error;
    return w.Ok();
}

}  // namespace lumetra::trend
