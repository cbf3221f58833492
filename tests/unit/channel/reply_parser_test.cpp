// SPDX-License-Identifier: MIT
// The reply parser: reply words, value conventions and malformed lines.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "module_channel.h"
#include "notifier.h"
#include "reply_values.h"

using lumetra::ModuleChannel;
using lumetra::ChannelAreas;
namespace ReplyBits = lumetra::ReplyBits;

namespace {

using Check = std::function<void(const ChannelAreas&)>;

struct ParseCase {
    const char* name;
    std::vector<std::string> lines;  // parsed in order on a fresh channel
    std::uint32_t bits;              // ReplyBits afterwards
    Check check;
};

std::vector<unsigned char> Bytes(const unsigned char* p, std::size_t n) { return {p, p + n}; }
using B = std::vector<unsigned char>;

void RunCases(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        lumetra::VirtualClock clock;
        lumetra::RecordingNotifier notifier;
        ModuleChannel channel(clock, notifier);
        for (const std::string& line : c.lines) {
            std::string copy = line;  // the parser splits the line in place
            channel.ParseReply(copy.data());
        }
        EXPECT_EQ(channel.GetReplyBits(), c.bits);
        if (c.check) c.check(channel.Stored());
    }
}

TEST(ReplyParser, StoresEveryReplyKind) {
    RunCases({
        {"mac", {"mac_addr,REP,00:1b:2c:3d:4e:5f;41"}, ReplyBits::kMacAddr,
         [](const ChannelAreas& a) { EXPECT_EQ(Bytes(a.mac, 8), (B{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0, 0})); }},
        {"port state slave", {"ptp_port_state,REP,1,Y,SLAVE,N;00"}, ReplyBits::kPortState,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.portState.portNumber, 1);
             EXPECT_EQ(a.portState.enable, 1);
             EXPECT_EQ(a.portState.portState, 8);
             EXPECT_EQ(a.portState.link, 0);
         }},
        {"port state words", {"ptp_port_state,REP,2,N,PRE_MASTER,Y;00"}, ReplyBits::kPortState,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.portState.portState, 4);
             EXPECT_EQ(a.portState.link, 1);
         }},
        {"ethernet", {"ethernet_itf,REP,N,192.168.001.010,255.255.255.000,192.168.001.001,192.168.001.010;00"},
         ReplyBits::kEthernetItf,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.ethernet.dhcpEnabled, 0);
             EXPECT_EQ(Bytes(a.ethernet.ipAddress, 4), (B{192, 168, 1, 10}));
             EXPECT_EQ(Bytes(a.ethernet.netMask, 4), (B{255, 255, 255, 0}));
             EXPECT_EQ(Bytes(a.ethernet.gateway, 4), (B{192, 168, 1, 1}));
             EXPECT_EQ(Bytes(a.ethernet.currentIp, 4), (B{192, 168, 1, 10}));
             EXPECT_EQ(Bytes(a.mac, 8), B(8, 0));
         }},
        {"version", {"version,REP,2,B,x,17,2010-09-29,12:34:56;00"}, ReplyBits::kVersion,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.moduleInfo.ptpVersion, 2);
             EXPECT_EQ(a.moduleInfo.hardwareVersion, 'B');
             EXPECT_EQ(a.moduleInfo.softwareVersion, 17);
             EXPECT_STREQ(a.moduleInfo.softwareDate, "2010-09-29");
             EXPECT_STREQ(a.moduleInfo.softwareTime, "12:34:56");
         }},
        {"clock settings", {"ptp_clock_settings,REP,Y,N;00"}, ReplyBits::kClockSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clockSettings.clockRunning, 1);
             EXPECT_EQ(a.clockSettings.externalClock, 0);
         }},
        {"pps", {"pps_settings,REP,N,Yes;00"}, ReplyBits::kPpsSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.pps.enable, 0);
             EXPECT_EQ(a.pps.risingEdge, 1);
         }},
        {"unit", {"ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,128,129,Y,Y,N;00"}, ReplyBits::kUnitSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.unitSettings.identity, 8), (B{0x00, 0x1B, 0x2C, 0xFF, 0xFE, 0x3D, 0x4E, 0x5F}));
             EXPECT_EQ(a.unitSettings.domainNumber, 24);
             EXPECT_EQ(a.unitSettings.priority1, 128);
             EXPECT_EQ(a.unitSettings.priority2, 129);
             EXPECT_EQ(a.unitSettings.oneStepMode, 1);
             EXPECT_EQ(a.unitSettings.mode, 0);  // slave only
             EXPECT_EQ(a.unitSettings.unicast, 0);
         }},
        {"port settings", {"ptp_port_settings,REP,1,3,1,-3,0,P2P,-4;00"}, ReplyBits::kPortSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.portSettings.portNumber, 1);
             EXPECT_EQ(a.portSettings.announceReceiptTimeout, 3);
             EXPECT_EQ(a.portSettings.logAnnounceInterval, 1);
             EXPECT_EQ(a.portSettings.logSyncInterval, -3);
             EXPECT_EQ(a.portSettings.logDelayReqInterval, 0);
             EXPECT_EQ(a.portSettings.delayMechanism, 2);
             EXPECT_EQ(a.portSettings.logPdelayReqInterval, -4);
         }},
        {"delay mechanism words", {"ptp_port_settings,REP,1,3,1,1,1,E2E,1;00"}, ReplyBits::kPortSettings,
         [](const ChannelAreas& a) { EXPECT_EQ(a.portSettings.delayMechanism, 1); }},
        {"unknown delay mechanism", {"ptp_port_settings,REP,1,3,1,1,1,Disabled,1;00"}, ReplyBits::kPortSettings,
         [](const ChannelAreas& a) { EXPECT_EQ(a.portSettings.delayMechanism, 254); }},
        {"clock quality", {"clock_quality,REP,6,21,4E5D;00"}, ReplyBits::kClockQuality,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clkQuality.clockClass, 6);
             EXPECT_EQ(a.clkQuality.clockAccuracy, 0x21);
             EXPECT_EQ(a.clkQuality.offsetScaledLogVariance, 0x4E5D);
         }},
        {"unreadable hex keeps the old value", {"clock_quality,REP,6,21,4E5D;00", "clock_quality,REP,7,zz,;00"},
         ReplyBits::kClockQuality,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clkQuality.clockClass, 7);
             EXPECT_EQ(a.clkQuality.clockAccuracy, 0x21);
             EXPECT_EQ(a.clkQuality.offsetScaledLogVariance, 0x4E5D);
         }},
        {"time properties", {"time_properties,REP,34,Y,N,Y,N,Y,Y,A0;00"}, ReplyBits::kTimeProperties,
         [](const ChannelAreas& a) {
             const HORIX_PTR_TimePropObj& t = a.timeProperties;
             EXPECT_EQ(t.currentUtcOffset, 34);
             EXPECT_EQ((B{B::value_type(t.currentUtcOffsetValid), B::value_type(t.forwardLeap),
                          B::value_type(t.backwardLeap), B::value_type(t.timeTraceable),
                          B::value_type(t.frequencyTraceable), B::value_type(t.ptpTimescale)}),
                       (B{1, 0, 1, 0, 1, 1}));
             EXPECT_EQ(t.timeSource, 0xA0);
         }},
        {"unknown time source", {"time_properties,REP,34,Y,N,Y,N,Y,Y,91;00"}, ReplyBits::kTimeProperties,
         [](const ChannelAreas& a) { EXPECT_EQ(a.timeProperties.timeSource, 0x90); }},
        {"unreadable time source", {"time_properties,REP,34,Y,N,Y,N,Y,Y,20;00", "time_properties,REP,34,,,,,,,q;00"},
         ReplyBits::kTimeProperties, [](const ChannelAreas& a) { EXPECT_EQ(a.timeProperties.timeSource, 0x90); }},
        {"parent", {"parent_properties,REP,01.02.03.04.05.06.07.08,2,Y,65535,-1;00"}, ReplyBits::kParentProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.parent.identity, 8), (B{1, 2, 3, 4, 5, 6, 7, 8}));
             EXPECT_EQ(a.parent.portNumber, 2);
             EXPECT_EQ(a.parent.statsCalculated, 1);
             EXPECT_EQ(a.parent.observedVariance, 65535);
             EXPECT_EQ(a.parent.observedPhaseChangeRate, -1);
         }},
        {"grandmaster", {"gm_properties,REP,aa.bb.cc.dd.ee.ff.00.11,248,FE,FFFF,128,127;00"}, ReplyBits::kGmProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.gm.identity, 8), (B{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}));
             EXPECT_EQ(a.gm.clockClass, 248);
             EXPECT_EQ(a.gm.clockAccuracy, 0xFE);
             EXPECT_EQ(a.gm.offsetScaledLogVariance, 0xFFFF);
             EXPECT_EQ(a.gm.priority1, 128);
             EXPECT_EQ(a.gm.priority2, 127);
         }},
        {"tod settings GPS then LOCAL", {"tod_settings,REP,Y,GPS;00", "tod_settings,REP,N,LOCAL;00"},
         ReplyBits::kTodSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.todSettings.enable, 0);
             EXPECT_EQ(a.todSettings.timescale, 2);
         }},
        {"module status", {"module_status,REP,3;00"}, ReplyBits::kModuleStatus,
         [](const ChannelAreas& a) { EXPECT_EQ(a.moduleStatus, 3); }},
        {"user description", {"ptp_user_description,REP,Rack 4,Lab B;00"}, ReplyBits::kUserDescription,
         [](const ChannelAreas& a) {
             EXPECT_STREQ(a.userDesc.name, "Rack 4");
             EXPECT_STREQ(a.userDesc.location, "Lab B");
         }},
        {"clock properties", {"clock_properties,REP,70000,0x10,-0123;00"}, ReplyBits::kClockProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clockProperties.stepsRemoved, 70000 & 0xFFFF);
             EXPECT_EQ(a.clockProperties.offsetFromMaster, 16);
             EXPECT_EQ(a.clockProperties.meanPathDelay, -83);  // leading 0: octal
         }},
        {"clock properties 64 bit", {"clock_properties,REP,1,-9223372036854775808,9223372036854775807;00"},
         ReplyBits::kClockProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.clockProperties.offsetFromMaster, INT64_MIN);
             EXPECT_EQ(a.clockProperties.meanPathDelay, INT64_MAX);
         }},
    });
}

