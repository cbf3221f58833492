// SPDX-License-Identifier: MIT
// The emulated module's noise: the series a seed gives, what each parameter does, and that the
// serial line and the board show the same module when the grandmaster changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board_handle.h"
#include "clock.h"
#include "horix.h"
#include "module_channel.h"
#include "noise_model.h"
#include "notifier.h"

using lumetra::ModuleChannel;

namespace {

using horixsim::NoiseModel;
using horixsim::NoiseParams;

// Builds the parameters by applying each "name=value" word in turn. A refused word fails the
// running test with its reason but does not stop it, so the caller still gets whatever the other
// words set.
NoiseParams Params(const std::vector<std::string>& words) {
    NoiseParams p;
    for (const auto& w : words) {
        std::string why;
        EXPECT_TRUE(p.Apply(w, &why)) << why;
    }
    return p;
}

// Reads seconds 0 to n - 1 in order, so the sample at index s belongs to second s. The tests rely
// on this when they compare a series with single reads of At.
std::vector<NoiseModel::Sample> Series(NoiseModel& m, int n) {
    std::vector<NoiseModel::Sample> out;
    for (int s = 0; s < n; ++s) out.push_back(m.At(s));
    return out;
}

// Sample standard deviation, dividing by n - 1 around the mean of the values themselves. It needs
// at least two values, since a single one would give 0/0.
double StdDev(const std::vector<double>& v) {
    double mean = 0, sq = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    for (double x : v) sq += (x - mean) * (x - mean);
    return std::sqrt(sq / static_cast<double>(v.size() - 1));
}

TEST(NoiseModel, TheSameSeedGivesTheSameSeriesHoweverItIsRead) {
    const auto words = std::vector<std::string>{"offset-white=50", "offset-walk=3", "delay-white=7",
                                                "delay-walk=1.5", "seed=42"};
    // Three models with equal parameters: a is read in order and gives the reference, b is read
    // with jumps, and c is read in order from fresh.
    NoiseModel a, b, c;
    a.Set(Params(words));
    b.Set(Params(words));
    c.Set(Params(words));
    const auto first = Series(a, 2000);
    // Read out of order and with gaps: each second still has its one value.
    EXPECT_DOUBLE_EQ(first[1500].offsetNs, b.At(1500).offsetNs);
    // Going back from 1500 to 7 matters most for the delay, whose walk sums up earlier steps. A
    // model that merely advanced its walk on each read would give another value here.
    EXPECT_DOUBLE_EQ(first[7].delayNs, b.At(7).delayNs);
    EXPECT_DOUBLE_EQ(first[1999].delayNs, b.At(1999).delayNs);
    const auto second = Series(c, 2000);
    for (int s = 0; s < 2000; ++s) {
        ASSERT_DOUBLE_EQ(first[s].offsetNs, second[s].offsetNs) << s;
        ASSERT_DOUBLE_EQ(first[s].delayNs, second[s].delayNs) << s;
    }
    // Setting the model again starts the same series from its beginning.
    a.Set(Params(words));
    EXPECT_DOUBLE_EQ(first[3].offsetNs, a.At(3).offsetNs);

    NoiseModel other;
    auto otherWords = words;
    // The seed has to stay the last of the words, because this replaces only the last one and must
    // leave the four deviations alike.
    otherWords.back() = "seed=43";
    other.Set(Params(otherWords));
    int same = 0;
    // Each exact match adds one to the count. The offsets are compared without tolerance, so even
    // one second shared by the two seeds fails the test.
    for (int s = 0; s < 2000; ++s) same += other.At(s).offsetNs == first[s].offsetNs;
    EXPECT_EQ(same, 0) << "another seed, another series";
}

TEST(NoiseModel, EachParameterShapesItsOwnQuantity) {
    // White noise: the spread of the values; a walk: the spread of the second-to-second
    // differences, while the values themselves wander much further.
    struct Case {
        const char* word;
        bool offset;  // else the delay
        bool walk;
        double deviation;
    } cases[] = {
        {"offset-white=200", true, false, 200},
        {"offset-walk=20", true, true, 20},
        {"delay-white=30", false, false, 30},
        {"delay-walk=4", false, true, 4},
    };
    // With 5000 normally distributed values a measured deviation is off by about 1 / sqrt(2 *
    // 5000), or 1 percent, so the 5 percent tolerance below leaves ample room. The fixed seed
    // makes the outcome repeat from run to run.
    constexpr int kSeconds = 5000;
    for (const Case& c : cases) {
        NoiseModel m;
        m.Set(Params({c.word, "seed=7"}));
        std::vector<double> values, diffs, others;
        for (int s = 0; s < kSeconds; ++s) {
            const NoiseModel::Sample x = m.At(s);
            values.push_back(c.offset ? x.offsetNs : x.delayNs);
            others.push_back(c.offset ? x.delayNs : x.offsetNs);
            // The value for s was pushed just above, so the pair exists from second 1 on, which
            // gives 4999 differences for 5000 values.
            if (s > 0) diffs.push_back(values[s] - values[s - 1]);
        }
        const double spread = StdDev(c.walk ? diffs : values);
        EXPECT_NEAR(spread, c.deviation, 0.05 * c.deviation) << c.word;
        // For offset-walk=20 the differences must spread by 19 to 21 and the values by more than
        // 100. For white noise neighbouring values are independent, so the variance of their
        // difference doubles: offset-white=200 should give differences spreading by about 282.8,
        // within 14.
        if (c.walk)
            EXPECT_GT(StdDev(values), 5 * c.deviation) << c.word << ": a walk wanders off";
        else
            EXPECT_NEAR(StdDev(diffs), std::sqrt(2.0) * c.deviation, 0.07 * c.deviation) << c.word;
        for (double o : others) ASSERT_EQ(o, 0.0) << c.word << " touched the other quantity";
    }
}

TEST(NoiseModel, GrandmasterStepsHoldFromTheirSecondOn) {
    NoiseModel m;
    m.Set(Params({"gm-step=1000", "gm-delay-step=100", "seed=5"}));
    const double given = 2500;
    // A pointer gives the step's size and null asks the model to draw it. Here the offset moves by
    // exactly 2500 whatever gm-step says, while the delay step is drawn.
    m.Step(10, &given, nullptr);
    // Exact compares work here because no white noise or walk is set, which leaves the steps as
    // the sole source of change.
    EXPECT_EQ(m.At(9).offsetNs, 0.0);
    EXPECT_EQ(m.At(10).offsetNs, 2500.0);
    const double drawnDelay = m.At(10).delayNs;
    EXPECT_NE(drawnDelay, 0.0) << "a delay step drawn from gm-delay-step";
    // Both sizes are drawn this time and returned. Steps add up, so second 25 carries 2500 from
    // second 10 plus this one.
    const NoiseModel::Sample by = m.Step(20, nullptr, nullptr);
    EXPECT_NE(by.offsetNs, 0.0);
    EXPECT_DOUBLE_EQ(m.At(25).offsetNs, 2500.0 + by.offsetNs);

    // The same seed draws the same steps.
    NoiseModel again;
    again.Set(Params({"gm-step=1000", "gm-delay-step=100", "seed=5"}));
    // The steps are made in the same order as before, but without the reads in between. Equal
    // draws therefore also show that reading the series does not use up random numbers meant for
    // the steps.
    again.Step(10, &given, nullptr);
    EXPECT_DOUBLE_EQ(again.Step(20, nullptr, nullptr).offsetNs, by.offsetNs);
    EXPECT_DOUBLE_EQ(again.At(10).delayNs, drawnDelay);
}

TEST(NoiseModel, BadParametersAreRefused) {
    // The words cover a negative deviation, text, an empty value, an unknown name, infinity, a
    // missing "=", and a rate both too small and too large. The seed 4294967296 is 2^32, one more
    // than 32 bits can hold.
    for (const char* word : {"offset-white=-1", "offset-walk=abc", "delay-white=", "jitter=3", "seed=-2",
                             "seed=4294967296", "gm-step=inf", "offset-white", "rate=0.5", "rate=2e6", "rate=x"}) {
        NoiseParams p;
        std::string why;
        EXPECT_FALSE(p.Apply(word, &why)) << word;
        EXPECT_FALSE(why.empty()) << word;
    }
}

// The number after "name=" in a control answer.
long long Field(const std::string& answer, const std::string& name) {
    // The leading space keeps a name from matching the tail of a longer one, as "second" would in
    // "noise-second". For " noise-second=7" the name has 12 characters, and 2 more for the space
    // and "=" bring the reading to the 7.
    const auto at = answer.find(" " + name + "=");
    EXPECT_NE(at, std::string::npos) << name << " in " << answer;
    return at == std::string::npos ? -1 : std::stoll(answer.substr(at + name.size() + 2));
}

// Runs one emulator process and reaches its module both through the serial channel and through a
// board handle. Members are built from top to bottom and destroyed in reverse, so the process
// starts before its two users and outlives them, as the notifier does the channel.
class NoiseOnTheLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Running());
        channel.SetPortName(sim.Dir() + "/ttyHORIX0");
        ASSERT_TRUE(channel.OpenLink());
        ASSERT_EQ(0, board.openStatus);
    }
    SimProcess sim{{"--serial", "--no-pacing"}};
    lumetra::RecordingNotifier notifier;
    ModuleChannel channel{lumetra::SystemClock(), notifier};
    BoardHandle board;
};

