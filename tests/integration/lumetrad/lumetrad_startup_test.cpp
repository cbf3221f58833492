// SPDX-License-Identifier: MIT
// How lumetrad starts: on the socket a systemd socket unit passes (without systemd: the test
// hands over descriptor 3 itself), and with the boards of the device dir when its configuration
// names none, each with all its PTP instances.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "lumetrad_harness.h"
#include "sim_process.h"

namespace lumetra::lumetrad {
namespace {

using nlohmann::json;
using namespace harness;

// A Unix socket of `type` bound at `path`; listening when `listens`.
int BoundSocket(const std::string& path, int type, bool listens) {
    // Close-on-exec keeps this descriptor out of the started lumetrad; only the copy that
    // StartLumetrad puts at 3 survives the exec.
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // The checks run in order, so listen is tried only on a bound socket and only when asked for.
    // bind creates the file at `path` and fails when one exists already, so a caller that reuses a
    // path unlinks it first.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listens && listen(fd, 8) != 0)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// The labels of the modules lumetrad lists on `socket`.
std::set<std::string> ListedLabels(const std::string& socket) {
    std::set<std::string> labels;
    const int fd = Connect(socket);
    // No connection, or no usable reply below, gives an empty set, so a caller comparing it with
    // the labels it expects fails there.
    if (fd < 0) return labels;
    const json list = Ask(fd, {{"request", "list"}});
    close(fd);
    // A board module keeps its label, such as "0-1" for board 0, instance 1. A serial module
    // becomes plain "serial", so several of them would count as one in the set.
    if (list.contains("modules"))
        for (const json& m : list["modules"])
            labels.insert(m["module"].contains("serial") ? "serial" : m["label"].get<std::string>());
    return labels;
}

class LumetradStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two boards with two instances each give the labels 0-0, 0-1, 1-0 and 1-1 that the tests
        // expect.
        ASSERT_TRUE(sim_.Start({"--serial", "--no-pacing", "--boards", "2", "--instances", "2"}));
        socket_ = sim_.Dir() + "/lumetrad.sock";
    }
    void TearDown() override {
        // The guard matters: kill with -1 would signal every process it may reach. A test that
        // stops lumetrad itself sets pid_ back to -1, so that a process id already waited for is
        // not signalled again.
        if (pid_ > 0) StopLumetrad(pid_);
    }
    std::string Config(const std::string& text) {
        // One path for every call: a later text replaces the earlier one. The temporary stream
        // closes at the end of its statement, so the file is complete before lumetrad starts.
        const std::string path = sim_.Dir() + "/lumetrad.toml";
        std::ofstream(path) << text;
        return path;
    }
    // lumetrad run to its end with `args`, `env` and descriptor 3; its status, standard error in `err`.
    int RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env, int passedFd,
                 std::string& err) {
        int errPipe[2];
        if (pipe2(errPipe, O_CLOEXEC) != 0) return -1;
        const int saved = dup(2);
        // The child inherits standard error across fork, so the test's own is pointed at the pipe
        // just for the start and put back right after.
        dup2(errPipe[1], 2);
        const pid_t pid = StartLumetrad(args, env, passedFd);
        dup2(saved, 2);
        close(saved);
        // With descriptor 2 restored and this end closed, the test holds no write end any more.
        // Otherwise the read below would never see the end of the pipe when lumetrad exits.
        close(errPipe[1]);
        err.clear();
        char buffer[512];
        pollfd p{errPipe[0], POLLIN, 0};
        // It fails at once (its standard error ends) or says it serves; bounded either way.
        bool ended = false;
        const auto end = Steady::now() + std::chrono::seconds(20);
        // The search covers all text so far, so a message split over two reads is still found.
        // Polling in steps of 100 ms lets the deadline be checked while lumetrad is silent.
        while (!ended && err.find("lumetrad: serving") == std::string::npos && Steady::now() < end) {
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(errPipe[0], buffer, sizeof buffer);
            if (n > 0) err.append(buffer, static_cast<std::size_t>(n));
            ended = n <= 0;
        }
        close(errPipe[0]);
        // Still running, because it serves or the time ran out: it gets SIGTERM, and a clean stop
        // gives 0. If its standard error ended, it is waited for without a signal, and the status
        // is its own.
        if (!ended) return StopLumetrad(pid);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    test::SimProcess sim_;
    std::string socket_;
    pid_t pid_ = -1;
};

TEST_F(LumetradStartupTest, ServesOnTheSocketSystemdPassesAndLeavesItsFileAlone) {
    const std::string passed = sim_.Dir() + "/activated.sock";
    const int listening = BoundSocket(passed, SOCK_STREAM, true);
    ASSERT_GE(listening, 0);
    // --socket names another place: the passed socket wins and nothing is made there.
    pid_ = StartLumetrad({"--config", Config("boards = [0]\n"), "--socket", socket_},
                         {"LISTEN_FDS=1", "LISTEN_PID=self"}, listening);
    // The child has its copy by now. Were this one kept, the kernel would go on queueing
    // connections even if lumetrad had died, and AwaitSocket would prove nothing.
    close(listening);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(AwaitSocket(passed));
    // A connection can succeed before lumetrad accepts it, so the answered list is what shows it
    // serving. Board 0 alone is configured, hence its two instances.
    EXPECT_EQ(ListedLabels(passed), (std::set<std::string>{"0-0", "0-1"}));
    EXPECT_NE(access(socket_.c_str(), F_OK), 0);
    EXPECT_EQ(StopLumetrad(pid_), 0);
    pid_ = -1;
    // The socket unit owns the file.
    struct stat st {};
    // Looked at after lumetrad has exited, so a removal at shutdown would show. lstat does not
    // follow links: the path itself must be the socket.
    EXPECT_EQ(lstat(passed.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(LumetradStartupTest, RefusesWhatIsNoListeningStreamSocketAndIgnoresAnotherProcesssSocket) {
    const std::string config = Config("boards = [0]\n");
    struct Case {
        const char* what;
        // -1 stands for no socket at all: the configuration file is opened and passed instead.
        int type;
        bool listens;
        std::vector<std::string> env;
        int status;
        // Text expected somewhere in standard error; for the case that serves, it is the serving
        // line.
        std::string error;
    };
    // Status 1 is lumetrad's own refusal, 0 means it served until RunToEnd stopped it. In the case
    // of two descriptors only one is really passed; the count in LISTEN_FDS is enough for the
    // refusal.
    const std::vector<Case> cases{
        {"a datagram socket", SOCK_DGRAM, false, {"LISTEN_FDS=1", "LISTEN_PID=self"}, 1,
         "not a listening Unix stream socket"},
        {"a stream socket that does not listen", SOCK_STREAM, false, {"LISTEN_FDS=1", "LISTEN_PID=self"}, 1,
         "not a listening Unix stream socket"},
        {"two descriptors", SOCK_STREAM, true, {"LISTEN_FDS=2", "LISTEN_PID=self"}, 1,
         "LISTEN_FDS=2; lumetrad serves exactly one socket"},
        {"a file", -1, false, {"LISTEN_FDS=1", "LISTEN_PID=self"}, 1, "(3) is not a socket"},
        // Meant for another process: lumetrad makes its own socket and serves.
        {"another process's variables", SOCK_STREAM, true, {"LISTEN_FDS=1", "LISTEN_PID=1"}, 0,
         "serving on " + socket_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = sim_.Dir() + "/passed.sock";
        // A socket's file outlives its descriptor, and the next bind to this path would fail on
        // it. In the first round there is nothing to remove.
        unlink(path.c_str());
        const int fd = c.type < 0 ? open(config.c_str(), O_RDONLY | O_CLOEXEC) : BoundSocket(path, c.type, c.listens);
        ASSERT_GE(fd, 0);
        std::string err;
        EXPECT_EQ(RunToEnd({"--config", config, "--socket", socket_}, c.env, fd, err), c.status) << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        close(fd);
    }
}

TEST_F(LumetradStartupTest, WithoutBoardsNamedEveryBoardOfTheDeviceDirIsServedWithEveryInstance) {
    const std::set<std::string> allBoards{"0-0", "0-1", "1-0", "1-1"};
    struct Case {
        const char* what;
        std::string config;  // empty: no --config
        std::set<std::string> labels;
    };
    // Leaving out `boards` serves all that the device dir holds, even when serial ports are named;
    // an empty list serves none of them.
    const std::vector<Case> cases{
        {"no configuration", "", allBoards},
        {"only the poll interval", "poll_interval = 0.5\n", allBoards},
        {"serial ports only", "serial_ports = [\"" + sim_.SerialPath() + "\"]\n",
         {"0-0", "0-1", "1-0", "1-1", "serial"}},
        {"one board named", "boards = [1]\n", {"1-0", "1-1"}},
        {"an empty list of boards and a serial port", "boards = []\nserial_ports = [\"" + sim_.SerialPath() + "\"]\n",
         {"serial"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--socket", socket_};
        if (!c.config.empty()) args.insert(args.end(), {"--config", Config(c.config)});
        // Held in pid_ so that TearDown stops it if an assertion ends the test. Each round stops
        // its lumetrad before the next, as all share one socket path and AwaitSocket could
        // otherwise reach the old one.
        pid_ = StartLumetrad(args);
        ASSERT_TRUE(AwaitSocket(socket_));
        EXPECT_EQ(ListedLabels(socket_), c.labels);
        EXPECT_EQ(StopLumetrad(pid_), 0);
        pid_ = -1;
    }
}

TEST_F(LumetradStartupTest, NoModuleAtAllIsAClearError) {
    const std::string empty = sim_.Dir() + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    std::string err;
    EXPECT_EQ(RunToEnd({"--socket", socket_}, {"HORIX_DEVICE_DIR=" + empty}, -1, err), 2);
    EXPECT_NE(err.find("no board in the device dir, and the configuration names no serial port"), std::string::npos)
        << err;
    // No device dir is set here, so the emulator's boards are within reach; the empty list alone
    // leaves lumetrad without a module.
    EXPECT_EQ(RunToEnd({"--socket", socket_, "--config", Config("boards = []\n")}, {}, -1, err), 2);
    EXPECT_NE(err.find("the configuration names no module"), std::string::npos) << err;
}

TEST_F(LumetradStartupTest, ABoardThatIsNotThereAtTheStartIsServedOnceItIs) {
    // A device dir of its own, where board 0 appears later (a link to the emulator's endpoint).
    const std::string dir = sim_.Dir() + "/late";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    pid_ = StartLumetrad({"--socket", socket_, "--config", Config("poll_interval = 0.05\nboards = [0]\n")},
                         {"HORIX_DEVICE_DIR=" + dir});
    ASSERT_TRUE(AwaitSocket(socket_));
    const int fd = Connect(socket_);
    ASSERT_GE(fd, 0);
    const json module = {{"board", 0}, {"instance", 0}};
    // The board is named in the configuration, so it is listed as lost rather than left out. This
    // must be seen before the link is made.
    EXPECT_EQ(Ask(fd, {{"request", "list"}})["modules"][0]["lost"], true);
    ASSERT_EQ(symlink((sim_.Dir() + "/horixpci0").c_str(), (dir + "/horixpci0").c_str()), 0);
    json reply;
    const auto end = Steady::now() + std::chrono::seconds(20);
    while (Steady::now() < end) {
        reply = Ask(fd, {{"request", "read"}, {"module", module}, {"read", "user_desc"}});
        // The pointer lookup gives false for a reply object without an outcome, such as an error,
        // and the loop asks again.
        if (reply.value("/outcome/ok"_json_pointer, false)) break;
        pollfd none{-1, 0, 0};
        // With no descriptors to watch, poll is just a 20 ms pause.
        poll(&none, 0, 20);
    }
    // If the time ran out, the last reply fails here and is printed.
    EXPECT_EQ(reply["values"]["name"], "Horix PTP") << reply.dump();
    EXPECT_EQ(Ask(fd, {{"request", "list"}})["modules"][0]["lost"], false);
    close(fd);
}

}  // namespace
}  // namespace lumetra::lumetrad