TEST(ReplyParser, TimeOfDayReport) {
    RunCases({
        {"tod", {"tod,REP,1285763045,TAI,Y;00"}, ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x2010);
             EXPECT_EQ(a.tod.dayOfYear, 0x271);
             EXPECT_EQ(a.tod.hour, 0x12);
             EXPECT_EQ(a.tod.minute, 0x24);
             EXPECT_EQ(a.tod.second, 0x05);
             EXPECT_EQ(a.tod.millisecond, 0);
             EXPECT_EQ(a.tod.microsecond, 0);
             EXPECT_EQ(a.todTimescale, 1);
             EXPECT_STREQ(a.todStatus, "OK!");
             EXPECT_STREQ(a.todExtra, "-");
         }},
        {"tod epoch, other timescale, not ok", {"tod,REP,0,LOCAL,N;00"}, ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x1970);
             EXPECT_EQ(a.tod.dayOfYear, 0);
             EXPECT_EQ(a.todTimescale, 15);
             EXPECT_STREQ(a.todStatus, "No");
         }},
        {"tod last second of 2010", {"tod,REP,1293839999,GPS,Y;00"}, ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x2010);
             EXPECT_EQ(a.tod.dayOfYear, 0x364);
             EXPECT_EQ(a.tod.second, 0x59);
             EXPECT_EQ(a.todTimescale, 2);
         }},
        // Times the calendar cannot hold, or that are not numbers, leave the report as it was.
        {"tod rejected",
         {"tod,REP,1285763045,UTC,Y;00", "tod,REP,9223372036854775807,TAI,N;00", "tod,REP,99999999999999999999,GPS,N;00",
          "tod,REP,abc,GPS,N;00", "tod,REP"},
         ReplyBits::kTod,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0x2010);
             EXPECT_EQ(a.tod.dayOfYear, 0x271);
             EXPECT_EQ(a.todTimescale, 0);
             EXPECT_STREQ(a.todStatus, "OK!");
         }},
        {"tod rejected alone sets no bit", {"tod,REP,-1,UTC,Y;00"}, 0,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.tod.year, 0);
             EXPECT_STREQ(a.todStatus, "");
         }},
    });
}

