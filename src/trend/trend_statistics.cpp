// SPDX-License-Identifier: MIT
// The spread of a series and the choice of the evenly spaced samples for TDEV and MTIE.
#include "trend_statistics.h"

#include <algorithm>
#include <cmath>

namespace lumetra::trend {

Summary Summarize(std::span<const double> values) {
    Summary s;
    s.count = values.size();
    if (values.empty()) return s;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    s.min = *lo;
    s.max = *hi;
    // Two passes: the mean first, then the deviations from it, which keeps the variance of a
    // large, nearly constant delay accurate.
    long double sum = 0;
    for (double v : values) sum += v;
    const long double mean = sum / static_cast<long double>(values.size());
    long double squares = 0, deviations = 0;
    for (double v : values) {
        squares += static_cast<long double>(v) * v;
        deviations += (v - mean) * (v - mean);
    }
    const long double count = static_cast<long double>(values.size());
    s.mean = static_cast<double>(mean);
    s.stdDev = static_cast<double>(std::sqrt(deviations / count));
    s.rms = static_cast<double>(std::sqrt(squares / count));
    return s;
}

EvenRun LongestEvenRun(std::span<const std::int64_t> timeNs) {
    EvenRun best;
    const std::size_t n = timeNs.size();
    if (n < 2) {
        best.end = n;
        return best;
    }
    // Differences of increasing int64 times fit in uint64 even across the whole range.
    auto gap = [&](std::size_t a, std::size_t b) {
        return static_cast<std::uint64_t>(timeNs[b]) - static_cast<std::uint64_t>(timeNs[a]);
    };
    std::vector<std::uint64_t> steps(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) steps[i] = gap(i, i + 1);
    std::vector<std::uint64_t> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double nominal = static_cast<double>(sorted[sorted.size() / 2]);
    auto even = [nominal](std::uint64_t step) {
        const double s = static_cast<double>(step);
        return 2 * s >= nominal && 2 * s <= 3 * nominal;
    };

    std::size_t runBegin = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A stretch ends at sample i when there is no next sample or the next interval is uneven.
        if (i + 1 < n && even(steps[i])) continue;
        if (i + 1 - runBegin > best.size()) best = {runBegin, i + 1, 0};
        runBegin = i + 1;
    }
    if (best.size() >= 2) {
        const double spanNs = static_cast<double>(gap(best.begin, best.end - 1));
        best.tau0Seconds = spanNs / static_cast<double>(best.size() - 1) / kNsPerSecond;
    }
    return best;
}

SpanStatistics AnalyzeSpan(const SeriesCopy& span) {
    SpanStatistics st;
    st.count = span.size();
    if (st.count == 0) return st;
    st.firstNs = span.timeNs.front();
    st.lastNs = span.timeNs.back();
    st.offset = Summarize(span.offsetNs);
    st.meanPathDelay = Summarize(span.meanPathDelayNs);
    st.stabilityRun = LongestEvenRun(span.timeNs);
    const std::span<const double> run(span.offsetNs.data() + st.stabilityRun.begin, st.stabilityRun.size());
    st.stability = Stability(run, st.stabilityRun.tau0Seconds);
    return st;
}

}  // namespace lumetra::trend
