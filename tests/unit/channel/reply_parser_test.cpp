// SPDX-License-Identifier: MIT
// The reply parser: reply words, value conventions and malformed lines.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "line_framing.h"
#include "module_channel.h"
#include "notifier.h"
#include "reply_values.h"

using lumetra::ModuleChannel;
using lumetra::ChannelAreas;
namespace ReplyBits = lumetra::ReplyBits;

namespace {

using Check = std::function<void(const ChannelAreas&)>;

// One row of a table test. The lines of a row share one channel, so a later line can overwrite or
// fail to disturb what an earlier one stored. The bits are compared for equality, so a bit set by
// mistake fails the row as surely as a missing one.
struct ParseCase {
    const char* name;
    std::vector<std::string> lines;  // framed with their checksum, parsed in order on a fresh channel
    std::uint32_t bits;              // ReplyBits afterwards
    // May be left empty, in which case the row tests the bits alone.
    Check check;
};

// `body` as the module sends it, without the CR LF the receive path takes off.
std::string Framed(const std::string& body) {
    // FrameLine ends the line with CR LF, which ParseReply is not given here; the two characters
    // are cut off so that the checksum digits come last. The cases that damage a checksum by its
    // position from the end rely on this.
    std::string framed = lumetra::FrameLine(body);
    framed.resize(framed.size() - 2);
    return framed;
}

// Copies a raw array into a vector, so that EXPECT_EQ compares contents rather than pointers and
// prints both sides when they differ. The caller must keep n within the array. Expected values
// written as B{...} need parentheses around them, because the macro would otherwise split its
// arguments at their commas.
std::vector<unsigned char> Bytes(const unsigned char* p, std::size_t n) { return {p, p + n}; }
using B = std::vector<unsigned char>;

// Runs each row on its own clock, notifier and channel, so nothing stored or counted by one row
// can reach the next. Lines are framed here with a matching checksum, which means a row that
// expects nothing stored is refused for its content and not for its framing.
void RunCases(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        // The checks are lambdas in a table, where a failing line number alone says little; the
        // trace adds the row's name to each failure.
        SCOPED_TRACE(c.name);
        lumetra::VirtualClock clock;
        lumetra::RecordingNotifier notifier;
        ModuleChannel channel(clock, notifier);
        for (const std::string& line : c.lines) {
            std::string copy = Framed(line);  // the parser splits the line in place
            channel.ParseReply(copy.data());
        }
        EXPECT_EQ(channel.GetReplyBits(), c.bits);
        if (c.check) c.check(channel.Stored());
    }
}

