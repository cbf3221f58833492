// SPDX-License-Identifier: MIT
// The serial connection against horix-sim's serial faults: a changed reply is never stored, a
// lost one is asked for again, a command counts only once confirmed, and a client killed while
// it holds the emulator's port leaves it free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "module_channel.h"
#include "serial_link.h"
#include "serial_module_connection.h"
#include "port_holder.h"
#include "sim_process.h"
#include "switch_clock.h"

namespace lumetra {
namespace {

// Every read a serial connection offers, with the call its failure names.
const ReadId kReads[] = {ReadId::Grandmaster,   ReadId::Parent,         ReadId::Unit,          ReadId::ClockQuality,
                         ReadId::Ethernet,      ReadId::MacAddress,     ReadId::ModuleInfo,    ReadId::ResetCause,
                         ReadId::UserDesc,      ReadId::ClockSettings,  ReadId::PortSettings,  ReadId::PpsRisingEdge,
                         ReadId::PpsEnable,     ReadId::Tod,            ReadId::TimeProperties, ReadId::PortState,
                         ReadId::ClockProperties};

bool SameRecords(const ModuleRecords& a, const ModuleRecords& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SerialChecks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--seed", "7", "-v"}));
        Opened opened = SerialModuleConnection::Open(sim.SerialPath(), clock);
        ASSERT_TRUE(opened.problem.empty()) << opened.problem;
        connection.reset(static_cast<SerialModuleConnection*>(opened.connection.release()));
    }
    void Fault(const std::string& words) { ASSERT_EQ(sim.CtlLine("fault " + words).rfind("OK", 0), 0u) << words; }
    void Clear() { ASSERT_EQ(sim.CtlLine("clear").rfind("OK", 0), 0u); }
    // The time-of-day reports off, so that the only lines on the way are the answers to this
    // test's requests: the seeded shares then lose and change the same lines on every run.
    void QuietLine() {
        ModuleRecords r;
        ASSERT_TRUE(connection->Read(ReadId::Tod, r));
        r.tod.enable = 0;
        ASSERT_TRUE(connection->Write(WriteId::Tod, r));
    }

    test::SimProcess sim;
    test::SwitchClock clock;  // real, or virtual while a wait must run out
    std::unique_ptr<SerialModuleConnection> connection;
};

TEST_F(SerialChecks, ChangedRepliesAreNeverStored) {
    ModuleRecords good;
    for (ReadId read : kReads) ASSERT_TRUE(connection->Read(read, good));

    // Digits change on the way, the checksum stays the one of the line meant: every read asks
    // three times, gets nothing it may believe, and says so; what it had stays.
    Fault("corrupt=100");
    for (ReadId read : kReads) {
        ModuleRecords r = good;
        const Outcome o = connection->Read(read, r);
        ASSERT_FALSE(o);
        EXPECT_EQ(o.status, ChannelStatus::kBadChecksum) << o.call;
        EXPECT_EQ(FailureText(o), std::string(o.call) + ": the module's reply failed its checksum");
        EXPECT_TRUE(SameRecords(r, good)) << o.call;
    }
    // Three attempts a read (the time-of-day reports, changed too, come on top).
    EXPECT_GE(connection->Channel().BadChecksumLines(), 3u * std::size(kReads));
    EXPECT_EQ(connection->Channel().InvalidValueLines(), 0u);

    // A module believed despite its checksums: the values are checked on their own, and the
    // read names the first that is out of its range.
    connection->Channel().AcceptBadChecksums(true);
    struct Case {
        ReadId read;
        const char* text;
    } const cases[] = {
        {ReadId::Unit, "GetUnitSettings: the module sent an invalid priority1 (\"700\")"},
        {ReadId::Ethernet, "GetEthernetItf: the module sent an invalid ip_address (\"792.168.001.010\")"},
        {ReadId::Grandmaster, "GetGmProperties: the module sent an invalid priority1 (\"710\")"},
    };
    for (const Case& c : cases) {
        ModuleRecords r = good;
        const Outcome o = connection->Read(c.read, r);
        ASSERT_FALSE(o);
        EXPECT_EQ(o.status, ChannelStatus::kInvalidValue);
        EXPECT_EQ(FailureText(o), c.text);
        EXPECT_TRUE(SameRecords(r, good));
    }
    // "Clock running" turned over is still a flag: only the checksum could tell, and it was
    // waived.
    ModuleRecords waived = good;
    EXPECT_TRUE(connection->Read(ReadId::ClockSettings, waived));
    EXPECT_EQ(good.clockSettings.clockRunning, 1);
    EXPECT_EQ(waived.clockSettings.clockRunning, 0);
    connection->Channel().AcceptBadChecksums(false);
    Clear();
    ModuleRecords again;
    for (ReadId read : kReads) EXPECT_TRUE(connection->Read(read, again));
}

TEST_F(SerialChecks, LostRepliesAreAskedForAgain) {
    QuietLine();
    Fault("drop=8");
    // Every group read a few times over a line that loses one line in twelve: every read gets
    // its reply, some only when asked again.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 4; ++round) {
        for (ReadId read : kReads) {
            ModuleRecords r;
            const Outcome o = connection->Read(read, r);
            EXPECT_TRUE(o) << FailureText(o);
        }
    }
    const std::string log = sim.Errors();
    std::size_t dropped = 0;
    for (std::size_t at = 0; (at = log.find("serial: dropped", at)) != std::string::npos; ++at) ++dropped;
    EXPECT_GE(dropped, 2u) << "the line lost nothing: the test shows nothing";
    // Each lost reply cost one attempt's share of the bound, no more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700) * (dropped + 10));
}

