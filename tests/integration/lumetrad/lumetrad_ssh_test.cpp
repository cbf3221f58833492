// SPDX-License-Identifier: MIT
// lumetractl and the client connection against another host's lumetrad, through a real sshd:
// reads and writes as direct, ssh's own host key check, a clear error when the host has no
// lumetrad; and what --host and bridge refuse.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_module_connection.h"
#include "daemon_module_connection.h"
#include "sim_process.h"
#include "ssh_daemon_link.h"
#include "ssh_fixture.h"

namespace lumetra::lumetrad {
namespace {

TEST_F(LumetradSshTest, ShowAndSetThroughTheOtherHostEqualDirect) {
    const std::vector<std::string> settings{"unit", "ethernet", "module_info", "clock_settings", "port_settings", "pps", "tod"};
    std::vector<std::string> remote{"--host", kHost, "show"}, direct{"--direct", "show"};
    remote.insert(remote.end(), settings.begin(), settings.end());
    direct.insert(direct.end(), settings.begin(), settings.end());
    std::string viaSsh, here, err;
    ASSERT_EQ(Lumetractl(remote, viaSsh, err), 0) << err;
    ASSERT_EQ(Lumetractl(direct, here, err), 0) << err;
    EXPECT_EQ(viaSsh, here);

    ASSERT_EQ(Lumetractl({"--host", kHost, "--settle-ms", "0", "set", "unit", "priority2=61"}, viaSsh, err), 0) << err;
    ASSERT_EQ(Lumetractl({"--direct", "show", "unit"}, here, err), 0) << err;
    EXPECT_NE(here.find("Priority 2 : 61"), std::string::npos) << here;

    // The serial module, whose line the other host's lumetrad holds.
    ASSERT_EQ(Lumetractl({"--host", kHost, "--serial", sim_.SerialPath(), "show", "unit"}, viaSsh, err), 0) << err;
    EXPECT_NE(viaSsh.find("Priority 2 : 61"), std::string::npos) << viaSsh;

    // Events are followed over ssh too: the watch is taken, and the duration ends it.
    EXPECT_EQ(Lumetractl({"--host", kHost, "events", "--duration", "0.5"}, viaSsh, err), 0) << err;
}

TEST_F(LumetradSshTest, AHostKeyOtherThanTheKnownOneIsRefusedBySsh) {
    TrustHostKey("other_host_key.pub");
    std::string out, err;
    EXPECT_EQ(Lumetractl({"--host", kHost, "show", "unit"}, out, err), 1);
    EXPECT_NE(err.find("lumetrad on lumetra-test: Host key verification failed."), std::string::npos) << err;
    EXPECT_EQ(out, "");
}

TEST_F(LumetradSshTest, NoLumetradOnTheOtherHostIsSaidClearly) {
    ASSERT_NE(daemon_.Stop(), -1);
    std::string out, err;
    EXPECT_EQ(Lumetractl({"--host", kHost, "show", "unit"}, out, err), 1);
    EXPECT_NE(err.find("lumetrad on lumetra-test: lumetractl: cannot reach lumetrad at " + socket_), std::string::npos)
        << err;
}

TEST_F(LumetradSshTest, TheConnectionSaysWhichHostAndWhenItWentAway) {
    ASSERT_EQ(setenv("LUMETRA_SSH_CONFIG", SshConfig().c_str(), 1), 0);
    Opened opened = DaemonModuleConnection::Open(std::make_unique<SshDaemonLink>(kHost, true), {false, 0, 0, ""},
                                                 BoardModuleConnection::Offered());
    ASSERT_TRUE(opened.connection) << opened.problem;
    ModuleConnection& c = *opened.connection;
    EXPECT_EQ(c.Label(), "0-0 via lumetrad on lumetra-test");
    ModuleRecords records;
    ASSERT_TRUE(c.Read(ReadId::UserDesc, records));
    EXPECT_STREQ(records.userDesc.name, "Horix PTP");

    // lumetrad ends: the bridge there ends, and so does ssh here; the read says why.
    ASSERT_NE(daemon_.Stop(), -1);
    const Outcome gone = c.Read(ReadId::UserDesc, records);
    EXPECT_FALSE(gone);
    EXPECT_NE(std::string(FailureText(gone)).find("lumetrad went away"), std::string::npos) << FailureText(gone);
    EXPECT_TRUE(c.Lost());
    // Reconnecting runs ssh again, and the bridge there finds no lumetrad.
    EXPECT_EQ(c.Recover(), LinkStep::StillDown);
    EXPECT_TRUE(c.Lost());
    EXPECT_NE(c.DownReason().find("cannot reach lumetrad at " + socket_), std::string::npos) << c.DownReason();
    c.Close();
}

// What --host will not take, refused before ssh runs.
TEST(LumetractlHost, AHostThatSshCouldTakeForAnOptionIsRefused) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--host=-oProxyCommand=touch /tmp/x", "show"}, "--host the host may not begin with '-'"},
        {{"--host", "", "show"}, "--host the host is empty"},
        {{"--host", "a b", "show"}, "--host the host may not hold blanks or control characters"},
        {{"--host", "box", "--direct", "show"}, "--direct cannot go with --host"},
        {{"--host", "box", "board", "status"}, "board is of this host alone"},
        {{"--host", "box", "bridge"}, "bridge is of this host alone"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{LUMETRACTL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(test::RunProgram(argv, &out, &err, {}, {"PATH=/nonexistent"}), 2) << c.args[0] << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// lumetractl bridge on its own, its standard input and output one end of a socket pair.
class LumetractlBridgeTest : public LumetradTest {};

TEST_F(LumetractlBridgeTest, CarriesBothWaysAndEndsWhenItsInputDoes) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const std::string socketVariable = "LUMETRA_SOCKET=" + socket_;
    const pid_t bridge = fork();
    if (bridge == 0) {
        if (dup2(ends[1], STDIN_FILENO) < 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
        putenv(const_cast<char*>(socketVariable.c_str()));
        execl(LUMETRACTL_PATH, "lumetractl", "bridge", nullptr);
        _exit(127);
    }
    ASSERT_GT(bridge, 0);
    close(ends[1]);
    const int fd = ends[0];
    // Requests in, replies out, as on lumetrad's own socket; a line larger than one read too.
    EXPECT_EQ(Ask(fd, {{"request", "hello"}})["reply"], "hello");
    const json list = Ask(fd, {{"request", "list"}, {"id", 2}});
    EXPECT_EQ(list["id"], 2);
    EXPECT_EQ(list["modules"].size(), 2u) << list.dump();
    const json refused = Ask(fd, {{"request", "read"}, {"module", {{"serial", std::string(8000, 'p')}}}, {"read", "unit"}});
    EXPECT_EQ(refused["error"], "no serial port " + std::string(8000, 'p') + " is served here");

    // The end of its input goes on to lumetrad, which closes; so does the bridge, with 0.
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    EXPECT_EQ(ReadLine(fd), "");
    int status = -1;
    ASSERT_EQ(waitpid(bridge, &status, 0), bridge);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(fd);
}

TEST(LumetractlBridge, WithoutLumetradItSaysSoAndFails) {
    std::string out, err;
    EXPECT_EQ(test::RunProgram({LUMETRACTL_PATH, "bridge"}, &out, &err, "{}\n", {"LUMETRA_SOCKET=/nonexistent/lumetrad.sock"}),
              1);
    EXPECT_NE(err.find("cannot reach lumetrad at /nonexistent/lumetrad.sock"), std::string::npos) << err;
}

}  // namespace
}  // namespace lumetra::lumetrad
