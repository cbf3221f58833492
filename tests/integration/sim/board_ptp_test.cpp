// SPDX-License-Identifier: MIT
// The PTP family against the emulator: every get and set, instances kept apart, resets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>

#include "clock.h"
#include "horix.h"
#include "module_channel.h"
#include "notifier.h"
#include "board_handle.h"

using lumetra::ModuleChannel;
namespace ChannelStatus = lumetra::ChannelStatus;

namespace {

// Exercises the PTP calls on an emulator with two module instances, and in the password test also
// the serial channel to the same module. ExpectRoundTrip carries the record tests: it writes to
// instance 1 and watches instance 0 for side effects. The other tests follow a state through a
// sequence of calls, such as save, change and reset, so the order of their steps matters. The
// password test builds its own emulator, since the password has to be set before the process
// starts.
class BoardPtp : public ::testing::Test {
protected:
    // Tests below read INITIALIZING straight after a port restart; phases of 5000 ms keep the port
    // from moving on before that read.
    SimProcess sim{{"--instances", "2", "--phase-ms", "5000"}};
};

// Sets `value` on instance 1 and expects it back there, with instance 0 unchanged.
template <typename R, typename Get, typename Set>
void ExpectRoundTrip(HORIX_BoardObj* b, Get get, Set set, const R& value, size_t compared = sizeof(R)) {
    // `before` has to be read ahead of the set, as it is the reference for instance 0. A failed
    // ASSERT leaves just this helper, and the calling test goes on with its next record.
    R before{}, after{}, other{};
    ASSERT_EQ(0, get(b, 0, &before));
    ASSERT_EQ(0, set(b, 1, &value));
    ASSERT_EQ(0, get(b, 1, &after));
    EXPECT_EQ(0, std::memcmp(&after, &value, compared)) << typeid(R).name();
    ASSERT_EQ(0, get(b, 0, &other));
    EXPECT_EQ(0, std::memcmp(&other, &before, compared));
    // If the value matched what instance 0 holds anyway, a set that reached the wrong instance
    // would pass the check above unnoticed.
    EXPECT_NE(0, std::memcmp(&other, &value, compared)) << "the test value must differ from the default";
}

TEST_F(BoardPtp, EveryRecordRoundTripsPerInstance) {
    ASSERT_TRUE(sim.Running());
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    uint32_t n = 0;
    ASSERT_EQ(0, HORIX_PTR_getNumInst(h.b, &n));
    EXPECT_EQ(2u, n);
    // The low byte of this property word carries the instance count and must agree with the call.
    EXPECT_EQ(2u, h.b->propsLow & 0xFF);

    HORIX_PTR_EthernetItfObj eth{1, {10, 0, 0, 7}, {255, 0, 0, 0}, {10, 0, 0, 1}, {0, 0, 0, 0}};
    // With DHCP on the address in use differs from the configured one; compare the written part.
    ExpectRoundTrip(h.b, HORIX_PTR_getEthernetItf, HORIX_PTR_setEthernetItf, eth, offsetof(HORIX_PTR_EthernetItfObj, currentIp));
    ExpectRoundTrip(h.b, HORIX_PTR_getClockSettings, HORIX_PTR_setClockSettings, HORIX_PTR_ClockSettingsObj{0, 1});
    HORIX_PTR_UnitSettingsObj unit{{1, 2, 3, 4, 5, 6, 7, 8}, 1, 0, 1, 44, 10, 20};
    ExpectRoundTrip(h.b, HORIX_PTR_getUnitSettings, HORIX_PTR_setUnitSettings, unit);
    // The negative numbers check that signs survive the trip to the module and back.
    HORIX_PTR_PortSettingsObj port{1, 5, -2, -3, 4, -7, HORIX_DELAY_P2P};
    ExpectRoundTrip(h.b, HORIX_PTR_getPortSettings, HORIX_PTR_setPortSettings, port);
    ExpectRoundTrip(h.b, HORIX_PTR_getTODSettings, HORIX_PTR_setTODSettings, HORIX_PTR_TodSettingsObj{0, 3});
    HORIX_PTR_UserDescObj desc{"Lab clock", "Bay 7"};
    ExpectRoundTrip(h.b, HORIX_PTR_getUserDesc, HORIX_PTR_setUserDesc, desc);
    HORIX_PTR_MacAddrObj mac{{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, {0, 0}, "secret"};
    // Eight bytes cover the six of the address and the two after it; the password behind them
    // stays out of the comparison. This emulator was given no password, and the set with "secret"
    // is expected to succeed.
    ExpectRoundTrip(h.b, HORIX_PTR_getMacAddr, HORIX_PTR_setMacAddr, mac, 8);

    // Single values: each set on instance 1 only.
    struct Scalar {
        int (*get)(HORIX_BoardObj*, uint32_t, uint32_t*);
        int (*set)(HORIX_BoardObj*, uint32_t, uint32_t);
        uint32_t value;
    };
    const Scalar scalars[] = {{HORIX_PTR_getPPSEnabled, HORIX_PTR_setPPSEnabled, 0},
                              {HORIX_PTR_getPPSRisingEdge, HORIX_PTR_setPPSRisingEdge, 1},
                              {HORIX_PTR_getMode, HORIX_PTR_setMode, HORIX_MODE_MASTER_ONLY}};
    for (const Scalar& s : scalars) {
        uint32_t v0 = 99, v1 = 99;
        ASSERT_EQ(0, s.set(h.b, 1, s.value));
        ASSERT_EQ(0, s.get(h.b, 1, &v1));
        ASSERT_EQ(0, s.get(h.b, 0, &v0));
        EXPECT_EQ(s.value, v1);
        EXPECT_NE(s.value, v0);
    }
    // The unit settings message leaves the mode alone.
    HORIX_PTR_UnitSettingsObj u{};
    // 77 is a marker: a get that filled in the mode would overwrite it, for instance with the
    // master-only mode the loop has just set on this instance.
    u.mode = 77;
    ASSERT_EQ(0, HORIX_PTR_getUnitSettings(h.b, 1, &u));
    EXPECT_EQ(77, u.mode);
}

TEST_F(BoardPtp, ReadOnlyRecordsLookLikeALockedSlave) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    HORIX_PTR_ModuleInfoObj info{};
    ASSERT_EQ(0, HORIX_PTR_getModuleInfo(h.b, 0, &info));
    EXPECT_EQ(2, info.ptpVersion);
    EXPECT_STREQ("Mar 12 2024", info.softwareDate);
    HORIX_PTR_PortStateObj ps{};
    ASSERT_EQ(0, HORIX_PTR_getPortState(h.b, 0, &ps));
    // A newly started emulator already reports SLAVE here; the walk from INITIALIZING shows after
    // a restart of the port, as at the end of this test.
    EXPECT_EQ(HORIX_PORT_STATE_SLAVE, ps.portState);
    EXPECT_EQ(1, ps.enable);
    HORIX_PTR_GmPropObj gm{};
    HORIX_PTR_ParentPropObj parent{};
    ASSERT_EQ(0, HORIX_PTR_getGrandmasterProperties(h.b, 0, &gm));
    ASSERT_EQ(0, HORIX_PTR_getParentProperties(h.b, 0, &parent));
    // Equal identities mean the parent is the grandmaster itself, with no clock in between.
    EXPECT_EQ(0, std::memcmp(gm.identity, parent.identity, 8));
    EXPECT_EQ(6, gm.clockClass);
    HORIX_PTR_ClkQualityObj q{};
    HORIX_PTR_TimePropObj tp{};
    ASSERT_EQ(0, HORIX_PTR_getClkQuality(h.b, 0, &q));
    ASSERT_EQ(0, HORIX_PTR_getTimeProperties(h.b, 0, &tp));
    EXPECT_EQ(37, tp.currentUtcOffset);
    EXPECT_EQ(HORIX_TIME_SOURCE_GPS, tp.timeSource);
    // `active` starts at 9 so that the expected 0 must have been written by the call.
    uint32_t v1 = 0, v2 = 0, active = 9;
    EXPECT_EQ(0, HORIX_PTR_getValidity(h.b, 0, &v1, &v2));
    EXPECT_EQ(0, HORIX_PTR_getMasterActive(h.b, 0, &active));
    EXPECT_EQ(0u, active);

    // Port disabled and enabled again: the port starts over from INITIALIZING.
    const HORIX_PTR_PortStateObj off{1, 0, 0, 0}, on{1, 1, 0, 0};
    ASSERT_EQ(0, HORIX_PTR_setPortState(h.b, 0, &off));
    ASSERT_EQ(0, HORIX_PTR_getPortState(h.b, 0, &ps));
    EXPECT_EQ(HORIX_PORT_STATE_DISABLED, ps.portState);
    ASSERT_EQ(0, HORIX_PTR_setPortState(h.b, 0, &on));
    ASSERT_EQ(0, HORIX_PTR_getPortState(h.b, 0, &ps));
    EXPECT_EQ(HORIX_PORT_STATE_INITIALIZING, ps.portState);
}

TEST_F(BoardPtp, ResetsKeepWhatWasSavedAndReportTheirCause) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    HORIX_PTR_UserDescObj saved{"Saved", "Here"}, unsaved{"Unsaved", "There"}, got{};
    ASSERT_EQ(0, HORIX_PTR_setUserDesc(h.b, 0, &saved));
    ASSERT_EQ(0, HORIX_PTR_saveSettingsToROM(h.b, 0));
    // Not saved, so this name must be gone after the first reset, while the one written to ROM
    // returns.
    ASSERT_EQ(0, HORIX_PTR_setUserDesc(h.b, 0, &unsaved));

