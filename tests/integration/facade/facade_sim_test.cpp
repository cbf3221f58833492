// The facade against horix-sim, through the real board library and the real serial channel.
#include <gtest/gtest.h>

#include <memory>

#include "clock.h"
#include "group_reader.h"
#include "module_channel.h"
#include "module_facade.h"
#include "notifier.h"
#include "sim_process.h"

namespace lumetra {
namespace {

class FacadeSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--mac-password", "s3cret"}));
        ASSERT_EQ(HORIX_open(&board_, "\\\\.\\horixpci0"), 0);
        boardTarget = {board_, 0, false, nullptr};
        channel = OpenChannel(SystemClock());
        serialTarget = {nullptr, 0, true, channel.get()};
    }
    void TearDown() override {
        if (board_ != nullptr) HORIX_close(board_);
        channel.reset();
        sim.Stop();
    }

    std::unique_ptr<CModuleChannel> OpenChannel(Clock& clock) {
        auto c = std::make_unique<CModuleChannel>(clock, notices);
        c->Init();
        c->SetSerial(true);
        c->SetPortName(sim.SerialPath());
        EXPECT_TRUE(c->OpenLink());
        return c;
    }

    std::vector<std::string> Read(const ModuleTarget& t, GroupId id) {
        GroupValues v = ReadGroup(t, Group(id));
        EXPECT_TRUE(v.failures.empty()) << Group(id).key << ": " << v.failures.front();
        return v.texts;
    }

    std::string Field(const ModuleTarget& t, GroupId id, const char* key) {
        const GroupInfo& g = Group(id);
        auto texts = Read(t, id);
        for (std::size_t i = 0; i < g.fields.size(); ++i)
            if (std::string(g.fields[i].key) == key) return texts[i];
        ADD_FAILURE() << "no field " << key;
        return {};
    }

    test::SimProcess sim;
    RecordingNotifier notices;
    HORIX_BoardObj* board_ = nullptr;
    std::unique_ptr<CModuleChannel> channel;
    ModuleTarget boardTarget, serialTarget;
};

TEST_F(FacadeSim, BothTransportsShowTheSameModule) {
    for (const GroupInfo& g : AllGroups()) {
        // Parent variance and clock properties move on their own; the board has no clock properties.
        if (g.id == GroupId::ClockProperties || g.id == GroupId::Parent) continue;
        EXPECT_EQ(Read(boardTarget, g.id), Read(serialTarget, g.id)) << g.key;
    }
    auto board = Read(boardTarget, GroupId::Parent);
    auto serial = Read(serialTarget, GroupId::Parent);
    EXPECT_EQ(board[0], serial[0]);
    EXPECT_EQ(board[1], serial[1]);
}

TEST_F(FacadeSim, TextsFollowTheirFormats) {
    auto eth = Read(boardTarget, GroupId::Ethernet);
    ASSERT_EQ(eth.size(), 8u);
    EXPECT_TRUE(eth[0] == "Yes" || eth[0] == "No");
    EXPECT_EQ(eth[1].size(), 15u) << "addresses show three digits per octet: " << eth[1];
    EXPECT_EQ(eth[5], "---.---.---.---");
    EXPECT_EQ(eth[6], "---.---.---.---");
    EXPECT_EQ(eth[7].size(), 17u);
    auto gm = Read(boardTarget, GroupId::Grandmaster);
    EXPECT_EQ(gm[0].size(), 23u);
    EXPECT_EQ(gm[3].rfind("0x", 0), 0u);
    EXPECT_EQ(gm[3].size(), 6u);
    auto cp = Read(serialTarget, GroupId::ClockProperties);
    EXPECT_NE(cp[0], "ERR");
}

// A write through one transport, checked through the other one.
struct WriteCase {
    const char* name;
    bool viaBoard;
    std::function<bool(const ModuleTarget&)> write;
    GroupId group;
    const char* key;
    const char* shown;
    bool readBack = false;  // read through the writer's own transport
};

