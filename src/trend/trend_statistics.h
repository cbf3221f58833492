// SPDX-License-Identifier: MIT
// Statistics of a span of the trend: spread of the offset and the delay, TDEV and MTIE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "trend_stability.h"
#include "trend_store.h"

namespace lumetra::trend {

// min, max, mean, standard deviation and RMS of a series. The standard deviation is the
// population one (divided by the count), so that rms^2 = mean^2 + stdDev^2. When count is 0
// every other field is 0.
struct Summary {
    std::size_t count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double stdDev = 0;
    double rms = 0;
};

Summary Summarize(std::span<const double> values);

// The longest stretch of evenly spaced samples [begin, end) in increasing times, and its mean
// sample interval. The nominal interval is the median of all intervals; an interval below half
// or above one and a half of it (a missed or doubled reading) ends a stretch. TDEV and MTIE
// assume even spacing, so they are computed over this stretch only. tau0Seconds is 0 below two
// samples.
struct EvenRun {
    std::size_t begin = 0;
    std::size_t end = 0;
    double tau0Seconds = 0;
    std::size_t size() const { return end - begin; }
};

EvenRun LongestEvenRun(std::span<const std::int64_t> timeNs);

// Everything the statistics panel and "lumetractl analyze" show for a span.
struct SpanStatistics {
    std::size_t count = 0;
    std::int64_t firstNs = 0;
    std::int64_t lastNs = 0;
    Summary offset;          // ns
    Summary meanPathDelay;   // ns
    EvenRun stabilityRun;    // the samples TDEV and MTIE were computed over
    std::vector<StabilityPoint> stability;  // TDEV and MTIE of the offset, ns
};

// Computes the statistics of a copied span (times must increase, as the store keeps them).
// Pure and thread-agnostic: run it on a worker with a copy taken on the store's thread.
SpanStatistics AnalyzeSpan(const SeriesCopy& span);

}  // namespace lumetra::trend
