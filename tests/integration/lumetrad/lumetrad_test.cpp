// SPDX-License-Identifier: MIT
// lumetrad against horix-sim: reads equal a direct connection's, writes are checked before they
// are sent and need the admin group, bad lines get an error, a client that stops reading does
// not hold up another, and SIGTERM ends it.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "board_module_connection.h"
#include "daemon_module_connection.h"
#include "daemon_protocol.h"
#include "lumetrad_fixture.h"

namespace lumetra::lumetrad {
namespace {

TEST_F(LumetradTest, ReadsEqualADirectConnectionAndWritesArriveChecked) {
    const int fd = Connect(socket_);
    ASSERT_GE(fd, 0);
    const json list = Ask(fd, {{"request", "list"}});
    ASSERT_EQ(list["modules"].size(), 2u) << list.dump();

    Opened direct = BoardModuleConnection::Open(0, 0);
    ASSERT_TRUE(direct.connection) << direct.problem;
    for (ReadId read : {ReadId::ModuleInfo, ReadId::Unit, ReadId::UserDesc}) {
        ModuleRecords records;
        ASSERT_TRUE(direct.connection->Read(read, records));
        const json reply = PolledRead(fd, board_, ReadKey(read));
        EXPECT_EQ(reply["values"], ReadValues(read, records)) << reply.dump();
    }

    // A value the description refuses never reaches the module.
    json unit = Ask(fd, {{"request", "read"}, {"module", board_}, {"read", "unit"}, {"fresh", true}})["values"];
    json tooHigh = unit;
    tooHigh["priority1"] = 300;
    const json refused = Ask(fd, {{"request", "write"}, {"module", board_}, {"write", "unit"}, {"values", tooHigh}});
    EXPECT_EQ(refused["reply"], "error");
    EXPECT_EQ(refused["error"], "priority1 must be 0..255");

    json changed = unit;
    changed["priority1"] = 17;
    const json written = Ask(fd, {{"request", "write"}, {"module", board_}, {"write", "unit"}, {"values", changed}});
    EXPECT_EQ(written["outcome"]["ok"], true) << written.dump();
    ModuleRecords after;
    ASSERT_TRUE(direct.connection->Read(ReadId::Unit, after));
    EXPECT_EQ(after.unit.priority1, 17);
    direct.connection->Close();

    // The serial module, which only one program at a time can open, through lumetrad.
    const json serial = {{"serial", sim_.SerialPath()}};
    const json fresh = Ask(fd, {{"request", "read"}, {"module", serial}, {"read", "user_desc"}, {"fresh", true}});
    EXPECT_EQ(fresh["outcome"]["ok"], true) << fresh.dump();
    EXPECT_TRUE(fresh["values"].contains("name"));
    const json unknown = Ask(fd, {{"request", "read"}, {"module", {{"serial", "/dev/nothing"}}}, {"read", "unit"}});
    EXPECT_EQ(unknown["error"], "no serial port /dev/nothing is served here");
    close(fd);
}

TEST_F(LumetradTest, AModuleLostBetweenPollsLeavesNoOldValuesInThePoll) {
    // A short reply bound, so that a hung board is lost within a fraction of a second.
    ASSERT_NE(daemon_.Stop(), -1);
    setenv("HORIX_REPLY_TIMEOUT_MS", "200", 1);
    const bool restarted = daemon_.Restart();
    unsetenv("HORIX_REPLY_TIMEOUT_MS");
    ASSERT_TRUE(restarted);
    const int fd = Connect(socket_);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(PolledRead(fd, board_, "user_desc")["outcome"]["ok"], true);

    // A client's own read finds the board hung before the next poll does.
    sim_.Ctl({"fault", "hang=on"});
    EXPECT_EQ(Ask(fd, {{"request", "read"}, {"module", board_}, {"read", "unit"}, {"fresh", true}})["outcome"]["ok"], false);
    const auto end = Steady::now() + std::chrono::seconds(20);
    bool lost = false;
    while (!lost && Steady::now() < end) {
        const json list = Ask(fd, {{"request", "list"}});
        for (const json& m : list["modules"])
            lost = lost || (m["module"] == board_ && m.value("lost", false));
        if (!lost) {
            pollfd none{-1, 0, 0};
            poll(&none, 0, 50);
        }
    }
    ASSERT_TRUE(lost) << "the poll never found the board down";
    // Reads from the poll fail while it is down rather than pass off its old values as now.
    const json polled = Ask(fd, {{"request", "read"}, {"module", board_}, {"read", "user_desc"}});
    EXPECT_EQ(polled["outcome"]["ok"], false) << polled.dump();
    sim_.Ctl({"clear"});
    close(fd);
}

TEST_F(LumetradTest, BadLinesGetAnErrorAndAnEndlessOneClosesTheConnection) {
    const int fd = Connect(socket_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "{\"lumetrad\":1,\"id\":3,\"request\":\"read\"}\nnot json\n"));
    json first = json::parse(ReadLine(fd), nullptr, false);
    json second = json::parse(ReadLine(fd), nullptr, false);
    EXPECT_EQ(first["id"], 3);
    EXPECT_EQ(first["error"], "the request names no module");
    EXPECT_EQ(second["error"], "the line is not a JSON object");
    // Still served after both.
    EXPECT_EQ(Ask(fd, {{"request", "hello"}})["reply"], "hello");

