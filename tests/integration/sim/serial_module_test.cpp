// SPDX-License-Identifier: MIT
// The module on the serial line: every GET, SET and command through the real link and
// channel, with the same module seen from the board side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "clock.h"
#include "horix.h"
#include "module_channel.h"
#include "notifier.h"
#include "board_handle.h"
#include "switch_clock.h"

using lumetra::ModuleChannel;
namespace ReplyBits = lumetra::ReplyBits;

// Joins one emulated module from two sides: the channel speaks to it over the serial line and the
// board handle reads the same state directly. The process is declared first so that it is running
// before either side opens and ends after both. The notifier and clock come before the channel
// that is built on them. A failed check in SetUp keeps the test body from running.
class SerialModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Running());
        channel.SetPortName(sim.Dir() + "/ttyHORIX0");
        ASSERT_TRUE(channel.OpenLink());
        ASSERT_EQ(0, board.openStatus);
    }
    SimProcess sim{{"--serial", "--no-pacing", "--phase-ms", "5000"}};
    lumetra::RecordingNotifier notifier;
    lumetra::test::SwitchClock clock;  // real time unless a test passes a wait that must run out
    ModuleChannel channel{clock, notifier};
    BoardHandle board;
};

TEST_F(SerialModule, EveryGetAnswersWithWhatTheBoardShows) {
    // Records start out zeroed on both sides, so a field that just one of the two calls fills in
    // shows up as a difference.
    HORIX_PTR_ModuleInfoObj info{}, binfo{};
    ASSERT_EQ(0, channel.GetVersion(&info));
    ASSERT_EQ(0, HORIX_PTR_getModuleInfo(board.b, 0, &binfo));
    EXPECT_EQ(binfo.ptpVersion, info.ptpVersion);
    EXPECT_EQ(binfo.softwareVersion, info.softwareVersion);
    EXPECT_EQ(binfo.hardwareVersion, info.hardwareVersion);
    // Dates and times are compared as strings, which ignores whatever follows the terminating zero
    // in the arrays.
    EXPECT_STREQ(binfo.softwareDate, info.softwareDate);
    EXPECT_STREQ(binfo.softwareTime, info.softwareTime);

    HORIX_PTR_MacAddrObj mac{}, bmac{};
    ASSERT_EQ(0, channel.GetMacAddr(&mac));
    ASSERT_EQ(0, HORIX_PTR_getMacAddr(board.b, 0, &bmac));
    EXPECT_EQ(0, std::memcmp(mac.mac, bmac.mac, 6));

#define EXPECT_SAME_RECORD(Type, channelGet, boardGet)                      \
    do {                                                                    \
        Type viaSerial{}, viaBoard{};                                       \
        ASSERT_EQ(0, channel.channelGet(&viaSerial)) << #channelGet;        \
        ASSERT_EQ(0, boardGet(board.b, 0, &viaBoard));                      \
        EXPECT_EQ(0, std::memcmp(&viaSerial, &viaBoard, sizeof(Type))) << #channelGet; \
    } while (0)
    // These records hold still between two reads, so each is compared byte for byte, reserved
    // bytes included. The first call that fails ends the whole test, because the macro's ASSERT
    // returns from it, while a mere difference lets the remaining records be checked.
    EXPECT_SAME_RECORD(HORIX_PTR_EthernetItfObj, GetEthernetItf, HORIX_PTR_getEthernetItf);
    EXPECT_SAME_RECORD(HORIX_PTR_ClockSettingsObj, GetClockSettings, HORIX_PTR_getClockSettings);
    EXPECT_SAME_RECORD(HORIX_PTR_UnitSettingsObj, GetUnitSettings, HORIX_PTR_getUnitSettings);
    EXPECT_SAME_RECORD(HORIX_PTR_PortStateObj, GetPortState, HORIX_PTR_getPortState);
    EXPECT_SAME_RECORD(HORIX_PTR_PortSettingsObj, GetPortSettings, HORIX_PTR_getPortSettings);
    EXPECT_SAME_RECORD(HORIX_PTR_ClkQualityObj, GetClockQuality, HORIX_PTR_getClkQuality);
    EXPECT_SAME_RECORD(HORIX_PTR_TimePropObj, GetTimeProperties, HORIX_PTR_getTimeProperties);
    EXPECT_SAME_RECORD(HORIX_PTR_GmPropObj, GetGmProperties, HORIX_PTR_getGrandmasterProperties);
    EXPECT_SAME_RECORD(HORIX_PTR_TodSettingsObj, GetTodSettings, HORIX_PTR_getTODSettings);
    EXPECT_SAME_RECORD(HORIX_PTR_UserDescObj, GetUserDesc, HORIX_PTR_getUserDesc);
#undef EXPECT_SAME_RECORD

    // This record cannot go through the macro: its variance may move between the serial read and
    // the board read, so the identity must match exactly and the variance only within 32.
    HORIX_PTR_ParentPropObj parent{}, bparent{};
    ASSERT_EQ(0, channel.GetParentProperties(&parent));
    ASSERT_EQ(0, HORIX_PTR_getParentProperties(board.b, 0, &bparent));
    EXPECT_EQ(0, std::memcmp(parent.identity, bparent.identity, 8));
    EXPECT_NEAR(bparent.observedVariance, parent.observedVariance, 32);  // it wanders a little

    // The starting values differ between the two sides. If both calls returned 0 without writing
    // anything, 9 would be compared with -1 or -2 and the test would fail.
    int enable = -1, rising = -1, status = -2;
    uint32_t benable = 9, brising = 9, bstatus = 9;
    ASSERT_EQ(0, channel.GetPpsSettings(&enable, &rising));
    ASSERT_EQ(0, HORIX_PTR_getPPSEnabled(board.b, 0, &benable));
    ASSERT_EQ(0, HORIX_PTR_getPPSRisingEdge(board.b, 0, &brising));
    EXPECT_EQ(int(benable), enable);
    EXPECT_EQ(int(brising), rising);
    ASSERT_EQ(0, channel.GetModuleStatus(&status));
    ASSERT_EQ(0, HORIX_PTR_getModuleStatus(board.b, 0, &bstatus));
    EXPECT_EQ(int(bstatus), status);

    // Puts the module at a known offset first. The reported value still wanders, so anything from
    // -258 to -242 passes.
    EXPECT_EQ("OK", sim.CtlLine("offset -250"));
    HORIX_PTR_ClockPropObj props{};
    ASSERT_EQ(0, channel.GetClockProperties(&props));
    EXPECT_EQ(1, props.stepsRemoved);
    EXPECT_NEAR(-250.0, double(props.offsetFromMaster), 8.0);
    EXPECT_GT(props.meanPathDelay, 0);
}

