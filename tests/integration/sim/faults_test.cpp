// Fault switches and the program's start and stop, as their callers see them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "board_dispatch.h"
#include "clock.h"
#include "horix.h"
#include "module_channel.h"
#include "notifier.h"
#include "board_handle.h"
#include "switch_clock.h"

namespace {

using lumetra::test::SwitchClock;

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST(SimFaults, EndpointFaultsGiveTheFailureTheCallerMustSee) {
    SimProcess sim{{}};
    ASSERT_TRUE(sim.Running());
    setenv("HORIX_REPLY_TIMEOUT_MS", "800", 1);
    BoardHandle h;
    unsetenv("HORIX_REPLY_TIMEOUT_MS");
    ASSERT_EQ(0, h.openStatus);
    uint32_t v = 0;

    ASSERT_EQ(0, sim.CtlLine("fault fail=100").rfind("OK", 0));
    EXPECT_EQ(14, HORIX_SS_getSync(h.b, &v));
    ASSERT_EQ(0, sim.CtlLine("fault fail=0 error=100 error-class=3").rfind("OK", 0));
    EXPECT_EQ(10003, HORIX_SS_getSync(h.b, &v));
    ASSERT_EQ(0, sim.CtlLine("fault error-class=6 error-code=42").rfind("OK", 0));
    EXPECT_EQ(20042, HORIX_SS_getSync(h.b, &v));
    ASSERT_EQ(0, sim.CtlLine("fault error=0 ep-late=100").rfind("OK", 0));
    EXPECT_EQ(0, HORIX_SS_getSync(h.b, &v));  // late, but inside the caller's bound
    ASSERT_EQ(0, sim.CtlLine("fault ep-late=0 hang=on").rfind("OK", 0));
    EXPECT_EQ(14, HORIX_SS_getSync(h.b, &v));  // no answer within the bound
    EXPECT_EQ(14, HORIX_SS_getSync(h.b, &v));  // and the connection is gone for good
    ASSERT_EQ(0, sim.CtlLine("clear").rfind("OK", 0));

    // A fresh connection works again once the switches are off; a hung client held nobody up.
    BoardHandle again;
    ASSERT_EQ(0, again.openStatus);
    EXPECT_EQ(0, HORIX_SS_getSync(again.b, &v));
}

TEST(SimFaults, SlowClientDoesNotStallAnother) {
    SimProcess sim{{}};
    BoardHandle waiting, other;
    ASSERT_EQ(0, waiting.openStatus);
    ASSERT_EQ(0, other.openStatus);
    std::thread t([&] { EXPECT_EQ(0, HORIX_waitFor(waiting.b, 1, 1500)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto begin = std::chrono::steady_clock::now();
    uint32_t v = 0;
    EXPECT_EQ(0, HORIX_SS_getSync(other.b, &v));
    auto took = std::chrono::steady_clock::now() - begin;
    t.join();
    EXPECT_LT(took, std::chrono::milliseconds(1000));
}

TEST(SimFaults, SerialFaultsMakeGetsFailAfterTheirWait) {
    SimProcess sim{{"--serial", "--no-pacing"}};
    ASSERT_TRUE(sim.Running());
    SwitchClock clock;
    lumetra::RecordingNotifier notifier;
    CModuleChannel channel(clock, notifier);
    channel.SetPortName(sim.Dir() + "/ttyHORIX0");
    ASSERT_TRUE(channel.OpenLink());
    HORIX_PTR_ClkQualityObj q{};
    ASSERT_EQ(0, channel.GetClkQuality(&q));

    // No good reply comes: each GET gives up after its whole wait, passed in virtual time.
    clock.SetVirtual(true);
    for (const char* fault : {"silent=on", "drop=100", "garble=100"}) {
        ASSERT_EQ(0, sim.CtlLine(std::string("fault ") + fault).rfind("OK", 0));
        const auto before = clock.Now();
        EXPECT_EQ(1, channel.GetClkQuality(&q)) << fault;
        EXPECT_GE(clock.Now() - before, std::chrono::milliseconds(2100)) << fault;
        ASSERT_EQ(0, sim.CtlLine("clear").rfind("OK", 0));
    }
    // A late module: the GET gives up, the reply still arrives and is taken in afterwards.
    ASSERT_EQ(0, sim.CtlLine("fault late=300").rfind("OK", 0));
    int status = -2;
    EXPECT_EQ(1, channel.GetModuleStatus(&status));
    clock.SetVirtual(false);
    EXPECT_TRUE(channel.WaitForReplies(ReplyBits::kModuleStatus));
    ASSERT_EQ(0, sim.CtlLine("clear").rfind("OK", 0));
    EXPECT_EQ(0, channel.GetClkQuality(&q));
}

TEST(SimStartStop, PublishesItsEndpointsAndRemovesThemAtExit) {
    SimProcess sim{{"--boards", "2", "--serial"}};
    ASSERT_TRUE(sim.Running());
    for (const char* name : {"/horixpci0", "/horixpci1", "/ttyHORIX0", "/horix-sim.ctl"}) {
        EXPECT_TRUE(Exists(sim.Dir() + name)) << name;
        EXPECT_NE(std::string::npos, sim.Output().find(sim.Dir() + name)) << name;
    }
    struct stat st {};
    ASSERT_EQ(0, stat((sim.Dir() + "/horixpci1").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0, sim.Stop());
    for (const char* name : {"/horixpci0", "/horixpci1", "/ttyHORIX0", "/horix-sim.ctl"})
        EXPECT_FALSE(Exists(sim.Dir() + name)) << name;
}

TEST(SimStartStop, BusyOrUnusableDeviceDirGivesAClearError) {
    SimProcess first{{}};
    ASSERT_TRUE(first.Running());
    std::string err;
    EXPECT_EQ(1, RunSimToEnd({"--dir", first.Dir()}, &err));
    EXPECT_NE(std::string::npos, err.find("busy")) << err;
    EXPECT_EQ(1, RunSimToEnd({"--dir", first.Dir() + "/horixpci0/sub"}, &err));
    EXPECT_NE(std::string::npos, err.find("device dir")) << err;
    EXPECT_EQ(2, RunSimToEnd({"--dir", first.Dir(), "--boards", "many"}, &err));
    EXPECT_EQ(2, RunSimToEnd({"--dir", first.Dir(), "--fault", "nonsense=1"}, &err));
}

TEST(SimDispatch, EveryLibraryMessageHasAHandler) {
    std::string missing;
    EXPECT_TRUE(horixsim::AllShapesHandled(&missing)) << missing;
}

}  // namespace
