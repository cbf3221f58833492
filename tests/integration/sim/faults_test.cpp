// SPDX-License-Identifier: MIT
// Fault switches and the program's start and stop, as their callers see them.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board_dispatch.h"
#include "clock.h"
#include "horix.h"
#include "horix_endpoint_proto.h"
#include "module_channel.h"
#include "notifier.h"
#include "board_handle.h"
#include "switch_clock.h"

using lumetra::ModuleChannel;
namespace ReplyBits = lumetra::ReplyBits;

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

// The switches of one board as `faults` shows them: the words after "board N:" up to the next ";".
std::string BoardSwitches(const std::string& answer, int board) {
    const std::string tag = "board " + std::to_string(board) + ": ";
    const auto at = answer.find(tag);
    if (at == std::string::npos) return {};
    const auto end = answer.find(';', at);
    return answer.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size());
}

TEST(SimFaults, SwitchesNamedForOneBoardLeaveTheOthersAlone) {
    SimProcess sim{{"--boards", "3", "--serial", "--no-pacing"}};
    ASSERT_TRUE(sim.Running());
    setenv("HORIX_REPLY_TIMEOUT_MS", "300", 1);
    BoardHandle b0(0), b1(1), b2(2);
    unsetenv("HORIX_REPLY_TIMEOUT_MS");
    ASSERT_EQ(0, b0.openStatus);
    ASSERT_EQ(0, b1.openStatus);
    ASSERT_EQ(0, b2.openStatus);
    uint32_t v = 0;

    // A hang on board 1: boards 0 and 2 go on answering.
    ASSERT_EQ(0, sim.CtlLine("fault hang=on board=1").rfind("OK", 0));
    EXPECT_EQ(14, HORIX_SS_getSync(b1.b, &v));
    EXPECT_EQ(0, HORIX_SS_getSync(b0.b, &v));
    EXPECT_EQ(0, HORIX_SS_getSync(b2.b, &v));
    const std::string all = sim.CtlLine("faults");
    EXPECT_NE(std::string::npos, BoardSwitches(all, 1).find("hang=on")) << all;
    EXPECT_NE(std::string::npos, BoardSwitches(all, 0).find("hang=off")) << all;
    EXPECT_NE(std::string::npos, BoardSwitches(all, 2).find("hang=off")) << all;
    EXPECT_NE(std::string::npos, all.find("serial: silent=off")) << all;
    const std::string one = sim.CtlLine("faults board=1");
    EXPECT_EQ(std::string::npos, one.find("board 0")) << one;
    EXPECT_NE(std::string::npos, one.find("hang=on")) << one;

    // Without board= a switch reaches every board; clear board=N clears that board only.
    ASSERT_EQ(0, sim.CtlLine("fault error=100 error-class=3").rfind("OK", 0));
    EXPECT_EQ(10003, HORIX_SS_getSync(b0.b, &v));
    EXPECT_EQ(10003, HORIX_SS_getSync(b2.b, &v));
    ASSERT_EQ(0, sim.CtlLine("clear board=0").rfind("OK", 0));
    EXPECT_EQ(0, HORIX_SS_getSync(b0.b, &v));
    EXPECT_EQ(10003, HORIX_SS_getSync(b2.b, &v));
    EXPECT_NE(std::string::npos, BoardSwitches(sim.CtlLine("faults"), 1).find("hang=on"));
    ASSERT_EQ(0, sim.CtlLine("clear").rfind("OK", 0));
    EXPECT_EQ(0, HORIX_SS_getSync(b2.b, &v));
    BoardHandle again(1);
    ASSERT_EQ(0, again.openStatus);
    EXPECT_EQ(0, HORIX_SS_getSync(again.b, &v));

    // The serial module is board 0's: its switches cannot be named for another board; a bad
    // word in a list changes nothing at all.
    bool ok = true;
    sim.Ctl({"fault", "silent=on", "board=2"}, &ok);
    EXPECT_FALSE(ok);
    sim.Ctl({"fault", "fail=100", "hang=maybe"}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(0, HORIX_SS_getSync(b0.b, &v));
    sim.Ctl({"fault", "hang=on", "board=3"}, &ok);
    EXPECT_FALSE(ok) << "no such board";
}

TEST(SimFaults, SlowClientDoesNotStallAnother) {
    SimProcess sim{{}};
    ASSERT_TRUE(sim.Running());
    // One client waits for the next status event, which only a control command brings, so its
    // wait lasts until the test ends it.
    const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = sim.Dir() + "/horixpci0";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(0, connect(waiting, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    namespace ep = horix::endpoint;
    uint8_t frame[ep::kRequestHeaderSize + ep::kWaitLength] = {};
    ep::store_le32(frame, ep::kIoctlWait);
    ep::store_le32(frame + 4, ep::kWaitLength);
    ep::store_le32(frame + ep::kRequestHeaderSize + ep::kWaitId, 2);  // next event, no limit
    ASSERT_EQ(ssize_t(sizeof frame), send(waiting, frame, sizeof frame, MSG_NOSIGNAL));
    // The emulator has taken the whole frame, and so is in the wait, once none of it is left
    // unread on the socket.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int unread = 1;
    while (ioctl(waiting, SIOCOUTQ, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    ASSERT_EQ(0, unread);

    // Another client is served meanwhile, and the wait is still open after it.
    BoardHandle other;
    ASSERT_EQ(0, other.openStatus);
    uint32_t v = 0;
    EXPECT_EQ(0, HORIX_SS_getSync(other.b, &v));
    pollfd p{waiting, POLLIN, 0};
    EXPECT_EQ(0, poll(&p, 1, 0)) << "the wait ended without an event";

    // The event ends the wait: a completed reply naming the event that moved.
    ASSERT_EQ(0, sim.CtlLine("holdover on board=0").rfind("OK", 0));
    uint8_t reply[ep::kReplyHeaderSize + ep::kWaitLength];
    ASSERT_EQ(1, poll(&p, 1, 10000));
    ASSERT_EQ(ssize_t(sizeof reply), recv(waiting, reply, sizeof reply, MSG_WAITALL));
    EXPECT_EQ(0u, ep::load_le32(reply));
    EXPECT_EQ(ep::kWaitLength, ep::load_le32(reply + 4));
    EXPECT_NE(0xFFFFFFFFu, ep::load_le32(reply + ep::kReplyHeaderSize + ep::kWaitThird));
    close(waiting);
}

TEST(SimFaults, SerialFaultsMakeGetsFailAfterTheirWait) {
    SimProcess sim{{"--serial", "--no-pacing"}};
    ASSERT_TRUE(sim.Running());
    SwitchClock clock;
    lumetra::RecordingNotifier notifier;
    ModuleChannel channel(clock, notifier);
    channel.SetPortName(sim.Dir() + "/ttyHORIX0");
    ASSERT_TRUE(channel.OpenLink());
    HORIX_PTR_ClkQualityObj q{};
    ASSERT_EQ(0, channel.GetClockQuality(&q));

    // Every reply damaged: each one asks again at once, and the third failure ends the GET
    // with its reason, long before the bound (real time: the replies must come). The
    // time-of-day reports are off first, so that no damaged report stands in for a reply.
    ASSERT_EQ(0, channel.SetTodSettings(HORIX_PTR_TodSettingsObj{0, 0}));
    ASSERT_EQ(0, sim.CtlLine("fault garble=100").rfind("OK", 0));
    const auto start = clock.Now();
    EXPECT_EQ(lumetra::ChannelStatus::kBadChecksum, channel.GetClockQuality(&q));
    EXPECT_LT(clock.Now() - start, std::chrono::milliseconds(2100));
    EXPECT_EQ(3u, channel.BadChecksumLines());
    ASSERT_EQ(0, sim.CtlLine("clear").rfind("OK", 0));

    // No reply comes: each GET gives up after its whole wait, passed in virtual time.
    clock.SetVirtual(true);
    for (const char* fault : {"silent=on", "drop=100"}) {
        ASSERT_EQ(0, sim.CtlLine(std::string("fault ") + fault).rfind("OK", 0));
        const auto before = clock.Now();
        EXPECT_EQ(1, channel.GetClockQuality(&q)) << fault;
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
    EXPECT_EQ(0, channel.GetClockQuality(&q));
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

TEST(SimStartStop, BoardSocketsGoToTheGroupGiven) {
    // The group of this test: the one a file made here gets, which the emulator may hand out.
    char tmpl[] = "/tmp/sim-group.XXXXXX";
    const int probe = mkstemp(tmpl);
    ASSERT_GE(probe, 0);
    struct stat own {};
    ASSERT_EQ(0, fstat(probe, &own));
    close(probe);
    unlink(tmpl);
    SimProcess sim{{"--boards", "2", "--group", std::to_string(own.st_gid), "--socket-mode", "0660"}};
    ASSERT_TRUE(sim.Running());
    for (const char* name : {"/horixpci0", "/horixpci1"}) {
        struct stat st {};
        ASSERT_EQ(0, stat((sim.Dir() + name).c_str(), &st)) << name;
        EXPECT_EQ(own.st_gid, st.st_gid) << name;
        EXPECT_EQ(0660u, st.st_mode & 0777) << name;
    }
    struct stat ctl {};
    ASSERT_EQ(0, stat((sim.Dir() + "/horix-sim.ctl").c_str(), &ctl));
    EXPECT_EQ(0600u, ctl.st_mode & 0777) << "the control socket stays the owner's";
    BoardHandle h;
    EXPECT_EQ(0, h.openStatus);

    std::string err;
    EXPECT_EQ(2, RunSimToEnd({"--dir", sim.Dir(), "--group", "no-such-group-here"}, &err));
    EXPECT_NE(std::string::npos, err.find("no such group")) << err;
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
    EXPECT_EQ(2, RunSimToEnd({"--dir", first.Dir(), "--fault", "image-fail=kernel"}, &err));
    EXPECT_EQ(2, RunSimToEnd({"--dir", first.Dir(), "--frame-idle-ms", "0"}, &err));
}

TEST(SimStartStop, MacPasswordComesFromAFileOrTheEnvironmentOnly) {
    SimProcess dir{{}};
    ASSERT_TRUE(dir.Running());
    const std::string empty = dir.Dir() + "/empty-password";
    std::ofstream(empty) << "\n";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--mac-password", "s3cret"}, "--mac-password-file"},
        {{"--mac-password-file", dir.Dir() + "/no-such-file"}, "cannot read the MAC password file"},
        {{"--mac-password-file", empty}, "holds no password"},
        {{"--mac-password-file"}, "needs a value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--dir", dir.Dir() + "/other"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(2, RunSimToEnd(args, &err)) << c.args[0];
        EXPECT_NE(std::string::npos, err.find(c.says)) << err;
        EXPECT_EQ(std::string::npos, err.find("s3cret")) << err;
    }
}

TEST(SimDispatch, EveryLibraryMessageHasAHandler) {
    std::string missing;
    EXPECT_TRUE(horixsim::AllShapesHandled(&missing)) << missing;
}

}  // namespace
