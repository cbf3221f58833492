// SPDX-License-Identifier: MIT
// Records the trend series from the module into a CSV file, one sample per interval.
#include "cli_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "cli_output.h"
#include "module_groups.h"
#include "safe_file.h"
#include "trend_csv.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

volatile std::sig_atomic_t stopRecording = 0;
void OnStop(int) { stopRecording = 1; }
// Stopped by a signal, or the command's time-out ran out (--timeout).
bool Stopped() {
    if (stopRecording != 0) return true;
    if (!Deadline::Holding()) return false;
    Deadline::NotDone("further samples");
    return true;
}

// Longest single sleep, so that Ctrl-C ends the recording at once.
constexpr Clock::Ms kSleepStep{100};

// What "record --json" prints, in every outcome after the usage checks: whether the recording
// was made, where, its samples, and what failed.
Json RecordDocument(const RecordOptions& o, const RecordingFile* out) {
    const std::size_t samples = out != nullptr ? out->Samples() : 0;
    Json doc;
    doc["done"] = false;
    doc["file"] = o.csvPath;
    doc["append"] = o.append;
    doc["samples"] = samples;
    doc["first"] = samples > 0 ? Json(trend::FormatUtc(out->FirstTakenNs())) : Json(nullptr);
    doc["last"] = samples > 0 ? Json(trend::FormatUtc(out->LastTakenNs())) : Json(nullptr);
    doc["failure"] = nullptr;
    return doc;
}

std::int64_t SystemUtcNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RecordingFile::~RecordingFile() {
    // A file made for a recording that took no sample holds nothing worth keeping.
    if (created_ && samples_ == 0) file_.Discard();
}

int RecordingFile::Open(const RecordOptions& o) {
    const auto told = [&o](const std::string& error, int status) {
        std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(error).c_str());
        if (o.json && status == kUsage) {
            PrintDocument({{"refused", {{"subject", o.csvPath}, {"rule", error}}}});
        } else if (o.json) {
            Json doc = RecordDocument(o, nullptr);
            doc["failure"] = error;
            PrintDocument(doc);
        }
        return status;
    };
    std::string error;
    if (IsStandardOutputName(o.csvPath)) {
        // One JSON document on standard output leaves no room for the recording there.
        if (o.json) return told("--json needs a file to record to; standard output (-) holds the JSON document", kUsage);
        // "-": the recording goes to standard output, a row as each sample is taken.
        if (o.append) return told("--append needs a file; standard output (-) cannot be added to", 2);
        toStdout_ = true;
        std::string header;
        trend::AppendCsvHeader(header);
        return PutOutput(header) && FlushOutput() ? 0 : 1;
    }
    // --append onto a path where nothing is yet starts a recording there.
    struct stat st {};
    const bool anything = ::lstat(o.csvPath.c_str(), &st) == 0;
    if (!o.append || !anything) {
        bool existed = false;
        file_ = StreamingFile::CreateNew(o.csvPath, NewFileMode{}, error, &existed);
        if (!file_.IsOpen()) {
            if (existed && RefusalFor(o.csvPath).empty()) error += " (--append adds to a recording)";
            return told(error, existed ? 2 : 1);
        }
        created_ = true;
        std::string header;
        trend::AppendCsvHeader(header);
        return file_.Write(header, error) ? 0 : told(error, 1);
    }
    std::string content;
    file_ = StreamingFile::OpenToAppend(o.csvPath, content, error);
    if (!file_.IsOpen()) return told(error, RefusalFor(o.csvPath).empty() ? 1 : 2);
    if (content.empty()) {
        // An empty file is a recording not begun.
        std::string header;
        trend::AppendCsvHeader(header);
        return file_.Write(header, error) ? 0 : told(error, 1);
    }
    // Samples go after those there: only onto a whole recording, and never before its last time.
    const trend::CsvReadResult read = trend::ParseCsv(content);
    if (!read.ok && read.errorLine == 1)
        return told(o.csvPath + " is not a trend recording: its first line is not \"" + std::string(trend::kCsvHeader) +
                        "\"; nothing written",
                    2);
    if (!read.ok) return told(o.csvPath + ": " + read.ErrorText() + "; nothing written", 2);
    // The file may close with one line end, or none; blank lines would come before the new samples.
    const std::string tail = content.substr(content.find_last_not_of("\r\n") + 1);
    if (tail != "" && tail != "\n" && tail != "\r\n")
        return told(o.csvPath + " ends in blank lines, which samples cannot follow; nothing written", 2);
    if (tail.empty() && !file_.Write("\n", error)) return told(error, 1);
    if (read.samples.size() > 0) lastNs_ = read.samples.timeNs.back();
    // Times strictly increase in a recording: a system clock behind the file's last sample
    // would leave every sample out.
    if (lastNs_ >= SystemUtcNs())
        return told(o.csvPath + "'s last sample (" + trend::FormatUtc(lastNs_) +
                        ") is not before the system clock's time; nothing written",
                    2);
    return 0;
}

