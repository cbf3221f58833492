// SPDX-License-Identifier: MIT
// The exporter's reader through lumetrad against horix-sim: it takes the values of lumetrad's
// last poll, so that it costs the board nothing beyond that poll; it counts and tells lumetrad's
// absence under one name; opened directly it reads the board's own state as before.
#include <poll.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "board_reader.h"
#include "lumetrad_process.h"
#include "module_reader.h"
#include "sim_process.h"
#include "target_snapshot.h"

namespace lumetra::exporter {
namespace {

using Steady = std::chrono::steady_clock;

// The board requests horix-sim has traced so far (it traces each one with -v).
std::size_t BoardRequests(const test::SimProcess& sim) {
    const std::string log = sim.Errors();
    std::size_t n = 0;
    for (const char* kind : {"board 0: get ", "board 0: set "})
        for (auto at = log.find(kind); at != std::string::npos; at = log.find(kind, at + 1)) ++n;
    return n;
}

class ExporterThroughLumetrad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start({"-v", "--no-pacing"}));
        // One poll at the start and none for the rest of the test: every later board request
        // would be a reader's own.
        ASSERT_TRUE(daemon_.Start(LUMETRAD_PATH, "poll_interval = 3600\nboards = [0]\n"));
        setenv("LUMETRA_SOCKET", daemon_.Socket().c_str(), 1);
        snapshot_.id = "0";
    }
    void TearDown() override { unsetenv("LUMETRA_SOCKET"); }

    // Read cycles until one is up (lumetrad's first poll may still be under way); bounded.
    bool CycleUntilUp(ModuleReader& reader) {
        const auto end = Steady::now() + std::chrono::seconds(20);
        for (;;) {
            reader.ReadCycle(snapshot_);
            if (snapshot_.up || Steady::now() >= end) return snapshot_.up;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 50);
        }
    }

    test::SimProcess sim_;
    test::LumetradProcess daemon_;
    TargetSnapshot snapshot_;
};

TEST_F(ExporterThroughLumetrad, ReadsTakeTheLastPollAndCostTheBoardNothing) {
    BoardReader reader(0);
    ASSERT_TRUE(CycleUntilUp(reader)) << snapshot_.lastFailures.begin()->second;
    EXPECT_EQ(snapshot_.via, "lumetrad");
    ASSERT_EQ(snapshot_.instances.size(), 1u);
    EXPECT_TRUE(snapshot_.instances[0].unit.has_value());
    EXPECT_TRUE(snapshot_.instances[0].portState.has_value());
    // The board's own calls are not lumetrad's to serve yet: those values are absent, not made up.
    EXPECT_FALSE(snapshot_.synchronized.has_value());
    EXPECT_TRUE(snapshot_.images.empty());

    const std::size_t before = BoardRequests(sim_);
    for (int i = 0; i < 5; ++i) {
        reader.ReadCycle(snapshot_);
        EXPECT_TRUE(snapshot_.up);
    }
    EXPECT_EQ(BoardRequests(sim_), before) << "reads through lumetrad reached the board";

    // Opened by the exporter itself: the board's own state too, at the board's cost.
    BoardReader direct(0, true);
    TargetSnapshot own;
    own.id = "0";
    direct.ReadCycle(own);
    EXPECT_TRUE(own.up) << (own.lastFailures.empty() ? "" : own.lastFailures.begin()->second);
    EXPECT_EQ(own.via, "direct");
    EXPECT_TRUE(own.synchronized.has_value());
    EXPECT_GT(BoardRequests(sim_), before);
}

TEST_F(ExporterThroughLumetrad, LumetradGoneIsCountedUnderItsNameAndTheReaderComesBack) {
    BoardReader reader(0);
    ASSERT_TRUE(CycleUntilUp(reader));
    // Before its first poll lumetrad refuses reads; those count too.
    const auto before = snapshot_.readErrors;
    ASSERT_NE(daemon_.Stop(), -1);
    reader.ReadCycle(snapshot_);  // finds it gone
    reader.ReadCycle(snapshot_);  // cannot reach it again
    EXPECT_FALSE(snapshot_.up);
    EXPECT_EQ(snapshot_.readErrors[kDaemonCall], before.count(kDaemonCall) ? before.at(kDaemonCall) + 2 : 2u);
    EXPECT_EQ(snapshot_.lastFailures[kDaemonCall].rfind("cannot reach lumetrad at " + daemon_.Socket(), 0), 0u)
        << snapshot_.lastFailures[kDaemonCall];
    // Nothing else is blamed for it.
    for (const auto& [call, count] : snapshot_.readErrors) {
        if (call != kDaemonCall) {
            EXPECT_EQ(count, before.at(call)) << call;
        }
    }

    ASSERT_TRUE(daemon_.Restart());
    EXPECT_TRUE(CycleUntilUp(reader));
    EXPECT_EQ(snapshot_.via, "lumetrad");
}

}  // namespace
}  // namespace lumetra::exporter