TEST_F(FacadeSim, WritesReachTheModule) {
    VirtualClock clock;
    const WriteCase cases[] = {
        {"ethernet", true, [](auto& t) { return WriteEthernetTexts(t, "No", "10.0.0.5", "255.0.0.0", "10.0.0.1"); },
         GroupId::Ethernet, "ip_address", "010.000.000.005"},
        {"ethernet as shown", false,
         [](auto& t) { return WriteEthernetTexts(t, "No", "192.168.001.010", "255.255.255.000", "192.168.001.001"); },
         GroupId::Ethernet, "ip_address", "192.168.001.010"},
        {"unit slave only No", true,
         [&](auto& t) { return WriteUnitTexts(t, "00:1b:2c:ff:fe:3d:4e:51", "Yes", "No", "No", "4", "100", "300", clock); },
         GroupId::Unit, "slave_only", "No"},
        {"unit priority cut", false,
         [&](auto& t) { return WriteUnitTexts(t, "00:1b:2c:ff:fe:3d:4e:51", "Yes", "Yes", "No", "4", "100", "300", clock); },
         GroupId::Unit, "priority2", "44"},
        {"log sync -3", true,
         [](auto& t) { return WritePortSettingsTexts(t, "1", "3", "1", "-3", "0", "0", "E2E"); },
         GroupId::PortSettings, "log_sync_interval", "-3"},
        {"log sync 200", false,
         [](auto& t) { return WritePortSettingsTexts(t, "1", "3", "1", "200", "0", "0", "P2P"); },
         GroupId::PortSettings, "log_sync_interval", "-56"},
        {"delay P2P", false,
         [](auto& t) { return WritePortSettingsTexts(t, "1", "3", "1", "0", "0", "0", "P2P"); },
         GroupId::PortSettings, "delay_mechanism", "P2P"},
        {"tod GPS", false, [](auto& t) { return WriteTodTexts(t, "Yes", "GPS"); }, GroupId::Tod,
         "tod_timescale", "GPS"},
        // The serial reply knows no word for LOCAL, so only the board shows it.
        {"tod LOCAL board", true, [](auto& t) { return WriteTodTexts(t, "Yes", "LOCAL"); }, GroupId::Tod,
         "tod_timescale", "LOCAL", true},
        {"name cut at 15", true,
         [](auto& t) { return WriteUserDescTexts(t, "a-name-longer-than-fifteen", "Lab"); },
         GroupId::ModuleInfo, "name", "a-name-longer-t"},
        {"location serial", false, [](auto& t) { return WriteUserDescTexts(t, "Box", "Hall 7"); },
         GroupId::ModuleInfo, "location", "Hall 7"},
        {"pps rising", true, [](auto& t) { return WritePpsRisingText(t, "No"); }, GroupId::Pps,
         "pps_rising_edge", "No"},
        {"pps enable", false, [](auto& t) { return WritePpsEnableText(t, "No"); }, GroupId::Pps,
         "pps_enable", "No"},
        {"clock settings", false, [](auto& t) { return WriteClockSettingsTexts(t, "Yes", "Yes"); },
         GroupId::ClockSettings, "external_clock", "Yes"},
        {"mac with password", true, [](auto& t) { return WriteMacAddrTexts(t, "02:00:00:aa:bb:cc", "s3cret"); },
         GroupId::Ethernet, "mac_address", "02:00:00:aa:bb:cc"},
    };
    for (const auto& c : cases) {
        const ModuleTarget& writer = c.viaBoard ? boardTarget : serialTarget;
        const ModuleTarget& reader = c.viaBoard != c.readBack ? serialTarget : boardTarget;
        ASSERT_TRUE(c.write(writer)) << c.name;
        // A serial SET has no answer: a GET on the same line is answered once it was applied.
        if (!c.viaBoard) Read(writer, c.group);
        EXPECT_EQ(Field(reader, c.group, c.key), c.shown) << c.name;
    }
    // The board's unit write waits 500 ms between the settings and the mode, on the clock.
    EXPECT_EQ(clock.Elapsed(), Clock::Ms(500));
}

