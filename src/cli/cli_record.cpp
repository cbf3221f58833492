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

#include "module_groups.h"
#include "trend_csv.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

volatile std::sig_atomic_t stopRecording = 0;
void OnStop(int) { stopRecording = 1; }

// Longest single sleep, so that Ctrl-C ends the recording at once.
constexpr Clock::Ms kSleepStep{100};

struct Unit {
    char suffix;
    double seconds;
};
constexpr Unit kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};

// The file being written: every row goes out whole as it is taken.
class CsvOut {
public:
    explicit CsvOut(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w")) {}
    ~CsvOut() {
        if (file_ != nullptr) std::fclose(file_);
    }
    CsvOut(const CsvOut&) = delete;
    CsvOut& operator=(const CsvOut&) = delete;

    bool Open() const { return file_ != nullptr; }
    bool Put(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
            error_ = errno;
            return false;
        }
        return true;
    }
    bool Close() {
        const int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0) error_ = errno;
        return rc == 0;
    }
    std::string Error() const { return std::strerror(error_ != 0 ? error_ : EIO); }

private:
    std::string path_;
    std::FILE* file_;
    int error_ = 0;
};

std::int64_t SystemUtcNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::optional<double> ParseDuration(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double scale = 1;
    for (const Unit& u : kUnits) {
        if (text.back() == u.suffix) {
            scale = u.seconds;
            text.remove_suffix(1);
            break;
        }
    }
    // Digits and one point only: no sign, exponent, "inf" or "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos ||
        std::count(text.begin(), text.end(), '.') > 1 || text == ".")
        return std::nullopt;
    const double v = std::strtod(std::string(text).c_str(), nullptr) * scale;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

int Record(const Connection& c, const RecordOptions& o, Clock& clock) {
    if (!c.Can(Capability::ClockProperties)) {
        std::fprintf(stderr,
                     "lumetractl: record needs the offset from master and the mean path delay, which this "
                     "connection cannot read; they are read over the module's serial line (--serial PORT)\n");
        return 1;
    }
    CsvOut out(o.csvPath);
    if (!out.Open()) {
        std::fprintf(stderr, "lumetractl: cannot write %s: %s\n", TerminalSafe(o.csvPath).c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::string header;
    trend::AppendCsvHeader(header);
    if (!out.Put(header)) {
        std::fprintf(stderr, "lumetractl: cannot write %s: %s\n", TerminalSafe(o.csvPath).c_str(), out.Error().c_str());
        return 1;
    }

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

    std::size_t taken = 0;
    bool missing = false;
    std::uint8_t portState = 0;
    std::int64_t lastNs = 0;
    for (std::int64_t k = 0; stopRecording == 0; ++k) {
        const Ns due = interval * k;
        if (bounded && due >= duration) break;
        // Waits for the sample's moment in short steps; a read slower than the interval skips
        // the moments it missed instead of catching up in a burst.
        for (Ns now = clock.Now() - start; now < due && stopRecording == 0; now = clock.Now() - start)
            clock.SleepFor(std::min(kSleepStep, std::chrono::ceil<Clock::Ms>(due - now)));
        if (stopRecording != 0) break;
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
        if (!out.Put(row)) {
            std::fprintf(stderr, "lumetractl: cannot write %s: %s\n", TerminalSafe(o.csvPath).c_str(),
                         out.Error().c_str());
            return 1;
        }
        ++taken;
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!out.Close()) {
        std::fprintf(stderr, "lumetractl: cannot write %s: %s\n", TerminalSafe(o.csvPath).c_str(), out.Error().c_str());
        return 1;
    }
    std::printf("Recorded %zu samples to %s\n", taken, TerminalSafe(o.csvPath).c_str());
    return 0;
}

}  // namespace lumetra::cli
