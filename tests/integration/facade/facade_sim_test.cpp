// SPDX-License-Identifier: MIT
// Both module connections against horix-sim, through the real board library and the real
// serial channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "board_view.h"
#include "clock.h"
#include "group_reader.h"
#include "board_module_connection.h"
#include "module_channel.h"
#include "notifier.h"
#include "serial_module_connection.h"
#include "sim_process.h"

namespace ChannelStatus = lumetra::ChannelStatus;

namespace lumetra {
namespace {

// Runs the board connection and the serial connection against one emulated module and checks that
// they agree, that a write through one shows through the other, and that failures, waits, commands
// and uploads come out as expected. Each fixture test gets its own emulator: SetUp starts it and
// opens both connections, and TearDown closes them before stopping it. Read and Field turn a group
// into its shown texts; WriteTyped goes the other way, from typed text to records to writes. The
// event log test at the end uses no fixture and restarts its emulator itself.
class FacadeSim : public ::testing::Test {
protected:
    // The password goes in before Start, and the MAC address cases rely on this very text. A fatal
    // failure here makes gtest skip the test body, so the tests may use board and serial without
    // checking them for null.
    void SetUp() override {
        sim.SetMacPassword("s3cret");
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing"}));
        Opened b = BoardModuleConnection::Open(0, 0, boardClock);
        ASSERT_TRUE(b.connection) << b.problem;
        board = std::move(b.connection);
        serial = OpenSerial(SystemClock());
        ASSERT_TRUE(serial);
    }
    // gtest calls this even when SetUp failed part way; reset on an empty pointer does nothing.
    // Both connections go before the emulator they talk to.
    void TearDown() override {
        board.reset();
        serial.reset();
        sim.Stop();
    }

    // ASSERT_TRUE only works in functions that return void, so a failed open is recorded here and
    // the connection, possibly null, goes back to the caller. Later reads wait on the given clock,
    // so it must outlive the connection.
    std::unique_ptr<ModuleConnection> OpenSerial(Clock& clock) {
        Opened o = SerialModuleConnection::Open(sim.SerialPath(), clock);
        EXPECT_TRUE(o.problem.empty()) << o.problem;
        return std::move(o.connection);
    }

    std::vector<std::string> Read(ModuleConnection& t, GroupId id) {
        GroupValues v = ReadGroup(t, Group(id));
        // gtest evaluates the streamed message only when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(v.failures.empty()) << Group(id).key << ": " << v.failures.front().text;
        return v.texts;
    }

    // Reads the whole group on each call and picks the text by position, since the texts come in
    // the order of g.fields. Keys are compared by content and not by pointer. An unknown key fails
    // the test and gives an empty text.
    std::string Field(ModuleConnection& t, GroupId id, const char* key) {
        const GroupInfo& g = Group(id);
        auto texts = Read(t, id);
        for (std::size_t i = 0; i < g.fields.size(); ++i)
            if (std::string(g.fields[i].key) == key) return texts[i];
        ADD_FAILURE() << "no field " << key;
        return {};
    }

