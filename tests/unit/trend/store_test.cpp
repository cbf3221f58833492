// SPDX-License-Identifier: MIT
// The 24-hour ring: order, wrap-around, span queries, copies, and the per-column decimation.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "trend_decimate.h"
#include "trend_store.h"

namespace lumetra::trend {
namespace {

// Sample times are int64 nanoseconds; multiplying by this lets the tests state them in whole
// seconds.
constexpr std::int64_t kS = kNsPerSecond;

// Gives each field a different value derived from the arguments, so a mixed-up column shows: At(8,
// 80) has offset 80, path delay 1080, steps removed 8 % 3 = 2 and port state 8.
Sample At(std::int64_t seconds, double offset) {
    return {seconds * kS, offset, offset + 1000, static_cast<std::uint16_t>(seconds % 3),
            static_cast<std::uint8_t>(seconds % 10)};
}

TEST(TrendStore, KeepsTheNewestSamplesInOrderOnceFull) {
    TrendStore store(5);
    // Twelve appends into five slots wrap the ring more than twice. Seconds 1 to 7 are overwritten
    // and 8 to 12 remain, with index 0 the oldest.
    for (int s = 1; s <= 12; ++s) ASSERT_TRUE(store.Append(At(s, s * 10.0)));
    ASSERT_EQ(store.Size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(store.At(i), At(8 + static_cast<int>(i), (8 + static_cast<int>(i)) * 10.0));
    EXPECT_EQ(store.Capacity(), 5u);
    store.Clear();
    EXPECT_TRUE(store.Empty());
    EXPECT_TRUE(store.Append(At(1, 0)));  // after a clear any time is welcome again
}

TEST(TrendStore, RefusesSamplesThatDoNotMoveForward) {
    TrendStore store(4);
    ASSERT_TRUE(store.Append(At(10, 1)));
    // An equal time is refused just like an earlier one. The differing offsets let the check on
    // At(0) prove that the stored sample was not replaced.
    EXPECT_FALSE(store.Append(At(10, 2)));
    EXPECT_FALSE(store.Append(At(9, 3)));
    ASSERT_EQ(store.Size(), 1u);
    EXPECT_EQ(store.At(0), At(10, 1));
}

TEST(TrendStore, SpanFindsTheSamplesInsideTheTimesAcrossTheWrap) {
    TrendStore store(6);
    for (int s = 0; s < 10; ++s) store.Append(At(s * 2, s));  // keeps t = 8, 10, ..., 18 s
    // Times are inclusive at both ends, but the resulting indices are half-open: 9 s to 17 s
    // covers 10, 12, 14 and 16 s, which is indices 1 up to but not including 5.
    const struct {
        std::int64_t from, to;
        std::size_t begin, end;
    } cases[] = {
        {8 * kS, 18 * kS, 0, 6},           // ends included
        {9 * kS, 17 * kS, 1, 5},           // between samples
        {10 * kS, 10 * kS, 1, 2},          // one instant
        {0, 7 * kS, 0, 0},                 // before all
        {19 * kS, 30 * kS, 6, 6},          // after all
        {15 * kS, 12 * kS, 0, 0},          // reversed
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0, 6},
    };
    for (const auto& c : cases) {
        const IndexRange r = store.Span(c.from, c.to);
        EXPECT_EQ(r.begin, c.begin) << c.from << ".." << c.to;
        EXPECT_EQ(r.end, c.end) << c.from << ".." << c.to;
    }
    // 11 s to 16 s selects 12, 14 and 16 s, indices 2 to 4, whose offsets are 6, 7 and 8.
    const SeriesCopy copy = store.CopySpan(store.Span(11 * kS, 16 * kS));
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy.at(0), At(12, 6));
    EXPECT_EQ(copy.at(2), At(16, 8));
    EXPECT_EQ(store.CopySpan({4, 99}).size(), 2u);  // clamped to the store
}

TEST(TrendStore, ADayOfBothSeriesFitsInTenMegabytes) {
    TrendStore store;
    // One sample per second for 24 hours is 86,400, so the limit below leaves about 115 bytes per
    // sample.
    EXPECT_EQ(store.Capacity(), 86'400u);
    EXPECT_LT(store.MemoryBytes(), 10u * 1000 * 1000);
}

TEST(Decimate, EachColumnHoldsTheExtremesAndEndsOfItsSlice) {
    TrendStore store(100);
    // 0..9 s, offsets 5, 3, 8, 1, 4, 9, 2, 7, 6, 0.
    const double offsets[] = {5, 3, 8, 1, 4, 9, 2, 7, 6, 0};
    for (int s = 0; s < 10; ++s) store.Append(At(s, offsets[s]));
    std::vector<Column> cols;
    // 10 s into 4 columns of 2.5 s: {0,1,2}, {3,4}, {5,6,7}, {8,9}.
    Decimate(store, Field::Offset, 0, 10 * kS - 1, 4, cols);
    ASSERT_EQ(cols.size(), 4u);
    // The span's end is inclusive, so stopping 1 ns short of 10 s makes the slices exactly 2.5 s
    // and t = 5 s opens the third. That slice holds 9, 2, 7: min 2, max 9, first 9, last 7.
    const struct {
        std::size_t count;
        double min, max, first, last;
        std::int64_t firstS, lastS;
    } expect[] = {{3, 3, 8, 5, 8, 0, 2}, {2, 1, 4, 1, 4, 3, 4}, {3, 2, 9, 9, 7, 5, 7}, {2, 0, 6, 6, 0, 8, 9}};
    for (std::size_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(cols[c].count, expect[c].count);
        EXPECT_EQ(cols[c].min, expect[c].min);
        EXPECT_EQ(cols[c].max, expect[c].max);
        EXPECT_EQ(cols[c].first, expect[c].first);
        EXPECT_EQ(cols[c].last, expect[c].last);
        EXPECT_EQ(cols[c].firstTimeNs, expect[c].firstS * kS);
        EXPECT_EQ(cols[c].lastTimeNs, expect[c].lastS * kS);
    }
    // The other fields come from their own series.
    Decimate(store, Field::MeanPathDelay, 0, 10 * kS - 1, 4, cols);
    // Seconds 0 to 2 have offsets 5, 3 and 8, and the largest path delay is 8 + 1000.
    EXPECT_EQ(cols[0].max, 1008);
    Decimate(store, Field::PortState, 0, 10 * kS - 1, 1, cols);
    // The vector still held four columns from the previous call, so the output is replaced, not
    // appended to.
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].count, 10u);
    EXPECT_EQ(cols[0].max, 9);
    Decimate(store, Field::StepsRemoved, 0, 10 * kS - 1, 2, cols);
    EXPECT_EQ(cols[1].last, 0);  // 9 % 3
}

