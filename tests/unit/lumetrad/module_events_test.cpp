// SPDX-License-Identifier: MIT
// What one poll tells against the one before: only reads that worked both times are compared,
// measured values are no settings, settings lumetrad did not write are another program's, and
// the board's states are worded as the viewer's event log words them.
#include "module_events.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumetra::lumetrad {
namespace {

const ModuleName kBoard{false, 0, 0, ""};
constexpr const char* kTime = "2026-12-18T12:00:00.000Z";

std::array<bool, kReadCount> AllKnown() {
    std::array<bool, kReadCount> known{};
    known.fill(true);
    return known;
}

std::vector<std::string> Kinds(const std::vector<ModuleEvent>& events) {
    std::vector<std::string> kinds;
    for (const ModuleEvent& e : events) kinds.push_back(e.kind + (e.read ? std::string(":") + ReadKey(*e.read) : ""));
    return kinds;
}

TEST(ModuleEvents, EachChangeOfOnePollIsToldOnceAndOnlyWhereBothPollsRead) {
    ModuleRecords base;
    base.portState.portState = 8;  // slave
    base.portState.enable = 1;
    base.grandmaster.clockClass = 6;
    base.clockQuality.clockClass = 248;
    struct Case {
        const char* what;
        void (*change)(ModuleRecords&);
        ReadId unread;  // a read that failed at the second poll (ModuleInfo: none that matters)
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"nothing moved", [](ModuleRecords&) {}, ReadId::ModuleInfo, {}},
        {"port state: measured, no setting", [](ModuleRecords& r) { r.portState.portState = 3; }, ReadId::ModuleInfo,
         {"port_state:port_state", "changed:port_state"}},
        {"port enabled: a setting of the same read", [](ModuleRecords& r) { r.portState.enable = 0; },
         ReadId::ModuleInfo, {"settings:port_state", "changed:port_state"}},
        {"grandmaster and its class", [](ModuleRecords& r) { r.grandmaster.identity[7] = 9; r.grandmaster.clockClass = 7; },
         ReadId::ModuleInfo, {"grandmaster:grandmaster", "clock_class:grandmaster", "changed:grandmaster"}},
        {"own clock class", [](ModuleRecords& r) { r.clockQuality.clockClass = 6; }, ReadId::ModuleInfo,
         {"clock_class:clock_quality", "changed:clock_quality"}},
        {"a read that failed tells nothing", [](ModuleRecords& r) { r.portState.portState = 3; }, ReadId::PortState, {}},
        {"a setting written elsewhere", [](ModuleRecords& r) { r.unit.priority1 = 1; }, ReadId::ModuleInfo,
         {"settings:unit", "changed:unit"}},
    };
    for (const Case& c : cases) {
        ModuleRecords after = base;
        c.change(after);
        std::array<bool, kReadCount> worked = AllKnown();
        worked[static_cast<std::size_t>(c.unread)] = false;
        const auto events = PollChanges(kBoard, {base, AllKnown()}, {after, worked}, kTime);
        EXPECT_EQ(Kinds(events), c.kinds) << c.what;
        for (const ModuleEvent& e : events) {
            EXPECT_EQ(e.time, kTime);
            EXPECT_TRUE(e.by.is_null()) << c.what;  // nothing seen at a poll was lumetrad's
        }
    }
    // The first poll knows nothing before it.
    std::array<bool, kReadCount> none{};
    ModuleRecords moved = base;
    moved.portState.portState = 3;
    EXPECT_TRUE(PollChanges(kBoard, {base, none}, {moved, AllKnown()}, kTime).empty());

    // Values as a client takes them: port states as texts, classes as numbers.
    const auto events = PollChanges(kBoard, {base, AllKnown()}, {moved, AllKnown()}, kTime);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].before, "Slave");
    EXPECT_EQ(events[0].after, "Listening");
}

TEST(ModuleEvents, BoardStatesAndWritesAreToldWithBeforeAndAfter) {
    WatchedStates before, after;
    before.sync = true;
    before.holdover = false;
    before.timeRef = "GPS";
    after = before;
    after.sync = false;
    after.holdover = true;
    after.timeRef = "PTP";
    const auto events = BoardStateChanges(kBoard, before, after, kTime);
    ASSERT_EQ(Kinds(events), (std::vector<std::string>{"time_reference", "sync_state", "holdover_state", "holdover_entry"}));
    EXPECT_EQ(events[0].before, "GPS");
    EXPECT_EQ(events[0].after, "PTP");
    EXPECT_EQ(events[1].before, true);
    EXPECT_EQ(events[1].after, false);
    // A state not read at one of the polls is no change.
    after = before;
    after.sync.reset();
    EXPECT_TRUE(BoardStateChanges(kBoard, before, after, kTime).empty());

    ModuleRecords was, is;
    is.ppsEnable = 1;
    const ModuleEvent written = SettingsWritten(kBoard, WriteId::PpsEnable, was, is, "alice", "lumetractl", kTime);
    EXPECT_EQ(written.kind, "settings");
    EXPECT_EQ(written.read, ReadId::PpsEnable);
    EXPECT_EQ(written.before, nlohmann::json({{"pps_enable", 0}}));
    EXPECT_EQ(written.after, nlohmann::json({{"pps_enable", 1}}));
    EXPECT_EQ(written.by, nlohmann::json({{"user", "alice"}, {"program", "lumetractl"}}));
}

}  // namespace
}  // namespace lumetra::lumetrad