    // Members are destroyed in reverse order, so the connections go first, then the clock that
    // board waits on, then the emulator.
    test::SimProcess sim;
    VirtualClock boardClock;  // the board's unit write waits on it
    std::unique_ptr<ModuleConnection> board, serial;
};

TEST_F(FacadeSim, BothTransportsShowTheSameModule) {
    for (const GroupInfo& g : AllGroups()) {
        // Parent variance and clock properties move on their own; the board has no clock properties.
        if (g.id == GroupId::ClockProperties || g.id == GroupId::Parent) continue;
        // Two failed reads would both show "ERR" and compare equal; the check inside Read is what
        // catches that case.
        EXPECT_EQ(Read(*board, g.id), Read(*serial, g.id)) << g.key;
    }
    auto viaBoard = Read(*board, GroupId::Parent);
    auto viaSerial = Read(*serial, GroupId::Parent);
    EXPECT_EQ(viaBoard[0], viaSerial[0]);
    EXPECT_EQ(viaBoard[1], viaSerial[1]);
}

TEST_F(FacadeSim, TextsFollowTheirFormats) {
    auto eth = Read(*board, GroupId::Ethernet);
    ASSERT_EQ(eth.size(), 8u);
    EXPECT_TRUE(eth[0] == "Yes" || eth[0] == "No");
    // Six pairs of hex digits and five colons make 17 characters; four octets of three digits and
    // three dots make the 15 checked next.
    EXPECT_EQ(eth[1].size(), 17u);  // the MAC address, as the window shows it second
    EXPECT_EQ(eth[2].size(), 15u) << "addresses show three digits per octet: " << eth[2];
    EXPECT_EQ(eth[6], "---.---.---.---");
    EXPECT_EQ(eth[7], "---.---.---.---");
    auto gm = Read(*board, GroupId::Grandmaster);
    // A clock identity has eight bytes: sixteen hex digits and seven colons make 23. The variance
    // is 0x and four digits, so 6 characters.
    EXPECT_EQ(gm[0].size(), 23u);
    EXPECT_EQ(gm[3].rfind("0x", 0), 0u);
    EXPECT_EQ(gm[3].size(), 6u);
    auto cp = Read(*serial, GroupId::ClockProperties);
    EXPECT_NE(cp[0], "ERR");
}

// What the emulator's module holds at start (board 0, instance 0), key by key, as the window
// shows it; values that move by themselves are set through the emulator's control first.
struct HeldValue {
    GroupId group;
    // Looked up together with the group, as keys repeat: priority1 is 110 for the grandmaster and
    // 100 for the unit.
    const char* key;
    const char* shown;
};
// The order of the rows does not matter, since the test looks each field up here. A field new to a
// group needs a row, or a branch in the test below if its value moves; otherwise the test fails
// with "no expectation". The unit identity is the MAC address with ff:fe put in the middle:
// 00:1b:2c:3d:4e:50 gives 00:1b:2c:ff:fe:3d:4e:50.
const HeldValue kHeld[] = {
    {GroupId::Grandmaster, "identity", "00:0c:ec:ff:fe:0a:11:20"},
    {GroupId::Grandmaster, "clock_class", "6"},
    {GroupId::Grandmaster, "clock_accuracy", "< 100ns"},
    {GroupId::Grandmaster, "offset_scaled_log_variance", "0x4E5D"},
    {GroupId::Grandmaster, "priority1", "110"},
    {GroupId::Grandmaster, "priority2", "130"},
    {GroupId::Parent, "identity", "00:0c:ec:ff:fe:0a:11:20"},
    {GroupId::Parent, "port_number", "1"},
    {GroupId::Parent, "stats_calculated", "Yes"},
    {GroupId::Parent, "observed_cpcr", "0x7FFFFFFF"},
    {GroupId::Unit, "identity", "00:1b:2c:ff:fe:3d:4e:50"},
    {GroupId::Unit, "one_step_mode", "No"},
    {GroupId::Unit, "slave_only", "Yes"},
    {GroupId::Unit, "unicast", "No"},
    {GroupId::Unit, "domain_number", "4"},
    {GroupId::Unit, "priority1", "100"},
    {GroupId::Unit, "priority2", "120"},
    {GroupId::ClockQuality, "clock_class", "248"},
    {GroupId::ClockQuality, "clock_accuracy", "Unknown"},
    {GroupId::ClockQuality, "offset_scaled_log_variance", "0xFFFF"},
    {GroupId::Ethernet, "dhcp_enabled", "No"},
    {GroupId::Ethernet, "ip_address", "192.168.001.010"},
    {GroupId::Ethernet, "netmask", "255.255.255.000"},
    {GroupId::Ethernet, "gateway", "192.168.001.001"},
    {GroupId::Ethernet, "current_ip", "192.168.001.010"},
    {GroupId::Ethernet, "current_netmask", "---.---.---.---"},
    {GroupId::Ethernet, "current_gateway", "---.---.---.---"},
    {GroupId::Ethernet, "mac_address", "00:1b:2c:3d:4e:50"},
    {GroupId::ModuleInfo, "ptp_version", "2"},
    {GroupId::ModuleInfo, "software_version", "142"},
    {GroupId::ModuleInfo, "hardware_version", "B"},
    {GroupId::ModuleInfo, "software_date", "Mar 12 2024"},
    {GroupId::ModuleInfo, "software_time", "10:22:31"},
    {GroupId::ModuleInfo, "reset_cause", "Watchdog timeout"},  // ctl status 4
    {GroupId::ModuleInfo, "name", "Horix PTP"},
    {GroupId::ModuleInfo, "location", "Rack 1"},
    {GroupId::ClockSettings, "clock_running", "Yes"},
    {GroupId::ClockSettings, "external_clock", "No"},
    {GroupId::PortSettings, "port_number", "1"},
    {GroupId::PortSettings, "announce_receipt_timeout", "3"},
    {GroupId::PortSettings, "log_announce_interval", "2"},
    {GroupId::PortSettings, "log_sync_interval", "-3"},
    {GroupId::PortSettings, "log_delay_req_interval", "-4"},
    {GroupId::PortSettings, "log_pdelay_req_interval", "0"},
    {GroupId::PortSettings, "delay_mechanism", "E2E"},
    {GroupId::Pps, "pps_rising_edge", "No"},
    {GroupId::Pps, "pps_enable", "Yes"},
    {GroupId::Tod, "tod_enable", "Yes"},
    {GroupId::Tod, "tod_timescale", "UTC"},
    {GroupId::TimeProperties, "utc_offset", "37"},
    {GroupId::TimeProperties, "utc_offset_valid", "Yes"},
    {GroupId::TimeProperties, "forward_leap", "Yes"},
    {GroupId::TimeProperties, "backward_leap", "No"},
    {GroupId::TimeProperties, "time_traceable", "Yes"},
    {GroupId::TimeProperties, "freq_traceable", "No"},
    {GroupId::TimeProperties, "ptp_timescale", "Yes"},
    {GroupId::TimeProperties, "ptp_timesource", "GPS"},
    {GroupId::PortState, "number", "1"},
    {GroupId::PortState, "enable", "Yes"},
    {GroupId::PortState, "state", "Faulty"},  // ctl portstate FAULTY
    {GroupId::PortState, "link", "No"},       // ctl link off
    {GroupId::ClockProperties, "steps_removed", "3"},  // ctl steps 3
};

TEST_F(FacadeSim, EveryKeyOfEveryGroupShowsWhatTheEmulatorHolds) {
    // Sets the values that kHeld and the branches below expect. The offset and the delay are both
    // too large for 32 bits, so a transport that cut them to that size would miss the expected
    // range.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"status", "4"}, {"portstate", "FAULTY"}, {"link", "off"}, {"steps", "3"},
             {"offset", "-123456789012345"}, {"delay", "9876543210123"}}) {
        bool ok = false;
        sim.Ctl(words, &ok);
        ASSERT_TRUE(ok) << words[0];
    }
    for (ModuleConnection* t : {board.get(), serial.get()}) {
        const char* mode = t == serial.get() ? "serial" : "board";
        for (const GroupInfo& g : AllGroups()) {
            GroupValues v = ReadGroup(*t, g);
            // A group the connection cannot read is reported as unavailable and not as a failure,
            // so it has to be sorted out before its texts are compared.
            if (g.id == GroupId::ClockProperties && !t->Can(Capability::ClockProperties)) {
                EXPECT_TRUE(v.unavailable);
                continue;
            }
            ASSERT_TRUE(v.failures.empty()) << mode << " " << g.key << ": " << v.failures.front().text;
            for (std::size_t i = 0; i < g.fields.size(); ++i) {
                const FieldInfo& f = g.fields[i];
                const auto held = std::find_if(std::begin(kHeld), std::end(kHeld), [&](const HeldValue& h) {
                    return h.group == g.id && std::string(h.key) == f.key;
                });
                if (held != std::end(kHeld)) {
                    EXPECT_EQ(v.texts[i], held->shown) << mode << " " << g.key << "." << f.key;
                    continue;
                }
                // The values that wander by a few units around what the control set.
                const long long n = FieldNumber(f, v.records);
                if (std::string(f.key) == "offset_from_master") {
                    // Both numbers lie far below 2^53, so the conversion to double is exact and
                    // the tolerance of 16 covers only the wandering.
                    EXPECT_NEAR(static_cast<double>(n), -123456789012345.0, 16) << mode;
                    EXPECT_EQ(v.texts[i], std::to_string(n)) << "every digit, with its sign";
                } else if (std::string(f.key) == "mean_path_delay") {
                    EXPECT_NEAR(static_cast<double>(n), 9876543210123.0, 16) << mode;
                } else if (std::string(f.key) == "observed_oslv") {
                    EXPECT_EQ(v.texts[i].rfind("0x", 0), 0u) << mode;
                } else {
                    ADD_FAILURE() << "no expectation for " << g.key << "." << f.key;
                }
            }
        }
    }
}

