// SPDX-License-Identifier: MIT
// The trend recording: CSV with one header line and one sample a line.
//
//   time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state
//   2024-05-01T12:00:00Z,-12.5,1834,1,8
//   2024-05-01T12:00:01.250Z,3,1833.75,1,8
//
// time_utc is ISO 8601 UTC with 0 to 9 fraction digits and a final Z; offsets and delays are
// decimal nanoseconds (finite); steps removed is 0..65535, the port state code 0..255. Times
// strictly increase. Lines end in LF or CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trend_sample.h"
#include "trend_store.h"

namespace lumetra::trend {

inline constexpr std::string_view kCsvHeader = "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state";

// "2024-05-01T12:00:00Z", with the shortest of 3, 6 or 9 fraction digits that is exact.
std::string FormatUtc(std::int64_t timeNs);

// Parses FormatUtc's form (0..9 fraction digits). False, with the reason in `why`, otherwise.
bool ParseUtc(std::string_view text, std::int64_t& timeNs, std::string& why);

// The header line with its LF.
void AppendCsvHeader(std::string& out);
// One sample as a line with its LF.
void AppendCsvRow(std::string& out, const Sample& s);
// Header and every sample of `series`.
std::string ToCsv(const SeriesCopy& series);

// What a read gives: the samples, or the first fault with its line (1 is the header; 0 for a
// fault of the file itself, such as one that cannot be opened).
struct CsvReadResult {
    SeriesCopy samples;
    bool ok = false;
    std::size_t errorLine = 0;
    std::string error;
    // "line 3: offset_ns: not a number: \"1x\"", or the bare error for line 0.
    std::string ErrorText() const;
};

// Reads a whole recording from text. Refuses anything but the format above; empty lines are
// allowed at the end only, a UTF-8 byte order mark at the start.
CsvReadResult ParseCsv(std::string_view text);

// Reads a recording from a regular file.
CsvReadResult ReadCsvFile(const std::string& path);

// Writes `series` to `path`, replacing it whole (a temporary file beside it, renamed over it);
// what exists at `path` and is not a regular file is refused. False, with the file and the
// reason in `error`, when any step fails; `path` is then as it was.
bool WriteCsvFile(const std::string& path, const SeriesCopy& series, std::string& error);

}  // namespace lumetra::trend