    struct Case {
        uint32_t kind;
        const char* nameAfter;
        uint32_t cause;
    };
    // The order carries meaning. The hot reset has to discard "Unsaved"; the cold one then shows
    // that "Saved" survives a power-on. Hot and factory resets report the same cause, and the cold
    // one between them changes it, so the last SOFTWARE can't be a leftover from the first.
    const Case cases[] = {{HORIX_RESET_HOT, "Saved", HORIX_RESET_CAUSE_SOFTWARE},
                          {HORIX_RESET_COLD, "Saved", HORIX_RESET_CAUSE_POWER_ON},
                          {HORIX_RESET_FACTORY, "Horix PTP", HORIX_RESET_CAUSE_SOFTWARE}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, HORIX_PTR_resetModule(h.b, 0, c.kind));
        ASSERT_EQ(0, HORIX_PTR_getUserDesc(h.b, 0, &got));
        EXPECT_STREQ(c.nameAfter, got.name) << "reset kind " << c.kind;
        uint32_t status = 99;
        ASSERT_EQ(0, HORIX_PTR_getModuleStatus(h.b, 0, &status));
        EXPECT_EQ(c.cause, status) << "reset kind " << c.kind;
    }
    // A board reset restarts every module with the reset pin as the cause.
    const uint32_t arg = 0;
    ASSERT_EQ(0, HORIX_SS_reset(h.b, &arg));
    uint32_t status = 99;
    // Instance 1 was not touched by the loop above, so its cause can come from the board reset
    // alone.
    ASSERT_EQ(0, HORIX_PTR_getModuleStatus(h.b, 1, &status));
    EXPECT_EQ(uint32_t{HORIX_RESET_CAUSE_RESET_PIN}, status);
    // Re-initialisation restarts the port walk.
    ASSERT_EQ(0, HORIX_PTR_reinitModule(h.b, 1));
    HORIX_PTR_PortStateObj ps{};
    ASSERT_EQ(0, HORIX_PTR_getPortState(h.b, 1, &ps));
    EXPECT_EQ(HORIX_PORT_STATE_INITIALIZING, ps.portState);
}