TEST_F(SerialModule, EverySetReachesTheModuleBothSidesSee) {
    // The SETs below go out one after another with no check of their effect in between. Their
    // results are read from the board only after a GET has been answered on the serial line.
    HORIX_PTR_EthernetItfObj eth{0, {10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 0, 1}, {}};
    ASSERT_EQ(0, channel.SetEthernetItf(eth));
    HORIX_PTR_MacAddrObj mac{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, {}, "pw"};
    ASSERT_EQ(0, channel.SetMacAddr(mac));
    ASSERT_EQ(0, channel.SetClockSettings({0, 1}));
    ASSERT_EQ(0, channel.SetTodSettings({1, HORIX_TOD_TIMESCALE_GPS}));
    const int rising = 0;
    // A null pointer leaves that setting out of the request, so only the rising edge is sent. The
    // board check further down expects the enable flag to be still 1.
    ASSERT_EQ(0, channel.SetPpsSettings(nullptr, &rising));
    HORIX_PTR_UnitSettingsObj unit{{0xAA, 1, 2, 3, 4, 5, 6, 7}, 1, 1, 1, 24, 100, 101};
    ASSERT_EQ(0, channel.SetUnitSettings(unit));
    // Each number differs from the others and some are negative, so swapped fields or a lost sign
    // would show when the whole record is compared on the board.
    HORIX_PTR_PortSettingsObj port{1, 4, -1, -3, 2, -2, HORIX_DELAY_P2P};
    ASSERT_EQ(0, channel.SetPortSettings(port));
    HORIX_PTR_UserDescObj desc{"Serial name", "Serial place"};
    ASSERT_EQ(0, channel.SetUserDesc(desc));
    ASSERT_EQ(0, channel.SetPortState({1, 0, 0, 0}));

    // Reading back through the channel also waits until the module has taken every SET above.
    HORIX_PTR_PortStateObj ps{};
    // This GET has to stay between the SETs and the board reads. A board read takes another path
    // and does not queue behind the serial requests, so without it the old values could still be
    // seen.
    ASSERT_EQ(0, channel.GetPortState(&ps));
    EXPECT_EQ(HORIX_PORT_STATE_DISABLED, ps.portState);
    EXPECT_EQ(0, ps.enable);

    HORIX_PTR_EthernetItfObj beth{};
    ASSERT_EQ(0, HORIX_PTR_getEthernetItf(board.b, 0, &beth));
    EXPECT_EQ(0, std::memcmp(eth.ipAddress, beth.ipAddress, 12));
    HORIX_PTR_MacAddrObj bmac{};
    ASSERT_EQ(0, HORIX_PTR_getMacAddr(board.b, 0, &bmac));
    EXPECT_EQ(0, std::memcmp(mac.mac, bmac.mac, 6));
    HORIX_PTR_ClockSettingsObj bcs{};
    ASSERT_EQ(0, HORIX_PTR_getClockSettings(board.b, 0, &bcs));
    EXPECT_EQ(0, bcs.clockRunning);
    EXPECT_EQ(1, bcs.externalClock);
    HORIX_PTR_TodSettingsObj btod{};
    ASSERT_EQ(0, HORIX_PTR_getTODSettings(board.b, 0, &btod));
    EXPECT_EQ(HORIX_TOD_TIMESCALE_GPS, btod.timescale);
    uint32_t benable = 9, brising = 9;
    ASSERT_EQ(0, HORIX_PTR_getPPSEnabled(board.b, 0, &benable));
    ASSERT_EQ(0, HORIX_PTR_getPPSRisingEdge(board.b, 0, &brising));
    EXPECT_EQ(1u, benable);  // left out of the line, so unchanged
    EXPECT_EQ(0u, brising);
    HORIX_PTR_UnitSettingsObj bunit{};
    ASSERT_EQ(0, HORIX_PTR_getUnitSettings(board.b, 0, &bunit));
    EXPECT_EQ(0, std::memcmp(unit.identity, bunit.identity, 8));
    EXPECT_EQ(24, bunit.domainNumber);
    EXPECT_EQ(101, bunit.priority2);
    uint32_t mode = 9;
    ASSERT_EQ(0, HORIX_PTR_getMode(board.b, 0, &mode));
    EXPECT_EQ(uint32_t{HORIX_MODE_ORDINARY}, mode);  // "not slave only" makes a slave an ordinary clock
    HORIX_PTR_PortSettingsObj bport{};
    ASSERT_EQ(0, HORIX_PTR_getPortSettings(board.b, 0, &bport));
    EXPECT_EQ(0, std::memcmp(&port, &bport, sizeof port));
    HORIX_PTR_UserDescObj bdesc{};
    ASSERT_EQ(0, HORIX_PTR_getUserDesc(board.b, 0, &bdesc));
    EXPECT_STREQ("Serial name", bdesc.name);

    // And the other way: a board-side change shows on the serial line.
    ASSERT_EQ(0, HORIX_PTR_setPPSEnabled(board.b, 0, 0));
    int enable = -1, risingBack = -1;
    ASSERT_EQ(0, channel.GetPpsSettings(&enable, &risingBack));
    EXPECT_EQ(0, enable);
}