// Values as a person types them, read through the description into the group's records.
using Typed = std::vector<std::pair<const char*, const char*>>;
// Reads the group first, puts each typed value into those records and then writes them, so that
// fields not named keep their present values. Returns false at the first unknown key, refused text
// or failed write; writes done before that are not taken back.
bool WriteTyped(ModuleConnection& t, GroupId group, const Typed& values) {
    const GroupInfo& g = Group(group);
    GroupValues current = ReadGroup(t, g);
    std::vector<WriteId> writes;
    for (const auto& [key, text] : values) {
        const FieldInfo* f = FindField(g, key);
        EXPECT_NE(f, nullptr) << key;
        if (!f) return false;
        // ParseField returns the reason when it refuses the text and nothing when it accepts it.
        // With LongText::Cut a text too long for its field is shortened instead of refused, which
        // the name case below relies on.
        const auto why = ParseField(*f, text, current.records, LongText::Cut);
        EXPECT_FALSE(why) << key << ": " << *why;
        if (why) return false;
        // Typed fields with the same write id need a single write, sent once after all the values
        // are in place.
        if (std::find(writes.begin(), writes.end(), f->write) == writes.end()) writes.push_back(f->write);
    }
    for (WriteId w : writes)
        if (!t.Write(w, current.records)) return false;
    return true;
}

