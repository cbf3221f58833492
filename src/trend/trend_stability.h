// SPDX-License-Identifier: MIT
// TDEV and MTIE of a time-error series: how the offset wanders over observation intervals.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace lumetra::trend {

// One observation interval tau = n * tau0 with its TDEV and MTIE (same unit as the series).
struct StabilityPoint {
    std::size_t n = 0;
    double tauSeconds = 0;
    double tdev = 0;
    double mtie = 0;
};

// The multiples n of the sample interval to evaluate for `sampleCount` evenly spaced samples:
// 1, 2, 5 per decade (1, 2, 5, 10, 20, 50, ...) up to a third of the span, i.e. n <= (N-1)/3.
// Empty below 4 samples.
std::vector<std::size_t> ObservationMultiples(std::size_t sampleCount);

// TDEV of time-error samples x at tau = n*tau0, from the second differences of n-sample averages:
//   TVAR(n) = 1 / (6 n^2 (N-3n+1)) * sum_{j=0}^{N-3n} ( sum_{i=j}^{j+n-1} (x[i+2n] - 2x[i+n] + x[i]) )^2
// and TDEV = sqrt(TVAR). Empty when n is 0 or N < 3n. O(N).
std::optional<double> Tdev(std::span<const double> x, std::size_t n);

// MTIE of x at tau = n*tau0: the largest (max - min) over every window of n+1 consecutive
// samples. Empty when n is 0 or N < n+1. O(N) with monotonic queues.
std::optional<double> Mtie(std::span<const double> x, std::size_t n);

// TDEV and MTIE at every ObservationMultiples(x.size()); tau0Seconds is the sample interval.
std::vector<StabilityPoint> Stability(std::span<const double> x, double tau0Seconds);

}  // namespace lumetra::trend