TEST_F(SerialModule, CommandsResetSaveReinitAndAcknowledge) {
    // Two names tell the copies apart: one is saved, the other is set afterwards and never saved.
    // Whichever name comes back after a reset shows where the settings were loaded from.
    HORIX_PTR_UserDescObj saved{"Kept", "Rom"}, lost{"Lost", "Ram"}, got{};
    ASSERT_EQ(0, channel.SetUserDesc(saved));
    ASSERT_EQ(0, channel.SaveToRom());
    ASSERT_EQ(0, channel.SetUserDesc(lost));
    // Reset(1) drops the unsaved name and brings back the saved one. The status then gives
    // software as the reset cause, while Reset(0) below gives power-on.
    ASSERT_EQ(0, channel.Reset(1));
    ASSERT_EQ(0, channel.GetUserDesc(&got));
    EXPECT_STREQ("Kept", got.name);
    int status = -2;
    ASSERT_EQ(0, channel.GetModuleStatus(&status));
    EXPECT_EQ(HORIX_RESET_CAUSE_SOFTWARE, status);
    ASSERT_EQ(0, channel.Reset(0));
    ASSERT_EQ(0, channel.GetModuleStatus(&status));
    EXPECT_EQ(HORIX_RESET_CAUSE_POWER_ON, status);
    // Unlike the first reset, this one does not bring back "Kept", although that was saved. The
    // name is one this test never set, so the module is back at its defaults.
    ASSERT_EQ(0, channel.Reset(2));
    ASSERT_EQ(0, channel.GetUserDesc(&got));
    EXPECT_STREQ("Horix PTP", got.name);

    // The control socket forces the fault, as no serial request used here could cause it. Reading
    // the state first proves that the port was faulty, so that INITIALIZING at the end is a real
    // change made by the requests that follow.
    EXPECT_EQ("OK", sim.CtlLine("portstate FAULTY"));
    HORIX_PTR_PortStateObj ps{};
    ASSERT_EQ(0, channel.GetPortState(&ps));
    EXPECT_EQ(HORIX_PORT_STATE_FAULTY, ps.portState);
    ASSERT_EQ(0, channel.AckPortState());
    ASSERT_EQ(0, channel.Reinit());
    ASSERT_EQ(0, channel.GetPortState(&ps));
    EXPECT_EQ(HORIX_PORT_STATE_INITIALIZING, ps.portState);
}

