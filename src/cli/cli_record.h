// SPDX-License-Identifier: MIT
// "record": the offset from master, the mean path delay, steps removed and the port state,
// sampled headless into a trend recording (CSV).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli_connection.h"
#include "clock.h"
#include "safe_file.h"

namespace lumetra::cli {

struct RecordOptions {
    std::string csvPath;
    double intervalSeconds = 1.0;
    // How long to record, in seconds; nothing: until interrupted (Ctrl-C, SIGTERM).
    std::optional<double> durationSeconds;
    // Add to an existing recording instead of refusing it.
    bool append = false;
    // Print one JSON document for scripts (--json) in place of the lines for people.
    bool json = false;
};

// The longest interval and duration taken: a day.
inline constexpr double kRecordBoundSeconds = 86400;

// The recording's file, opened before the connection so that a refused file sends nothing.
// A file it created that has no sample when it goes is removed.
class RecordingFile {
public:
    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Creates the file with its header, exclusively: anything at the path is refused ("-":
    // standard output, flushed after every row). With
    // `append`, an existing regular file is taken when it is a whole recording (its header
    // first), and the samples go after its last one. Returns 0, or the exit status after one
    // line on standard error: 2 refused (exists, not a recording, not a regular file), 1 the
    // file cannot be written.
    int Open(const RecordOptions& options);

    bool Put(const std::string& row, std::int64_t timeNs, std::string& error);
    bool Close(std::string& error);
    std::size_t Samples() const { return samples_; }
    bool Created() const { return created_; }
    bool ToStandardOutput() const { return toStdout_; }
    // The time of the last sample already in the file (0 when none).
    std::int64_t LastTimeNs() const { return lastNs_; }
    // The UTC times of the first and last sample this run took (0 when none).
    std::int64_t FirstTakenNs() const { return firstTakenNs_; }
    std::int64_t LastTakenNs() const { return lastTakenNs_; }

private:
    StreamingFile file_;
    bool created_ = false;
    bool toStdout_ = false;
    std::size_t samples_ = 0;
    std::int64_t lastNs_ = 0;
    std::int64_t firstTakenNs_ = 0, lastTakenNs_ = 0;
};

// Samples the module every interval (at start + k * interval, k * interval below the duration)
// and appends each sample to the file as it comes, so that an interrupted recording keeps
// every sample taken. A sample whose offset and delay cannot be read is left out (a gap) and
// the loss is told on standard error once, with the return. Times are UTC from the system clock
// at start, carried on by `clock` so that they are evenly spaced and never step back (nor
// before the last sample of a file appended to).
// Returns 0; 1 when the connection cannot read the offset and delay, the file cannot be
// written, or no sample was taken.
int Record(const Connection& c, const RecordOptions& options, RecordingFile& file, Clock& clock);

}  // namespace lumetra::cli