TEST_F(NoiseOnTheLine, TheSerialLineReportsTheSeededSeries) {
    const std::string answer = sim.CtlLine("noise offset-white=1000 delay-white=300 delay-walk=20 seed=9");
    ASSERT_EQ(answer.rfind("OK", 0), 0u) << answer;
    // A local model given the same words works out what the module should report, since a value
    // depends on just the parameters and the second.
    NoiseModel expected;
    expected.Set(Params({"offset-white=1000", "delay-white=300", "delay-walk=20", "seed=9"}));
    for (int i = 0; i < 3; ++i) {
        // The test cannot choose the second in which the module answers, so it reads the second
        // before and after the request. If these are 4 and 5, either second's sample is accepted.
        const long long before = Field(sim.CtlLine("show"), "noise-second");
        HORIX_PTR_ClockPropObj p{};
        ASSERT_EQ(0, channel.GetClockProperties(&p));
        const long long after = Field(sim.CtlLine("show"), "noise-second");
        // The line answered from one second of the series between the two looks.
        bool found = false;
        for (long long s = before; s <= after && !found; ++s) {
            const NoiseModel::Sample x = expected.At(s);
            // The noise is rounded to whole nanoseconds and added to the base values 12 and 1480.
            // A delay below zero is reported as 0: noise of -1500 would give -20, hence 0. Both
            // quantities must fit the same second.
            found = p.offsetFromMaster == 12 + std::llround(x.offsetNs) &&
                    p.meanPathDelay == std::max<long long>(0, 1480 + std::llround(x.delayNs));
        }
        EXPECT_TRUE(found) << "offset " << p.offsetFromMaster << " delay " << p.meanPathDelay << " seconds " << before
                           << ".." << after;
    }
}