// A write through one transport, checked through the other one.
struct WriteCase {
    const char* name;
    bool viaBoard;
    std::function<bool(ModuleConnection&)> write;
    GroupId group;
    const char* key;
    const char* shown;
    bool readBack = false;  // read through the writer's own transport
};

TEST_F(FacadeSim, WritesReachTheModule) {
    // The values are captured by copy because the returned function runs later, in the loop below,
    // when the argument is gone. The pointers inside stay valid, as they point to string literals.
    const auto typed = [](GroupId group, Typed values) {
        return [group, values](ModuleConnection& t) { return WriteTyped(t, group, values); };
    };
    // The cases run in this order on one module, so each finds what the earlier ones left. In the
    // name case "Zürich Südgr" takes 14 bytes; the next letter, a two-byte ö, would end at byte 16
    // and is left out whole. Its literal is split because a hex escape swallows the hex digits
    // that follow: \xBC directly before d would be read as \xBCD.
    const WriteCase cases[] = {
        {"ethernet record", true,
         [](ModuleConnection& t) {
             ModuleRecords r;
             // The record is filled without a read first, so the write replaces the DHCP flag and
             // the mask too. Octets show with three digits, 5 as 005. The next case types them
             // that way, and 010 has to be read as decimal ten: read as octal it would come back
             // as 008.
             r.ethernet = {.dhcpEnabled = 0, .ipAddress = {10, 0, 0, 5}, .netMask = {255, 0, 0, 0},
                           .gateway = {10, 0, 0, 1}, .currentIp = {}};
             return t.Write(WriteId::Ethernet, r).Ok();
         },
         GroupId::Ethernet, "ip_address", "010.000.000.005"},
        {"ethernet as shown", false,
         typed(GroupId::Ethernet, {{"ip_address", "192.168.001.010"}, {"gateway", "192.168.001.001"}}),
         GroupId::Ethernet, "ip_address", "192.168.001.010"},
        {"unit slave only no", true, typed(GroupId::Unit, {{"slave_only", "no"}}), GroupId::Unit, "slave_only", "No"},
        {"unit priority", false, typed(GroupId::Unit, {{"priority2", "255"}}), GroupId::Unit, "priority2", "255"},
        {"log sync -3", true, typed(GroupId::PortSettings, {{"log_sync_interval", "-3"}}),
         GroupId::PortSettings, "log_sync_interval", "-3"},
        {"log sync -128", false, typed(GroupId::PortSettings, {{"log_sync_interval", "-128"}}),
         GroupId::PortSettings, "log_sync_interval", "-128"},
        {"delay p2p", false, typed(GroupId::PortSettings, {{"delay_mechanism", "p2p"}}),
         GroupId::PortSettings, "delay_mechanism", "P2P"},
        {"tod gps", false, typed(GroupId::Tod, {{"tod_timescale", "gps"}}), GroupId::Tod, "tod_timescale", "GPS"},
        // The serial reply knows no word for LOCAL, so only the board shows it.
        {"tod LOCAL board", true,
         [](ModuleConnection& t) {
             ModuleRecords r;
             r.tod = {.enable = 1, .timescale = HORIX_TOD_TIMESCALE_LOCAL};
             return t.Write(WriteId::Tod, r).Ok();
         },
         GroupId::Tod, "tod_timescale", "LOCAL", true},
        {"name cut at a character", true,
         typed(GroupId::ModuleInfo, {{"name", "Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xC3\x9F" "e"}}),
         GroupId::ModuleInfo, "name", "Z\xC3\xBCrich S\xC3\xBC" "dgr"},
        {"location serial", false, typed(GroupId::ModuleInfo, {{"location", "Hall 7"}}), GroupId::ModuleInfo,
         "location", "Hall 7"},
        {"pps rising", true, typed(GroupId::Pps, {{"pps_rising_edge", "on"}}), GroupId::Pps, "pps_rising_edge", "Yes"},
        {"pps enable", false, typed(GroupId::Pps, {{"pps_enable", "off"}}), GroupId::Pps, "pps_enable", "No"},
        {"clock settings", false, typed(GroupId::ClockSettings, {{"external_clock", "true"}}),
         GroupId::ClockSettings, "external_clock", "Yes"},
        {"mac with password", true,
         [](ModuleConnection& t) {
             ModuleRecords r;
             r.macAddress = {.mac = {0x02, 0, 0, 0xaa, 0xbb, 0xcc}, .reserved = {}, .password = "s3cret"};
             return t.Write(WriteId::MacAddress, r).Ok();
         },
         GroupId::Ethernet, "mac_address", "02:00:00:aa:bb:cc"},
    };
    for (const auto& c : cases) {
        ModuleConnection& writer = c.viaBoard ? *board : *serial;
        // The reader is the other transport unless readBack is set. With viaBoard true, readBack
        // false picks serial and readBack true picks board; with viaBoard false, readBack false
        // picks board.
        ModuleConnection& reader = c.viaBoard != c.readBack ? *serial : *board;
        ASSERT_TRUE(c.write(writer)) << c.name;
        // A serial SET has no answer: a GET on the same line is answered once it was applied.
        if (!c.viaBoard) Read(writer, c.group);
        EXPECT_EQ(Field(reader, c.group, c.key), c.shown) << c.name;
    }
    // The board's unit write waits 500 ms between the settings and the mode, on the clock.
    EXPECT_EQ(boardClock.Elapsed(), Clock::Ms(500));
}