TEST(ReplyParser, StoresEveryReplyKind) {
    // Where one reply has several values of the same kind, the rows mostly give them different
    // values, so that columns stored in each other's place show up.
    RunCases({
        {"mac", {"mac_addr,REP,00:1b:2c:3d:4e:5f"}, ReplyBits::kMacAddr,
         [](const ChannelAreas& a) { EXPECT_EQ(Bytes(a.mac, 8), (B{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0, 0})); }},
        {"port state slave", {"ptp_port_state,REP,1,Y,SLAVE,N"}, ReplyBits::kPortState,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.portState.portNumber, 1);
             EXPECT_EQ(a.portState.enable, 1);
             // State words are stored as numbers: SLAVE becomes 8 here, and PRE_MASTER becomes 4
             // in the next row.
             EXPECT_EQ(a.portState.portState, 8);
             EXPECT_EQ(a.portState.link, 0);
         }},
        {"port state words", {"ptp_port_state,REP,2,N,PRE_MASTER,Y"}, ReplyBits::kPortState,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.portState.portState, 4);
             EXPECT_EQ(a.portState.link, 1);
         }},
        {"ethernet", {"ethernet_itf,REP,N,192.168.001.010,255.255.255.000,192.168.001.001,192.168.001.010"},
         ReplyBits::kEthernetItf,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.ethernet.dhcpEnabled, 0);
             // Octets padded to three digits are still decimal: 010 is 10, not the octal 8.
             EXPECT_EQ(Bytes(a.ethernet.ipAddress, 4), (B{192, 168, 1, 10}));
             EXPECT_EQ(Bytes(a.ethernet.netMask, 4), (B{255, 255, 255, 0}));
             EXPECT_EQ(Bytes(a.ethernet.gateway, 4), (B{192, 168, 1, 1}));
             EXPECT_EQ(Bytes(a.ethernet.currentIp, 4), (B{192, 168, 1, 10}));
             // An Ethernet reply carries no MAC address, so that area must keep its initial zeros.
             EXPECT_EQ(Bytes(a.mac, 8), B(8, 0));
         }},
        {"version", {"version,REP,2,B,x,17,2010-09-29,12:34:56"}, ReplyBits::kVersion,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.moduleInfo.ptpVersion, 2);
             // The hardware version is one letter kept as its character code; a longer value such
             // as BB refuses the line, as InvalidValuesDropTheWholeLine shows.
             EXPECT_EQ(a.moduleInfo.hardwareVersion, 'B');
             // The 17 is the fourth value of the reply. The x before it is not looked at by this
             // check.
             EXPECT_EQ(a.moduleInfo.softwareVersion, 17);
             EXPECT_STREQ(a.moduleInfo.softwareDate, "2010-09-29");
             EXPECT_STREQ(a.moduleInfo.softwareTime, "12:34:56");
         }},
        {"clock settings", {"ptp_clock_settings,REP,Y,N"}, ReplyBits::kClockSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clockSettings.clockRunning, 1);
             EXPECT_EQ(a.clockSettings.externalClock, 0);
         }},
        {"pps", {"pps_settings,REP,N,Y"}, ReplyBits::kPpsSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.pps.enable, 0);
             EXPECT_EQ(a.pps.risingEdge, 1);
         }},
        {"unit", {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,128,129,Y,Y,N"}, ReplyBits::kUnitSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.unitSettings.identity, 8), (B{0x00, 0x1B, 0x2C, 0xFF, 0xFE, 0x3D, 0x4E, 0x5F}));
             // The reply gives the domain and both priorities before its flags, while the record
             // lists them after, so the expected values here follow names and not positions.
             EXPECT_EQ(a.unitSettings.domainNumber, 24);
             EXPECT_EQ(a.unitSettings.priority1, 128);
             EXPECT_EQ(a.unitSettings.priority2, 129);
             EXPECT_EQ(a.unitSettings.oneStepMode, 1);
             // This flag runs against the others: Y for slave only is stored as 0, whereas Y for
             // one-step mode is stored as 1.
             EXPECT_EQ(a.unitSettings.mode, 0);  // slave only
             EXPECT_EQ(a.unitSettings.unicast, 0);
         }},
        {"port settings", {"ptp_port_settings,REP,1,3,1,-3,0,P2P,-4"}, ReplyBits::kPortSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.portSettings.portNumber, 1);
             EXPECT_EQ(a.portSettings.announceReceiptTimeout, 3);
             EXPECT_EQ(a.portSettings.logAnnounceInterval, 1);
             // Intervals are signed base-2 logarithms of seconds, as usual in PTP: -3 stands for
             // 1/8 second. Reading them as unsigned would turn -3 into 253.
             EXPECT_EQ(a.portSettings.logSyncInterval, -3);
             EXPECT_EQ(a.portSettings.logDelayReqInterval, 0);
             // P2P is stored as 2 and E2E as 1. The word Disabled, two rows further on, is stored
             // as 254 and the line still counts, but an empty word refuses the whole line.
             EXPECT_EQ(a.portSettings.delayMechanism, 2);
             EXPECT_EQ(a.portSettings.logPdelayReqInterval, -4);
         }},
        {"delay mechanism words", {"ptp_port_settings,REP,1,3,1,1,1,E2E,1"}, ReplyBits::kPortSettings,
         [](const ChannelAreas& a) { EXPECT_EQ(a.portSettings.delayMechanism, 1); }},
        {"unknown delay mechanism", {"ptp_port_settings,REP,1,3,1,1,1,Disabled,1"}, ReplyBits::kPortSettings,
         [](const ChannelAreas& a) { EXPECT_EQ(a.portSettings.delayMechanism, 254); }},
        {"clock quality", {"clock_quality,REP,6,21,4E5D"}, ReplyBits::kClockQuality,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clockQuality.clockClass, 6);
             // This reply mixes number bases: the class is decimal, the accuracy and the variance
             // are hexadecimal without a prefix. The text 21 therefore means 33, and reading it as
             // decimal would go unnoticed without the 0x here.
             EXPECT_EQ(a.clockQuality.clockAccuracy, 0x21);
             EXPECT_EQ(a.clockQuality.offsetScaledLogVariance, 0x4E5D);
         }},
        {"short hex", {"clock_quality,REP,0,F,1"}, ReplyBits::kClockQuality,
         [](const ChannelAreas& a) {
             // The digit count of a hexadecimal field is an upper limit, not a fixed width: a
             // single F is taken as 0x0F.
             EXPECT_EQ(a.clockQuality.clockAccuracy, 0xF);
             EXPECT_EQ(a.clockQuality.offsetScaledLogVariance, 1);
         }},
        {"time properties", {"time_properties,REP,34,Y,N,Y,N,Y,Y,A0"}, ReplyBits::kTimeProperties,
         [](const ChannelAreas& a) {
             const HORIX_PTR_TimePropObj& t = a.timeProperties;
             EXPECT_EQ(t.currentUtcOffset, 34);
             // The six flags are compared as one vector in the order the reply sends them, so a
             // failure prints the full pattern and shows a swapped pair at once. The casts are
             // explicit because a braced list of bytes does not accept narrowing conversions from
             // wider fields.
             EXPECT_EQ((B{B::value_type(t.currentUtcOffsetValid), B::value_type(t.forwardLeap),
                          B::value_type(t.backwardLeap), B::value_type(t.timeTraceable),
                          B::value_type(t.frequencyTraceable), B::value_type(t.ptpTimescale)}),
                       (B{1, 0, 1, 0, 1, 1}));
             // Hexadecimal again. The next row sends 91, which is well formed but not a known
             // source, and it is stored as 0x90. Text that is not hexadecimal, such as q, refuses
             // the line instead.
             EXPECT_EQ(t.timeSource, 0xA0);
         }},
        {"unknown time source", {"time_properties,REP,34,Y,N,Y,N,Y,Y,91"}, ReplyBits::kTimeProperties,
         [](const ChannelAreas& a) { EXPECT_EQ(a.timeProperties.timeSource, 0x90); }},
        {"parent", {"parent_properties,REP,01.02.03.04.05.06.07.08,2,Y,65535,-1"}, ReplyBits::kParentProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.parent.identity, 8), (B{1, 2, 3, 4, 5, 6, 7, 8}));
             EXPECT_EQ(a.parent.portNumber, 2);
             EXPECT_EQ(a.parent.statsCalculated, 1);
             // The largest value the field takes; 65536 is refused in
             // InvalidValuesDropTheWholeLine.
             EXPECT_EQ(a.parent.observedVariance, 65535);
             // Unlike the variance before it, this value is signed; its upper limit is that of a
             // signed 32-bit integer, since 2147483648 is refused.
             EXPECT_EQ(a.parent.observedPhaseChangeRate, -1);
         }},
        {"grandmaster", {"gm_properties,REP,aa.bb.cc.dd.ee.ff.00.11,248,FE,FFFF,128,127"}, ReplyBits::kGmProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.gm.identity, 8), (B{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}));
             EXPECT_EQ(a.gm.clockClass, 248);
             EXPECT_EQ(a.gm.clockAccuracy, 0xFE);
             EXPECT_EQ(a.gm.offsetScaledLogVariance, 0xFFFF);
             // The two priorities differ by one so that an exchange of the last two columns cannot
             // pass.
             EXPECT_EQ(a.gm.priority1, 128);
             EXPECT_EQ(a.gm.priority2, 127);
         }},
        {"tod settings GPS then LOCAL", {"tod_settings,REP,Y,GPS", "tod_settings,REP,N,LOCAL"},
         ReplyBits::kTodSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.todSettings.enable, 0);
             // The second line replaces both values of the first. The numbering belongs to this
             // reply: LOCAL is 2 here, while in the tod report 2 means GPS and LOCAL is stored as
             // 15. The two must not share one table.
             EXPECT_EQ(a.todSettings.timescale, 2);
         }},
        {"module status", {"module_status,REP,3"}, ReplyBits::kModuleStatus,
         [](const ChannelAreas& a) { EXPECT_EQ(a.moduleStatus, 3); }},
        {"user description", {"ptp_user_description,REP,Rack 4,Lab B"}, ReplyBits::kUserDescription,
         [](const ChannelAreas& a) {
             EXPECT_STREQ(a.userDesc.name, "Rack 4");
             EXPECT_STREQ(a.userDesc.location, "Lab B");
         }},
        {"clock properties", {"clock_properties,REP,65535,0010,-0123"}, ReplyBits::kClockProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clockProperties.stepsRemoved, 65535);
             EXPECT_EQ(a.clockProperties.offsetFromMaster, 10);  // leading zeros: still decimal
             EXPECT_EQ(a.clockProperties.meanPathDelay, -123);
         }},
        {"clock properties 64 bit", {"clock_properties,REP,1,-9223372036854775808,9223372036854775807"},
         ReplyBits::kClockProperties,
         [](const ChannelAreas& a) {
             // Both ends of the signed 64-bit range must survive. A parser that read the digits
             // first and negated afterwards would overflow on the lower one, whose magnitude is
             // one more than the upper limit.
             EXPECT_EQ(a.clockProperties.offsetFromMaster, INT64_MIN);
             EXPECT_EQ(a.clockProperties.meanPathDelay, INT64_MAX);
         }},
    });
}

