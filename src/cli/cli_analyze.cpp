// SPDX-License-Identifier: MIT
// Prints the statistics of a recording: a table for people, JSON for scripts.
#include "cli_analyze.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "trend_csv.h"
#include "trend_statistics.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

using Json = nlohmann::ordered_json;
using trend::FormatUtc;

// Reads a recording, computes its statistics once and prints them as JSON or as a table. Both
// printers take the samples along with the statistics, because the stability run holds positions
// in the samples, not times. Both stop early when there are no samples. Results go to stdout and
// errors to stderr; in JSON mode a refusal is also written to stdout as a document.
Json SummaryJson(const trend::Summary& s) {
    return {{"min", s.min}, {"max", s.max}, {"mean", s.mean}, {"std_dev", s.stdDev}, {"rms", s.rms}};
}

Json StatisticsJson(const std::string& path, const trend::SeriesCopy& series, const trend::SpanStatistics& st) {
    Json doc;
    doc["file"] = path;
    doc["samples"] = st.count;
    if (st.count == 0) {
        // The keys stay, set to null, so a script finds the same top-level names whether or not
        // there are samples.
        doc["first"] = doc["last"] = doc["offset_ns"] = doc["mean_path_delay_ns"] = doc["stability"] = nullptr;
        return doc;
    }
    doc["first"] = FormatUtc(st.firstNs);
    doc["last"] = FormatUtc(st.lastNs);
    doc["offset_ns"] = SummaryJson(st.offset);
    doc["mean_path_delay_ns"] = SummaryJson(st.meanPathDelay);
    const trend::EvenRun& run = st.stabilityRun;
    // Made an array up front: with no points it prints as [], where a default Json value would
    // print as null.
    Json points = Json::array();
    for (const auto& p : st.stability) {
        points.push_back({{"n", p.n}, {"tau_s", p.tauSeconds}, {"tdev_ns", p.tdev}, {"mtie_ns", p.mtie}});
    }
    // The run is half open: with begin 10 and end 14 the last time is at index 13. Both lookups
    // need a run of at least one sample.
    doc["stability"] = {{"samples", run.size()},
                        {"first", FormatUtc(series.timeNs[run.begin])},
                        {"last", FormatUtc(series.timeNs[run.end - 1])},
                        {"tau0_s", run.tau0Seconds},
                        {"points", points}};
    return doc;
}

void PrintSummaryRow(const char* label, const trend::Summary& s) {
    // The column widths, 22 and five times 14, match the heading row in PrintText; change them
    // together.
    std::printf("%-22s %14.3f %14.3f %14.3f %14.3f %14.3f\n", label, s.min, s.max, s.mean, s.stdDev, s.rms);
}

void PrintText(const std::string& path, const trend::SeriesCopy& series, const trend::SpanStatistics& st) {
    std::printf("Recording: %s\n", TerminalSafe(path).c_str());
    if (st.count == 0) {
        std::puts("Samples: 0");
        return;
    }
    std::printf("Samples: %zu, %s to %s\n\n", st.count, FormatUtc(st.firstNs).c_str(), FormatUtc(st.lastNs).c_str());
    std::printf("%-22s %14s %14s %14s %14s %14s\n", "", "min", "max", "mean", "std dev", "RMS");
    PrintSummaryRow("Offset (ns)", st.offset);
    PrintSummaryRow("Mean path delay (ns)", st.meanPathDelay);
    std::puts("");

    const trend::EvenRun& run = st.stabilityRun;
    // The table is replaced by the reason here, while the JSON form still describes the run and
    // gives an empty list of points.
    if (st.stability.empty()) {
        std::printf("TDEV and MTIE: too few evenly spaced samples (%zu, at least 4 needed)\n", run.size());
        return;
    }
    std::printf("TDEV and MTIE of the offset over %zu evenly spaced samples (%s to %s), tau0 %g s:\n", run.size(),
                FormatUtc(series.timeNs[run.begin]).c_str(), FormatUtc(series.timeNs[run.end - 1]).c_str(),
                run.tau0Seconds);
    std::printf("%12s %14s %14s\n", "tau (s)", "TDEV (ns)", "MTIE (ns)");
    for (const auto& p : st.stability) std::printf("%12g %14.3f %14.3f\n", p.tauSeconds, p.tdev, p.mtie);
}

}  // namespace

int Analyze(const std::string& path, bool json) {
    const trend::CsvReadResult r = trend::ReadCsvFile(path);
    if (!r.ok) {
        // With errorLine 0 the error text stands alone; otherwise the path goes in front of it.
        const std::string where = r.errorLine == 0 ? "" : TerminalSafe(path) + ": ";
        std::fprintf(stderr, "lumetractl: %s%s\n", where.c_str(), TerminalSafe(r.ErrorText()).c_str());
        // A file that cannot be read, or is no recording, is refused: nothing to analyse.
        if (json) {
            // The path goes in unfiltered, unlike on stderr, since JSON escapes control characters
            // itself.
            const Json doc = {{"refused", {{"subject", path}, {"rule", r.ErrorText()}}}};
            // A path can hold bytes that are not valid UTF-8. The replace handler substitutes
            // U+FFFD for them, where the default one would throw.
            std::printf("%s\n", doc.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
        }
        return 2;
    }
    const trend::SpanStatistics st = trend::AnalyzeSpan(r.samples);
    if (json) {
        const Json doc = StatisticsJson(path, r.samples, st);
        std::printf("%s\n", doc.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    } else {
        PrintText(path, r.samples, st);
    }
    return 0;
}

}  // namespace lumetra::cli
