// SPDX-License-Identifier: MIT
// Command lines exactly as they go out: framing, every GET, SET and command.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "clock.h"
#include "line_framing.h"
#include "module_channel.h"
#include "notifier.h"
#include "scripted_channel.h"

using lumetra::ModuleChannel;
namespace ChannelStatus = lumetra::ChannelStatus;

namespace {

TEST(LineFraming, FramesWithSemicolonChecksumAndCrLf) {
    // The checksum is the XOR of the characters including the ";", written as two hex digits. The
    // characters of "version,GET" cancel out to 0, which leaves the code of ";" itself, 3B.
    EXPECT_EQ(lumetra::FrameLine("version,GET"), "version,GET;3B\r\n");
    // The body gives 30, and 30 XOR 3B is 0B: the leading zero is kept, so there are two digits
    // even for a small sum.
    EXPECT_EQ(lumetra::FrameLine("reset,COM,COLD"), "reset,COM,COLD;0B\r\n");
    // With an empty body only the ";" is summed, hence 3B again.
    EXPECT_EQ(lumetra::FrameLine(""), ";3B\r\n");
    // Checksum digits are upper case.
    EXPECT_EQ(lumetra::FrameLine("a"), "a;5A\r\n");
    EXPECT_EQ(ModuleChannel::FrameCommand("version,GET"), "version,GET;3B\r\n");
}

TEST(LineFraming, ChecksFramedLines) {
    // The line end may be missing and lower-case digits are accepted, although FrameLine() writes
    // neither form. In "a,b;c;00" the sum up to the last ";" is 4C, so 00 is refused. The other
    // bad lines have a wrong sum, one digit or three, a digit that is not hex, or no checksum.
    struct Case {
        const char* line;
        bool ok;
        const char* body;
    } cases[] = {
        {"version,GET;3B\r\n", true, "version,GET"},
        {"version,GET;3B", true, "version,GET"},
        {"version,GET;3b", true, "version,GET"},
        {"a,b;c;00", false, ""},
        {"version,GET;3C\r\n", false, ""},
        {"version,GET;3\r\n", false, ""},
        {"version,GET;3BB", false, ""},
        {"version,GET;G1", false, ""},
        {"version,GET", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string_view body;
        EXPECT_EQ(lumetra::CheckFramedLine(c.line, &body), c.ok) << c.line;
        // The body is compared only for accepted lines; the test sets no rule for what a refused
        // line leaves in it.
        if (c.ok) {
            EXPECT_EQ(body, c.body) << c.line;
        }
    }
    // A line with separators inside the body checks against its last ";".
    const std::string framed = lumetra::FrameLine("x;y");
    std::string_view body;
    EXPECT_TRUE(lumetra::CheckFramedLine(framed, &body));
    EXPECT_EQ(body, "x;y");
}

// The channel and its scripted `link` come from the base; the subclass gives these tests their own
// suite name.
class ChannelLines : public ScriptedChannel {};

TEST_F(ChannelLines, EveryCommandLineIsExact) {
    // These are only targets for the GETs below. Nothing answers and their contents are not
    // checked, so they can stay uninitialized.
    HORIX_PTR_ModuleInfoObj info;
    HORIX_PTR_MacAddrObj mac;
    HORIX_PTR_EthernetItfObj eth;
    HORIX_PTR_ClockSettingsObj clk;
    HORIX_PTR_UnitSettingsObj unit;
    HORIX_PTR_PortStateObj state;
    HORIX_PTR_PortSettingsObj port;
    HORIX_PTR_ClkQualityObj quality;
    HORIX_PTR_TimePropObj tp;
    HORIX_PTR_ParentPropObj parent;
    HORIX_PTR_GmPropObj gm;
    HORIX_PTR_TodSettingsObj tod;
    HORIX_PTR_UserDescObj desc;
    HORIX_PTR_ClockPropObj props;
    int a = 0, b = 0;
    const int yes = 1, no = 0;

    const HORIX_PTR_EthernetItfObj ethIn{1, {192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, {0, 0, 0, 0}};
    const HORIX_PTR_EthernetItfObj ethOff{0, {10, 0, 0, 2}, {255, 0, 0, 0}, {0, 0, 0, 0}, {9, 9, 9, 9}};
    // The MAC address goes out in upper case with colons, while the eight-byte id of the unit
    // settings below goes out in lower case with dots. The two zeros before the password are not
    // sent.
    const HORIX_PTR_MacAddrObj macIn{{0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0xaf}, {0, 0}, "secret"};
    // The order on the line differs from the struct: the three numbers at the end come before the
    // flags. The flags are not copied one to one either: 1, 0, 0 goes out as Y,Y,N, and 0, 1, 1 in
    // unitMaster as N,N,Y.
    const HORIX_PTR_UnitSettingsObj unitIn{{0x00, 0x1b, 0x2c, 0xff, 0xfe, 0x3d, 0x4e, 0x5f}, 1, 0, 0, 24, 128, 255};
    const HORIX_PTR_UnitSettingsObj unitMaster{{1, 2, 3, 4, 5, 6, 7, 8}, 0, 1, 1, 0, 1, 2};
    // Negative values are written as unsigned 32-bit numbers: -3 becomes 4294967296 - 3 =
    // 4294967293, and -4 becomes 4294967292. The last member selects the word, 1 for E2E and 2 for
    // P2P, which is sent before the member that precedes it in the struct.
    const HORIX_PTR_PortSettingsObj portIn{1, 3, 1, -3, 0, -4, 1};
    const HORIX_PTR_PortSettingsObj portP2p{2, 6, -1, 0, 2, 1, 2};
    const HORIX_PTR_PortSettingsObj portOff{1, 3, 0, 0, 0, 0, 254};
    // 7 is none of the values with a word of their own and goes out as Disabled, just like 254 in
    // portOff.
    const HORIX_PTR_PortSettingsObj portOdd{1, 3, 0, 0, 0, 0, 7};
    const HORIX_PTR_UserDescObj descIn{"Rack 4", "Lab B"};

    // The expected body next to the call that must produce it. Some rows pin down values outside
    // the known ones: a tod scale of 3 is sent as TAI like 1, and a reset kind of 7 as FACT like
    // 2. A null pointer in the pps rows leaves its field empty but keeps the comma, so the other
    // value stays in its place.
    struct Case {
        const char* line;
        // The calls are stored, not made, while the table is built. They capture the locals above
        // by reference and run one by one in the loop.
        std::function<int()> call;
    } cases[] = {
        {"version,GET", [&] { return channel.GetVersion(&info); }},
        {"mac_addr,GET", [&] { return channel.GetMacAddr(&mac); }},
        {"ethernet_itf,GET", [&] { return channel.GetEthernetItf(&eth); }},
        {"ptp_clock_settings,GET", [&] { return channel.GetClockSettings(&clk); }},
        {"ptp_unit_settings,GET", [&] { return channel.GetUnitSettings(&unit); }},
        {"ptp_port_state,GET,1", [&] { return channel.GetPortState(&state); }},
        {"ptp_port_settings,GET,1", [&] { return channel.GetPortSettings(&port); }},
        {"clock_quality,GET", [&] { return channel.GetClockQuality(&quality); }},
        {"time_properties,GET", [&] { return channel.GetTimeProperties(&tp); }},
        {"parent_properties,GET", [&] { return channel.GetParentProperties(&parent); }},
        {"gm_properties,GET", [&] { return channel.GetGmProperties(&gm); }},
        {"tod_settings,GET", [&] { return channel.GetTodSettings(&tod); }},
        {"pps_settings,GET", [&] { return channel.GetPpsSettings(&a, &b); }},
        {"module_status,GET", [&] { return channel.GetModuleStatus(&a); }},
        {"ptp_user_description,GET", [&] { return channel.GetUserDesc(&desc); }},
        {"clock_properties,GET", [&] { return channel.GetClockProperties(&props); }},
        {"ethernet_itf,SET,Y,192.168.1.10,255.255.255.0,192.168.1.1", [&] { return channel.SetEthernetItf(ethIn); }},
        {"ethernet_itf,SET,N,10.0.0.2,255.0.0.0,0.0.0.0", [&] { return channel.SetEthernetItf(ethOff); }},
        {"mac_addr,SET,00:1B:2C:3D:4E:AF,secret", [&] { return channel.SetMacAddr(macIn); }},
        {"ptp_clock_settings,SET,Y,N", [&] { return channel.SetClockSettings({1, 0}); }},
        {"ptp_clock_settings,SET,N,Y", [&] { return channel.SetClockSettings({0, 1}); }},
        {"tod_settings,SET,Y,UTC", [&] { return channel.SetTodSettings({1, 0}); }},
        {"tod_settings,SET,N,TAI", [&] { return channel.SetTodSettings({0, 1}); }},
        {"tod_settings,SET,Y,GPS", [&] { return channel.SetTodSettings({1, 2}); }},
        {"tod_settings,SET,Y,TAI", [&] { return channel.SetTodSettings({1, 3}); }},
        {"pps_settings,SET,Y,", [&] { return channel.SetPpsSettings(&yes, nullptr); }},
        {"pps_settings,SET,N,", [&] { return channel.SetPpsSettings(&no, nullptr); }},
        {"pps_settings,SET,,Y", [&] { return channel.SetPpsSettings(nullptr, &yes); }},
        {"pps_settings,SET,,N", [&] { return channel.SetPpsSettings(nullptr, &no); }},
        {"pps_settings,SET,Y,N", [&] { return channel.SetPpsSettings(&yes, &no); }},
        {"ptp_unit_settings,SET,00.1b.2c.ff.fe.3d.4e.5f,24,128,255,Y,Y,N", [&] { return channel.SetUnitSettings(unitIn); }},
        {"ptp_unit_settings,SET,01.02.03.04.05.06.07.08,0,1,2,N,N,Y", [&] { return channel.SetUnitSettings(unitMaster); }},
        {"ptp_port_settings,SET,1,3,1,4294967293,0,E2E,4294967292", [&] { return channel.SetPortSettings(portIn); }},
        {"ptp_port_settings,SET,2,6,4294967295,0,2,P2P,1", [&] { return channel.SetPortSettings(portP2p); }},
        {"ptp_port_settings,SET,1,3,0,0,0,Disabled,0", [&] { return channel.SetPortSettings(portOff); }},
        {"ptp_port_settings,SET,1,3,0,0,0,Disabled,0", [&] { return channel.SetPortSettings(portOdd); }},
        {"ptp_port_state,SET,1,Y", [&] { return channel.SetPortState({1, 1, 5, 1}); }},
        {"ptp_port_state,SET,2,N", [&] { return channel.SetPortState({2, 0, 0, 0}); }},
        {"ptp_user_description,SET,Rack 4,Lab B", [&] { return channel.SetUserDesc(descIn); }},
        {"reset,COM,COLD", [&] { return channel.Reset(0); }},
        {"reset,COM,HOT", [&] { return channel.Reset(1); }},
        {"reset,COM,FACT", [&] { return channel.Reset(2); }},
        {"reset,COM,FACT", [&] { return channel.Reset(7); }},
        {"save_to_rom,COM", [&] { return channel.SaveToRom(); }},
        {"ptp_reinit,COM", [&] { return channel.Reinit(); }},
        {"ptp_port_state,ACK", [&] { return channel.AckPortState(); }},
    };
    for (const Case& c : cases) {
        // The link collects what is written, so it is emptied before each call to compare that
        // call's bytes alone.
        link->written.clear();
        const std::string_view line(c.line);
        // The kind of request is read from the expected text. This works because no SET line in
        // the table contains ",GET", ",COM" or ",ACK"; a new row whose text does would be judged
        // by the wrong rule.
        const bool isGet = line.find(",GET") != std::string_view::npos;
        const bool isCommand = line.find(",COM") != std::string_view::npos || line.find(",ACK") != std::string_view::npos;
        // Nothing answers: a GET asks twice more and reports that its reply did not come, a
        // command that it was not confirmed; a SET is sent once and counts as taken.
        EXPECT_EQ(c.call(), isGet || isCommand ? ChannelStatus::kNoReply : ChannelStatus::kOk) << c.line;
        const std::string framed = lumetra::FrameLine(c.line);
        EXPECT_EQ(link->written, isGet ? framed + framed + framed : framed) << c.line;
        // Only the first copy is checked, since a GET has written three and the check takes a
        // single line.
        EXPECT_TRUE(lumetra::CheckFramedLine(link->written.substr(0, framed.size()))) << c.line;
    }
}

TEST_F(ChannelLines, TextsThatWouldBreakTheLineAreNotSent) {
    // A comma would add a field, a ";" would look like the start of a checksum, and CR LF would
    // end the line and begin another one. The tab stands for the other control characters.
    const HORIX_PTR_UserDescObj cases[] = {
        {"a,b", "Lab"},
        {"name", "x;00"},
        {"x\r\nreset", "y"},
        {"tab\there", "y"},
    };
    for (const HORIX_PTR_UserDescObj& d : cases) {
        link->written.clear();
        EXPECT_NE(channel.SetUserDesc(d), 0) << d.name;
        // Refused as a whole: not even the start of the command may reach the port.
        EXPECT_EQ(link->written, "") << d.name;
    }
    // The password is free text too and falls under the same rule as the descriptions.
    HORIX_PTR_MacAddrObj mac{{1, 2, 3, 4, 5, 6}, {0, 0}, "pw,\r\nreset"};
    EXPECT_NE(channel.SetMacAddr(mac), 0);
    EXPECT_EQ(link->written, "");
}

TEST_F(ChannelLines, TextFieldsWithoutTerminatorAreCutAtTheirCapacity) {
    HORIX_PTR_UserDescObj desc;
    // Both arrays are filled to their last byte, so there is no NUL to stop at. Reading them as
    // plain C strings would run past their end; 15 characters of each are expected on the line.
    std::memset(desc.name, 'N', sizeof desc.name);
    std::memset(desc.location, 'L', sizeof desc.location);
    EXPECT_EQ(channel.SetUserDesc(desc), 0);
    EXPECT_EQ(link->written, lumetra::FrameLine("ptp_user_description,SET," + std::string(15, 'N') + "," +
                                                std::string(15, 'L')));
}

TEST(ChannelLinesClosed, SettingsOnAClosedLinkReportFailure) {
    lumetra::VirtualClock clock;
    lumetra::RecordingNotifier notifier;
    // This channel never gets a link or a port name.
    ModuleChannel channel(clock, notifier);
    const int yes = 1;
    EXPECT_NE(channel.Reset(0), 0);
    // A SET that was sent succeeds even without an answer, so the failure here shows that one that
    // could not be sent is told apart.
    EXPECT_NE(channel.SetPpsSettings(&yes, nullptr), 0);
    EXPECT_NE(channel.SendCommand("save_to_rom,COM"), 0);
}

}  // namespace