TEST_F(FacadeSim, MacChangeWithoutThePasswordIsRefused) {
    const std::string mac = Field(*board, GroupId::Ethernet, "mac_address");
    ModuleRecords wrong;
    wrong.macAddress = {.mac = {0x02, 0, 0, 0, 0, 0x01}, .reserved = {}, .password = "wrong"};
    const Outcome refused = board->Write(WriteId::MacAddress, wrong);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.status, 0);
    // The serial module answers NAK, and the write says so.
    const Outcome nak = serial->Write(WriteId::MacAddress, wrong);
    EXPECT_FALSE(nak);
    EXPECT_EQ(nak.status, ChannelStatus::kNak);
    EXPECT_NE(FailureText(nak).find("refused"), std::string::npos) << FailureText(nak);
    EXPECT_EQ(Field(*board, GroupId::Ethernet, "mac_address"), mac);
}

TEST_F(FacadeSim, BoardErrorsLeaveTheRecordsAlone) {
    bool ok = false;
    sim.Ctl({"fault", "error=100", "error-class=6", "error-code=5"}, &ok);
    ASSERT_TRUE(ok);
    ModuleRecords records;
    // A value the failed read must not touch: the emulator starts with 110 here, so an overwrite
    // would show.
    records.grandmaster.priority1 = 77;
    const Outcome gm = board->Read(ReadId::Grandmaster, records);
    EXPECT_FALSE(gm);
    EXPECT_EQ(records.grandmaster.priority1, 77);
    EXPECT_EQ(gm.status, 20005);
    EXPECT_STREQ(gm.call, "HORIX_PTR_getGrandmasterProperties");
    EXPECT_EQ(FailureText(gm), "HORIX_PTR_getGrandmasterProperties failed, " + StatusMeaning(20005));
    auto v = ReadGroup(*board, Group(GroupId::Unit));
    // One failed call covers the group: all seven unit fields show "ERR", yet failures holds a
    // single entry.
    EXPECT_EQ(v.texts, std::vector<std::string>(7, "ERR"));
    ASSERT_EQ(v.failures.size(), 1u);
    EXPECT_NE(v.failures[0].text.find("20005"), std::string::npos) << v.failures[0].text;
    EXPECT_STREQ(v.failures[0].outcome.call, "HORIX_PTR_getUnitSettings");
    // error=0 ends the first fault in the same command that starts the second, so the status
    // changes from 20005 to 14.
    sim.Ctl({"fault", "error=0", "fail=100"});
    const Outcome tod = board->Read(ReadId::Tod, records);
    EXPECT_FALSE(tod);
    EXPECT_EQ(tod.status, 14);
}