TEST_F(NoiseOnTheLine, AGrandmasterChangeStepsTheValuesAndShowsOnBothFaces) {
    // No noise at all: the values are the base values, then stepped.
    ASSERT_EQ(sim.CtlLine("noise offset-white=0 seed=1").rfind("OK", 0), 0u);
    HORIX_PTR_ClockPropObj p{};
    ASSERT_EQ(0, channel.GetClockProperties(&p));
    EXPECT_EQ(p.offsetFromMaster, 12);
    EXPECT_EQ(p.meanPathDelay, 1480);
    HORIX_PTR_GmPropObj gmBefore{}, gmAfter{}, gmLine{};
    // The identity has to be read before the change, as there is nothing to compare the new one
    // with afterwards.
    ASSERT_EQ(0, HORIX_PTR_getGrandmasterProperties(board.b, 0, &gmBefore));

    const std::string answer = sim.CtlLine("gm-change offset-step=-40000 delay-step=250");
    ASSERT_EQ(answer.rfind("OK", 0), 0u) << answer;
    ASSERT_EQ(0, channel.GetClockProperties(&p));
    // The step adds to the base value, giving -39988 here and 1730 for the delay.
    EXPECT_EQ(p.offsetFromMaster, 12 - 40000);
    EXPECT_EQ(p.meanPathDelay, 1480 + 250);
    ASSERT_EQ(0, HORIX_PTR_getGrandmasterProperties(board.b, 0, &gmAfter));
    EXPECT_NE(0, std::memcmp(gmBefore.identity, gmAfter.identity, 8)) << "a new grandmaster";
    ASSERT_EQ(0, channel.GetGmProperties(&gmLine));
    EXPECT_EQ(0, std::memcmp(gmLine.identity, gmAfter.identity, 8)) << "the same one on the line";
    HORIX_PTR_ParentPropObj parent{};
    ASSERT_EQ(0, HORIX_PTR_getParentProperties(board.b, 0, &parent));
    EXPECT_EQ(0, std::memcmp(parent.identity, gmAfter.identity, 8));

    // Bad words change nothing; `noise off` goes back to the small default wander.
    EXPECT_EQ(sim.CtlLine("noise offset-white=-5").rfind("ERR", 0), 0u);
    EXPECT_EQ(sim.CtlLine("gm-change offset-step=x").rfind("ERR", 0), 0u);
    // The word "noise" alone reports the settings in force. The spaces around the searched text
    // make sure that the value is exactly 0, not something like 0.5.
    const std::string kept = sim.CtlLine("noise");
    EXPECT_NE(kept.find(" offset-white=0 "), std::string::npos) << kept;
    ASSERT_EQ(sim.CtlLine("noise off"), "OK off");
    ASSERT_EQ(0, channel.GetClockProperties(&p));
    // Back near 12 and 1480 rather than -39988 and 1730, so "noise off" also drops the steps of
    // the grandmaster change.
    EXPECT_LE(std::llabs(p.offsetFromMaster - 12), 8);
    EXPECT_LE(std::llabs(p.meanPathDelay - 1480), 5);
}

}  // namespace