TEST_F(BoardPtp, BadRequestsGetErrorReplies) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    HORIX_PTR_EthernetItfObj eth{};
    EXPECT_EQ(10004, HORIX_PTR_getEthernetItf(h.b, 2, &eth));  // no instance 2
    EXPECT_EQ(20004, HORIX_PTR_setMode(h.b, 0, 7));             // no mode 7
    EXPECT_EQ(20004, HORIX_PTR_resetModule(h.b, 0, 3));
    // The 200 is the value out of range here; the rest of the record is ordinary.
    HORIX_PTR_PortSettingsObj bad{1, 3, 200, 0, 0, 0, HORIX_DELAY_E2E};
    EXPECT_EQ(20004, HORIX_PTR_setPortSettings(h.b, 0, &bad));

    // Unknown action and unknown category: error replies carrying class 2 and class 1.
    struct Case {
        uint32_t msgId, cls, code;
    };
    // A message id is the category shifted left by eight plus the action: 59 and 99 give 15203, 50
    // and 1 give 12801. The reply names the part that wasn't recognised, action 99 in the first
    // case and category 50 in the second.
    for (const Case& c : {Case{(59u << 8) | 99, 2, 99}, Case{(50u << 8) | 1, 1, 50}}) {
        uint8_t in[4] = {}, out[64] = {};
        uint32_t outLen = 0;
        EXPECT_EQ(HORIX_STATUS_ERROR_REPLY, HORIX_get(h.b, 1, c.msgId, in, 4, out, sizeof out, &outLen));
        ASSERT_EQ(8u, outLen);
        // The error reply is two 32-bit words, high byte first: the class, then the code.
        EXPECT_EQ(c.cls, uint32_t(out[0] << 24 | out[1] << 16 | out[2] << 8 | out[3]));
        EXPECT_EQ(c.code, uint32_t(out[4] << 24 | out[5] << 16 | out[6] << 8 | out[7]));
    }
}

