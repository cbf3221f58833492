// SPDX-License-Identifier: MIT
// lumetrad's events against horix-sim: what the emulator is made to do arrives at a watching
// client as events, a write says who made it, a board lost comes back, a watcher that stops
// reading holds up no other, and lumetractl events follows them across a restart of lumetrad.
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <thread>

#include "board_module_connection.h"
#include "json_schema.h"
#include "lumetrad_fixture.h"

namespace lumetra::lumetrad {
namespace {

class LumetradEventsTest : public LumetradTest {
protected:
    void SetUp() override {
        // Short polls; a board that does not answer counts as lost after 300 ms.
        pollSeconds_ = 0.05;
        daemonEnv_ = {"HORIX_REPLY_TIMEOUT_MS=300"};
        LumetradTest::SetUp();
    }

    // A client watching `module` (every module when null); the watch reply checked.
    int Watch(const json& module, bool values = false) {
        const int fd = Connect(socket_);
        EXPECT_GE(fd, 0);
        json request = {{"request", "watch"}, {"values", values}};
        if (!module.is_null()) request["module"] = module;
        const json reply = Ask(fd, request);
        EXPECT_EQ(reply["reply"], "watch") << reply.dump();
        return fd;
    }

    // The first event that `wanted` picks, of those passed over before on any client and then
    // of what `fd` sends within `bound`; null when none came. Events passed over are kept in
    // `seen_`: what one poll saw comes in the order of the module's reads.
    json NextEvent(int fd, const std::function<bool(const json&)>& wanted,
                   std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        for (auto it = seen_.begin(); it != seen_.end(); ++it)
            if (wanted(*it)) {
                json e = std::move(*it);
                seen_.erase(it);
                return e;
            }
        const auto end = Steady::now() + bound;
        while (Steady::now() < end) {
            const std::string line =
                ReadLine(fd, std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()));
            if (line.empty()) break;
            json e = json::parse(line, nullptr, false);
            EXPECT_TRUE(e.contains("event") && !e.contains("id")) << line;
            if (wanted(e)) return e;
            seen_.push_back(std::move(e));
        }
        return nullptr;
    }
    json NextEvent(int fd, const char* kind) {
        return NextEvent(fd, [kind](const json& e) { return e["event"] == kind; });
    }

    // A poll has happened since the watch started: the next events are the emulator's doing.
    void Polled(int fd) { ASSERT_TRUE(PolledRead(fd, board_, "port_state").is_object()); }

    bool Ctl(const std::string& line) { return sim_.CtlLine(line).rfind("OK", 0) == 0; }