TEST_F(FacadeSim, SilentModuleFailsTheSerialRead) {
    sim.Ctl({"fault", "silent=on"});
    serial.reset();  // the port is ours alone: give it back first
    VirtualClock clock;
    // Opening has to succeed on a silent module, as OpenSerial expects no problem; the silence
    // shows only at the first read that waits for a reply.
    auto quiet = OpenSerial(clock);
    ModuleRecords records;
    records.ethernet.ipAddress[0] = 99;
    const Outcome o = quiet->Read(ReadId::Ethernet, records);
    EXPECT_FALSE(o);
    EXPECT_EQ(FailureText(o), "GetEthernetItf: no reply from the module");
    EXPECT_EQ(records.ethernet.ipAddress[0], 99);
    // It gave up after the whole wait, in virtual time.
    EXPECT_GE(clock.Elapsed(), Clock::Ms(2100));
    // The upper bound catches a second full wait, which would bring the time to at least 4200 ms.
    EXPECT_LT(clock.Elapsed(), Clock::Ms(2300));
}

TEST_F(FacadeSim, DayOfYearIsTheSameOverBothTransports) {
    // Noon, so that no time scale's offset moves either view to another day.
    struct Case {
        const char* what;
        // Begins with the year, the day of the year and the hour, so {2020, 366, 12, 0, 0, 0} is
        // noon on 31 December.
        HORIX_TimeObj time;
        const char* day;
    };
    const Case cases[] = {
        {"1 January", {2021, 1, 12, 0, 0, 0}, "001"},
        {"an ordinary day", {2010, 123, 12, 0, 0, 0}, "123"},
        {"31 December of a leap year", {2020, 366, 12, 0, 0, 0}, "366"},
    };
    const std::optional<BoardAccess> access = board->Board();
    ASSERT_TRUE(access);
    for (const Case& c : cases) {
        ASSERT_EQ(HORIX_OK, HORIX_CS_setTime(access->board, &c.time)) << c.what;
        // A report sent before the clock moved may still be on the line: take the one after it.
        for (int report = 0; report < 2; ++report) ASSERT_TRUE(serial->WaitForTimeOfDay(std::chrono::seconds(3)));
        const BoardStatusTexts viaBoard = StatusTexts(ReadBoardStatusValues(*board));
        const BoardStatusTexts viaSerial = StatusTexts(ReadBoardStatusValues(*serial));
        EXPECT_EQ(viaBoard.dayOfYear, c.day) << c.what;
        EXPECT_EQ(viaSerial.dayOfYear, viaBoard.dayOfYear) << c.what;
        EXPECT_EQ(viaSerial.year, viaBoard.year) << c.what;
    }
}