// The report carries seconds since 1970, which are split into calendar fields in packed BCD: each
// decimal digit fills one hexadecimal digit, so the year 2010 is expected as 0x2010.
TEST(ReplyParser, TimeOfDayReport) {
    RunCases({
        {"tod", {"tod,REP,1285763045,TAI,Y"}, ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x2010);
             // Worked through: 1285763045 is 14881 whole days and 44645 seconds. The year 2010
             // begins at day 14610, which leaves 271, and days count from 1, giving 272. The 44645
             // seconds are 12:24:05. No leap seconds are applied for TAI: the number is split as
             // it arrives.
             EXPECT_EQ(a.tod.dayOfYear, 0x272);
             EXPECT_EQ(a.tod.hour, 0x12);
             EXPECT_EQ(a.tod.minute, 0x24);
             EXPECT_EQ(a.tod.second, 0x05);
             // The report has whole seconds only, so the finer fields are zero.
             EXPECT_EQ(a.tod.millisecond, 0);
             EXPECT_EQ(a.tod.microsecond, 0);
             // In this report UTC is stored as 0, TAI as 1 and GPS as 2; LOCAL gives 15. The lock
             // flag becomes text: OK! for Y and No for N.
             EXPECT_EQ(a.todTimescale, 1);
             EXPECT_STREQ(a.todStatus, "OK!");
             EXPECT_STREQ(a.todExtra, "-");
         }},
        {"tod epoch, other timescale, not ok", {"tod,REP,0,LOCAL,N"}, ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x1970);
             // Second zero is day 1 of 1970, not day 0, because the day of the year counts from 1.
             EXPECT_EQ(a.tod.dayOfYear, 0x001);
             EXPECT_EQ(a.todTimescale, 15);
             EXPECT_STREQ(a.todStatus, "No");
         }},
        {"tod last second of 2010", {"tod,REP,1293839999,GPS,Y"}, ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x2010);
             // 1293839999 is one second before 2011 begins at 1293840000, so an error of one in
             // the day or year split would show as day 366 or as 2011.
             EXPECT_EQ(a.tod.dayOfYear, 0x365);
             EXPECT_EQ(a.tod.second, 0x59);
             EXPECT_EQ(a.todTimescale, 2);
         }},
        // Times the calendar cannot hold, or that are not numbers, leave the report as it was.
        {"tod rejected",
         {"tod,REP,1285763045,UTC,Y", "tod,REP,9223372036854775807,TAI,N", "tod,REP,99999999999999999999,GPS,N",
          "tod,REP,abc,GPS,N", "tod,REP"},
         ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x2010);
             EXPECT_EQ(a.tod.dayOfYear, 0x272);
             // Only the first line, with UTC and Y, is accepted. Those after it fail in different
             // ways: a number that fits 64 bits but no calendar, one that fits neither, letters,
             // and no values. The three that carry values have another timescale and N, so a
             // partial store would change this 0 or the OK! below.
             EXPECT_EQ(a.todTimescale, 0);
             EXPECT_STREQ(a.todStatus, "OK!");
         }},
        {"tod rejected alone sets no bit", {"tod,REP,-1,UTC,Y"}, 0,
         [](const ChannelAreas& a) {
             // A time before 1970 is refused. With no good line before it, the report keeps its
             // initial zero year and empty status.
             EXPECT_EQ(a.tod.year, 0);
             EXPECT_STREQ(a.todStatus, "");
         }},
    });
}