TEST_F(SerialChecks, CommandsCountOnlyOnceConfirmed) {
    const ModuleCommand commands[] = {ModuleCommand::SaveToRom, ModuleCommand::Reinit, ModuleCommand::AckPortState,
                                      ModuleCommand::HotReset,  ModuleCommand::ColdReset, ModuleCommand::FactoryReset};
    Fault("silent=on");
    clock.SetVirtual(true);  // the wait for an answer that cannot come passes at once
    for (ModuleCommand command : commands) {
        const auto before = clock.Now();
        const Outcome o = connection->Run(command);
        ASSERT_FALSE(o);
        EXPECT_EQ(o.status, ChannelStatus::kNoReply) << o.call;
        EXPECT_EQ(FailureText(o), std::string(o.call) + ": no reply from the module");
        // Bounded: about two seconds, never more.
        EXPECT_GE(clock.Now() - before, std::chrono::milliseconds(2000)) << o.call;
        EXPECT_LT(clock.Now() - before, std::chrono::milliseconds(2100)) << o.call;
    }
    clock.SetVirtual(false);
    Clear();
    for (ModuleCommand command : commands) {
        const Outcome o = connection->Run(command);
        EXPECT_TRUE(o) << FailureText(o);
    }
}

// A client killed while it holds the emulator's port leaves it free for the next one, even one
// that had put the terminal in exclusive mode (as clients did before they held a lock).
TEST_F(SerialChecks, KilledClientLeavesTheEmulatorsPortFree) {
    connection->Close();
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "client in exclusive mode" : "client holding the lock");
        test::PortHolder holder;
        ASSERT_TRUE(holder.Start(sim.SerialPath(), exclusive));
        SerialLink other;
        EXPECT_FALSE(other.Open(sim.SerialPath()));
        EXPECT_EQ(other.OpenError(), EBUSY);
        ASSERT_TRUE(holder.Kill());

        // Without the lock the terminal's exclusive mode would refuse everyone but root: the
        // emulator clears it once nobody holds the line (it looks at least once a second).
        const int probe = ::open(sim.SerialPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(probe, 0);  // root opens in any mode
        int mode = 1;
        for (int i = 0; i < 500 && ::ioctl(probe, TIOCGEXCL, &mode) == 0 && mode != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(probe);
        EXPECT_EQ(mode, 0);
        EXPECT_TRUE(other.Open(sim.SerialPath()));
        other.Close();
    }
    // And the module answers the next client.
    Opened opened = SerialModuleConnection::Open(sim.SerialPath(), clock);
    ASSERT_TRUE(opened.problem.empty()) << opened.problem;
    ModuleRecords r;
    EXPECT_TRUE(opened.connection->Read(ReadId::ModuleInfo, r));
}

}  // namespace
}  // namespace lumetra