TEST_F(FacadeSim, TextsThatCannotBeReadSendNothing) {
    const auto before = Read(boardTarget, GroupId::Ethernet);
    EXPECT_FALSE(WriteEthernetTexts(boardTarget, "No", "300.1.1.1", "255.0.0.0", "10.0.0.1"));
    EXPECT_FALSE(WriteEthernetTexts(serialTarget, "No", "10.0.0.1", "---.---.---.---", "10.0.0.1"));
    EXPECT_FALSE(WriteMacAddrTexts(boardTarget, "zz:00:00:00:00:00", "s3cret"));
    EXPECT_EQ(Read(boardTarget, GroupId::Ethernet), before);
    const auto settings = Read(serialTarget, GroupId::PortSettings);
    EXPECT_FALSE(WritePortSettingsTexts(serialTarget, "9", "9", "9", "9", "9", "9", "xyz"));
    EXPECT_EQ(Read(boardTarget, GroupId::PortSettings), settings);
}

TEST_F(FacadeSim, MacChangeWithoutThePasswordIsRefused) {
    const std::string mac = Field(boardTarget, GroupId::Ethernet, "mac_address");
    EXPECT_FALSE(WriteMacAddrTexts(boardTarget, "02:00:00:00:00:01", "wrong"));
    EXPECT_NE(LastFailure().status, 0);
    // Serial mode cannot see the refusal; the module simply keeps its address.
    EXPECT_TRUE(WriteMacAddrTexts(serialTarget, "02:00:00:00:00:01", "wrong"));
    EXPECT_EQ(Field(boardTarget, GroupId::Ethernet, "mac_address"), mac);
}

TEST_F(FacadeSim, BoardErrorsLeaveTheTextsAlone) {
    bool ok = false;
    sim.Ctl({"fault", "error=100", "error-class=6", "error-code=5"}, &ok);
    ASSERT_TRUE(ok);
    Texts texts = {"untouched"};
    EXPECT_FALSE(ReadGmTexts(boardTarget, texts));
    EXPECT_EQ(texts, Texts{"untouched"});
    EXPECT_EQ(LastFailure().status, 20005);
    EXPECT_STREQ(LastFailure().call, "HORIX_PTR_getGrandmasterProperties");
    auto v = ReadGroup(boardTarget, Group(GroupId::Unit));
    EXPECT_EQ(v.texts, std::vector<std::string>(7, "ERR"));
    ASSERT_EQ(v.failures.size(), 1u);
    EXPECT_NE(v.failures[0].find("20005"), std::string::npos) << v.failures[0];
    sim.Ctl({"fault", "error=0", "fail=100"});
    EXPECT_FALSE(ReadTodTexts(boardTarget, texts));
    EXPECT_EQ(LastFailure().status, 14);
}

TEST_F(FacadeSim, SilentModuleFailsTheSerialRead) {
    sim.Ctl({"fault", "silent=on"});
    channel.reset();  // the port is ours alone: give it back first
    VirtualClock clock;
    auto quiet = OpenChannel(clock);
    const ModuleTarget t{nullptr, 0, true, quiet.get()};
    Texts texts = {"untouched"};
    EXPECT_FALSE(ReadEthernetTexts(t, texts));
    EXPECT_EQ(texts, Texts{"untouched"});
    // It gave up after the whole wait, in virtual time.
    EXPECT_GE(clock.Elapsed(), Clock::Ms(2100));
    EXPECT_LT(clock.Elapsed(), Clock::Ms(2300));
}

TEST_F(FacadeSim, CommandsReachTheModule) {
    EXPECT_TRUE(ResetModule(boardTarget, 1));
    EXPECT_TRUE(SaveSettingsToRom(serialTarget));
    EXPECT_TRUE(ReinitModule(boardTarget));
    EXPECT_TRUE(WritePortStateTexts(serialTarget, "1", "No"));
    Read(serialTarget, GroupId::PortState);
    EXPECT_EQ(Field(boardTarget, GroupId::PortState, "enable"), "No");
    Texts texts;
    EXPECT_FALSE(ReadClockPropertiesTexts(boardTarget, texts)) << "the board has no such read";
}

}  // namespace
}  // namespace lumetra