    std::vector<json> seen_;
};

TEST_F(LumetradEventsTest, SyncLossGrandmasterClockClassAndPortStateArriveAsEvents) {
    const int all = Watch(nullptr);
    const int serialOnly = Watch({{"serial", sim_.SerialPath()}});
    const int reader = Connect(socket_);
    Polled(reader);
    ASSERT_TRUE(Ctl("sync off"));
    ASSERT_TRUE(Ctl("gm-change"));
    ASSERT_TRUE(Ctl("gm-class 7"));
    ASSERT_TRUE(Ctl("portstate LISTENING"));

    const auto onBoard = [this](const char* kind) {
        return [this, kind](const json& e) { return e["event"] == kind && e["module"] == board_; };
    };
    const json sync = NextEvent(all, onBoard("sync_state"));
    EXPECT_EQ(sync["before"], true) << sync.dump();
    EXPECT_EQ(sync["after"], false);
    const json gm = NextEvent(all, onBoard("grandmaster"));
    ASSERT_TRUE(gm.is_object());
    EXPECT_NE(gm["before"], gm["after"]);
    EXPECT_EQ(gm["after"].get<std::string>().size(), 23u) << gm.dump();  // eight bytes in colon hex
    const json gmClass = NextEvent(all, [this](const json& e) {
        return e["event"] == "clock_class" && e["module"] == board_ && e["read"] == "grandmaster";
    });
    EXPECT_EQ(gmClass["before"], 6) << gmClass.dump();
    EXPECT_EQ(gmClass["after"], 7);
    const json port = NextEvent(all, onBoard("port_state"));
    EXPECT_EQ(port["after"], "Listening") << port.dump();
    for (const json& e : seen_) EXPECT_NE(e["event"], "changed") << "values were not asked for: " << e.dump();

    // The serial module is the emulator's board 0 module too: it shows the same port state,
    // and its watcher sees nothing of the board.
    seen_.clear();
    const json serialPort = NextEvent(serialOnly, "port_state");
    EXPECT_EQ(serialPort["after"], "Listening") << serialPort.dump();
    for (const json& e : seen_) EXPECT_NE(e["module"], board_) << e.dump();
    close(all);
    close(serialOnly);
    close(reader);
}

TEST_F(LumetradEventsTest, ABoardLostAndBackIsTold) {
    const int fd = Watch(board_);
    const int reader = Connect(socket_);
    Polled(reader);
    ASSERT_TRUE(Ctl("fault hang=on board=0"));
    const json lost = NextEvent(fd, "module_lost");
    ASSERT_TRUE(lost.is_object());
    EXPECT_FALSE(lost["after"].get<std::string>().empty());
    EXPECT_EQ(Ask(reader, {{"request", "list"}})["modules"][0]["lost"], true);
    // Changed while it was away: told after it is back.
    ASSERT_TRUE(Ctl("holdover on"));
    ASSERT_TRUE(Ctl("fault hang=off board=0"));
    const json back = NextEvent(fd, "module_back");
    ASSERT_TRUE(back.is_object());
    EXPECT_EQ(back["before"], lost["after"]);
    const json holdover = NextEvent(fd, "holdover_state");
    EXPECT_EQ(holdover["after"], true) << holdover.dump();
    EXPECT_TRUE(NextEvent(fd, "holdover_entry").is_object());
    close(fd);
    close(reader);
}

TEST_F(LumetradEventsTest, SettingsChangesSayWhoMadeThem) {
    const int fd = Watch(board_);
    const int writer = Connect(socket_);
    json unit = PolledRead(writer, board_, "unit")["values"];
    const int before = unit["priority2"];
    unit["priority2"] = before == 44 ? 45 : 44;
    const json written = Ask(writer, {{"request", "write"}, {"module", board_}, {"write", "unit"}, {"values", unit}});
    ASSERT_EQ(written["outcome"]["ok"], true) << written.dump();
    const json ours = NextEvent(fd, "settings");
    ASSERT_TRUE(ours.is_object());
    EXPECT_EQ(ours["read"], "unit");
    EXPECT_EQ(ours["before"]["priority2"], before);
    EXPECT_EQ(ours["after"]["priority2"], unit["priority2"]);
    EXPECT_EQ(ours.value("/by/program"_json_pointer, ""), "lumetrad_tests") << ours.dump();
    EXPECT_NE(ours.value("/by/user"_json_pointer, ""), "");

    // Written by a program of its own: seen at a poll, and said to be another program's. The
    // write through lumetrad is not told a second time.
    Opened direct = BoardModuleConnection::Open(0, 0);
    ASSERT_TRUE(direct.connection) << direct.problem;
    ModuleRecords records;
    ASSERT_TRUE(direct.connection->Read(ReadId::PpsEnable, records));
    records.ppsEnable = records.ppsEnable != 0 ? 0 : 1;
    ASSERT_TRUE(direct.connection->Write(WriteId::PpsEnable, records));
    direct.connection->Close();
    const json theirs = NextEvent(fd, "settings");
    ASSERT_TRUE(theirs.is_object());
    EXPECT_EQ(theirs["read"], "pps_enable") << theirs.dump();
    EXPECT_TRUE(theirs["by"].is_null());
    EXPECT_EQ(theirs.value("/after/pps_enable"_json_pointer, -1), records.ppsEnable) << theirs.dump();
    close(fd);
    close(writer);
}

TEST_F(LumetradEventsTest, AWatcherThatStopsReadingHoldsUpNoOther) {
    const int stalled = Watch(nullptr, true);
    const int other = Watch(board_);
    Polled(other);
    // The stalled one never reads and asks without end, until lumetrad cannot send to it.
    ASSERT_EQ(fcntl(stalled, F_SETFL, O_NONBLOCK), 0);
    std::string burst;
    while (burst.size() < 64 * 1024) burst += "{\"lumetrad\":1,\"id\":1,\"request\":\"list\"}\n";
    const auto fill = [&] {
        const ssize_t n = send(stalled, burst.data(), burst.size(), MSG_NOSIGNAL);
        return n < 0 && errno != EAGAIN;  // dropped
    };
    bool dropped = false;
    for (int i = 0; i < 4 && !dropped; ++i) dropped = fill();

    // Meanwhile the other watcher gets its event within a few polls.
    for (const char* state : {"sync off", "sync on"}) {
        const auto asked = Steady::now();
        ASSERT_TRUE(Ctl(state));
        const json e = NextEvent(other, "sync_state");
        ASSERT_TRUE(e.is_object()) << state;
        EXPECT_LT(Steady::now() - asked, std::chrono::seconds(2)) << state;
        for (int i = 0; i < 4 && !dropped; ++i) dropped = fill();
    }
    // Its bounded queue full, the stalled one is dropped.
    const auto end = Steady::now() + std::chrono::seconds(30);
    while (!dropped && Steady::now() < end) {
        dropped = fill();
        pollfd none{-1, 0, 0};
        poll(&none, 0, 5);
    }
    EXPECT_TRUE(dropped) << "the stalled watcher was never dropped";
    close(stalled);
    close(other);
}

// Sockets bound or connected to `path` (the listening one and each accepted connection).
int ConnectionsTo(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    int count = 0;
    for (std::string line; std::getline(table, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) ++count;
    return count;
}


TEST_F(LumetradEventsTest, LumetractlFollowsEventsAndComesBackWithLumetrad) {
    // lumetrad has let go of the fixture's probe: the listening socket is the only one.
    const auto settled = Steady::now() + std::chrono::seconds(20);
    while (Steady::now() < settled && ConnectionsTo(socket_) != 1) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
    }
    ASSERT_EQ(ConnectionsTo(socket_), 1);
    std::string out, err;
    std::atomic<int> status{-1};
    // Followed from before lumetrad goes away until after it is back; the reconnecting waits
    // go by the virtual clock.
    std::thread follower([&] {
        status = Lumetractl(socket_, {"--json", "events", "--count", "1"}, out, err, {"LUMETRA_CLOCK=virtual"});
    });
    // Restarted once lumetractl is connected: the kernel lists its connection to the socket.
    const auto connected = Steady::now() + std::chrono::seconds(20);
    while (Steady::now() < connected && ConnectionsTo(socket_) < 2) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
    }
    // Checked, not asserted: the follower is joined whatever happens (it ends by its own bound).
    EXPECT_GE(ConnectionsTo(socket_), 2) << "lumetractl never connected";
    StopDaemon();
    StartDaemon();
    const int reader = Connect(socket_);
    Polled(reader);
    close(reader);
    // Toggled until lumetractl has seen it: whether it was back before the first change is its own pace.
    for (int i = 0; i < 40 && status < 0; ++i) {
        EXPECT_TRUE(Ctl(i % 2 == 0 ? "sync off" : "sync on"));
        pollfd none{-1, 0, 0};
        poll(&none, 0, 250);
    }
    follower.join();
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("lumetrad went away; connecting again every second"), std::string::npos) << err;
    EXPECT_NE(err.find("connected to lumetrad again"), std::string::npos) << err;
    // The connection's lines, then the one event, each a JSON object.
    std::vector<json> lines;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(json::parse(out.substr(start, end - start), nullptr, false));
    ASSERT_FALSE(lines.empty()) << out;
    EXPECT_EQ(lines.back()["event"], "sync_state") << out;
    EXPECT_EQ(lines.back()["module"], board_);
    EXPECT_TRUE(lines.back().contains("timestamp") && !lines.back().contains("lumetrad"));
    EXPECT_EQ(lines.front()["connection"], "lumetrad went away; connecting again every second") << out;
    test::SchemaSet schemas(LUMETRACTL_SCHEMA_DIR);
    for (const json& line : lines)
        EXPECT_EQ(schemas.Validate("events_line.json", line), std::vector<std::string>{}) << line.dump();
}

TEST_F(LumetradEventsTest, LumetractlEventsNeedsLumetradAndSaysSo) {
    std::string out, err;
    EXPECT_EQ(Lumetractl(socket_, {"--direct", "events"}, out, err), 2);
    EXPECT_NE(err.find("events need lumetrad"), std::string::npos) << err;
    EXPECT_EQ(Lumetractl(dir_ + "/nobody.sock", {"events"}, out, err), 1);
    EXPECT_NE(err.find("none answers at " + dir_ + "/nobody.sock"), std::string::npos) << err;
    EXPECT_EQ(Lumetractl(socket_, {"--board", "3", "events"}, out, err), 1);
    EXPECT_NE(err.find("no board 3 instance 0 is served here"), std::string::npos) << err;
    // For people, a line an event; --duration ends it.
    ASSERT_TRUE(Ctl("gm-class 9"));
    EXPECT_EQ(Lumetractl(socket_, {"events", "--duration", "0.3"}, out, err), 0) << err;
    EXPECT_EQ(Lumetractl(socket_, {"events", "--duration", "0"}, out, err), 2);
    EXPECT_NE(err.find("--duration must be more than 0"), std::string::npos) << err;
}

}  // namespace
}  // namespace lumetra::lumetrad