TEST_F(SerialModule, SendsATimeOfDayReportEverySecond) {
    bool got = false;
    // A single wait may run out before the next report comes, so up to 20 are tried and the first
    // success ends the loop. No request is sent: the report has to come unasked.
    for (int i = 0; i < 20 && !got; ++i) got = channel.WaitForReplies(ReplyBits::kTod);
    ASSERT_TRUE(got);
    // The text, timescale and year come from the report just received, so they are checked only
    // once the wait has succeeded.
    EXPECT_STREQ("OK!", channel.TodStatusText());
    EXPECT_EQ(HORIX_TOD_TIMESCALE_UTC, channel.TodTimescale());
    EXPECT_NE(0, channel.GetTodReport().year);
}

TEST_F(SerialModule, LinesWithAWrongChecksumAreIgnored) {
    // Written straight to the link, since the channel's own requests carry a correct checksum. The
    // length leaves out the terminating zero, which is not part of the line.
    const char bad[] = "version,GET;00\r\n";
    channel.Link()->Write(bad, sizeof bad - 1);
    // The module answers in the order it is asked: once the next request's reply is in, a reply
    // to the bad line would be in before it, so the wait for one may run out in virtual time.
    int status = -2;
    ASSERT_EQ(0, channel.GetModuleStatus(&status));
    // Virtual time lets the wait run out without a real delay. It may be switched on only after
    // the status reply is in, because the module is a separate process in real time and a virtual
    // wait could end before its answer arrives.
    clock.SetVirtual(true);
    EXPECT_FALSE(channel.WaitForReplies(ReplyBits::kVersion));
    // Real time must be back before the next request, which again has to wait for the module's
    // process.
    clock.SetVirtual(false);
    HORIX_PTR_ModuleInfoObj info{};
    EXPECT_EQ(0, channel.GetVersion(&info));  // the same request, framed right, is answered
}

TEST_F(SerialModule, APortNumberOtherThanOneStaysReadable) {
    // The host names port 1 in its GETs whatever number the port settings hold.
    HORIX_PTR_PortSettingsObj port{2, 3, 1, 0, 0, 0, HORIX_DELAY_E2E};
    ASSERT_EQ(0, channel.SetPortSettings(port));
    HORIX_PTR_PortSettingsObj back{};
    ASSERT_EQ(0, channel.GetPortSettings(&back));
    EXPECT_EQ(2, back.portNumber);
    HORIX_PTR_PortStateObj state{};
    ASSERT_EQ(0, channel.GetPortState(&state));
    EXPECT_EQ(2, state.portNumber);
    // Setting the port state names the port the record holds.
    ASSERT_EQ(0, channel.SetPortState({2, 0, 0, 0}));
    ASSERT_EQ(0, channel.GetPortState(&state));
    EXPECT_EQ(0, state.enable);
}
