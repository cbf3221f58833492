// SPDX-License-Identifier: MIT
// Reduces a span of the trend to one entry per pixel column, so a day is drawn in ~1000 strokes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trend_store.h"

namespace lumetra::trend {

enum class Field { Offset, MeanPathDelay, StepsRemoved, PortState };

// The samples that fall in one column. With count 0 the column holds no sample and the other
// fields are 0; a drawer leaves a gap there (or joins across it, as it likes).
struct Column {
    std::size_t count = 0;
    double min = 0;
    double max = 0;
    double first = 0;   // value of the column's earliest sample
    double last = 0;    // value of its latest sample
    std::int64_t firstTimeNs = 0;
    std::int64_t lastTimeNs = 0;
};

// Splits [fromNs, toNs] into `columns` equal slices of time (column c covers the times t with
// floor((t - fromNs) * columns / (toNs - fromNs + 1)) == c) and fills `out` with one Column per
// slice for `field`. `out` is resized to `columns` and reused, so a repaint allocates nothing
// once it has its size. Empty when columns is 0 or toNs < fromNs. O(samples in span + columns).
void Decimate(const TrendStore& store, Field field, std::int64_t fromNs, std::int64_t toNs, std::size_t columns,
              std::vector<Column>& out);

}  // namespace lumetra::trend
