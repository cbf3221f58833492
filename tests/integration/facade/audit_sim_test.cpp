// SPDX-License-Identifier: MIT
// The change lines of an audited connection against horix-sim: who, which module, what from
// what to what, how it ended, and never a password.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audit_log.h"
#include "audited_connection.h"
#include "board_module_connection.h"
#include "board_references.h"
#include "clock.h"
#include "serial_module_connection.h"
#include "sim_process.h"

namespace lumetra {
namespace {

// Keeps each audit line in memory in the order written. The fixture installs it as the sink for
// the length of a test, and a test that makes several changes clears `lines` between them so that
// each change is looked at alone.
class CapturedLines : public AuditSink {
public:
    void Write(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class AuditSim : public ::testing::Test {
protected:
    void SetUp() override {
        // The same text that the MAC test puts into its record and then searches the line for.
        sim.SetMacPassword("s3cret");
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing"}));
        SetAuditSink(&captured);
    }
    void TearDown() override {
        // The sink is a member of this fixture, so it is taken out before the fixture is
        // destroyed; a line written later would go to a dead object.
        SetAuditSink(nullptr);
        sim.Stop();
    }

    // A failed open is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The result may then be null, so each test asserts it before use.
    std::unique_ptr<ModuleConnection> OpenBoard() {
        Opened o = AuditedConnection::Wrap(BoardModuleConnection::Open(0, 0, clock));
        EXPECT_TRUE(o.connection) << o.problem;
        return std::move(o.connection);
    }

    // With no line it returns an empty text, as back() on an empty vector is undefined. It takes
    // nothing out, so it can be called again for the failure message.
    std::string OnlyLine() {
        EXPECT_EQ(captured.lines.size(), 1u);
        return captured.lines.empty() ? std::string() : captured.lines.back();
    }

    test::SimProcess sim;
    VirtualClock clock;
    CapturedLines captured;
};

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST_F(AuditSim, AWriteNamesWhoWhereAndOnlyTheValuesItChanged) {
    auto c = OpenBoard();
    ASSERT_TRUE(c);
    ModuleRecords r{};
    // This read supplies the old value: if it gives 128, the write below must log "priority1 128
    // -> 129".
    ASSERT_TRUE(c->Read(ReadId::Unit, r));
    EXPECT_TRUE(captured.lines.empty()) << "reads are not changes";
    const int before = r.unit.priority1;
    r.unit.priority1 = before + 1;
    ASSERT_TRUE(c->Write(WriteId::Unit, r));
    const std::string line = OnlyLine();
    EXPECT_TRUE(Has(line, "user=\"")) << line;
    EXPECT_TRUE(Has(line, "program=\"audit_sim_tests\"")) << line;
    EXPECT_TRUE(Has(line, "module=\"Board connection 0-0\"")) << line;
    EXPECT_TRUE(Has(line, "write unit: priority1 " + std::to_string(before) + " -> " + std::to_string(before + 1)))
        << line;
    EXPECT_FALSE(Has(line, "priority2")) << "an unchanged value is not listed: " << line;
    EXPECT_TRUE(Has(line, "result=done")) << line;
}

TEST_F(AuditSim, AValueNeverReadThroughTheConnectionIsSaidToBeNotRead) {
    auto c = OpenBoard();
    ASSERT_TRUE(c);
    ModuleRecords r{};
    ASSERT_TRUE(c->Read(ReadId::Ethernet, r));
    r.ethernet.ipAddress[3] = 77;
    ASSERT_TRUE(c->Write(WriteId::Ethernet, r));
    EXPECT_TRUE(Has(OnlyLine(), "ip_address 192.168.1.10 -> 192.168.1.77")) << OnlyLine();
    captured.lines.clear();

    // A connection that moved to another instance forgets what it read of the first.
    c->SelectInstance(0);
    // The record still holds .77 from the first write. Selecting instance 0, the number used at
    // opening, is enough to drop the remembered address, so the old side reads "(not read)".
    ASSERT_TRUE(c->Write(WriteId::Ethernet, r));
    EXPECT_TRUE(Has(OnlyLine(), "ip_address (not read) -> 192.168.1.77")) << OnlyLine();
}

TEST_F(AuditSim, TheMacPasswordIsNeverInTheLine) {
    auto c = OpenBoard();
    ASSERT_TRUE(c);
    ModuleRecords r{};
    ASSERT_TRUE(c->Read(ReadId::MacAddress, r));
    // Only the last byte changes, 0x50 to 0x51.
    r.macAddress.mac[5] = 0x51;
    std::strncpy(r.macAddress.password, "s3cret", sizeof r.macAddress.password - 1);
    ASSERT_TRUE(c->Write(WriteId::MacAddress, r));
    const std::string line = OnlyLine();
    EXPECT_TRUE(Has(line, "mac_address 00:1b:2c:3d:4e:50 -> 00:1b:2c:3d:4e:51")) << line;
    EXPECT_FALSE(Has(line, "s3cret")) << line;
}

TEST_F(AuditSim, TextsAreQuotedAndKeptOnOneLine) {
    auto c = OpenBoard();
    ASSERT_TRUE(c);
    ModuleRecords r{};
    ASSERT_TRUE(c->Read(ReadId::UserDesc, r));
    // A quote and a line feed in one name: the quote comes out as \" and the line feed as \x0a, so
    // the final x follows it directly as "\x0ax".
    std::strncpy(r.userDesc.name, "Rack \"7\"\nx", sizeof r.userDesc.name - 1);
    c->Write(WriteId::UserDesc, r);
    const std::string line = OnlyLine();
    EXPECT_TRUE(Has(line, "name \"Horix PTP\" -> \"Rack \\\"7\\\"\\x0ax\"")) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(AuditSim, CommandsAndBoardChangesAreLoggedWithTheirOutcome) {
    auto c = OpenBoard();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->Run(ModuleCommand::SaveToRom));
    EXPECT_TRUE(Has(OnlyLine(), "command save to ROM result=done")) << OnlyLine();
    captured.lines.clear();

    HORIX_RS_EntryObj entry{};
    // An empty result means success here. 3000000000 is above 2147483647, so a signed 32-bit step
    // on the way to the line would show -1294967296.
    ASSERT_FALSE(MakeRefEntry("GPS", "PPS1", "3000000000", entry).has_value());
    AddRefEntry(*c, entry);
    EXPECT_TRUE(Has(OnlyLine(), "reference added: time GPS, PPS PPS1, priority 3000000000")) << OnlyLine();
    captured.lines.clear();

    // A command the module does not confirm failed, and the line says why.
    Opened s = AuditedConnection::Wrap(SerialModuleConnection::Open(sim.SerialPath(), clock));
    ASSERT_TRUE(s.connection) << s.problem;
    bool ok = false;
    // Switched on only after the serial connection is open, so it is the command that gets no
    // answer.
    sim.Ctl({"fault", "silent=on"}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(s.connection->Run(ModuleCommand::Reinit));
    // A quote straight after "result=" means a reason in words, where a success has the bare word
    // done.
    EXPECT_TRUE(Has(OnlyLine(), "command re-initialise result=\"")) << OnlyLine();
}

}  // namespace
}  // namespace lumetra