TEST(ReplyParser, MalformedLines) {
    // Builds 403 fields: the word, REP, the 4, and 400 more. That is well past the 257 the parser
    // keeps, and the value that matters sits at the front, so the line must still be stored
    // without the surplus overrunning anything.
    const std::string manyFields = [] {
        std::string s = "module_status,REP,4";
        for (int i = 0; i < 400; ++i) s += ",9";
        return s;
    }();
    // Words and the REP marker are case-sensitive, and REP must be the second field. Lines that
    // miss this are passed over without setting a bit.
    RunCases({
        {"lower-case rep is ignored", {"mac_addr,rep,00:1b:2c:3d:4e:5f"}, 0,
         [](const ChannelAreas& a) { EXPECT_EQ(Bytes(a.mac, 8), B(8, 0)); }},
        {"unknown word, no REP, one field, empty",
         {"gps_state,REP,1", "version,GET", "version", "", ",", ";;", "REP,version,1", "Version,REP,1"}, 0,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.moduleInfo.ptpVersion, 0);
             // A fresh channel is not all zeros: the module status starts at -1 and the names at
             // Unknown. Checking against these defaults tells an untouched area from one
             // overwritten with zeros.
             EXPECT_EQ(a.moduleStatus, -1);
             EXPECT_STREQ(a.userDesc.name, "Unknown");
         }},
        {"fields past the 257th are dropped", {manyFields}, ReplyBits::kModuleStatus,
         [](const ChannelAreas& a) { EXPECT_EQ(a.moduleStatus, 4); }},
    });
}

