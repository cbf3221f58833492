// SPDX-License-Identifier: MIT
// The apply against horix-sim with a fault switched on part-way: the groups already written go
// back to what they held, the groups after the failure are never sent.
#include <gtest/gtest.h>

#include "board_module_connection.h"
#include "serial_module_connection.h"
#include "settings_apply.h"
#include "sim_process.h"
#include "switch_clock.h"

namespace lumetra {
namespace {

// Passes every call to the real connection; turns an emulator fault on just before write
// number `faultAt` and off at the first call that fails under it. While the fault is on, the
// connection's clock (if given) runs in virtual time: the waits for answers that cannot come
// pass at once.
class FaultPartWay final : public ModuleConnection {
public:
    FaultPartWay(ModuleConnection& real, const test::SimProcess& sim, int faultAt, std::vector<std::string> fault,
                 test::SwitchClock* clock)
        : real_(real), sim_(sim), faultAt_(faultAt), fault_(std::move(fault)), clock_(clock) {}

    Capabilities Abilities() const override { return real_.Abilities(); }
    std::string Label() const override { return real_.Label(); }
    LinkWords Words() const override { return real_.Words(); }
    Outcome Read(ReadId read, ModuleRecords& r) override { return Passed(real_.Read(read, r)); }
    Outcome Write(WriteId write, const ModuleRecords& r) override {
        if (++writes == faultAt_) {
            bool ok = false;
            sim_.Ctl(fault_, &ok);
            faultOn_ = ok;
            if (clock_) clock_->SetVirtual(ok);
        }
        return Passed(real_.Write(write, r));
    }
    Outcome Run(ModuleCommand command) override { return Passed(real_.Run(command)); }
    bool Lost() const override { return real_.Lost(); }
    LinkStep Recover() override { return real_.Recover(); }
    Outcome Close() override { return real_.Close(); }

