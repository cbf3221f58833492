// SPDX-License-Identifier: MIT
// TDEV from prefix sums and MTIE from sliding-window extremes, each linear in the series length.
#include "trend_stability.h"

#include <cmath>

namespace lumetra::trend {

std::vector<std::size_t> ObservationMultiples(std::size_t sampleCount) {
    std::vector<std::size_t> out;
    if (sampleCount < 4) return out;
    const std::size_t limit = (sampleCount - 1) / 3;
    constexpr std::size_t kSteps[] = {1, 2, 5};
    for (std::size_t decade = 1; decade <= limit; decade *= 10) {
        for (std::size_t step : kSteps) {
            if (step * decade > limit) return out;
            out.push_back(step * decade);
        }
    }
    return out;
}

std::optional<double> Tdev(std::span<const double> x, std::size_t n) {
    const std::size_t N = x.size();
    if (n == 0 || N < 3 * n) return std::nullopt;
    // Prefix sums of x - x[0]: second differences ignore a constant, and starting near zero keeps
    // the sums small. Long double keeps a day of nanosecond offsets well inside its precision.
    std::vector<long double> prefix(N + 1);
    prefix[0] = 0;
    for (std::size_t i = 0; i < N; ++i) prefix[i + 1] = prefix[i] + (static_cast<long double>(x[i]) - x[0]);
    auto windowSum = [&](std::size_t from) { return prefix[from + n] - prefix[from]; };
    const std::size_t terms = N - 3 * n + 1;
    long double total = 0;
    for (std::size_t j = 0; j < terms; ++j) {
        const long double d = windowSum(j + 2 * n) - 2 * windowSum(j + n) + windowSum(j);
        total += d * d;
    }
    const long double nn = static_cast<long double>(n);
    const long double tvar = total / (6 * nn * nn * static_cast<long double>(terms));
    return static_cast<double>(std::sqrt(tvar));
}

namespace {

// A queue of sample indices over a preallocated buffer; indices only grow, so it never wraps.
struct IndexQueue {
    std::vector<std::size_t> items;
    std::size_t head = 0, tail = 0;
    explicit IndexQueue(std::size_t n) : items(n) {}
    bool empty() const { return head == tail; }
    std::size_t front() const { return items[head]; }
    std::size_t back() const { return items[tail - 1]; }
    void push(std::size_t i) { items[tail++] = i; }
    void pop_back() { --tail; }
    void pop_front() { ++head; }
};

}  // namespace

std::optional<double> Mtie(std::span<const double> x, std::size_t n) {
    const std::size_t N = x.size();
    if (n == 0 || N < n + 1) return std::nullopt;
    const std::size_t window = n + 1;
    IndexQueue maxQ(N), minQ(N);  // indices whose values fall (maxQ) or rise (minQ) front to back
    double worst = 0;
    for (std::size_t i = 0; i < N; ++i) {
        while (!maxQ.empty() && x[maxQ.back()] <= x[i]) maxQ.pop_back();
        maxQ.push(i);
        while (!minQ.empty() && x[minQ.back()] >= x[i]) minQ.pop_back();
        minQ.push(i);
        if (i + 1 < window) continue;
        const std::size_t first = i + 1 - window;
        while (maxQ.front() < first) maxQ.pop_front();
        while (minQ.front() < first) minQ.pop_front();
        const double spread = x[maxQ.front()] - x[minQ.front()];
        if (spread > worst) worst = spread;
    }
    return worst;
}

std::vector<StabilityPoint> Stability(std::span<const double> x, double tau0Seconds) {
    std::vector<StabilityPoint> out;
    for (std::size_t n : ObservationMultiples(x.size())) {
        StabilityPoint p;
        p.n = n;
        p.tauSeconds = static_cast<double>(n) * tau0Seconds;
        p.tdev = *Tdev(x, n);
        p.mtie = *Mtie(x, n);
        out.push_back(p);
    }
    return out;
}

}  // namespace lumetra::trend