TEST_F(FacadeSim, CommandsReachTheModule) {
    EXPECT_TRUE(board->Run(ModuleCommand::HotReset));
    EXPECT_TRUE(serial->Run(ModuleCommand::SaveToRom));
    EXPECT_TRUE(board->Run(ModuleCommand::Reinit));
    EXPECT_TRUE(serial->Run(ModuleCommand::AckPortState));
    // An operation the transport does not offer counts as failed and sets unsupported, which tells
    // it apart from a call that went wrong.
    const Outcome ack = board->Run(ModuleCommand::AckPortState);
    EXPECT_TRUE(!ack && ack.unsupported) << "the board has no acknowledge";
    ModuleRecords state;
    // Enable is Yes when the emulator starts, so the No read through the board below shows that
    // this write arrived.
    state.portState = {.portNumber = 1, .enable = 0, .portState = 0, .link = 0};
    EXPECT_TRUE(serial->Write(WriteId::PortState, state));
    // Waits until the SET is applied before the other transport looks; the texts themselves are
    // not needed.
    Read(*serial, GroupId::PortState);
    EXPECT_EQ(Field(*board, GroupId::PortState, "enable"), "No");
    ModuleRecords records;
    const Outcome clock = board->Read(ReadId::ClockProperties, records);
    EXPECT_TRUE(!clock && clock.unsupported) << "the board has no such read";
}