    ASSERT_TRUE(SendAll(fd, std::string(kMaxRequestBytes + 2, 'x')));
    const json tooLong = json::parse(ReadLine(fd), nullptr, false);
    EXPECT_EQ(tooLong["error"], "the request is longer than " + std::to_string(kMaxRequestBytes) + " bytes");
    EXPECT_EQ(ReadLine(fd), "");  // and the connection ends
    close(fd);
}

TEST_F(LumetradTest, AClientThatEndsItsSideIsAnsweredWhatItAskedThenClosed) {
    // As a script does through `lumetractl bridge`: its requests, then the end of its input.
    // The fresh read goes to the module's owner, the hello is answered at once.
    const int fd = Connect(socket_);
    ASSERT_GE(fd, 0);
    const json fresh = {{"lumetrad", 1}, {"id", 7}, {"request", "read"}, {"module", board_}, {"read", "unit"}, {"fresh", true}};
    ASSERT_TRUE(SendAll(fd, fresh.dump() + "\n{\"lumetrad\":1,\"id\":8,\"request\":\"hello\"}\n"));
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    std::vector<json> replies;
    for (std::string line; !(line = ReadLine(fd)).empty();) replies.push_back(json::parse(line, nullptr, false));
    ASSERT_EQ(replies.size(), 2u);
    // The read's reply comes when the module answered, whatever came first.
    const json& read = replies[0]["id"] == 7 ? replies[0] : replies[1];
    EXPECT_EQ(read["id"], 7);
    EXPECT_EQ(read.value("/outcome/ok"_json_pointer, false), true) << read.dump();
    close(fd);
}

TEST_F(LumetradTest, AClientThatStopsReadingDoesNotHoldUpAnother) {
    const int stalled = Connect(socket_);
    ASSERT_GE(stalled, 0);
    const int other = Connect(socket_);
    ASSERT_GE(other, 0);
    // Requests without end and never a reply read: lumetrad queues up to its bound, then drops it.
    fcntl(stalled, F_SETFL, O_NONBLOCK);
    const std::string request = "{\"lumetrad\":1,\"id\":1,\"request\":\"list\"}\n";
    std::string burst;
    while (burst.size() < 64 * 1024) burst += request;
    bool dropped = false;
    const auto end = Steady::now() + std::chrono::seconds(30);
    while (!dropped && Steady::now() < end) {
        const ssize_t n = send(stalled, burst.data(), burst.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EPIPE) dropped = true;
        if (n < 0 && errno == ECONNRESET) dropped = true;
        // Meanwhile the other client is answered at once.
        const auto asked = Steady::now();
        EXPECT_EQ(Ask(other, {{"request", "hello"}})["reply"], "hello");
        EXPECT_LT(Steady::now() - asked, std::chrono::seconds(2));
    }
    EXPECT_TRUE(dropped) << "the stalled client was never dropped";
    close(stalled);
    close(other);
}

TEST_F(LumetradTest, WritesNeedTheAdminGroupAndTheRefusalNamesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as user nobody";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const std::string out = AsUser(*nobody, [this](int fd) {
        std::string said = Ask(fd, {{"request", "hello"}}).dump() + "\n";
        said += Ask(fd, {{"request", "command"}, {"module", board_}, {"command", "save_to_rom"}}).dump() + "\n";
        return said + Ask(fd, {{"request", "list"}}).dump() + "\n";
    });
    std::istringstream lines(out);
    std::string hello, command, list;
    std::getline(lines, hello);
    std::getline(lines, command);
    std::getline(lines, list);
    EXPECT_EQ(json::parse(hello)["may_write"], false) << hello;
    EXPECT_NE(command.find("writes and commands need group lumetra-admin"), std::string::npos) << command;
    EXPECT_NE(list.find("reading needs group horix"), std::string::npos) << list;
}