TEST(Decimate, EmptyColumnsAndSpansWiderThanTheData) {
    TrendStore store(100);
    store.Append(At(2, 1));
    store.Append(At(7, 2));
    std::vector<Column> cols;
    Decimate(store, Field::Offset, 0, 10 * kS - 1, 10, cols);
    ASSERT_EQ(cols.size(), 10u);
    for (std::size_t c = 0; c < 10; ++c) EXPECT_EQ(cols[c].count, c == 2 || c == 7 ? 1u : 0u) << c;
    // More columns than nanoseconds: each sample still lands in its own column.
    Decimate(store, Field::Offset, 2 * kS, 2 * kS + 1, 8, cols);
    // The inclusive span is only 2 ns wide, and t = 2 s is its first instant.
    EXPECT_EQ(cols[0].count, 1u);
    Decimate(store, Field::Offset, 0, 10 * kS, 0, cols);
    EXPECT_TRUE(cols.empty());
    Decimate(store, Field::Offset, 5, 4, 10, cols);
    EXPECT_TRUE(cols.empty());
    // The whole time axis at once neither overflows nor loses a sample.
    Decimate(store, Field::Offset, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
             3, cols);
    // This span covers 2^64 ns, a width that fits neither a signed nor an unsigned 64-bit integer.
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].count + cols[1].count + cols[2].count, 2u);
    EXPECT_EQ(cols[1].count, 2u);  // t = 2 s and 7 s are in the middle third
}

TEST(Decimate, EverySampleOfAFullDayIsCountedOnce) {
    TrendStore store;
    // The first 500 samples are pushed out, leaving seconds 500 to 86,899. Since 7919 shares no
    // factor with 1000, any 1000 consecutive seconds produce every offset from 0 to 999 once.
    for (int s = 0; s < 86'400 + 500; ++s) store.Append(At(s, (s * 7919) % 1000));
    std::vector<Column> cols;
    // Both bounds are real sample times, so the newest sample sits exactly on the inclusive end
    // and must fall in the last column, not beyond it.
    const std::int64_t from = store.TimeAt(0), to = store.TimeAt(store.Size() - 1);
    Decimate(store, Field::Offset, from, to, 1000, cols);
    std::size_t total = 0;
    double lo = 1e9, hi = -1e9;
    for (const auto& c : cols) {
        total += c.count;
        // Only columns with samples have extremes to contribute.
        if (c.count) {
            lo = std::min(lo, c.min);
            hi = std::max(hi, c.max);
        }
    }
    EXPECT_EQ(total, 86'400u);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 999);
    EXPECT_EQ(cols.front().firstTimeNs, from);
    EXPECT_EQ(cols.back().lastTimeNs, to);
}

}  // namespace
}  // namespace lumetra::trend