// A known reply with one bad value is not stored at all, sets no bit, is counted, and names
// the field and the value it refused.
TEST(ReplyParser, InvalidValuesDropTheWholeLine) {
    // The field is the name the channel reports for the refused column, and the value is the
    // refused text as it was sent. A null field marks a line that must be accepted.
    struct Case {
        const char* line;
        const char* field;
        const char* value;
    };
    // Many numeric rows go one step past a limit: 256 for an unsigned byte, 128 and -129 for a
    // signed one, 65536 for 16 bits. A line that ends early reports its first absent value as
    // empty: with only the domain 5 after the identity, priority1 is named. Blanks are not
    // trimmed, neither when a value is judged nor when it is reported. The bytes above 0x7F check
    // that characters that may be negative as char are handled.
    const Case cases[] = {
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,700,129,Y,Y,N", "priority1", "700"},
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,256,1,1,Y,Y,N", "domain_number", "256"},
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,-1,1,1,Y,Y,N", "domain_number", "-1"},
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,1,1,Yes,Y,N", "one_step_mode", "Yes"},
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,1,1,y,Y,N", "one_step_mode", "y"},
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,5", "priority1", ""},  // missing values
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e,24,1,1,Y,Y,N", "identity", "00.1b.2c.ff.fe.3d.4e"},
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5g,24,1,1,Y,Y,N", "identity", "00.1b.2c.ff.fe.3d.4e.5g"},
        {"ptp_unit_settings,REP,0.1b.2c.ff.fe.3d.4e.5f,24,1,1,Y,Y,N", "identity", "0.1b.2c.ff.fe.3d.4e.5f"},
        {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,+24 ,1,1,Y,Y,N", "domain_number", "+24 "},
        {"gm_properties,REP,aa.bb.cc.dd.ee.ff.00.11,948,FE,FFFF,128,127", "clock_class", "948"},
        {"gm_properties,REP,aa.bb.cc.dd.ee.ff.00.11,248,1FE,FFFF,128,127", "clock_accuracy", "1FE"},
        {"gm_properties,REP,aa.bb.cc.dd.ee.ff.00.11,248,FE,1FFFF,128,127", "offset_scaled_log_variance", "1FFFF"},
        {"gm_properties,REP,aa.bb.cc.dd.ee.ff.00.11,248,0xFE,FFFF,128,127", "clock_accuracy", "0xFE"},
        {"clock_quality,REP,6,,4E5D", "clock_accuracy", ""},
        {"clock_quality,REP,6,21,4E5Z", "offset_scaled_log_variance", "4E5Z"},
        {"ethernet_itf,REP,N,31.0.7.70,255.255.255.0,1.1.1.1,1.1.1.1", nullptr, nullptr},  // a good line
        {"ethernet_itf,REP,N,792.168.001.010,255.255.255.000,1.1.1.1,1.1.1.1", "ip_address", "792.168.001.010"},
        {"ethernet_itf,REP,N,192.168.1.1000,255.255.255.0,1.1.1.1,1.1.1.1", "ip_address", "192.168.1.1000"},
        {"ethernet_itf,REP,N,192.168.1,255.255.255.0,1.1.1.1,1.1.1.1", "ip_address", "192.168.1"},
        {"ethernet_itf,REP,N,192.168.1.1.1,255.255.255.0,1.1.1.1,1.1.1.1", "ip_address", "192.168.1.1.1"},
        {"ethernet_itf,REP,N,192..1.1,255.255.255.0,1.1.1.1,1.1.1.1", "ip_address", "192..1.1"},
        {"ethernet_itf,REP,N,1.1.1.1,255.255.255.0,1.1.1.1,1.1.1.-1", "current_ip", "1.1.1.-1"},
        {"ethernet_itf,REP,X,1.1.1.1,255.255.255.0,1.1.1.1,1.1.1.1", "dhcp_enabled", "X"},
        {"mac_addr,REP,00:1b:2c:3d:4e", "mac_address", "00:1b:2c:3d:4e"},
        {"mac_addr,REP,00:1b:2c:3d:4e:5f:60", "mac_address", "00:1b:2c:3d:4e:5f:60"},
        {"mac_addr,REP,00-1b-2c-3d-4e-5f", "mac_address", "00-1b-2c-3d-4e-5f"},
        {"ptp_port_settings,REP,1,3,128,-3,0,P2P,-4", "log_announce_interval", "128"},
        {"ptp_port_settings,REP,1,3,1,-129,0,P2P,-4", "log_sync_interval", "-129"},
        {"ptp_port_settings,REP,1,256,1,1,0,P2P,-4", "announce_receipt_timeout", "256"},
        {"ptp_port_settings,REP,65536,3,1,1,0,P2P,-4", "port_number", "65536"},
        {"ptp_port_settings,REP,1,3,1,1,0,,1", "delay_mechanism", ""},
        {"ptp_port_state,REP,1,Y,SLAVE", "link", ""},
        {"time_properties,REP,37,Y,N,N,Y,Y,Y,q", "ptp_timesource", "q"},
        {"time_properties,REP,40000,Y,N,N,Y,Y,Y,A0", "utc_offset", "40000"},
        {"parent_properties,REP,01.02.03.04.05.06.07.08,1,Y,65536,0", "observed_oslv", "65536"},
        {"parent_properties,REP,01.02.03.04.05.06.07.08,1,Y,1,2147483648", "observed_cpcr", "2147483648"},
        {"module_status,REP,99999999999", "reset_cause", "99999999999"},
        {"module_status,REP,  -12abc", "reset_cause", "  -12abc"},
        {"module_status,REP,\xff\x80", "reset_cause", "\xff\x80"},
        {"version,REP,2,BB,x,17,2010-09-29,12:34:56", "hardware_version", "BB"},
        {"version,REP,2,B,x,17,2010-09-29-extra,12:34:56", "software_date", "2010-09-29-extra"},
        {"ptp_user_description,REP,A name much too long,Lab", "name", "A name much too long"},
        {"ptp_user_description,REP,Rack\t4,Lab", "name", "Rack\t4"},
        {"clock_properties,REP,65536,1,1", "steps_removed", "65536"},
        {"clock_properties,REP,1,0x10,1", "offset_from_master", "0x10"},
        {"clock_properties,REP,1,1,9223372036854775808", "mean_path_delay", "9223372036854775808"},
        {"clock_properties,REP,1,1,", "mean_path_delay", ""},
        {"tod,REP,1285763045,TAI,OK", "lock", "OK"},
        {"tod,REP,12857630x5,TAI,Y", "time", "12857630x5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        lumetra::VirtualClock clock;
        lumetra::RecordingNotifier notifier;
        ModuleChannel channel(clock, notifier);
        // A copy taken before parsing, since Stored shows the channel's current areas. The
        // comparison at the end of the loop needs the state from before the line.
        const ChannelAreas before = channel.Stored();
        std::string line = Framed(c.line);
        channel.ParseReply(line.data());
        // The accepted line guards against a parser that passes this test by refusing everything;
        // the remaining checks concern refusals, so the loop moves on.
        if (c.field == nullptr) {
            EXPECT_NE(channel.GetReplyBits(), 0u);
            EXPECT_EQ(channel.InvalidValueLines(), 0u);
            continue;
        }
        EXPECT_EQ(channel.GetReplyBits(), 0u);
        // Counted once per line, in a counter separate from the one for checksums, so the two
        // causes can be told apart. The line was framed correctly, hence the zero that follows.
        EXPECT_EQ(channel.InvalidValueLines(), 1u);
        EXPECT_EQ(channel.BadChecksumLines(), 0u);
        // A missing field name ends the whole test here, not just this row.
        ASSERT_NE(channel.LastRejection().field, nullptr);
        EXPECT_STREQ(channel.LastRejection().field, c.field);
        EXPECT_EQ(channel.LastRejection().value, c.value);
        // Comparing all areas byte by byte also catches a value that landed in the area of another
        // reply, and columns stored before the bad one was reached. This works only while
        // ChannelAreas holds plain data with no pointers to owned memory.
        EXPECT_EQ(std::memcmp(&channel.Stored(), &before, sizeof before), 0) << "nothing of the line is stored";
    }
}

// The checksum is checked before anything of the line is read.
TEST(ReplyParser, ChecksumDecidesFirst) {
    const std::string good = Framed("module_status,REP,3");  // "...;1E": a letter in its checksum
    // Replaces the last digit by one that is certain to differ: 0 becomes 1 and anything else
    // becomes 0, so 1E turns into 10.
    std::string wrong = good;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // Needs a checksum that contains a letter; with digits alone this line would equal the good
    // one and test nothing. Only the last two characters change, since lowering REP would make the
    // line fail for another reason.
    std::string lower = good;  // only the checksum digits in lower case
    for (std::size_t i = lower.size() - 2; i < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    struct Case {
        const char* name;
        std::string line;
        bool accepting;  // the channel takes wrong checksums
        bool stored;
        // How many lines were counted for a bad checksum, which does not depend on whether they
        // were stored: a wrong checksum that is accepted still counts.
        std::uint64_t counted;
    };
    // Accepting bad checksums covers only a checksum that is present and wrong. A line with none
    // is dropped and counted either way. The last row has a correct checksum and the value 500, so
    // it is refused for the value and the checksum counter stays at zero.
    const Case cases[] = {
        {"good", good, false, true, 0},
        {"checksum in lower case", lower, false, true, 0},
        {"wrong checksum", wrong, false, false, 1},
        {"no checksum", "module_status,REP,3", false, false, 1},
        {"checksum cut short", good.substr(0, good.size() - 1), false, false, 1},
        {"not hexadecimal", "module_status,REP,3;G0", false, false, 1},
        {"wrong checksum, taken when accepted", wrong, true, true, 1},
        {"no checksum, never taken", "module_status,REP,3", true, false, 1},
        {"a good checksum does not excuse a bad value", Framed("module_status,REP,500"), true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumetra::VirtualClock clock;
        lumetra::RecordingNotifier notifier;
        ModuleChannel channel(clock, notifier);
        // Set explicitly in both directions, so a row does not depend on the process-wide default.
        channel.AcceptBadChecksums(c.accepting);
        std::string line = c.line;
        channel.ParseReply(line.data());
        EXPECT_EQ(channel.GetReplyBits(), c.stored ? ReplyBits::kModuleStatus : 0u);
        // -1 is the initial status, so a dropped line is seen to have left the area alone.
        EXPECT_EQ(channel.Stored().moduleStatus, c.stored ? 3 : -1);
        EXPECT_EQ(channel.BadChecksumLines(), c.counted);
    }
}

TEST(ReplyParser, BadChecksumsAreTakenOnlyWhenAskedFor) {
    lumetra::VirtualClock clock;
    lumetra::RecordingNotifier notifier;
    ::unsetenv("LUMETRA_ACCEPT_BAD_CHECKSUM");
    // Each check builds a new channel after the setting has changed, because what is tested is the
    // choice a channel starts with. The variable is cleared first, as the environment running the
    // tests may have set it.
    EXPECT_FALSE(ModuleChannel(clock, notifier).AcceptsBadChecksums());
    ::setenv("LUMETRA_ACCEPT_BAD_CHECKSUM", "yes", 1);
    // Only the value 1 switches acceptance on here; another affirmative word such as yes does not.
    EXPECT_FALSE(ModuleChannel(clock, notifier).AcceptsBadChecksums());
    ::setenv("LUMETRA_ACCEPT_BAD_CHECKSUM", "1", 1);
    EXPECT_TRUE(ModuleChannel(clock, notifier).AcceptsBadChecksums());
    ::unsetenv("LUMETRA_ACCEPT_BAD_CHECKSUM");
    // With the variable cleared, the process-wide default alone decides. It outlives this test, so
    // it has to be put back to false, or channels built by later tests would start out accepting
    // bad checksums. The check in between is an EXPECT, which lets the reset run even when it
    // fails.
    lumetra::AcceptBadChecksumsByDefault(true);
    EXPECT_TRUE(ModuleChannel(clock, notifier).AcceptsBadChecksums());
    lumetra::AcceptBadChecksumsByDefault(false);
    EXPECT_FALSE(ModuleChannel(clock, notifier).AcceptsBadChecksums());
}

// Each value reader takes its whole value or nothing.
TEST(ReplyValues, ReadWholeValuesOnly) {
    using namespace lumetra::reply;
    // Limits are inclusive: 255 passes with a maximum of 255 and 256 does not. In a refused row
    // the value is a placeholder and is not compared.
    struct Dec {
        const char* v;
        long long min, max;
        bool ok;
        long long value;
    };
    // Leading zeros do not switch to octal: 010 is 10. A sign is allowed but needs digits after
    // it, and blanks, exponents and hexadecimal prefixes are refused. The last row does not even
    // fit 64 bits, so it must be refused before the range is compared and not wrap into it.
    const Dec decimals[] = {
        {"0", 0, 255, true, 0},        {"255", 0, 255, true, 255},      {"256", 0, 255, false, 0},
        {"010", 0, 255, true, 10},     {"0010", 0, 255, true, 10},      {"-128", -128, 127, true, -128},
        {"+7", 0, 255, true, 7},       {"-0", 0, 255, true, 0},         {"", 0, 255, false, 0},
        {"-", -9, 9, false, 0},        {" 1", 0, 255, false, 0},        {"1 ", 0, 255, false, 0},
        {"1e3", 0, 9999, false, 0},    {"0x10", 0, 255, false, 0},      {"12a", 0, 255, false, 0},
        {"99999999999999999999", 0, 255, false, 0},
    };
    for (const Dec& d : decimals) {
        // A marker that no accepted row yields. Finding it unchanged after a refusal proves that
        // the reader writes its result only on success.
        std::int64_t n = -99;
        EXPECT_EQ(ReadDecimal(d.v, d.min, d.max, &n), d.ok) << d.v;
        EXPECT_EQ(n, d.ok ? d.value : -99) << d.v;
    }
    struct I64 {
        const char* v;
        bool ok;
        std::int64_t value;
    };
    // Each limit of the 64-bit range is paired with the value one beyond it, which must be
    // refused, not wrapped or clamped.
    const I64 wide[] = {
        {"-9223372036854775808", true, INT64_MIN}, {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},         {"-9223372036854775809", false, 0},
        {"-0000123", true, -123},                  {"077", true, 77},
        {"0x10", false, 0},                        {"", false, 0},
    };
    for (const I64& w : wide) {
        std::int64_t n = -99;
        EXPECT_EQ(ReadInt64(w.v, &n), w.ok) << w.v;
        EXPECT_EQ(n, w.ok ? w.value : -99) << w.v;
    }
    struct Hex {
        const char* v;
        int width;
        bool ok;
        unsigned value;
    };
    // The width limits the number of digits: 7 is accepted at width 2, while 1FE has three and is
    // refused. Either letter case is read, but signs and blanks inside the value are not.
    const Hex hexes[] = {
        {"FE", 2, true, 0xFE}, {"fe", 2, true, 0xFE},    {"7", 2, true, 7},      {"1FE", 2, false, 0},
        {"", 2, false, 0},     {"4E5D", 4, true, 0x4E5D}, {"4E5DA", 4, false, 0}, {"4 5D", 4, false, 0},
        {"-1", 2, false, 0},
    };
    for (const Hex& h : hexes) {
        unsigned n = 99;
        EXPECT_EQ(ReadHex(h.v, h.width, &n), h.ok) << h.v;
        EXPECT_EQ(n, h.ok ? h.value : 99u) << h.v;
    }
    struct Ip {
        const char* v;
        bool ok;
        B octets;
    };
    // An octet has one to three digits, so 001 is accepted and 0004 is refused although its value
    // would fit. Exactly four octets are needed, with nothing before or after them.
    const Ip ips[] = {
        {"192.168.001.010", true, {192, 168, 1, 10}}, {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}}, {"256.0.0.0", false, {}}, {"1.2.3", false, {}},
        {"1.2.3.4.", false, {}}, {"1.2.3.0004", false, {}}, {" 1.2.3.4", false, {}}, {"1.2.3.4 ", false, {}},
        {"1.2..4", false, {}},
    };
    for (const Ip& ip : ips) {
        // Nines fill the output so that a partial write shows: a reader that stored octets as it
        // went would leave 1, 2, 3, 9 for the refused 1.2.3.
        unsigned char out[4] = {9, 9, 9, 9};
        EXPECT_EQ(ReadIpv4(ip.v, out), ip.ok) << ip.v;
        // The round brackets matter: B(4, 9) is four bytes of 9, while B{4, 9} would be the two
        // bytes 4 and 9.
        EXPECT_EQ(Bytes(out, 4), ip.ok ? ip.octets : B(4, 9)) << ip.v;
    }
    unsigned char mac[6] = {};
    EXPECT_TRUE(ReadMac("00:1B:2c:3D:4e:5F", mac));
    EXPECT_EQ(Bytes(mac, 6), (B{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    // Each group needs both of its digits, unlike a plain hexadecimal value, and a trailing
    // separator counts as an error.
    for (const char* bad : {"0:1B:2c:3D:4e:5F", "00:1B:2c:3D:4e:5F:", "00.1B.2c.3D.4e.5F", "00:1B:2c:3D:4e", ""})
        EXPECT_FALSE(ReadMac(bad, mac)) << bad;
    unsigned char id[8] = {};
    EXPECT_TRUE(ReadIdentity("00.1b.2c.ff.fe.3d.4e.5f", id));
    // Identities are separated by dots and MAC addresses by colons; each reader refuses the
    // other's separator, so the two notations cannot be confused.
    for (const char* bad : {"00:1b:2c:ff:fe:3d:4e:5f", "00.1b.2c.ff.fe.3d.4e", "00.1b.2c.ff.fe.3d.4e.5f.6", "x"})
        EXPECT_FALSE(ReadIdentity(bad, id)) << bad;
    bool flag = false;
    // The flag starts as false, so Y has to set it and N then has to clear it again. The && looks
    // at the flag only once the reader has reported success.
    EXPECT_TRUE(ReadFlag("Y", &flag) && flag);
    EXPECT_TRUE(ReadFlag("N", &flag) && !flag);
    for (const char* bad : {"y", "Yes", "", "1", "YN"}) EXPECT_FALSE(ReadFlag(bad, &flag)) << bad;
    char text[8];
    // The size passed includes the terminating zero: seven characters fill the eight bytes, and an
    // eighth is refused rather than cut off.
    EXPECT_TRUE(ReadText("seven c", text, sizeof text));
    EXPECT_STREQ(text, "seven c");
    // Empty text is a valid value, unlike an empty number or flag.
    EXPECT_TRUE(ReadText("", text, sizeof text));
    EXPECT_FALSE(ReadText("eight ch", text, sizeof text));
    // Control characters are refused, here an escape and then a delete, so a stored text cannot
    // carry terminal sequences to where it is printed.
    EXPECT_FALSE(ReadText("a\x1b[2J", text, sizeof text));
    EXPECT_FALSE(ReadText("a\x7f", text, sizeof text));
}

// Each decimal digit takes four bits: 271 becomes 0x271. Four digits are the limit for a proper
// result. For 12345 the thousands amount to 12, which lands in one hexadecimal digit as C and
// gives 0xC345, so callers must keep to 9999 or less.
TEST(ReplyValues, PackedBcd) {
    struct Case {
        std::uint32_t v, bcd;
    } cases[] = {{0, 0}, {59, 0x59}, {271, 0x271}, {2010, 0x2010}, {9999, 0x9999}, {12345, 0xC345}};
    for (const Case& c : cases) EXPECT_EQ(lumetra::reply::PackBcd(c.v), c.bcd) << c.v;
}

TEST(ReplyParser, NullLineIsIgnored) {
    lumetra::VirtualClock clock;
    lumetra::RecordingNotifier notifier;
    ModuleChannel channel(clock, notifier);
    // A null pointer must be passed over before anything is read through it, leaving the bits at
    // zero.
    channel.ParseReply(nullptr);
    EXPECT_EQ(channel.GetReplyBits(), 0u);
}

}  // namespace
