// SPDX-License-Identifier: MIT
// "record": the offset from master, the mean path delay, steps removed and the port state,
// sampled headless into a trend recording (CSV).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli_connection.h"
#include "clock.h"

namespace lumetra::cli {

struct RecordOptions {
    std::string csvPath;
    double intervalSeconds = 1.0;
    // How long to record, in seconds; nothing: until interrupted (Ctrl-C, SIGTERM).
    std::optional<double> durationSeconds;
};

// Seconds from "90", "1.5", "90s", "15m", "2h" or "1d"; nothing for anything else (negative,
// not finite, another suffix).
std::optional<double> ParseDuration(std::string_view text);

// Samples the module every interval (at start + k * interval, k * interval below the duration)
// and appends each sample to the CSV file as it comes, so that an interrupted recording keeps
// every sample taken. A sample whose offset and delay cannot be read is left out (a gap) and
// the loss is told on standard error once, with the return. Times are UTC from the system clock
// at start, carried on by `clock` so that they are evenly spaced and never step back.
// Returns 0; 1 when the connection cannot read the offset and delay or the file cannot be
// written.
int Record(const Connection& c, const RecordOptions& options, Clock& clock);

}  // namespace lumetra::cli
