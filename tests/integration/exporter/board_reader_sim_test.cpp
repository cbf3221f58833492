// SPDX-License-Identifier: MIT
// One board read cycle at a time against horix-sim: values, events, error replies, a stalled
// board and its return, with no poller thread in between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "board_reader.h"
#include "clock.h"
#include "serial_reader.h"
#include "sim_process.h"

using namespace lumetra::exporter;
using lumetra::test::SimProcess;

namespace {

std::uint64_t Failures(const TargetSnapshot& s, const char* call) {
    const auto it = s.readErrors.find(call);
    return it == s.readErrors.end() ? 0 : it->second;
}

// One emulator with two boards; a fault switch names the board it is for.
class BoardReaderSim : public ::testing::Test {
protected:
    void SetUp() override {
        // A stalled board gives up after 300 ms instead of the library's 10 s.
        ::setenv("HORIX_REPLY_TIMEOUT_MS", "300", 1);
        ASSERT_TRUE(sim.Start({"--boards", "2", "--instances", "2"}));
    }
    void TearDown() override { ::unsetenv("HORIX_REPLY_TIMEOUT_MS"); }
    // A control line for one board.
    void Ctl(int board, const std::string& line) {
        const std::string named = line + " board=" + std::to_string(board);
        ASSERT_EQ(sim.CtlLine(named).rfind("OK", 0), 0u) << named;
    }

    SimProcess sim;
};

}  // namespace

TEST_F(BoardReaderSim, ReadsWhatTheBoardHolds) {
    Ctl(1, "gm-class 13 inst=1");
    Ctl(1, "ref PTP GPS");
    BoardReader reader(1);
    TargetSnapshot s;
    reader.ReadCycle(s);
    ASSERT_TRUE(s.up);
    EXPECT_EQ(s.synchronized, 1u);
    EXPECT_EQ(s.holdover, 0u);
    EXPECT_EQ(s.freeRun, 0u);
    ASSERT_TRUE(s.reference);
    EXPECT_STREQ(s.reference->timeRef, "PTP");
    EXPECT_STREQ(s.reference->ppsRef, "GPS");
    ASSERT_TRUE(s.timeOffsetSeconds);
    EXPECT_LT(std::fabs(*s.timeOffsetSeconds), 2.0) << "the emulated board runs on the host's UTC clock";
    ASSERT_EQ(s.images.size(), 2u);
    EXPECT_EQ(s.images[0].image, "firmware");
    EXPECT_EQ(s.images[0].version, "2.10");
    EXPECT_EQ(s.images[1].version, "1.07");
    ASSERT_EQ(s.instances.size(), 2u);
    EXPECT_EQ(s.instances[0].grandmaster->clockClass, 6);
    EXPECT_EQ(s.instances[1].grandmaster->clockClass, 13);
    EXPECT_EQ(s.instances[1].grandmaster->clockAccuracy, 0x21);
    EXPECT_EQ(s.instances[0].portState->portState, HORIX_PORT_STATE_SLAVE);
    EXPECT_EQ(s.instances[0].timeProperties->currentUtcOffset, 37);
    EXPECT_FALSE(s.instances[0].clockProperties) << "offsets come only over the serial line";
    ASSERT_TRUE(s.events);
    EXPECT_EQ(*s.events, (std::array<std::uint64_t, 5>{}));

    // Losing sync moves the sync event stamp: counted once, however often it is read after.
    Ctl(1, "sync off");
    reader.ReadCycle(s);
    reader.ReadCycle(s);
    ASSERT_TRUE(s.up);
    EXPECT_EQ(s.synchronized, 0u);
    EXPECT_EQ((*s.events)[2], 1u);
    EXPECT_EQ((*s.events)[0], 0u);
}

TEST_F(BoardReaderSim, ErrorRepliesCountButKeepTheConnection) {
    BoardReader reader(0);
    TargetSnapshot s;
    reader.ReadCycle(s);
    ASSERT_TRUE(s.up);
    Ctl(0, "fault error=100");
    reader.ReadCycle(s);
    EXPECT_FALSE(s.up);
    EXPECT_EQ(Failures(s, "HORIX_SS_getSync"), 1u);
    EXPECT_EQ(Failures(s, "HORIX_PTR_getPortState"), 2u) << "one per instance";
    EXPECT_FALSE(s.synchronized);
    Ctl(0, "clear");
    reader.ReadCycle(s);
    EXPECT_TRUE(s.up);
    EXPECT_EQ(Failures(s, "HORIX_open"), 0u) << "an error reply is no reason to reopen";
    EXPECT_EQ(s.synchronized, 1u);
}

TEST_F(BoardReaderSim, StalledBoardIsDownThenReopened) {
    BoardReader stalled(0), other(1);
    TargetSnapshot s, o;
    stalled.ReadCycle(s);
    ASSERT_TRUE(s.up);
    Ctl(0, "fault hang=on");
    stalled.ReadCycle(s);  // the first call waits out the bound and ends the cycle
    EXPECT_FALSE(s.up);
    EXPECT_EQ(Failures(s, "HORIX_CS_getTimeSec"), 1u);
    EXPECT_EQ(Failures(s, "HORIX_SS_getSync"), 0u) << "a broken connection ends the cycle";
    EXPECT_FALSE(s.synchronized);
    EXPECT_TRUE(s.instances.empty());
    stalled.ReadCycle(s);  // opened again, and the open fails as long as the board hangs
    EXPECT_FALSE(s.up);
    EXPECT_EQ(Failures(s, "HORIX_open"), 1u);
    other.ReadCycle(o);
    EXPECT_TRUE(o.up) << "the other board answers";

    Ctl(0, "fault hang=off");
    stalled.ReadCycle(s);
    EXPECT_TRUE(s.up);
    EXPECT_EQ(s.synchronized, 1u);
    EXPECT_EQ(s.instances.size(), 2u);
    EXPECT_EQ(s.duration.count, 4u);
}

// The module over its serial line: the same records, and the offsets only the line carries.
TEST(SerialReaderSim, ReadsTheModuleAndShowsASilentOneDown) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boards", "1", "--serial", "--no-pacing"}));
    ASSERT_EQ(sim.CtlLine("steps 3").rfind("OK", 0), 0u);
    ASSERT_EQ(sim.CtlLine("gm-class 7").rfind("OK", 0), 0u);
    {
        SerialReader reader(sim.SerialPath());
        TargetSnapshot s;
        reader.ReadCycle(s);
        ASSERT_TRUE(s.up);
        ASSERT_EQ(s.instances.size(), 1u);
        const auto& v = s.instances[0];
        ASSERT_TRUE(v.clockProperties);
        EXPECT_EQ(v.clockProperties->stepsRemoved, 3);
        EXPECT_EQ(v.grandmaster->clockClass, 7);
        EXPECT_EQ(v.portState->portState, HORIX_PORT_STATE_SLAVE);
        EXPECT_EQ(v.timeProperties->currentUtcOffset, 37);
    }
    // A silent module: the first GET waits out its bound (in virtual time) and ends the cycle.
    ASSERT_EQ(sim.CtlLine("fault silent=on").rfind("OK", 0), 0u);
    lumetra::VirtualClock clock;
    SerialReader reader(sim.SerialPath(), clock);
    TargetSnapshot s;
    reader.ReadCycle(s);
    EXPECT_FALSE(s.up);
    EXPECT_TRUE(s.instances.empty());
    EXPECT_EQ(Failures(s, "GetPortState"), 1u);
    EXPECT_EQ(Failures(s, "GetGmProperties"), 0u);
}