bool RecordingFile::Put(const std::string& row, std::int64_t timeNs, std::string& error) {
    // A failed write to standard output is told, with its reason, as the program ends.
    if (toStdout_ && !(PutOutput(row) && FlushOutput())) {
        error.clear();
        return false;
    }
    if (!toStdout_ && !file_.Write(row, error)) return false;
    if (samples_ == 0) firstTakenNs_ = timeNs;
    lastTakenNs_ = timeNs;
    ++samples_;
    return true;
}

bool RecordingFile::Close(std::string& error) {
    if (!toStdout_) return file_.Close(error);
    error.clear();
    return FlushOutput();
}

int Record(const Connection& c, const RecordOptions& o, RecordingFile& out, Clock& clock) {
    const std::string shown = TerminalSafe(o.csvPath);
    Json errors = Json::array();
    // The end of the recording: one line on standard error for people, the document for scripts.
    const auto fail = [&](const std::string& failure) {
        if (!failure.empty()) std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(failure).c_str());
        if (o.json) {
            Json doc = RecordDocument(o, &out);
            doc["failure"] = failure.empty() ? std::string("standard output cannot be written") : failure;
            if (!errors.empty()) doc["errors"] = errors;
            PrintDocument(doc);
        }
        return kFailed;
    };
    if (!c.Can(Capability::ClockProperties))
        return fail("record needs the offset from master and the mean path delay, which this "
                    "connection cannot read; they are read over the module's serial line (--serial PORT)");

    stopRecording = 0;
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);

    using Ns = std::chrono::nanoseconds;
    const auto interval = Ns(static_cast<std::int64_t>(o.intervalSeconds * 1e9));
    // Without a duration the recording runs until it is stopped.
    const bool bounded = o.durationSeconds.has_value();
    const Ns duration = bounded ? Ns(static_cast<std::int64_t>(*o.durationSeconds * 1e9)) : Ns::max();
    const Clock::TimePoint start = clock.Now();
    const std::int64_t startUtcNs = SystemUtcNs();
    ModuleConnection& m = c.Module();

    bool missing = false;
    std::uint8_t portState = 0;
    std::int64_t lastNs = out.LastTimeNs();
    std::string error;
    for (std::int64_t k = 0; !Stopped(); ++k) {
        const Ns due = interval * k;
        if (bounded && due >= duration) break;
        // Waits for the sample's moment in short steps; a read slower than the interval skips
        // the moments it missed instead of catching up in a burst.
        for (Ns now = clock.Now() - start; now < due && !Stopped(); now = clock.Now() - start)
            clock.SleepFor(std::min(kSleepStep, std::chrono::ceil<Clock::Ms>(due - now)));
        if (Stopped()) break;
        const Ns elapsed = clock.Now() - start;
        if (elapsed >= due + interval) {
            k = elapsed / interval - 1;
            continue;
        }

        const std::int64_t timeNs = startUtcNs + elapsed.count();
        if (m.Lost()) m.Recover();
        ModuleRecords r;
        const Outcome clockRead = m.Read(ReadId::ClockProperties, r);
        if (!clockRead) {
            // The first failure of each gap, for scripts.
            if (!missing) errors.push_back(ErrorJson(clockRead));
            if (!missing)
                std::fprintf(stderr, "lumetractl: no samples from %s on: %s\n", trend::FormatUtc(timeNs).c_str(),
                             FailureText(clockRead).c_str());
            missing = true;
            continue;
        }
        // The port state of the last read that worked stands in for one that failed.
        if (m.Read(ReadId::PortState, r)) portState = static_cast<std::uint8_t>(r.portState.portState);
        if (missing) std::fprintf(stderr, "lumetractl: samples again from %s\n", trend::FormatUtc(timeNs).c_str());
        missing = false;
        if (timeNs <= lastNs) continue;
        lastNs = timeNs;

        const trend::Sample s{timeNs, static_cast<double>(r.clockProperties.offsetFromMaster),
                              static_cast<double>(r.clockProperties.meanPathDelay), r.clockProperties.stepsRemoved,
                              portState};
        std::string row;
        trend::AppendCsvRow(row, s);
        if (!out.Put(row, timeNs, error)) return fail(error);
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (out.Samples() == 0) {
        // A recording without a sample is no success, whatever stopped it.
        const std::string where = out.ToStandardOutput() ? std::string()
                                  : out.Created()        ? " (" + shown + " not kept)"
                                                         : " to " + shown;
        return fail("no sample recorded" + where);
    }
    if (!out.Close(error)) return fail(error);
    // With the recording on standard output, the count goes beside it.
    if (out.ToStandardOutput())
        std::fprintf(stderr, "Recorded %zu samples to standard output\n", out.Samples());
    else if (!o.json)
        std::printf("Recorded %zu samples to %s\n", out.Samples(), shown.c_str());
    if (o.json) {
        Json doc = RecordDocument(o, &out);
        doc["done"] = true;
        if (!errors.empty()) doc["errors"] = errors;
        PrintDocument(doc);
    }
    return kDone;
}

}  // namespace lumetra::cli