TEST(ReplyParser, MalformedLines) {
    const std::string manyFields = [] {
        std::string s = "module_status,REP,4";
        for (int i = 0; i < 400; ++i) s += ",9";
        return s;
    }();
    RunCases({
        {"lower-case rep is ignored", {"mac_addr,rep,00:1b:2c:3d:4e:5f;41"}, 0,
         [](const ChannelAreas& a) { EXPECT_EQ(Bytes(a.mac, 8), B(8, 0)); }},
        {"unknown word, no REP, one field, empty",
         {"gps_state,REP,1;00", "version,GET;3B", "version", "", ",", ";;;", "REP,version,1", "Version,REP,1"}, 0,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.moduleInfo.ptpVersion, 0);
             EXPECT_EQ(a.moduleStatus, -1);
             EXPECT_STREQ(a.userDesc.name, "Unknown");
         }},
        {"missing values read as empty", {"ptp_unit_settings,REP,00.11.22.33.44.55.66.77,5"}, ReplyBits::kUnitSettings,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.unitSettings.identity, 8), (B{0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
             EXPECT_EQ(a.unitSettings.domainNumber, 5);
             EXPECT_EQ(a.unitSettings.priority1, 0);
             EXPECT_EQ(a.unitSettings.oneStepMode, 0);
             EXPECT_EQ(a.unitSettings.mode, 1);  // "slave only" missing is false
         }},
        {"a bare reply clears numbers and texts",
         {"ptp_user_description,REP,a,b;00", "version,REP,2,B,x,17,d,t;00", "ptp_user_description,REP",
          "version,REP"},
         ReplyBits::kUserDescription | ReplyBits::kVersion,
         [](const ChannelAreas& a) {
             EXPECT_STREQ(a.userDesc.name, "");
             EXPECT_STREQ(a.userDesc.location, "");
             EXPECT_EQ(a.moduleInfo.ptpVersion, 0);
             EXPECT_EQ(a.moduleInfo.hardwareVersion, '\0');
             EXPECT_STREQ(a.moduleInfo.softwareDate, "");
         }},
        {"partial identity keeps the bytes not reached",
         {"parent_properties,REP,01.02.03.04.05.06.07.08,1;00", "parent_properties,REP,aa.bb.zz.cc,2;00"},
         ReplyBits::kParentProperties,
         [](const ChannelAreas& a) {
             EXPECT_EQ(Bytes(a.parent.identity, 8), (B{0xAA, 0xBB, 3, 4, 5, 6, 7, 8}));
         }},
        {"IPv4 octets of three digits, leading zeros", {"ethernet_itf,REP,Y,010.1000.2.3,,1.2;00"},
         ReplyBits::kEthernetItf,
         [](const ChannelAreas& a) {
             EXPECT_EQ(a.ethernet.dhcpEnabled, 1);
             // "1000" is read as 100, then "0" does not match "." and the rest stays.
             EXPECT_EQ(Bytes(a.ethernet.ipAddress, 4), (B{10, 100, 0, 0}));
             EXPECT_EQ(Bytes(a.ethernet.netMask, 4), (B{0, 0, 0, 0}));
             EXPECT_EQ(Bytes(a.ethernet.gateway, 4), (B{1, 2, 0, 0}));
         }},
        {"texts cut at their field",
         {"version,REP,1,A,,2,2010-09-29-extra,12:34:56.789012;00",
          "ptp_user_description,REP,A name much too long,A location too long;00"},
         ReplyBits::kVersion | ReplyBits::kUserDescription,
         [](const ChannelAreas& a) {
             EXPECT_STREQ(a.moduleInfo.softwareDate, "2010-09-29-");
             EXPECT_STREQ(a.moduleInfo.softwareTime, "12:34:56.78");
             EXPECT_STREQ(a.userDesc.name, "A name much too");
             EXPECT_STREQ(a.userDesc.location, "A location too ");
         }},
        {"numbers out of range saturate", {"module_status,REP,99999999999;00"}, ReplyBits::kModuleStatus,
         [](const ChannelAreas& a) { EXPECT_EQ(a.moduleStatus, INT_MAX); }},
        {"numbers stop at the first other character", {"module_status,REP,  -12abc;00"}, ReplyBits::kModuleStatus,
         [](const ChannelAreas& a) { EXPECT_EQ(a.moduleStatus, -12); }},
        {"fields past the 257th are dropped", {manyFields}, ReplyBits::kModuleStatus,
         [](const ChannelAreas& a) { EXPECT_EQ(a.moduleStatus, 4); }},
        {"non-ASCII bytes", {"module_status,REP,\xff\x80;\xfe", "\xff\xfe,REP,1"}, ReplyBits::kModuleStatus,
         [](const ChannelAreas& a) { EXPECT_EQ(a.moduleStatus, 0); }},
    });
}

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
    channel.ParseReply(nullptr);
    EXPECT_EQ(channel.GetReplyBits(), 0u);
}

}  // namespace