TEST(BoardPtpPassword, MacChangeNeedsThePasswordOnBothFaces) {
    SimProcess sim;
    // Must come before Start, which is why this test doesn't use the fixture with its emulator
    // already running.
    sim.SetMacPassword("letmein");
    ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "-v"}));
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    HORIX_PTR_MacAddrObj wrong{{0x02, 1, 2, 3, 4, 5}, {}, "guess"}, right{{0x02, 9, 9, 9, 9, 9}, {}, "letmein"}, got{};
    EXPECT_EQ(20002, HORIX_PTR_setMacAddr(h.b, 0, &wrong));
    ASSERT_EQ(0, HORIX_PTR_getMacAddr(h.b, 0, &got));
    // The refused call must also have left the address as it was, not just returned an error.
    EXPECT_NE(0, std::memcmp(got.mac, wrong.mac, 6));
    EXPECT_EQ(0, HORIX_PTR_setMacAddr(h.b, 0, &right));
    ASSERT_EQ(0, HORIX_PTR_getMacAddr(h.b, 0, &got));
    EXPECT_EQ(0, std::memcmp(got.mac, right.mac, 6));

    // Over the serial line a wrong password is refused as well, a right one taken.
    lumetra::RecordingNotifier notifier;
    ModuleChannel channel(lumetra::SystemClock(), notifier);
    channel.SetPortName(sim.Dir() + "/ttyHORIX0");
    ASSERT_TRUE(channel.OpenLink());
    ASSERT_EQ(ChannelStatus::kNak, channel.SetMacAddr(wrong));
    ASSERT_EQ(0, channel.GetMacAddr(&got));
    // Still the address set through the driver: both faces reach the same module, and the refused
    // one changed nothing.
    EXPECT_EQ(0, std::memcmp(got.mac, right.mac, 6));
    HORIX_PTR_MacAddrObj serialRight{{0x02, 7, 7, 7, 7, 7}, {}, "letmein"};
    ASSERT_EQ(0, channel.SetMacAddr(serialRight));
    ASSERT_EQ(0, channel.GetMacAddr(&got));
    EXPECT_EQ(0, std::memcmp(got.mac, serialRight.mac, 6));

    // -v logs every request, but never the password. (Close first: a release needs the emulator.)
    EXPECT_EQ(0, HORIX_close(h.b));
    // The destructor of BoardHandle closes a board that is not null; clearing the pointer prevents
    // a second close of the same handle.
    h.b = nullptr;
    // The log is read after the process has ended, so what it wrote up to its exit is in the file.
    EXPECT_EQ(0, sim.Stop());
    std::ifstream log(sim.Dir() + "/sim.stderr");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Proves that the address change was logged at all; without this, an empty log would satisfy
    // the password check below.
    EXPECT_NE(std::string::npos, text.find("mac_addr,SET")) << text;
    EXPECT_EQ(std::string::npos, text.find("letmein")) << text;
}

}  // namespace
