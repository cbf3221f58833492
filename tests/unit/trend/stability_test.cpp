// SPDX-License-Identifier: MIT
// TDEV, MTIE and the spread of a series against values worked out by hand or computed once,
// straight from the definitions (a double loop over every window), for small series.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "trend_statistics.h"

namespace lumetra::trend {
namespace {

// -1 stands for "no value at this n".
struct StabilityCase {
    const char* name;
    std::vector<double> x;
    std::size_t n;
    double tdev;
    double mtie;
};

const std::vector<double> kSmall = {0, 1, -2, 4, 3, -1, 0, 2, 5, -3};
const std::vector<double> kWalk = {3,  9,  1,  -1, 4,  -3, 0,  5,  3,  10, 16, 3,  6,  11, 10, 7,  12, 20, 19, 12,
                                   13, 12, 9,  12, 7,  6,  13, 6,  14, 14, 17, 15, 10, 17, 15, 17, 21, 22, 15, 21};

std::vector<double> Ramp(std::size_t count, double slope, double start) {
    std::vector<double> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back(start + slope * static_cast<double>(i));
    return v;
}

std::vector<double> Squares(std::size_t count) {
    std::vector<double> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back(static_cast<double>(i * i));
    return v;
}

std::vector<double> Alternating(std::size_t count) {
    std::vector<double> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back(i % 2 ? -1 : 1);
    return v;
}

TEST(Stability, TdevAndMtieMatchReferenceValues) {
    const StabilityCase cases[] = {
        // A constant neither wanders nor spreads.
        {"constant", std::vector<double>(12, 1234.5), 1, 0, 0},
        {"constant n=4", std::vector<double>(12, 1234.5), 4, 0, 0},
        // A frequency offset: second differences vanish, the window spread is slope * tau.
        {"ramp", Ramp(30, 3, 7), 1, 0, 3},
        {"ramp n=10", Ramp(30, 3, 7), 10, 0, 30},
        {"falling ramp", Ramp(30, -2.5, 1e6), 5, 0, 12.5},
        // i^2: every second difference at lag n is 2n^2, so TDEV = n^2 sqrt(2/3); the widest
        // window of n+1 samples is the last one, 81 - (9-n)^2.
        {"squares n=1", Squares(10), 1, std::sqrt(2.0 / 3), 17},
        {"squares n=2", Squares(10), 2, 4 * std::sqrt(2.0 / 3), 32},
        {"squares n=3", Squares(10), 3, 9 * std::sqrt(2.0 / 3), 45},
        // +1, -1, ...: at odd n each n-average differs by 2/n, TVAR = 16 / (6 n^2); at even n
        // the averages are equal.
        {"alternating n=1", Alternating(20), 1, std::sqrt(16.0 / 6), 2},
        {"alternating n=2", Alternating(20), 2, 0, 2},
        {"alternating n=3", Alternating(20), 3, std::sqrt(16.0 / 54), 2},
        // Computed once from the definitions.
        {"small n=1", kSmall, 1, 2.5124689052802225, 8},
        {"small n=2", kSmall, 2, 2.0676073128135335, 8},
        {"small n=3", kSmall, 3, 0.6454972243679028, 8},
        {"walk n=1", kWalk, 1, 3.490588850941312, 13},
        {"walk n=2", kWalk, 2, 2.786233162909242, 13},
        {"walk n=5", kWalk, 5, 2.5578436431033276, 19},
        {"walk n=10", kWalk, 10, 2.8728087828865854, 19},
        {"walk n=13", kWalk, 13, 1.3323467750529825, 23},
        // Too short for TDEV (fewer than 3n samples) while MTIE still has a window.
        {"small n=4", kSmall, 4, -1, 8},
        {"walk n=14", kWalk, 14, -1, 23},
        {"two samples", {5, 9}, 1, -1, 4},
        {"one sample", {5}, 1, -1, -1},
        {"none", {}, 1, -1, -1},
        {"n=0", kSmall, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> tdev = Tdev(c.x, c.n);
        const std::optional<double> mtie = Mtie(c.x, c.n);
        ASSERT_EQ(tdev.has_value(), c.tdev >= 0);
        ASSERT_EQ(mtie.has_value(), c.mtie >= 0);
        if (tdev) {
            EXPECT_NEAR(*tdev, c.tdev, 1e-9 * std::max(1.0, c.tdev));
        }
        if (mtie) {
            EXPECT_DOUBLE_EQ(*mtie, c.mtie);
        }
    }
}

TEST(Stability, ObservationIntervalsAreOneTwoFivePerDecadeUpToAThirdOfTheSpan) {
    using V = std::vector<std::size_t>;
    const struct {
        std::size_t count;
        V multiples;
    } cases[] = {
        {0, {}},
        {3, {}},
        {4, {1}},
        {6, {1}},
        {7, {1, 2}},
        {16, {1, 2, 5}},
        {31, {1, 2, 5, 10}},
        {86'400, {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}},
    };
    for (const auto& c : cases) EXPECT_EQ(ObservationMultiples(c.count), c.multiples) << c.count << " samples";
}

TEST(Stability, TableScalesTauByTheSampleInterval) {
    const std::vector<StabilityPoint> points = Stability(kWalk, 0.5);
    ASSERT_EQ(points.size(), 4u);
    const double tau[] = {0.5, 1, 2.5, 5};
    const double tdev[] = {3.490588850941312, 2.786233162909242, 2.5578436431033276, 2.8728087828865854};
    const double mtie[] = {13, 13, 19, 19};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].tauSeconds, tau[i]);
        EXPECT_NEAR(points[i].tdev, tdev[i], 1e-9);
        EXPECT_DOUBLE_EQ(points[i].mtie, mtie[i]);
    }
    EXPECT_TRUE(Stability(std::vector<double>{1, 2, 3}, 1).empty());
}

// A large, nearly constant delay must not lose its small spread to rounding: the prefix sums
// and the variance are taken relative to the series, not to zero.
TEST(Stability, LargeOffsetsKeepTheirSmallVariations) {
    std::vector<double> x = Alternating(20);
    for (double& v : x) v += 4e9;
    EXPECT_NEAR(*Tdev(x, 1), std::sqrt(16.0 / 6), 1e-6);
    EXPECT_DOUBLE_EQ(*Mtie(x, 3), 2);
    const Summary s = Summarize(x);
    EXPECT_NEAR(s.stdDev, 1, 1e-6);
    EXPECT_DOUBLE_EQ(s.mean, 4e9);
}

TEST(Stability, SummaryMatchesHandValues) {
    const struct {
        std::vector<double> v;
        Summary expect;
    } cases[] = {
        {{1, 2, 3, 4}, {4, 1, 4, 2.5, std::sqrt(1.25), std::sqrt(7.5)}},
        {{-3, 3}, {2, -3, 3, 0, 3, 3}},
        {{7}, {1, 7, 7, 7, 0, 7}},
        {{-2, -2, -2}, {3, -2, -2, -2, 0, 2}},
        {{}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Summary s = Summarize(c.v);
        EXPECT_EQ(s.count, c.expect.count);
        EXPECT_DOUBLE_EQ(s.min, c.expect.min);
        EXPECT_DOUBLE_EQ(s.max, c.expect.max);
        EXPECT_DOUBLE_EQ(s.mean, c.expect.mean);
        EXPECT_NEAR(s.stdDev, c.expect.stdDev, 1e-12);
        EXPECT_NEAR(s.rms, c.expect.rms, 1e-12);
    }
}

constexpr std::int64_t kS = kNsPerSecond;

TEST(Stability, EvenRunIsTheLongestStretchWithoutGaps) {
    using V = std::vector<std::int64_t>;
    const struct {
        const char* name;
        V t;
        std::size_t begin, end;
        double tau0;
    } cases[] = {
        {"empty", {}, 0, 0, 0},
        {"one", {5 * kS}, 0, 1, 0},
        {"even", {0, kS, 2 * kS, 3 * kS}, 0, 4, 1},
        // A missed reading (2 s) splits the series; the longer part wins.
        {"gap", {0, kS, 3 * kS, 4 * kS, 5 * kS, 6 * kS}, 2, 6, 1},
        // Readings a little late or early stay in the stretch; the mean interval is tau0.
        {"jitter", {0, 1'200'000'000, 2 * kS, 3'100'000'000, 4 * kS}, 0, 5, 1},
        // Two readings 0.3 s apart break the stretch as a gap does.
        {"doubled", {0, kS, 2 * kS, 2'300'000'000, 3'300'000'000}, 0, 3, 1},
        {"half second", {0, kS / 2, kS, 3 * kS / 2}, 0, 4, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EvenRun r = LongestEvenRun(c.t);
        EXPECT_EQ(r.begin, c.begin);
        EXPECT_EQ(r.end, c.end);
        EXPECT_DOUBLE_EQ(r.tau0Seconds, c.tau0);
    }
}

TEST(Stability, SpanStatisticsUseTheEvenStretchForTdevAndMtieAndEverySampleForTheSpread) {
    SeriesCopy span;
    // 13 samples at 1 s, a 10 s gap, then 5 more: TDEV and MTIE come from the first 13 only.
    for (std::size_t i = 0; i < 18; ++i) {
        const std::int64_t t = (1'700'000'000 + static_cast<std::int64_t>(i) + (i >= 13 ? 10 : 0)) * kS;
        span.push_back({t, static_cast<double>(i % 2 ? -1 : 1) * 10, 1000.0 + static_cast<double>(i), 1, 8});
    }
    const SpanStatistics st = AnalyzeSpan(span);
    EXPECT_EQ(st.count, 18u);
    EXPECT_EQ(st.firstNs, 1'700'000'000 * kS);
    EXPECT_EQ(st.lastNs, (1'700'000'000 + 27) * kS);
    EXPECT_DOUBLE_EQ(st.offset.mean, 0);
    EXPECT_DOUBLE_EQ(st.offset.rms, 10);
    EXPECT_DOUBLE_EQ(st.meanPathDelay.min, 1000);
    EXPECT_DOUBLE_EQ(st.meanPathDelay.max, 1017);
    EXPECT_EQ(st.stabilityRun.begin, 0u);
    EXPECT_EQ(st.stabilityRun.end, 13u);
    ASSERT_EQ(st.stability.size(), 2u);  // n = 1, 2 (4 = (13-1)/3 is below 5)
    EXPECT_NEAR(st.stability[0].tdev, 10 * std::sqrt(16.0 / 6), 1e-9);
    EXPECT_DOUBLE_EQ(st.stability[0].mtie, 20);
    EXPECT_DOUBLE_EQ(st.stability[1].tdev, 0);
    EXPECT_DOUBLE_EQ(st.stability[1].tauSeconds, 2);

    const SpanStatistics none = AnalyzeSpan(SeriesCopy{});
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(none.stability.empty());
}

}  // namespace
}  // namespace lumetra::trend