    int writes = 0;

private:
    Outcome Passed(Outcome o) {
        if (!o && faultOn_) {
            sim_.Ctl({"clear"});
            faultOn_ = false;
            if (clock_) clock_->SetVirtual(false);
        }
        return o;
    }
    ModuleConnection& real_;
    const test::SimProcess& sim_;
    int faultAt_;
    std::vector<std::string> fault_;
    test::SwitchClock* clock_;
    bool faultOn_ = false;
};

std::string Values(ModuleConnection& c) {
    ModuleRecords r;
    EXPECT_TRUE(ReadSettingsGroups(c, r).empty());
    std::string out;
    for (const GroupInfo* g : SettingsGroups())
        for (const FieldInfo& f : g->fields)
            if (f.write != WriteId::None) out += std::string(g->key) + "." + f.key + "=" + SettingsValueText(f, r) + "\n";
    return out;
}

TEST(SettingsApply, AFaultPartWayRestoresTheGroupsWritten) {
    struct Mode {
        bool serial;
        std::vector<std::string> fault;  // board: the write fails; serial: its read-back gets no answer
    } modes[] = {{false, {"fault", "error=100"}}, {true, {"fault", "drop=100"}}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.serial ? "serial" : "board");
        test::SimProcess sim;
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--phase-ms", "20"}));
        VirtualClock clock;
        test::SwitchClock lineClock;  // the serial line's: real until the module falls silent
        Opened opened = mode.serial ? SerialModuleConnection::Open(sim.SerialPath(), lineClock)
                                    : BoardModuleConnection::Open(0, 0, clock);
        ASSERT_TRUE(opened.connection) << opened.problem;
        ModuleConnection& real = *opened.connection;
        const std::string original = Values(real);

        const SettingsReadResult file = ReadSettingsFile(
            "version = 1\n[pps]\npps_enable = false\n[unit]\npriority1 = 5\n[port_settings]\nport_number = 4\n",
            real.Abilities());
        ASSERT_TRUE(file.Ok());
        FaultPartWay faulty(real, sim, 2, mode.fault, mode.serial ? &lineClock : nullptr);
        const SettingsComparison cmp = CompareWithModule(faulty, file.file);
        ASSERT_TRUE(cmp.Ok());
        ASSERT_EQ(GroupList(GroupsToWrite(cmp)), "unit, port_settings, pps");

        ApplyOptions o;
        o.clock = &clock;
        o.settleMs = 2000;
        std::vector<std::string> progress;
        o.progress = [&](const GroupInfo& g, std::size_t done, std::size_t total) {
            progress.push_back(std::string(g.key) + " " + std::to_string(done) + "/" + std::to_string(total));
        };
        const ApplyReport report = ApplySettings(faulty, file.file, cmp, o);
        EXPECT_FALSE(report.Ok());
        EXPECT_EQ(report.failure.rfind(mode.serial ? "no read-back of port_settings: " : "port_settings: ", 0), 0u)
            << report.failure;
        EXPECT_TRUE(report.written.empty());
        // Over the serial line the port settings went out before their read-back failed.
        EXPECT_EQ(GroupList(report.restored), mode.serial ? "port_settings, unit" : "unit");
        EXPECT_TRUE(report.notRestored.empty()) << report.notRestored.front();
        EXPECT_EQ(progress, (std::vector<std::string>{"unit 0/3", "port_settings 1/3"})) << "pps was never begun";
        // unit, port_settings (failed or unanswered), then the restores: never a pps write.
        EXPECT_EQ(faulty.writes, mode.serial ? 4 : 3);
        EXPECT_EQ(Values(real), original);
        EXPECT_GE(clock.Elapsed(), std::chrono::milliseconds(4000)) << "the settle waits go through the clock";
    }
}

TEST(SettingsApply, AStopAfterAWriteEndsThereAndPutsBackWhatWasWritten) {
    test::SimProcess sim;
    ASSERT_TRUE(sim.Start({"--no-pacing", "--phase-ms", "20"}));
    VirtualClock clock;
    Opened opened = BoardModuleConnection::Open(0, 0, clock);
    ASSERT_TRUE(opened.connection) << opened.problem;
    ModuleConnection& real = *opened.connection;
    const std::string original = Values(real);

    const SettingsReadResult file = ReadSettingsFile(
        "version = 1\n[pps]\npps_enable = false\n[unit]\npriority1 = 5\n[port_settings]\nport_number = 4\n",
        real.Abilities());
    ASSERT_TRUE(file.Ok());
    // Counts the writes; the stop is asked for as soon as the first one has gone out.
    FaultPartWay counted(real, sim, 0, {}, nullptr);
    const SettingsComparison cmp = CompareWithModule(counted, file.file);
    ASSERT_TRUE(cmp.Ok());
    ApplyOptions o;
    o.clock = &clock;
    int asked = 0;
    o.stopRequested = [&] {
        ++asked;
        return counted.writes >= 1;
    };
    std::vector<std::string> begun;
    o.progress = [&](const GroupInfo& g, std::size_t, std::size_t) { begun.push_back(g.key); };
    const ApplyReport report = ApplySettings(counted, file.file, cmp, o);
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(report.failure, "interrupted");
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(GroupList(report.restored), "unit");
    EXPECT_TRUE(report.notRestored.empty());
    EXPECT_EQ(begun, std::vector<std::string>{"unit"}) << "nothing after the stop was begun";
    EXPECT_EQ(counted.writes, 2) << "the unit's write and its way back";
    EXPECT_EQ(Values(real), original);

    // Asked before anything went out: nothing is written at all.
    counted.writes = 1;
    const ApplyReport none = ApplySettings(counted, file.file, cmp, o);
    EXPECT_TRUE(none.interrupted);
    EXPECT_TRUE(none.restored.empty() && none.notRestored.empty());
    EXPECT_EQ(counted.writes, 1);
    EXPECT_GT(asked, 0);
}

}  // namespace
}  // namespace lumetra