TEST_F(LumetradTest, LumetractlThroughItShowsWhatItShowsDirectly) {
    std::string via, direct, err;
    // The groups that hold settings: the measured ones (offset, delay, variance, port state)
    // move between lumetrad's last poll and a direct read.
    const std::vector<std::string> settings{"unit", "ethernet", "module_info", "clock_settings", "port_settings", "pps", "tod"};
    std::vector<std::string> show{"show"}, showDirect{"--direct", "show"};
    show.insert(show.end(), settings.begin(), settings.end());
    showDirect.insert(showDirect.end(), settings.begin(), settings.end());
    ASSERT_EQ(Lumetractl(socket_, show, via, err), 0) << err;
    ASSERT_EQ(Lumetractl(socket_, showDirect, direct, err), 0) << err;
    EXPECT_EQ(via, direct);
    std::string json;
    ASSERT_EQ(Lumetractl(socket_, {"--json", "show", "unit"}, json, err), 0) << err;
    ASSERT_EQ(Lumetractl(socket_, {"--direct", "--json", "show", "unit"}, direct, err), 0) << err;
    EXPECT_EQ(json, direct);

    // The serial line is lumetrad's: a direct open finds it busy, through lumetrad it is served.
    ASSERT_EQ(Lumetractl(socket_, {"--serial", sim_.SerialPath(), "show", "unit"}, via, err), 0) << err;
    EXPECT_NE(via.find("Priority 1"), std::string::npos) << via;
    EXPECT_NE(Lumetractl(socket_, {"--serial", sim_.SerialPath(), "--direct", "show", "unit"}, direct, err), 0);
    EXPECT_NE(err.find("busy"), std::string::npos) << err;

    // The description's refusal, before anything reaches lumetrad.
    EXPECT_EQ(Lumetractl(socket_, {"set", "unit", "priority1=300"}, via, err), 2);
    EXPECT_NE(err.find("priority1 must be 0..255"), std::string::npos) << err;
    // A module lumetrad does not serve is named.
    EXPECT_NE(Lumetractl(socket_, {"--board", "3", "show", "unit"}, via, err), 0);
    EXPECT_NE(err.find("does not serve 3-0"), std::string::npos) << err;
}

TEST_F(LumetradTest, RecordAndSetOnOneSerialModuleAtOnceBothSucceed) {
    const std::string csv = dir_ + "/record.csv";
    std::string recordOut, recordErr;
    int recordStatus = -1;
    std::thread recorder([&] {
        recordStatus = Lumetractl(socket_, {"--serial", sim_.SerialPath(), "record", "--csv", csv, "--duration", "3"},
                                  recordOut, recordErr);
    });
    std::string out, err;
    const int setStatus =
        Lumetractl(socket_, {"--serial", sim_.SerialPath(), "--settle-ms", "0", "set", "unit", "priority2=43"}, out, err);
    recorder.join();
    unlink(csv.c_str());
    EXPECT_EQ(setStatus, 0) << err;
    EXPECT_EQ(recordStatus, 0) << recordErr;
    ASSERT_EQ(Lumetractl(socket_, {"--serial", sim_.SerialPath(), "show", "unit"}, out, err), 0) << err;
    EXPECT_NE(out.find("Priority 2 : 43"), std::string::npos) << out;
}

TEST_F(LumetradTest, TheClientConnectionSaysItGoesViaLumetradAndWhenItWentAway) {
    Opened opened = DaemonModuleConnection::Open(socket_, {false, 0, 0, ""}, BoardModuleConnection::Offered());
    ASSERT_TRUE(opened.connection) << opened.problem;
    ModuleConnection& c = *opened.connection;
    EXPECT_EQ(c.Label(), "0-0 via lumetrad");
    EXPECT_FALSE(c.Can(Capability::BoardCalls));  // the board's own calls stay direct
    ModuleRecords records;
    ASSERT_TRUE(c.Read(ReadId::UserDesc, records));
    EXPECT_STREQ(records.userDesc.name, "Horix PTP");

    ASSERT_NE(daemon_.Stop(), -1);
    const Outcome gone = c.Read(ReadId::UserDesc, records);
    EXPECT_FALSE(gone);
    EXPECT_EQ(FailureText(gone), "lumetrad went away");
    EXPECT_TRUE(c.Lost());
    EXPECT_EQ(c.Recover(), LinkStep::StillDown);
    EXPECT_NE(c.DownReason().find("cannot reach lumetrad at " + socket_), std::string::npos) << c.DownReason();

    // lumetrad back on its socket: the next recovery finds it, and the same connection reads again.
    ASSERT_TRUE(daemon_.Restart());
    EXPECT_EQ(c.Recover(), LinkStep::Reopened);
    EXPECT_FALSE(c.Lost());
    EXPECT_TRUE(c.DownReason().empty()) << c.DownReason();
    records = {};
    ASSERT_TRUE(c.Read(ReadId::UserDesc, records));
    EXPECT_STREQ(records.userDesc.name, "Horix PTP");

    // Started again without the board: the connection stays down and says why.
    ASSERT_NE(daemon_.Stop(), -1);
    EXPECT_FALSE(c.Read(ReadId::UserDesc, records));
    ASSERT_TRUE(daemon_.Restart("boards = []\nserial_ports = [\"" + sim_.SerialPath() + "\"]\n"));
    EXPECT_EQ(c.Recover(), LinkStep::StillDown);
    EXPECT_TRUE(c.Lost());
    EXPECT_EQ(c.DownReason(), "lumetrad at " + socket_ + " does not serve 0-0");
}

TEST_F(LumetradTest, SigtermEndsItAndRemovesTheSocket) {
    const int fd = Connect(socket_);
    ASSERT_GE(fd, 0);
    const int status = daemon_.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(access(socket_.c_str(), F_OK), 0);
    close(fd);
}

}  // namespace
}  // namespace lumetra::lumetrad
