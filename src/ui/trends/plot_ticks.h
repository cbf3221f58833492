// SPDX-License-Identifier: MIT
// Where the time plot puts its ticks: whole steps of UTC time and round values, chosen from the
// room the plot has. Plain functions, so the choices can be checked without a screen or fonts.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace lumetra::ui {

// The step between time ticks: the shortest of 1, 2, 5, 10, 15 and 30 s, 1, 2, 5, 10, 15 and
// 30 min, 1, 2, 3, 6, 12 and 24 h with spanNs / step <= maxTicks, so that the labels have room
// (24 h when none is long enough). maxTicks below 1 counts as 1.
std::int64_t TimeTickStepNs(std::int64_t spanNs, int maxTicks);
// The ticks in [fromNs, toNs]: the multiples of that step, so they fall on whole UTC seconds,
// minutes and hours. Empty when toNs <= fromNs.
std::vector<std::int64_t> TimeTicks(std::int64_t fromNs, std::int64_t toNs, int maxTicks);
// A tick's label: the UTC time of day, "HH:mm:ss".
QString TimeTickText(std::int64_t timeNs);

// Value ticks: the multiples of a step of 1, 2 or 5 times a power of ten that lie in
// [low, high], the step the smallest with (high - low) / step <= maxTicks.
struct ValueTicks {
    double step = 0;
    std::vector<double> values;
    // Digits after the point the labels need to tell the ticks apart; for values too long for
    // plain digits in the margin, labels in scientific notation with this many significant digits.
    int decimals = 0;
    bool scientific = false;
};
// Empty when the range is empty or not finite.
ValueTicks ValueTicksFor(double low, double high, int maxTicks);
QString ValueTickText(double value, const ValueTicks& ticks);

}  // namespace lumetra::ui
