// SPDX-License-Identifier: MIT
// Tick steps from tables of round time steps and 1-2-5 values.
#include "plot_ticks.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace lumetra::ui {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kTimeSteps[] = {
    1 * kSecond,    2 * kSecond,     5 * kSecond,     10 * kSecond,    15 * kSecond,     30 * kSecond,
    60 * kSecond,   120 * kSecond,   300 * kSecond,   600 * kSecond,   900 * kSecond,    1800 * kSecond,
    3600 * kSecond, 7200 * kSecond,  10800 * kSecond, 21600 * kSecond, 43200 * kSecond,  86400 * kSecond,
};

// Labels past this magnitude would not fit the value margin as plain digits.
constexpr double kPlainLimit = 1e7;
constexpr int kMostSignificant = 4;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t TimeTickStepNs(std::int64_t spanNs, int maxTicks) {
    const std::int64_t most = std::max(1, maxTicks);
    for (std::int64_t step : kTimeSteps)
        if (spanNs / step <= most && (spanNs % step == 0 || spanNs / step < most)) return step;
    return kTimeSteps[std::size(kTimeSteps) - 1];
}

std::vector<std::int64_t> TimeTicks(std::int64_t fromNs, std::int64_t toNs, int maxTicks) {
    std::vector<std::int64_t> ticks;
    if (toNs <= fromNs) return ticks;
    const std::int64_t step = TimeTickStepNs(toNs - fromNs, maxTicks);
    std::int64_t t = FloorDiv(fromNs, step) * step;
    if (t < fromNs) t += step;
    for (; t <= toNs; t += step) ticks.push_back(t);
    return ticks;
}

QString TimeTickText(std::int64_t timeNs) {
    return QDateTime::fromMSecsSinceEpoch(FloorDiv(timeNs, 1'000'000), Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
}

ValueTicks ValueTicksFor(double low, double high, int maxTicks) {
    ValueTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) return ticks;
    const double raw = (high - low) / std::max(1, maxTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double m : {1.0, 2.0, 5.0})
        if (magnitude * m >= raw * (1 - 1e-12)) {
            step = magnitude * m;
            break;
        }
    ticks.step = step;
    ticks.decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 9);
    // Large values in scientific notation where a few significant digits tell the ticks apart;
    // where they take more, the plain digits are no longer.
    const double largest = std::max(std::fabs(low), std::fabs(high));
    const int significant =
        static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(step) + 1e-9)) + 1;
    if (largest >= kPlainLimit && significant <= kMostSignificant) {
        ticks.scientific = true;
        ticks.decimals = std::max(1, significant);
    }
    // Whole multiples of the step, so the labels read 100, 150, 200 and not 103.2, 153.2.
    const double first = std::ceil(low / step - 1e-9);
    for (double k = first;; k += 1) {
        double v = k * step;
        if (v > high + step * 1e-9) break;
        if (std::fabs(v) < step * 1e-9) v = 0;  // no "-0"
        ticks.values.push_back(v);
    }
    return ticks;
}

QString ValueTickText(double value, const ValueTicks& ticks) {
    if (ticks.scientific) return QString::number(value, 'g', ticks.decimals);
    return QString::number(value, 'f', ticks.decimals);
}

}  // namespace lumetra::ui