TEST_F(FacadeSim, UploadTellsItsProgressBlockByBlock) {
    // A firmware image of 3.5 blocks: header (version, kind, length), filler, trailer.
    const std::size_t length = HORIX_US_BLOCK_SIZE * 3 + HORIX_US_BLOCK_SIZE / 2;
    std::vector<unsigned char> bytes(length, 0x5A);
    // Stores v with the high byte first, whatever the byte order of the machine: the length 3584
    // is 0x0E00 and becomes 00 00 0E 00.
    const auto put = [&bytes](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    std::memcpy(bytes.data(), "9.99", 4);
    put(4, HORIX_IMAGE_FIRMWARE);
    put(8, static_cast<uint32_t>(length));
    put(length - 4, 0xC0FFEE00u);
    const std::string path = sim.Dir() + "/progress_fw.bin";
    {
        // The inner scope closes the stream, so the whole image is written out before the upload
        // reads it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<int> seen;
    ASSERT_TRUE(UploadImage(*board, path, {}, [&seen](int percent) { seen.push_back(percent); }));
    // Percentages are cut, not rounded: 3072 of 3584 is 85.7 and is told as 85.
    EXPECT_EQ(seen, (std::vector<int>{28, 57, 85, 100}));  // 1024, 2048, 3072, 3584 of 3584 bytes
}

// The viewer's event log against the states the board shows: a line only for a state that
// changed between two reads, whatever the event stamps do.
TEST(BoardEventLog, LogsTheStatesThatChangedAndNothingElse) {
    test::SimProcess sim;
    ASSERT_TRUE(sim.Start({}));
    Opened opened = BoardModuleConnection::Open(0, 0);
    ASSERT_TRUE(opened.connection) << opened.problem;
    ModuleConnection& board = *opened.connection;
    const auto ctl = [&sim](std::vector<std::string> args) {
        bool done = false;
        sim.Ctl(args, &done);
        EXPECT_TRUE(done);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> logged;  // what each line says after its time
    };
    // Each step starts from the states the one before it left. The references and sync are put
    // back before the restart because a new emulator begins with fresh states; without that step
    // the restart would log differences.
    const Step steps[] = {
        {"nothing happens", [] {}, {}},
        {"free-run entered", [&] { ctl({"freerun", "on"}); }, {"Free-run state changed -> State Yes"}},
        {"holdover entered", [&] { ctl({"holdover", "on"}); },
         {"Holdover state changed -> State Yes", "Entry into holdover"}},
        {"holdover left", [&] { ctl({"holdover", "off"}); }, {"Holdover state changed -> State No"}},
        // The reset stamps the references and sync again without changing them.
        {"board reset", [&] { EXPECT_TRUE(ResetBoard(board)); }, {}},
        {"references switched", [&] { ctl({"ref", "PTP", "HOST"}); },
         {"Time reference changed -> PTP", "PPS reference changed -> HOST"}},
        {"sync lost, free-run left", [&] {
             ctl({"sync", "off"});
             ctl({"freerun", "off"});
         },
         {"Free-run state changed -> State No", "Sync State changed -> State No"}},
        {"back to the states of a fresh start", [&] {
             ctl({"ref", "GPS", "GPS"});
             ctl({"sync", "on"});
         },
         {"Time reference changed -> GPS", "PPS reference changed -> GPS", "Sync State changed -> State Yes"}},
        // Every stamp of the new emulator is its start time; the states are those of before.
        {"emulator restarted", [&] {
             EXPECT_EQ(sim.Stop(), 0);
             ASSERT_TRUE(sim.Start({}));
             // The calls to the gone emulator fail and the connection is opened again.
             ModuleRecords records;
             // The read is there to run into the gone emulator, and its result does not matter.
             // Recover then reopens inside the same object, so the reference board stays good for
             // the next step.
             board.Read(ReadId::Unit, records);
             EXPECT_EQ(board.Recover(), LinkStep::Reopened);
         },
         {}},
        {"holdover entered after the restart", [&] { ctl({"holdover", "on"}); },
         {"Holdover state changed -> State Yes", "Entry into holdover"}},
    };
    StateWatcher watcher;
    watcher.LoadBaseline(board);
    for (const Step& step : steps) {
        step.act();
        std::vector<std::string> logged;
        for (const BoardEvent& e : watcher.TickEvents(board)) {
            const std::string line = e.Line();
            // Drops the time and the three-character separator, as the time differs from run to
            // run.
            logged.push_back(line.substr(line.find(" : ") + 3));
            // At the board's own time of the change, which is this year's.
            HORIX_TimeObj now{};
            ASSERT_EQ(HORIX_CS_getTime(board.Board()->board, &now), HORIX_OK);
            EXPECT_EQ(e.time.year, now.year) << step.what << ": " << line;
        }
        EXPECT_EQ(logged, step.logged) << step.what;
    }
}

}  // namespace
}  // namespace lumetra
