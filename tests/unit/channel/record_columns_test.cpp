// SPDX-License-Identifier: MIT
// One column table per record: a SET built from a record reads back, as a reply, as the same
// record; and the module's answer to a SET is read and reported.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "clock.h"
#include "line_framing.h"
#include "module_channel.h"
#include "notifier.h"
#include "record_columns.h"
#include "reply_parser.h"
#include "scripted_channel.h"

using lumetra::ModuleChannel;
using lumetra::ChannelAreas;
using lumetra::PpsSettings;
using lumetra::ChannelStatusText;
namespace ReplyBits = lumetra::ReplyBits;
namespace ChannelStatus = lumetra::ChannelStatus;

namespace {

using namespace lumetra::wire;

// The SET line of `rec`, sent back as the module's reply ("SET" becomes "REP", followed by
// `reported`, the values a reply carries that a SET does not) and parsed on fresh areas.
template <class Rec, std::size_t N>
ChannelAreas RoundTrip(const char* word, const Column<Rec> (&columns)[N], const Rec& rec,
                       const std::string& reported = "") {
    std::string line;
    EXPECT_TRUE(ComposeSet(word, std::span<const Column<Rec>>(columns), rec, line)) << word;
    const std::string set = std::string(word) + ",SET";
    EXPECT_EQ(line.compare(0, set.size(), set), 0) << line;
    std::string reply = std::string(word) + ",REP" + line.substr(set.size()) + reported;
    ChannelAreas areas;
    EXPECT_NE(lumetra::ParseReplyLine(reply.data(), areas), 0u) << reply;
    return areas;
}

template <class Rec>
bool Same(const Rec& a, const Rec& b) {
    return std::memcmp(&a, &b, sizeof(Rec)) == 0;
}

// Values differ from field to field, so a swapped pair of columns shows.
TEST(RecordColumns, EverySetReadsBackAsTheSameRecord) {
    HORIX_PTR_EthernetItfObj eth{};  // the current address is reported, never set: it stays zero
    eth = {1, {192, 168, 1, 10}, {255, 255, 254, 0}, {10, 0, 0, 1}, {0, 0, 0, 0}};
    EXPECT_TRUE(Same(RoundTrip("ethernet_itf", kEthernetColumns, eth, ",0.0.0.0").ethernet, eth));

    const HORIX_PTR_ClockSettingsObj clock{1, 0};
    EXPECT_TRUE(Same(RoundTrip("ptp_clock_settings", kClockSettingsColumns, clock).clockSettings, clock));
    const HORIX_PTR_ClockSettingsObj clock2{0, 1};
    EXPECT_TRUE(Same(RoundTrip("ptp_clock_settings", kClockSettingsColumns, clock2).clockSettings, clock2));

    for (int ts : {0, 1, 2}) {
        const HORIX_PTR_TodSettingsObj tod{1, ts};
        EXPECT_TRUE(Same(RoundTrip("tod_settings", kTodSettingsColumns, tod).todSettings, tod)) << ts;
    }

    const PpsSettings pps{0, 1};
    const PpsSettings ppsBack = RoundTrip("pps_settings", kPpsColumns, pps).pps;
    EXPECT_EQ(ppsBack.enable, 0);
    EXPECT_EQ(ppsBack.risingEdge, 1);

    for (int mode : {0, 1}) {
        const HORIX_PTR_UnitSettingsObj unit{{0x00, 0x1b, 0x2c, 0xff, 0xfe, 0x3d, 0x4e, 0x5f}, 1, mode, 0, 24, 128, 255};
        EXPECT_TRUE(Same(RoundTrip("ptp_unit_settings", kUnitColumns, unit).unitSettings, unit)) << mode;
    }

    for (int mechanism : {HORIX_DELAY_E2E, HORIX_DELAY_P2P, HORIX_DELAY_DISABLED}) {
        const HORIX_PTR_PortSettingsObj port{2, 3, 1, 5, 0, 7, mechanism};
        EXPECT_TRUE(Same(RoundTrip("ptp_port_settings", kPortSettingsColumns, port).portSettings, port))
            << mechanism;
    }

    // State and link are reported, never set.
    const HORIX_PTR_PortStateObj state{1, 1, HORIX_PORT_STATE_SLAVE, 0};
    EXPECT_TRUE(Same(RoundTrip("ptp_port_state", kPortStateColumns, state, ",SLAVE,N").portState, state));

    HORIX_PTR_UserDescObj desc{};
    std::strcpy(desc.name, "Z\xC3\xBCrich 15 byt");
    std::strcpy(desc.location, "Rack 7");
    EXPECT_TRUE(Same(RoundTrip("ptp_user_description", kUserDescColumns, desc).userDesc, desc));
}

TEST(RecordColumns, MacReadsBackWithoutItsPassword) {
    HORIX_PTR_MacAddrObj mac{{0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0xaf}, {0, 0}, "secret"};
    std::string line;
    ASSERT_TRUE(ComposeSet("mac_addr", std::span<const Column<HORIX_PTR_MacAddrObj>>(kMacColumns), mac, line));
    EXPECT_EQ(line, "mac_addr,SET,00:1B:2C:3D:4E:AF,secret");
    // The module reports the address alone.
    std::string reply = "mac_addr,REP,00:1B:2C:3D:4E:AF";
    ChannelAreas areas;
    ASSERT_EQ(lumetra::ParseReplyLine(reply.data(), areas), ReplyBits::kMacAddr);
    EXPECT_EQ(std::memcmp(areas.mac, mac.mac, 6), 0);
}

class SetAnswers : public ScriptedChannel {};

TEST_F(SetAnswers, TheModulesRefusalIsReported) {
    struct Case {
        const char* name;
        const char* answer;  // what the module sends after the SET; empty: nothing
        int status;
    };
    const Case cases[] = {
        {"refused", "ptp_port_settings,NAK", ChannelStatus::kNak},
        {"taken", "ptp_port_settings,OK", ChannelStatus::kOk},
        {"silent module", "", ChannelStatus::kOk},
        {"refusal of another word", "ptp_user_description,NAK", ChannelStatus::kOk},
        {"not an answer", "ptp_port_settings,NAKED", ChannelStatus::kOk},
        {"reply line", "ptp_port_settings,REP,1,3,0,0,0,E2E,0", ChannelStatus::kOk},
    };
    const HORIX_PTR_PortSettingsObj port{0, 3, 0, 0, 0, 0, 1};
    for (const Case& c : cases) {
        link->chunks.clear();
        if (*c.answer) link->chunks.push_back(lumetra::FrameLine(c.answer));
        const auto before = clock.Elapsed();
        EXPECT_EQ(channel.SetPortSettings(port), c.status) << c.name;
        // The wait for an answer is bounded: a silent module costs one second, never more.
        EXPECT_LE(clock.Elapsed() - before, lumetra::Clock::Ms(1000)) << c.name;
    }
    // A late refusal of an earlier SET does not count against the next one.
    link->chunks.clear();
    link->chunks.push_back(lumetra::FrameLine("ptp_port_settings,NAK"));
    channel.Drain();
    EXPECT_EQ(channel.SetPortSettings(port), ChannelStatus::kOk);
    EXPECT_NE(std::string(ChannelStatusText(ChannelStatus::kNak)).find("NAK"), std::string::npos);
}

// Commands count as done only when the module confirmed them; the wait is bounded on the clock.
TEST_F(SetAnswers, CommandsWaitForTheModulesConfirmation) {
    struct Case {
        const char* name;
        std::string answer;  // what the module sends after the command; empty: nothing
        int status;
    };
    std::string damaged = lumetra::FrameLine("save_to_rom,OK");
    damaged[damaged.size() - 3] ^= 1;  // the checksum no longer matches
    const Case cases[] = {
        {"confirmed", lumetra::FrameLine("save_to_rom,OK"), ChannelStatus::kOk},
        {"refused", lumetra::FrameLine("save_to_rom,NAK"), ChannelStatus::kCommandNak},
        {"silent module", "", ChannelStatus::kNoReply},
        {"answer to another word", lumetra::FrameLine("ptp_reinit,OK"), ChannelStatus::kNoReply},
        {"answer without its checksum", "save_to_rom,OK\r\n", ChannelStatus::kBadChecksum},
        {"damaged answer", damaged, ChannelStatus::kBadChecksum},
    };
    for (const Case& c : cases) {
        link->chunks.clear();
        link->written.clear();
        if (!c.answer.empty()) link->chunks.push_back(c.answer);
        const auto before = clock.Elapsed();
        EXPECT_EQ(channel.SaveToRom(), c.status) << c.name;
        const auto took = clock.Elapsed() - before;
        // A silent module costs two seconds, never more; an answer ends the wait at once.
        EXPECT_LE(took, lumetra::Clock::Ms(2000)) << c.name;
        if (c.status == ChannelStatus::kNoReply) {
            EXPECT_GE(took, lumetra::Clock::Ms(2000)) << c.name;
        }
        // A command is never sent twice.
        EXPECT_EQ(link->written, lumetra::FrameLine("save_to_rom,COM")) << c.name;
    }
    // Every command waits for the answer to its own word.
    struct Word {
        std::function<int()> run;
        const char* answer;
    };
    const Word words[] = {
        {[&] { return channel.Reset(0); }, "reset,OK"},
        {[&] { return channel.Reinit(); }, "ptp_reinit,OK"},
        {[&] { return channel.AckPortState(); }, "ptp_port_state,OK"},
    };
    for (const Word& w : words) {
        link->chunks.clear();
        EXPECT_EQ(w.run(), ChannelStatus::kNoReply) << w.answer;
        link->chunks.push_back(lumetra::FrameLine(w.answer));
        EXPECT_EQ(w.run(), ChannelStatus::kOk) << w.answer;
    }
    EXPECT_NE(std::string(ChannelStatusText(ChannelStatus::kCommandNak)).find("command"), std::string::npos);
}

TEST(SetAnswer, ReadsOnlyTheAnswerToItsWord) {
    struct Case {
        const char* line;
        lumetra::SetAnswer answer;
    };
    using lumetra::SetAnswer;
    const Case cases[] = {
        {"tod_settings,OK;1F", SetAnswer::Taken},  {"tod_settings,NAK;00", SetAnswer::Refused},
        {"tod_settings,NAK", SetAnswer::Refused},  {"tod_settings,REP,Y,UTC;00", SetAnswer::None},
        {"tod,NAK;00", SetAnswer::None},           {"tod_settingsX,NAK;00", SetAnswer::None},
        {"tod_settings,nak;00", SetAnswer::None},  {"", SetAnswer::None},
    };
    for (const Case& c : cases) EXPECT_EQ(lumetra::ReadSetAnswer(c.line, "tod_settings"), c.answer) << c.line;
}

}  // namespace
